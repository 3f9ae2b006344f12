#!/usr/bin/env bash
# The tests with AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/test-asan.sh        both parts below (npm run test:asan)
#   scripts/test-asan.sh cpp    the C++ tests only (what CI runs)
#   scripts/test-asan.sh js     the JS tests only, against an existing build/asan
#
# cpp: `node scripts/build.js --asan` builds the C++ tests, the addon and the test-only addons
#      with both sanitizers into build/asan (system allocator: ASan cannot see mimalloc's
#      blocks), and CTest runs the C++ tests there.
# js:  the JS suite runs in a node that is not instrumented, with the sanitized addons loaded
#      in place of the release ones (test/js/hardening/use-asan-addon.js, preloaded into every
#      process and worker through NODE_OPTIONS). The addon needs the ASan runtime of the
#      compiler that built it, and that runtime must come first in the process, so it is
#      found from the addon's own dependencies and preloaded.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
part=${1:-all}
case $part in all | cpp | js) ;; *) echo "usage: $0 [cpp|js]" >&2; exit 2 ;; esac

# A sanitizer finding stops the process with a report; UBSan reports too (the build passes
# -fno-sanitize-recover=undefined).
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [[ $part != js ]]; then
  node scripts/build.js --asan
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
    ctest --test-dir build/asan --output-on-failure --parallel "$(nproc)"
fi

if [[ $part != cpp ]]; then
  [[ -f build/asan/korvath.node ]] || node scripts/build.js --asan
  runtime=$(ldd build/asan/korvath.node | awk '/libasan|libclang_rt\.asan/ { print $3; exit }')
  if [[ -z $runtime || ! -f $runtime ]]; then
    echo "test-asan: build/asan/korvath.node names no ASan runtime that can be preloaded" >&2
    exit 1
  fi
  # Settings, and why each is needed:
  # - detect_leaks=0: node frees little of its own at exit (V8 isolates, static tables), so
  #   LeakSanitizer would report node rather than the addon. Leaks of the addon's records are
  #   checked by the C++ tests (LeakSanitizer on) and by the memory tests of the JS suite.
  # - quarantine_size_mb=16: freed blocks wait in quarantine (256 MB by default) to catch use
  #   after free; at the default the memory tests read the quarantine as growth.
  # No suppression is needed: node itself is not instrumented, and nothing in the suite makes
  # the sanitizers report.
  # allocator.test.js is left out: it checks that the release addon allocates through
  # mimalloc, and the sanitized addon uses the system allocator by design.
  mapfile -t js_tests < <(node scripts/js-test-files.js --without-allocator-check)
  LD_PRELOAD=$runtime \
    ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16 \
    KORVATH_TEST_BUILD=build/asan \
    NODE_OPTIONS="--require=$root/test/js/hardening/use-asan-addon.js ${NODE_OPTIONS:-}" \
    node --test "${js_tests[@]}"
fi
