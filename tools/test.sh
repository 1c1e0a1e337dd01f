#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Debug suite
# (build-tests/), then the whole suite once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/, clang), and every fuzz target for
# a short fixed number of runs on its seed corpus. Any failure or sanitizer
# report fails the script. This is the README's test command and what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen

tools/deps.sh

echo "== Debug suite"
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-tests
ctest --test-dir build-tests --output-on-failure -j "$(nproc)"

echo "== Sanitizer suite"
# -O1 keeps the sanitized suite quick; asserts stay on as in Debug.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRAVELTO_SANITIZE=ON -DRAVELTO_FUZZ=ON -DRAVELTO_BUILD_BENCH=OFF
cmake --build build-sanitize
source tools/sanitizer_env.sh
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

echo "== Fuzz targets on their seed corpora"
fuzz/run.sh --all
