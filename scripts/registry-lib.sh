# Sourced by scripts/registry-test.sh and scripts/bundle-test.sh: a temporary folder ($work), a
# local registry holding the packages of dist/ ($registry), the pinned test tools ($tools, their
# node_modules), and the checks both tests run. Needs $root.

fail() {
  echo "$test_name: FAIL: $*" >&2
  exit 1
}

# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" != "$3" ]; then
    printf '%s: FAIL: %s\n--- expected\n%s\n--- actual\n%s\n' "$test_name" "$1" "$2" "$3" >&2
    exit 1
  fi
}

new_project() {
  mkdir -p "$1"
  printf '{ "name": "%s-project", "version": "1.0.0", "private": true }\n' "$test_name" >"$1/package.json"
}

# The catalogue every check reads, and what the command prints for it.
catalogue='{\n  "greeting": "Hello",\n  "café": "crème\\nbrûlée"\n}\n'
listing="$(printf '%s\n' 'catalogue.json:2:15: greeting = Hello' 'catalogue.json:3:12: café = crème\nbrûlée')"
parse_script='const { parseJson } = require("korvath"); console.log(JSON.stringify(parseJson("{\"a\": \"b\"}").map(({ key, value, line, col }) => [key, value, line, col])))'

# check_use DIR NODE... -- KORVATH...: a parse with `NODE -e` and the command with `KORVATH
# catalogue.json`, both run in DIR.
check_use() {
  local dir=$1 node=() cli=()
  shift
  while [ "$1" != -- ]; do node+=("$1"); shift; done
  shift
  cli=("$@")
  printf "$catalogue" >"$dir/catalogue.json"
  expect "$dir: a parse" '[["a","b",1,7]]' "$(cd "$dir" && "${node[@]}" -e "$parse_script")"
  expect "$dir: the command" "$listing" "$(cd "$dir" && "${cli[@]}" catalogue.json)"
}

# use_project DIR NODE... -- KORVATH...: check_use in DIR, then in a copy of DIR in another folder
# (at the same depth, as PnP's relative paths need).
use_project() {
  local dir=$1
  shift
  check_use "$dir" "$@"
  cp -a "$dir" "$dir-copy"
  rm -rf "$dir"
  check_use "$dir-copy" "$@"
  mv "$dir-copy" "$dir"
  echo "$test_name: ok: ${dir##*/}: a parse and the command, in the project and in a copy elsewhere"
}

# start_registry NAME: the temporary folder, the tools, and verdaccio with the packages published.
start_registry() {
  test_name=$1
  work="$(mktemp -d "${TMPDIR:-/tmp}/korvath-$test_name.XXXXXX")"
  registry_pid=
  trap 'stop_registry' EXIT
  local version
  version="$(node -p "require('$root/package.json').version")"
  dist="$root/dist"
  [ -f "$dist/korvath-$version.tgz" ] && [ -f "$dist/korvath-linux-x64-$version.tgz" ] || (cd "$root" && node scripts/pack-all.js >"$work/pack.log" 2>&1) || {
    cat "$work/pack.log" >&2
    fail "npm run pack:all"
  }
  tools="$(node "$root/scripts/tools.js")/node_modules"

  local port
  port="$(node -e 'const s = require("node:net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')"
  registry="http://127.0.0.1:$port/"
  mkdir -p "$work/verdaccio/storage"
  printf '%s\n' "storage: $work/verdaccio/storage" 'auth:' '  htpasswd:' "    file: $work/verdaccio/htpasswd" \
    'uplinks: {}' 'packages:' "  '**':" '    access: $all' '    publish: $authenticated' \
    'log: { type: stdout, format: pretty, level: warn }' >"$work/verdaccio/config.yaml"
  "$root/node_modules/.bin/verdaccio" --config "$work/verdaccio/config.yaml" --listen "127.0.0.1:$port" >"$work/verdaccio.log" 2>&1 &
  registry_pid=$!
  local tries=0
  until curl -fsS "${registry}-/ping" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] && kill -0 "$registry_pid" 2>/dev/null || { cat "$work/verdaccio.log" >&2; fail "verdaccio did not start on $registry"; }
    sleep 0.2
  done
  # A user of the registry's own, for publishing.
  local token
  token="$(curl -fsS -X PUT -H 'content-type: application/json' -d '{"name":"publisher","password":"publisher-password"}' \
    "${registry}-/user/org.couchdb.user:publisher" | node -p 'JSON.parse(require("node:fs").readFileSync(0, "utf8")).token')"
  printf '//127.0.0.1:%s/:_authToken=%s\n' "$port" "$token" >"$work/publish.npmrc"
  for tarball in "$dist"/*.tgz; do
    case "${tarball##*/}" in korvath-source-*) continue ;; esac
    npm publish "$tarball" --registry "$registry" --userconfig "$work/publish.npmrc" --loglevel=error >"$work/publish.log" 2>&1 || {
      cat "$work/publish.log" >&2
      fail "npm publish $tarball"
    }
  done
  echo "$test_name: ok: verdaccio on $registry holds $(cd "$dist" && ls *.tgz | grep -v source | tr '\n' ' ')"
}

stop_registry() {
  [ -z "$registry_pid" ] || kill "$registry_pid" 2>/dev/null || true
  if [ "${KEEP_REGISTRY_TEST:-}" = 1 ]; then echo "$test_name: keeping $work"; else rm -rf "$work"; fi
}
