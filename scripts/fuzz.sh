#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build/fuzz, or the build given with
# --build, configured with -DRUNOFF_FUZZ=ON already) and runs them, one after the other.
#   scripts/fuzz.sh [--build BUILD] --replay [TARGET...]
#     runs each target once on every input committed in fuzzing/corpus/TARGET (the
#     seeds and the inputs that once failed it): the same tree gives the same verdict
#     on every run. This is what the README's test command does.
#   scripts/fuzz.sh [--build BUILD] [SECONDS] [TARGET...]
#     fuzzes each target on its seed corpus for SECONDS seconds (default 5), random
#     inputs for development. New inputs go to BUILD/corpus/TARGET; a failing input is
#     kept as BUILD/TARGET-crash-* and ends the script with status 1: commit it to
#     fuzzing/corpus/TARGET with its fix, so that the replay holds it from then on.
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
replay=false
seconds=5
if [ "${1:-}" = "--replay" ]; then
  replay=true
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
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

# Leaks inside outside libraries that cannot be mended from here are named, one
# function each, in the suppression file; every other leak fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt

passed=0
failed=0
for target in "${targets[@]}"; do
  log=$build/$target.log
  if $replay; then
    inputs=(fuzzing/corpus/"$target"/*)
    # Given files rather than a folder, libFuzzer runs each once and mutates nothing.
    if "$build"/fuzzing/fuzz_"$target" -timeout=10 -rss_limit_mb=4096 "${inputs[@]}" > "$log" 2>&1; then
      echo "fuzz_$target: ${#inputs[@]} committed inputs replayed"
      passed=$((passed + 1))
      continue
    fi
  else
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    length=4096
    case $target in run_folder) length=8192 ;; prepare_raster|export) length=16384 ;; esac
    if "$build"/fuzzing/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -max_len="$length" \
         -artifact_prefix="$build/$target-" "$corpus" "fuzzing/corpus/$target" > "$log" 2>&1; then
      echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
      passed=$((passed + 1))
      continue
    fi
  fi
  echo "fuzz_$target FAILED; its log: $log"
  tail -n 30 "$log"
  failed=$((failed + 1))
done
echo "fuzz targets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
