#!/usr/bin/env bash
# Installs korvath the way its users do, through a registry: a local verdaccio on 127.0.0.1 with a
# storage of its own and no uplink gets the packages of dist/ as `npm pack` made them (korvath has
# no other dependency), then fresh projects install `korvath` from it with npm,
# pnpm, yarn 1, yarn 4 (node-modules linker and PnP) and bun, each with node and that package
# manager alone on PATH. Each install must exit 0, print no warning about build or install
# scripts and compile nothing; then a parse and the command run, in the project and in a copy of
# it in another folder. `npm install --omit=optional` must give the load error that says what is
# missing. Prints each install's time and the size of korvath with its platform package.
#   bash scripts/registry-test.sh            (npm run test:registry; packs dist/ first if needed)
# The package managers come pinned from scripts/tools (node scripts/tools.js). KEEP_REGISTRY_TEST=1
# keeps the temporary folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/registry-lib.sh"
start_registry registry-test

# --- The installs, one fresh project each. ---
# install_with NAME TOOL COMMAND...: a new project $work/NAME, the install run there with node and
# TOOL on PATH (TOOL is linked as the command's name).
install_with() {
  local name=$1 tool=$2
  shift 2
  local project="$work/$name"
  [ -f "$project/package.json" ] || new_project "$project"
  local bin="$work/bin-$name"
  mkdir -p "$bin"
  ln -sf "$(command -v node)" "$bin/node"
  ln -sf "$tool" "$bin/$1"
  local started=$(date +%s%N)
  local status=0
  (cd "$project" && env -i HOME="$work/home-$name" PATH="$bin" CI="${CI:-}" "$@") >"$work/$name.log" 2>&1 || status=$?
  local took=$(( ($(date +%s%N) - started) / 1000000 ))
  [ "$status" = 0 ] || { cat "$work/$name.log" >&2; fail "$name: $* exited $status"; }
  if grep -iE 'build script|install script|postinstall|ignored build|lifecycle script|must be built|blocked|node-gyp|rebuild' "$work/$name.log"; then
    fail "$name: the install warned about scripts (above)"
  fi
  echo "registry-test: ok: $name: \`$*\` exited 0 in $took ms, with no word of scripts or builds"
  echo "$name $took" >>"$work/times"
}

# The local registry, plain http on 127.0.0.1, and its packages just published: yarn holds back
# packages younger than its minimal age otherwise.
yarnrc() { # yarnrc PROJECT LINKER
  printf 'npmMinimalAgeGate: 0\nnpmRegistryServer: "%s"\nunsafeHttpWhitelist: ["127.0.0.1"]\nnodeLinker: %s\nenableGlobalCache: false\nenableTelemetry: false\nenableImmutableInstalls: false\n' \
    "$registry" "$2" >"$1/.yarnrc.yml"
}

npmrc_project() { printf 'registry=%s\n' "$registry" >"$1/.npmrc"; }

install_with npm "$(command -v npm)" npm install korvath --registry "$registry" --cache "$work/npm-cache" --no-audit --no-fund --update-notifier=false

new_project "$work/pnpm"; npmrc_project "$work/pnpm"
install_with pnpm "$tools/.bin/pnpm" pnpm add korvath --store-dir "$work/pnpm-store"
new_project "$work/yarn1"; npmrc_project "$work/yarn1"
install_with yarn1 "$tools/yarn/bin/yarn.js" yarn add korvath --registry "$registry" --cache-folder "$work/yarn1-cache" --no-progress --non-interactive
for linker in node-modules pnp; do
  new_project "$work/yarn4-$linker"; yarnrc "$work/yarn4-$linker" "$linker"
  install_with "yarn4-$linker" "$tools/@yarnpkg/cli-dist/bin/yarn.js" yarn add korvath
done
new_project "$work/bun"; npmrc_project "$work/bun"
install_with bun "$tools/@oven/bun-linux-x64-baseline/bin/bun" bun add korvath --registry "$registry" --cache-dir "$work/bun-cache"

# --- What each install holds, and that it runs, there and copied elsewhere. ---
for name in npm pnpm yarn1 yarn4-node-modules yarn4-pnp bun; do
  project="$work/$name"
  if [ "$name" = yarn4-pnp ]; then
    binaries="$(cd "$project" && find .yarn -name '*.node' | sort)"
    [ ! -d "$project/node_modules" ] || fail "$name: PnP made a node_modules folder"
  else
    # pnpm links one package folder from several places.
    binaries="$(cd "$project" && find -L node_modules -name '*.node' -exec realpath --relative-to=. {} + | sort -u)"
  fi
  # yarn 1 ignores libc: it installs the musl package beside the glibc one, and index.js loads the
  # glibc one (the parse below).
  wanted=1
  [ "$name" != yarn1 ] || wanted=2
  expect "$name: $wanted binary(ies), linux-x64's" "$wanted" "$(grep -c . <<<"$binaries")"
  grep -q 'korvath-linux-x64/' <<<"$binaries" || fail "$name: no binary of korvath-linux-x64: $binaries"
  [ -z "$(cd "$project" && find -L . -path '*korvath*/build' -type d)" ] || fail "$name: a build folder was made"
  if [ "$name" = yarn4-pnp ]; then
    run_in=(env -i HOME="$work/home-$name" PATH="$work/bin-$name" node "$tools/@yarnpkg/cli-dist/bin/yarn.js")
    use_project "$project" "${run_in[@]}" node -- "${run_in[@]}" korvath
  else
    use_project "$project" node -- node_modules/.bin/korvath
  fi
done
echo "registry-test: note: yarn 1 ignores libc; it installed $(cd "$work/yarn1/node_modules" && ls -d korvath-* | tr '\n' ' ')(index.js loads the glibc one)"
size() { du -sb --apparent-size "$@" | awk '{ s += $1 } END { print s }'; }
echo "registry-test: size: node_modules/korvath $(size "$work/npm/node_modules/korvath") bytes + node_modules/korvath-linux-x64 $(size "$work/npm/node_modules/korvath-linux-x64") bytes = $(size "$work/npm/node_modules/korvath" "$work/npm/node_modules/korvath-linux-x64") bytes (npm)"

# --- Without optional dependencies: the error says what is missing. ---
new_project "$work/omit"
(cd "$work/omit" && npm install korvath --omit=optional --registry "$registry" --cache "$work/npm-cache" --no-audit --no-fund --loglevel=error) >"$work/omit.log" 2>&1 || {
  cat "$work/omit.log" >&2
  fail "npm install --omit=optional"
}
[ ! -e "$work/omit/node_modules/korvath-linux-x64" ] || fail "--omit=optional installed korvath-linux-x64"
status=0
(cd "$work/omit" && node -e "require('korvath')") >"$work/omit-run.log" 2>&1 || status=$?
expect "--omit=optional: require('korvath') fails with exit 1, not a crash" 1 "$status"
grep -q "korvath: the native module for linux-x64 (glibc) is in the package korvath-linux-x64, which is not installed; it is an optional dependency of korvath: install without --omit=optional" "$work/omit-run.log" || {
  cat "$work/omit-run.log" >&2
  fail "--omit=optional: the error does not say what is missing"
}
echo "registry-test: ok: --omit=optional: $(grep -o 'korvath: the native module.*' "$work/omit-run.log" | head -1)"

echo "registry-test: install times (ms): $(tr '\n' ' ' <"$work/times")"
echo "registry-test: passed"
