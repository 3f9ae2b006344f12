#!/usr/bin/env bash
# Bundles a small program that uses korvath, installed from a local registry (as
# scripts/registry-test.sh publishes dist/), the ways the README's "Bundling" section gives: esbuild
# --bundle --platform=node as CommonJS and as an ES module, webpack 5 with target node, and a VS Code
# extension bundled with esbuild and packed by `vsce package --target linux-x64`. Each keeps korvath
# out of the bundle (external) and ships it in node_modules beside the bundle; each bundle is
# moved to another folder and run there (the .vsix unzipped, its entry activated under node with a
# stub `vscode` module). A bundle that takes korvath in and ships nothing beside it must fail with
# the error that names the "Bundling" section.
#   bash scripts/bundle-test.sh            (npm run test:bundlers)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/registry-lib.sh"
start_registry bundle-test

app="$work/app"
new_project "$app"
(cd "$app" && npm install korvath --registry "$registry" --cache "$work/npm-cache" --no-audit --no-fund --loglevel=error) >"$work/npm.log" 2>&1 || {
  cat "$work/npm.log" >&2
  fail "npm install korvath"
}
mkdir -p "$app/src"
printf '%s\n' "const { parseJson } = require('korvath');" \
  "console.log(JSON.stringify(parseJson('{\"a\": \"b\"}').map(({ key, value, line, col }) => [key, value, line, col])));" >"$app/src/main.js"
printf '%s\n' "import { parseJson } from 'korvath';" \
  "console.log(JSON.stringify(parseJson('{\"a\": \"b\"}').map(({ key, value, line, col }) => [key, value, line, col])));" >"$app/src/main.mjs"
esbuild="$tools/.bin/esbuild"
# What runs the bundle: korvath's package and its platform package.
shipped=(korvath korvath-linux-x64)

# ship NAME FILE...: the bundle's files in $work/shipped-NAME/dist, with korvath in node_modules
# beside them; runs dist/<first file> from another working folder.
ship() {
  local name=$1 entry
  shift
  entry="${1##*/}"
  local to="$work/shipped-$name"
  mkdir -p "$to/dist" "$to/node_modules"
  cp "$@" "$to/dist/"
  for pkg in "${shipped[@]}"; do cp -r "$app/node_modules/$pkg" "$to/node_modules/"; done
  expect "$name: the bundle runs from another folder" '[["a","b",1,7]]' "$(cd / && node "$to/dist/$entry")"
  echo "$test_name: ok: $name: the bundle runs from another folder, korvath shipped beside it"
}

(cd "$app" && "$esbuild" src/main.js --bundle --platform=node --format=cjs --external:korvath --outfile=out/esbuild-cjs/main.js --log-level=warning) ||
  fail "esbuild cjs"
ship esbuild-cjs "$app/out/esbuild-cjs/main.js"
(cd "$app" && "$esbuild" src/main.mjs --bundle --platform=node --format=esm --external:korvath --outfile=out/esbuild-esm/main.mjs --log-level=warning) ||
  fail "esbuild esm"
ship esbuild-esm "$app/out/esbuild-esm/main.mjs"

printf '%s\n' "module.exports = {" "  target: 'node'," "  mode: 'production'," "  entry: './src/main.js'," \
  "  output: { path: require('node:path').join(__dirname, 'out', 'webpack'), filename: 'main.js' }," \
  "  externals: { korvath: 'commonjs korvath' }," "};" >"$app/webpack.config.js"
(cd "$app" && node "$tools/webpack-cli/bin/cli.js" --config webpack.config.js --no-stats) >"$work/webpack.log" 2>&1 || {
  cat "$work/webpack.log" >&2
  fail "webpack"
}
ship webpack "$app/out/webpack/main.js"

# Taken into the bundle and shipped alone, korvath says where its binary went.
(cd "$app" && "$esbuild" src/main.js --bundle --platform=node --format=cjs --outfile=out/inside/main.js --log-level=error) || fail "esbuild, korvath inside"
mkdir -p "$work/alone"
cp "$app/out/inside/main.js" "$work/alone/"
status=0
(cd / && node "$work/alone/main.js") >"$work/alone.log" 2>&1 || status=$?
expect "a bundle with korvath inside and nothing beside it fails with exit 1" 1 "$status"
grep -q 'as the section "Bundling" of korvath'"'"'s README shows' "$work/alone.log" || {
  cat "$work/alone.log" >&2
  fail "the error of a bundle without its binary does not name the Bundling section"
}
echo "$test_name: ok: korvath bundled in, nothing shipped: $(grep -o 'korvath: the native module.*' "$work/alone.log" | cut -c1-120)..."

# --- A VS Code extension, as vsce packs it for linux-x64. ---
ext="$work/extension"
mkdir -p "$ext/src"
printf '%s\n' '{' '  "name": "korvath-bundle-test", "displayName": "korvath bundle test", "publisher": "korvath-tests",' \
  '  "version": "0.0.1", "license": "MIT", "engines": { "vscode": "^1.80.0" }, "main": "./dist/extension.js",' \
  '  "activationEvents": ["onStartupFinished"], "dependencies": { "korvath": "*" }' '}' >"$ext/package.json"
printf '# korvath bundle test\n\nAn extension that parses a catalogue with korvath.\n' >"$ext/README.md"
cp "$root/LICENSE" "$ext/LICENSE"
printf '%s\n' 'src/**' 'node_modules/.package-lock.json' >"$ext/.vscodeignore"
printf '%s\n' "const vscode = require('vscode');" "const { parseJson } = require('korvath');" \
  "exports.activate = () => {" \
  "  const entries = parseJson('{\"a\": \"b\"}').map(({ key, value, line, col }) => [key, value, line, col]);" \
  "  vscode.window.showInformationMessage(JSON.stringify(entries));" "};" >"$ext/src/extension.js"
(cd "$ext" && npm install --registry "$registry" --cache "$work/npm-cache" --no-audit --no-fund --loglevel=error) >"$work/npm.log" 2>&1 || {
  cat "$work/npm.log" >&2
  fail "npm install in the extension"
}
(cd "$ext" && "$esbuild" src/extension.js --bundle --platform=node --format=cjs --external:vscode --external:korvath --outfile=dist/extension.js --log-level=warning) ||
  fail "esbuild of the extension"
(cd "$ext" && node "$tools/@vscode/vsce/vsce" package --target linux-x64 --out "$work/extension.vsix" --allow-missing-repository) >"$work/vsce.log" 2>&1 || {
  cat "$work/vsce.log" >&2
  fail "vsce package"
}
unzip -q "$work/extension.vsix" -d "$work/vsix"
expect "the .vsix holds one binary, the linux-x64 one" "extension/node_modules/korvath-linux-x64/korvath.node" "$(cd "$work/vsix" && find . -name '*.node' | sed 's#^\./##')"
mkdir -p "$work/stub/node_modules/vscode"
echo "exports.window = { showInformationMessage: (text) => console.log(text) };" >"$work/stub/node_modules/vscode/index.js"
expect "the extension's entry runs from the unpacked .vsix" '[["a","b",1,7]]' \
  "$(cd / && NODE_PATH="$work/stub/node_modules" node -e "require(process.argv[1]).activate({ subscriptions: [] })" "$work/vsix/extension/dist/extension.js")"
echo "$test_name: ok: vsce package --target linux-x64: $(wc -c <"$work/extension.vsix") bytes; its entry runs from the unpacked .vsix under node"
echo "$test_name: passed"
