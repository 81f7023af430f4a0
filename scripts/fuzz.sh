#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build/fuzz, or the build given with
# --build, configured with -DRUNOFF_FUZZ=ON already) and runs each one on its seed
# corpus for SECONDS seconds (default 5), one after the other. New inputs go to
# BUILD/corpus/TARGET; a failing input is kept as BUILD/TARGET-crash-* and ends the
# script with status 1.
#   scripts/fuzz.sh [--build BUILD] [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
if [ "${1:-}" = "--build" ]; then
  build=$2
  shift 2
else
  scripts/install-deps.sh >/dev/null
  CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNOFF_FUZZ=ON \
    -DRUNOFF_TESTS=OFF -DRUNOFF_BENCH=OFF >/dev/null
fi
seconds=${1:-5}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzzing/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp | sed 's/^fuzz_//')"); done
fi
# Only the targets this build has (prepare_raster needs GDAL), and only they and the
# libraries they need are built: the programs are built elsewhere.
known=$(cmake --build "$build" --target help)
built=()
for target in "${targets[@]}"; do
  if grep -qx "\.\.\. fuzz_$target" <<< "$known"; then built+=("$target"); fi
done
targets=("${built[@]}")
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null
status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  length=4096
  case $target in run_folder) length=8192 ;; prepare_raster|export) length=16384 ;; esac
  if "$build"/fuzzing/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -max_len="$length" \
       -artifact_prefix="$build/$target-" "$corpus" "fuzzing/corpus/$target" \
       > "$build/$target.log" 2>&1; then
    echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/$target.log")"
  else
    echo "fuzz_$target FAILED; its log: $build/$target.log"
    tail -n 30 "$build/$target.log"
    status=1
  fi
done
exit $status
