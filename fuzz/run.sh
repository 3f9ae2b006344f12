#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for FUZZ_SECONDS seconds
# (default 180). Exits non-zero when the reference check fails or any target finds something.
#
#   fuzz/run.sh                     every target
#   fuzz/run.sh scanner_fuzz        only the named ones
#   FUZZ_SECONDS=60 npm run fuzz    what CI runs
#
# Working corpora grow in fuzz/corpus-work/<target>/, findings land in fuzz/findings/<target>/
# (both ignored by git); libFuzzer's logs go to build/fuzz/logs/. Replay a finding with
# build/fuzz/fuzz/<target> <file>, and commit its input to fuzz/seeds/<target>/ once mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-180}
build=$root/build/fuzz
logs=$build/logs
work=$root/fuzz/corpus-work
findings=$root/fuzz/findings
# Real catalogues seed the scanner where they are present; they are read in place, never copied.
shared_corpus=$root/../shared/corpus

all_targets=(scanner_fuzz unescape_fuzz catalogue_fuzz)
targets=("${@:-${all_targets[@]}}")
for target in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || { echo "fuzz: unknown target $target (have: ${all_targets[*]})" >&2; exit 2; }
done

# The fuzz tree as scripts/build.js configures it (clang, build/fuzz).
node "$root/scripts/build.js" --fuzz fuzz_model_test "${targets[@]}"

# The reference must read the walk's rules right before it judges anything.
"$build/fuzz/fuzz_model_test" --gtest_brief=1

max_len_of() {
  case $1 in
    scanner_fuzz) echo 8192 ;;  # room for a real catalogue's first hundred entries
    *) echo 4096 ;;
  esac
}

mkdir -p "$logs"
status=0
for target in "${targets[@]}"; do
  binary=$build/fuzz/$target
  mkdir -p "$work/$target" "$findings/$target"
  seeds=("$root/fuzz/seeds/$target")
  if [[ $target == scanner_fuzz ]]; then
    # The catalogues of the tests and the example (libFuzzer reads directories recursively).
    for dir in "$root/test/fixtures" "$root/examples" "$shared_corpus"; do
      [[ -d $dir ]] && seeds+=("$dir")
    done
  fi

  # Every seed once at full length first: the fuzzing run below cuts inputs to max_len.
  seed_files=()
  for dir in "${seeds[@]}"; do
    while IFS= read -r -d '' file; do seed_files+=("$file"); done < <(find "$dir" -type f ! -name '*.md' -print0)
  done
  echo "fuzz: $target: replaying ${#seed_files[@]} seeds, then fuzzing for ${seconds}s"
  if ! "$binary" -artifact_prefix="$findings/$target/" "${seed_files[@]}" >"$logs/$target.replay.log" 2>&1; then
    echo "fuzz: $target failed on a seed; see $logs/$target.replay.log" >&2
    tail -n 40 "$logs/$target.replay.log" >&2
    status=1
    continue
  fi

  if ! "$binary" "$work/$target" "${seeds[@]}" \
    -max_total_time="$seconds" -max_len="$(max_len_of "$target")" -timeout=10 -rss_limit_mb=4096 \
    -dict="$root/fuzz/dicts/catalogue.dict" -artifact_prefix="$findings/$target/" -print_final_stats=1 \
    >"$logs/$target.log" 2>&1; then
    status=1
  fi
  # The last status line carries the executions and coverage reached.
  grep -E '^#[0-9]+' "$logs/$target.log" | tail -n 1 || true
  grep -E '^stat::number_of_executed_units' "$logs/$target.log" || true
  if compgen -G "$findings/$target/*" >/dev/null; then
    echo "fuzz: $target found something:" >&2
    ls -l "$findings/$target" >&2
    grep -E -A 12 'DIFFERENCE|ERROR: (Address|Leak|libFuzzer)|runtime error' "$logs/$target.log" | head -n 60 >&2 || true
    status=1
  fi
done
exit $status
