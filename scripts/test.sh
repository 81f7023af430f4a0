#!/usr/bin/env bash
# Builds everything three times and runs the tests in each build:
#   build/sanitize  the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#                   built with clang so that the same build holds the fuzz targets
#   build/release   the whole suite on the Release programs as they are shipped, the
#                   Debian package among it
#   build/minimal   without oneTBB, GDAL, netCDF and PLplot (one core, no preparation
#                   programs, no state files, no pictures): the tests of the
#                   simulator's runs, the analysis of a run, the calibration, the
#                   preparation's algorithms, and its package
# and then runs every fuzz target once on each input committed in its corpus
# (libFuzzer, in build/sanitize): no random inputs, so the verdict is the tree's.
# JOBS sets the parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
# ccache (Debian's) keeps the three builds' compiles across clones of the tree:
# paths are taken relative to the clone, and precompiled headers are cached too.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -U: the whole suite even where an earlier configuration chose a subset.
CXX=clang++-14 cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNOFF_SANITIZE=ON \
  -DRUNOFF_FUZZ=ON -DRUNOFF_BENCH=OFF -URUNOFF_TEST_AREAS "${launcher[@]}" >/dev/null
cmake --build build/sanitize -j "$jobs"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -URUNOFF_TEST_AREAS "${launcher[@]}" >/dev/null
cmake --build build/release -j "$jobs"
cmake -S . -B build/minimal -DCMAKE_BUILD_TYPE=Release -DRUNOFF_WITH_TBB=OFF -DRUNOFF_WITH_GDAL=OFF -DRUNOFF_WITH_NETCDF=OFF \
  -DRUNOFF_WITH_PLPLOT=OFF -DRUNOFF_WITH_NLOPT=ON -DRUNOFF_BENCH=OFF \
  "-DRUNOFF_TEST_AREAS=cli;simulator_run;analysis;calibration;prepare;version;package;bmi" "${launcher[@]}" >/dev/null
cmake --build build/minimal -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside outside libraries that cannot be mended from here, one function each.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt
echo "== tests under sanitizers"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
echo "== tests of the release build"
ctest --test-dir build/release --output-on-failure -j "$jobs"
echo "== tests of the build without oneTBB, GDAL, netCDF and PLplot"
ctest --test-dir build/minimal --output-on-failure -j "$jobs"
echo "== fuzz targets on their committed inputs"
scripts/fuzz.sh --build build/sanitize --replay
