#!/usr/bin/env bash
# Installs what is missing, builds every test with ASan and UBSan, runs them all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${TRALVO_TEST_BUILD_DIR:-build/test}
# -O1 with line tables: the sanitizers' usual setting, readable stack traces, and about half the
# compile time of -O2 -g, which keeps the whole run short on a two-core machine.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTRALVO_SANITIZE=ON -DTRALVO_TESTS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# Mesa's shader disk cache stays off in the tests: its files under ~/.cache are shared by every
# test process at once, and LeakSanitizer's check at a GL test's exit was seen to crash on the
# dynamic TLS it leaves behind. Each app run of the tests has a fresh data folder (a cold cache)
# anyway.
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
