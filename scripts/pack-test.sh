#!/usr/bin/env bash
# Packs korvath as npm would publish it, installs the tarball into a fresh, empty project the way a
# new user would (no user config, an empty npm cache, so dependencies come from the registry and the
# addon is built there with CMake), then runs the command and a require() from that project.
#   bash scripts/pack-test.sh            (npm run test:pack)
# Set KEEP_PACK_TEST=1 to keep the temporary directory for a look afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/korvath-pack-test.XXXXXX")"
if [ "${KEEP_PACK_TEST:-}" = 1 ]; then
  echo "pack-test: keeping $work"
else
  trap 'rm -rf "$work"' EXIT
fi
npm_flags=(--userconfig /dev/null --cache "$work/npm-cache" --no-audit --no-fund --update-notifier=false --loglevel=error)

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

# --- The tarball: what the build and the user need, nothing else. ---
version="$(node -p "require('$root/package.json').version")"
(cd "$root" && npm pack "${npm_flags[@]}" --pack-destination "$work" >/dev/null)
tarball="$work/korvath-$version.tgz"
[ -f "$tarball" ] || fail "npm pack made no $tarball"
contents="$(tar -tzf "$tarball" | sed 's#^package/##' | sort)"
for needed in package.json index.js index.d.ts bin/korvath.js LICENSE CHANGELOG.md README.md \
  CMakeLists.txt scripts/build.js src/napi/module.cpp src/napi/exports.map; do
  grep -qx "$needed" <<<"$contents" || fail "the tarball lacks $needed"
done
unwanted="$(grep -E '^(test|bench|fuzz|build|docs|examples|node_modules|\.ci|\.git)/|\.node$|\.tgz$' <<<"$contents" || true)"
[ -z "$unwanted" ] || fail "the tarball ships files the build does not need:"$'\n'"$unwanted"
echo "pack-test: ok: tarball holds $(wc -l <<<"$contents") files, none of tests, fixtures, benchmarks or build trees"

# --- A new project that depends on it. ---
project="$work/project"
mkdir "$project"
cd "$project"
printf '{ "name": "pack-test-project", "version": "1.0.0", "private": true }\n' >package.json
if ! npm install "${npm_flags[@]}" "$tarball" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "npm install of the tarball"
fi
[ -f node_modules/node-api-headers/include/node_api.h ] || fail "node-api-headers was not installed from the registry"
[ -f node_modules/korvath/build/release/korvath.node ] || fail "the install built no addon"
include_dir="$(sed -n 's/^NODE_API_INCLUDE_DIR:PATH=//p' node_modules/korvath/build/release/CMakeCache.txt)"
expect "the addon was built against node-api-headers" "$project/node_modules/node-api-headers/include" "$include_dir"

# --- The command, as the package's bin. ---
printf '{\n  "greeting": "Hello",\n  "café": "crème\\nbrûlée",\n  "greeting": "Hi"\n}\n' >catalogue.json
expect "korvath lists the entries" \
  "$(printf '%s\n' 'catalogue.json:2:15: greeting = Hello' 'catalogue.json:3:12: café = crème\nbrûlée' 'catalogue.json:4:15: greeting = Hi')" \
  "$(node_modules/.bin/korvath catalogue.json)"
expect "korvath --version" "korvath $version" "$(node_modules/.bin/korvath --version)"
status=0
duplicates="$(node_modules/.bin/korvath --duplicates catalogue.json)" || status=$?
expect "korvath --duplicates exits 1 on a repeated key" "1 catalogue.json:4:15: duplicate 2 of 2: greeting = Hi" \
  "$status $(tail -n 1 <<<"$duplicates")"

# --- The module, as a dependency. ---
expect "require('korvath')" "[ Message { key: 'a', value: 'b', line: 1, col: 7 } ]" \
  "$(node -e "const k = require('korvath'); console.log(k.parseJson('{\"a\": \"b\"}'))")"
expect "require('korvath') exports" "parseJson,parseJsonFile,Message" \
  "$(node -p "Object.keys(require('korvath')).join()")"

# --- The declarations, resolved through the installed package as a user's tsc would. ---
tsc="$root/node_modules/.bin/tsc"
if [ -x "$tsc" ]; then
  cp "$root/test/types/usage.ts" usage.ts
  printf '%s\n' '{ "compilerOptions": { "strict": true, "noEmit": true, "target": "es2022", "lib": ["es2022"],' \
    '  "module": "nodenext", "moduleResolution": "nodenext", "types": [] }, "files": ["usage.ts"] }' >tsconfig.json
  "$tsc" -p . || fail "tsc over the installed package's declarations"
  echo "pack-test: ok: the installed declarations type-check"
else
  echo "pack-test: note: no $tsc (run npm install in the repository); type check skipped"
fi

echo "pack-test: passed"
