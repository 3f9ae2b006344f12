#!/usr/bin/env bash
# Cross-builds the addon, the C++ tests and the test-only addons for another platform into one
# build tree, with mimalloc and simdjson compiled from their pinned sources (third_party/) and
# GoogleTest from Debian's googletest sources.
#
#   scripts/cross-build.sh aarch64-linux-gnu BUILD_DIR
#   scripts/cross-build.sh x86_64-w64-mingw32 BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target=${1:?usage: $0 TOOLCHAIN BUILD_DIR}
build=${2:?usage: $0 TOOLCHAIN BUILD_DIR}
toolchain=$root/cmake/toolchains/$target.cmake
[[ -f $toolchain ]] || { echo "cross-build: no toolchain file $toolchain" >&2; exit 2; }

node scripts/third-party.js
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" --toolchain "$toolchain" -Wno-dev --log-level=WARNING \
  -DCMAKE_BUILD_TYPE=Release -DKORVATH_BUILD_TESTS=ON \
  -DNODE_API_INCLUDE_DIR="$(node -p "require('node-api-headers').include_dir")" \
  -DGTest_DIR="$root/cmake/toolchains/googletest" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
cmake --build "$build" --parallel "${KORVATH_JOBS:-4}"
