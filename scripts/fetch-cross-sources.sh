#!/usr/bin/env bash
# Fetches the pinned sources of mimalloc and simdjson from Debian's source archive into
# build/third-party-src (git-ignored), checks their sha256 and unpacks them, for the cross
# builds of scripts/test-arm64.sh and scripts/test-win32.sh. Does nothing when they are there.
# Prints the two source directories, one per line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/third-party-src
mimalloc=$dir/mimalloc-2.0.9+ds
simdjson=$dir/simdjson-3.0.1
if [[ ! -f $mimalloc/src/static.c || ! -f $simdjson/singleheader/simdjson.cpp ]]; then
  apt_dir=$dir/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
  # The machine's own Debian entry, for sources, in a list of our own that leaves the system's alone.
  cat > "$apt_dir/sources/debian-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  "${apt[@]}" update
  (cd "$dir" && "${apt[@]}" source --download-only mimalloc=2.0.9+ds-2 simdjson=3.0.1-1 2>/dev/null)
  (cd "$dir" && sha256sum --quiet -c - <<'SUMS'
cbc9d207ff105ad1f0cb739c378076143a6452b8d0624309cea0abfb040e972b  mimalloc_2.0.9+ds.orig.tar.xz
156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed  simdjson_3.0.1.orig.tar.gz
SUMS
  )
  tar -C "$dir" -xf "$dir/mimalloc_2.0.9+ds.orig.tar.xz"
  tar -C "$dir" -xf "$dir/simdjson_3.0.1.orig.tar.gz"
fi
echo "$mimalloc"
echo "$simdjson"
