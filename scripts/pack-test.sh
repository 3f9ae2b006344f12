#!/usr/bin/env bash
# Packs every package as a release does (npm run pack:all: each platform's binary built twice
# from the pinned sources, the same bytes, its linkage checked), checks what each tarball holds,
# then installs them the way users do, each time into a fresh, empty project with no user config
# and an empty npm cache:
#   1. the main package with its platform package, with a PATH that holds only node and npm (no
#      compiler, no cmake): nothing is compiled; then the command, require(), a parse of the real
#      catalogues and the declarations; then that project copied to another folder and used there;
#   2. the source archive, offline: without build tools it says in one line what to install;
#      with them it builds the addon from the sources it carries (no mimalloc or simdjson of the
#      system), keeps no build tree, and a copy of that project rebuilds from source in its new
#      place.
# scripts/registry-test.sh installs the packages through a registry with every package manager.
#   bash scripts/pack-test.sh            (npm run test:pack)
# The real catalogues are read in place from $KORVATH_CORPUS, else ../shared/corpus beside the
# checkout, where present. Set KEEP_PACK_TEST=1 to keep the temporary directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${KORVATH_CORPUS:-$root/../shared/corpus}"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvath-pack-test.XXXXXX")"
if [ "${KEEP_PACK_TEST:-}" = 1 ]; then
  echo "pack-test: keeping $work"
else
  trap 'rm -rf "$work"' EXIT
fi
npm_flags=(--userconfig /dev/null --cache "$work/npm-cache" --no-audit --no-fund --update-notifier=false --loglevel=error)

# A PATH of node and npm alone. npm finds the shell of lifecycle scripts on PATH unless it is
# given one: /bin/sh, by its path.
bare="$work/bare-bin"
mkdir "$bare"
ln -s "$(command -v node)" "$bare/node"
ln -s "$(command -v npm)" "$bare/npm"
bare_flags=(--script-shell /bin/sh)

fail() {
  echo "pack-test: FAIL: $*" >&2
  exit 1
}

# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" != "$3" ]; then
    printf 'pack-test: FAIL: %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
  echo "pack-test: ok: $1"
}

# --- The tarballs: what the install and the user need, nothing else. ---
version="$(node -p "require('$root/package.json').version")"
grep -qx "## $version" "$root/CHANGELOG.md" || fail "CHANGELOG.md has no section for version $version"
(cd "$root" && node scripts/pack-all.js >"$work/pack.log" 2>&1) || {
  cat "$work/pack.log" >&2
  fail "npm run pack:all"
}
grep '^pack-all:\|^prebuild:' "$work/pack.log"
dist="$root/dist"
tarball="$dist/korvath-$version.tgz"
platform_tarball="$dist/korvath-linux-x64-$version.tgz"
source_tarball="$dist/korvath-source-$version.tgz"
list() { tar -tzf "$1" | sed 's#^package/##' | sort; }
contents="$(list "$tarball")"
for needed in package.json index.js index.d.ts bin/korvath.js lib/platform-packages.js LICENSE CHANGELOG.md README.md; do
  grep -qx "$needed" <<<"$contents" || fail "the main tarball lacks $needed"
done
unwanted="$(grep -E '^(src|cmake|third_party|scripts|prebuilds|test|bench|fuzz|build|node_modules|\.ci|\.git)/|\.(node|cpp|h|c|tgz)$|CMakeLists' <<<"$contents" || true)"
[ -z "$unwanted" ] || fail "the main tarball ships files users do not need:"$'\n'"$unwanted"
[ "$(tar -xOzf "$tarball" package/package.json | node -p 'JSON.stringify(JSON.parse(require("fs").readFileSync(0)).scripts)')" = undefined ] ||
  fail "the main package has scripts"
# Every relative link of the README leads to a file of the package.
while IFS= read -r link; do
  grep -qx "$link" <<<"$contents" || fail "README.md links $link, which the tarball lacks"
done < <(grep -oE '\]\([^):#]+\)' "$root/README.md" | sed -E 's/^\]\((\.\/)?//; s/\)$//' | sort -u)
echo "pack-test: ok: the main tarball, $(wc -c <"$tarball") bytes, holds $(wc -l <<<"$contents") files, no script and no sources; README links resolve"
for platform in linux-x64 linux-arm64 linux-x64-musl linux-arm64-musl win32-x64 darwin-x64 darwin-arm64; do
  expect "korvath-$platform holds its binary and the licences" "$(printf '%s\n' LICENSE LICENSE.mimalloc LICENSE.simdjson korvath.node package.json)" \
    "$(list "$dist/korvath-$platform-$version.tgz")"
done
source_contents="$(list "$source_tarball")"
for needed in scripts/install.js scripts/build.js scripts/third-party.js CMakeLists.txt cmake/third_party.cmake cmake/self_contained.cmake \
  src/napi/module.cpp src/napi/exports.map third_party/mimalloc/src/static.c third_party/mimalloc/include/mimalloc.h \
  third_party/mimalloc/LICENSE third_party/simdjson/singleheader/simdjson.h third_party/simdjson/singleheader/simdjson.cpp \
  third_party/simdjson/LICENSE node_modules/node-api-headers/include/node_api.h; do
  grep -qx "$needed" <<<"$source_contents" || fail "the source archive lacks $needed"
done
echo "pack-test: ok: the source archive holds the sources, the pinned third-party sources and its dependencies"

# use_package DIR: the command, the module and the declarations, from the project in DIR.
use_package() (
  cd "$1"
  name="${1##*/}"
  printf '{\n  "greeting": "Hello",\n  "café": "crème\\nbrûlée",\n  "greeting": "Hi"\n}\n' >catalogue.json
  expect "$name: korvath lists the entries" \
    "$(printf '%s\n' 'catalogue.json:2:15: greeting = Hello' 'catalogue.json:3:12: café = crème\nbrûlée' 'catalogue.json:4:15: greeting = Hi')" \
    "$(node_modules/.bin/korvath catalogue.json)"
  expect "$name: korvath --version" "korvath $version" "$(node_modules/.bin/korvath --version)"
  status=0
  findings="$(node_modules/.bin/korvath --check catalogue.json 2>/dev/null)" || status=$?
  expect "$name: korvath --check exits 1 on a repeated key" \
    '1 catalogue.json:4:3: error: duplicate key "greeting" (first defined at 2:3) [duplicate-key]' \
    "$status $findings"

  expect "$name: require('korvath')" "[ Message { key: 'a', value: 'b', line: 1, col: 7 } ]" \
    "$(node -e "const k = require('korvath'); console.log(k.parseJson('{\"a\": \"b\"}'))")"
  expect "$name: require('korvath') exports what the checkout's index.js does" "$(node -p "Object.keys(require('$root')).join()")" \
    "$(node -p "Object.keys(require('korvath')).join()")"
  if [ -d "$corpus" ]; then
    # Every entry of each real catalogue, checked against JSON.parse.
    summary="$(node "$root/scripts/check-corpus.js" "$corpus")" || fail "$name: parsing the catalogues of $corpus"
    echo "pack-test: ok: $name: the real catalogues parse as JSON.parse reads them ($summary)"
  else
    echo "pack-test: note: no $corpus; the real catalogues were not parsed"
  fi

  tsc="$root/node_modules/.bin/tsc"
  if [ -x "$tsc" ]; then
    cp "$root/test/types/usage.ts" usage.ts
    printf '%s\n' '{ "compilerOptions": { "strict": true, "noEmit": true, "target": "es2022", "lib": ["es2022"],' \
      '  "module": "nodenext", "moduleResolution": "nodenext", "types": [] }, "files": ["usage.ts"] }' >tsconfig.json
    "$tsc" -p . || fail "$name: tsc over the installed package's declarations"
    echo "pack-test: ok: $name: the installed declarations type-check"
  else
    echo "pack-test: note: no $tsc (run npm install in the repository); type check skipped"
  fi
)

# new_project DIR: an empty project that will depend on korvath.
new_project() {
  mkdir "$1"
  printf '{ "name": "pack-test-project", "version": "1.0.0", "private": true }\n' >"$1/package.json"
}

# in_bare DIR COMMAND...: runs an npm command in DIR with node and npm alone on PATH.
in_bare() {
  local dir=$1
  shift
  (cd "$dir" && env PATH="$bare" "$@") >"$work/npm.log" 2>&1 || {
    cat "$work/npm.log" >&2
    fail "$dir: $*"
  }
}

# --- 1. The main package and its platform package, with no build tools: nothing is compiled. ---
project="$work/project"
new_project "$project"
in_bare "$project" npm install "${npm_flags[@]}" "${bare_flags[@]}" "$platform_tarball" "$tarball"
installed="$project/node_modules/korvath"
[ -f "$project/node_modules/korvath-linux-x64/korvath.node" ] || fail "the install has no korvath-linux-x64"
expect "one binary in node_modules" "node_modules/korvath-linux-x64/korvath.node" "$(cd "$project" && find node_modules -name '*.node')"
[ ! -e "$installed/build" ] || fail "the install made $installed/build"
echo "pack-test: ok: installed with node and npm alone on PATH; nothing was built"
use_package "$project"

# --- Copied elsewhere (a Docker COPY, say), and used there. ---
cp -r "$project" "$work/project-copy"
use_package "$work/project-copy"

# --- 2. The source archive: built from the sources it carries, with no network. ---
# Without build tools the install stops, saying in one line what to install.
tools_project="$work/no-tools-project"
new_project "$tools_project"
if (cd "$tools_project" && env PATH="$bare" npm install --offline "${npm_flags[@]}" "${bare_flags[@]}" "$source_tarball") >"$work/npm.log" 2>&1; then
  fail "the install of the source archive without build tools succeeded"
fi
grep -qE "korvath: the source archive builds the addon at install, which needs CMake 3\.20\+, a C\+\+20 compiler and make or ninja( \(here: [^)]+\))?; not found: cmake 3\.20\+, a C\+\+ compiler, make or ninja$" "$work/npm.log" || {
  cat "$work/npm.log" >&2
  fail "the install without build tools did not say what it needs"
}
echo "pack-test: ok: without build tools: $(grep -o 'korvath: the source archive.*' "$work/npm.log")"

source_project="$work/source-project"
new_project "$source_project"
(cd "$source_project" && npm install --offline "${npm_flags[@]}" "$source_tarball") >"$work/npm.log" 2>&1 || {
  cat "$work/npm.log" >&2
  fail "npm install --offline of the source archive"
}
built="$source_project/node_modules/korvath/build"
expect "the build from source keeps only the addon" "release/korvath.node" "$(cd "$built" && find . -type f | sed 's#^\./##')"
node "$root/scripts/check-linkage.js" "$built/release/korvath.node" || fail "the addon built from source is not self-contained"
use_package "$source_project"
cp -r "$source_project" "$work/source-project-copy"
(cd "$work/source-project-copy" && npm rebuild --offline "${npm_flags[@]}" korvath) >"$work/npm.log" 2>&1 || {
  cat "$work/npm.log" >&2
  fail "npm rebuild from source in a copy of the project"
}
use_package "$work/source-project-copy"

echo "pack-test: passed"
