#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Debug suite
# (build-tests/, every area), then the core, exchange and platform tests once
# more with AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/,
# clang), the tests of the work beside the event loop (the merge's worker, the
# database's threads, the export, device and cloud sync) three times over with
# ThreadSanitizer (build-tsan/), and every fuzz target for a short fixed number
# of runs on its seed corpus. Any failure or sanitizer report fails the script. This is the README's
# test command and what CI runs.
#
#   tools/test.sh --sanitize-all   # the sanitized suite of every area, the screens too
#
# The screens double the sanitized build time: beside the Debug suite that would
# leave CI on two cores no wide margin under its 90 minutes, so CI leaves them
# out; run --sanitize-all before landing a change to the screens' memory handling.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
sanitize_all=0
[ "${1:-}" = "--sanitize-all" ] && sanitize_all=1

tools/deps.sh

echo "== Debug suite"
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tests
ctest --test-dir build-tests --output-on-failure -j "$(nproc)"

echo "== Sanitizer suite"
# -O1 keeps the sanitized suite quick; asserts stay on as in Debug.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DRAVELTO_SANITIZE=ON -DRAVELTO_FUZZ=ON -DRAVELTO_BUILD_BENCH=OFF
source tools/sanitizer_env.sh
if [ "$sanitize_all" = 1 ]; then
  # Full stacks at every allocation (twice the screens' test time): the leak
  # suppressions of tools/lsan.supp name frames that the quick unwinder cannot see
  # past Qt's libraries.
  export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
  cmake --build build-sanitize
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
else
  areas=(core exchange platform)
  cmake --build build-sanitize --target "${areas[@]/#/ravelto_tests_}" ravelto_fuzz_targets
  # Each area's tests in one process: a leak anywhere in the area is reported at its end.
  for area in "${areas[@]}"; do
    echo "-- $area"
    RAVELTO_TEST_OUTPUT="$PWD/build-sanitize/test-output" "build-sanitize/tests/ravelto_tests_$area"
  done
fi

echo "== Thread checker on the work beside the event loop"
# Only core and exchange (about four minutes of build on two cores), each case
# three times over so that more interleavings are tried.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_COMPILER=clang++ -DRAVELTO_TSAN=ON -DRAVELTO_BUILD_BENCH=OFF
cmake --build build-tsan --target ravelto_tests_core ravelto_tests_exchange
export RAVELTO_TEST_OUTPUT="$PWD/build-tsan/test-output"
build-tsan/tests/ravelto_tests_core --gtest_repeat=3 --gtest_brief=1 \
  --gtest_filter='DatabaseHelpers.*:DatabaseFiles.*:Store*:StartLoad.*'
build-tsan/tests/ravelto_tests_exchange --gtest_repeat=3 --gtest_brief=1 \
  --gtest_filter='MergeJob*:MergeKilled.*:Sync*:RestoreFile.*:BackupFile.*:ExchangeTest.*:WorkspaceSync*:Cloud*'
unset RAVELTO_TEST_OUTPUT

echo "== Fuzz targets on their seed corpora"
fuzz/run.sh --all
