#!/usr/bin/env bash
# Installs the Debian packages of debian-packages.txt that are missing; does nothing when all
# are there. Runs apt-get as root, or through sudo for another user.
#   scripts/install-deps.sh          both groups
#   scripts/install-deps.sh build    what building the addon needs
#   scripts/install-deps.sh test     what the tests, benchmarks and fuzzers add
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then groups=(build test); else groups=("$@"); fi
for group in "${groups[@]}"; do
  grep -qx "\[$group\]" debian-packages.txt || { echo "install-deps: no group [$group] in debian-packages.txt" >&2; exit 2; }
done

wanted=()
for group in "${groups[@]}"; do
  mapfile -t -O "${#wanted[@]}" wanted < <(
    sed -e 's/#.*//' -e 's/[[:space:]]*$//' debian-packages.txt |
      awk -v group="[$group]" '/^\[/ { in_group = ($0 == group); next } in_group && NF { print $1 }')
done
missing=()
for package in "${wanted[@]}"; do
  if [ "$package" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "korvath: every Debian package of ${groups[*]} is installed"
  exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "korvath: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
