# What the tests of a cross-built platform share (sourced by scripts/test-arm64.sh and
# scripts/test-win32.sh), and where the downloads they need are kept.
cache=$(node scripts/cache-dir.js)

# run_cpp_tests LABEL BUILD RUNNER...: runs every C++ test program of BUILD/test through RUNNER
# (an emulator), one process per program rather than one per case; prints each program's summary
# and the vector paths whose tests passed, and fails if any program failed.
run_cpp_tests() {
  local label=$1 build=$2 step=$SECONDS failed=0 program log
  shift 2
  for program in "$build"/test/*_test "$build"/test/*_test.exe; do
    [[ -e $program ]] || continue
    log=$build/test/$(basename "$program" .exe).log
    if "$@" "$program" --gtest_color=no > "$log" 2>&1; then
      echo "$label: $(basename "$program"): $(grep -E '^\[  PASSED  \]' "$log")"
    else
      failed=1
      cat "$log"
    fi
  done
  # The paths that ran, by the name each parameterised test carries.
  echo "$label: tests passed per vector path: $(grep -ohE '^\[       OK \] EveryPath/[^ ]+/[a-z0-9]+' "$build"/test/*.log | sed 's|.*/||' | sort | uniq -c | tr -s ' \n' ' ')"
  echo "$label: C++ tests in $((SECONDS - step)) s"
  [[ $failed == 0 ]] || { echo "$label: C++ tests failed" >&2; return 1; }
}

# cross_build TOOLCHAIN BUILD: the addon, the C++ tests and the test-only addons for
# cmake/toolchains/TOOLCHAIN.cmake, into BUILD (scripts/build.js configures every tree).
cross_build() {
  node scripts/build.js --cross="$1" --dir="$2"
}

# js_test_files: the JS suite's files, less the allocator check, which reads this machine's
# dynamic linker (scripts/js-test-files.js).
js_test_files() {
  node scripts/js-test-files.js --without-allocator-check
}
