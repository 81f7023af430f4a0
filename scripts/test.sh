#!/usr/bin/env bash
# Builds everything twice and runs the whole test suite in both builds:
#   build/sanitize  tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   build/release   the Release programs as they are shipped
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNOFF_SANITIZE=ON -DRUNOFF_BENCH=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests under sanitizers"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
echo "== tests of the release build"
ctest --test-dir build/release --output-on-failure -j "$jobs"
