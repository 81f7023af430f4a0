#!/usr/bin/env bash
# Quick start: installs what is missing, builds the programs, runs the simulator on
# the bundled example basin (Luxembourg, a two-day storm) in a scratch copy of its
# run folder, extracts the hourly discharge at the main outlet, draws one picture
# per hour with the automatic range, and prints where the results are and the
# outlet's peak hourly discharge.
#
# The build folder is build/release (BUILD_DIR overrides it); the scratch run
# folder is BUILD_DIR/example/luxembourg, made afresh on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build/release}
case $build in /*) ;; *) build=$root/$build ;; esac

scripts/install-deps.sh

echo "== building runoff_simulation, discharge_extract and discharge_image in $build"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "$(nproc)" --target runoff_simulation discharge_extract discharge_image; } \
     > "$build/example-build.log" 2>&1; then
  tail -n 40 "$build/example-build.log"
  echo "The build failed; its whole log is $build/example-build.log"
  exit 1
fi

run=$build/example/luxembourg
rm -rf "$run"
mkdir -p "$build/example"
cp -r examples/luxembourg "$run"
mkdir -p "$run/output/image"
rm -f "$run/output/image/.gitkeep"
echo "== run folder: $run"

# Stops with the tail of a program's console when it failed.
check() {
  local status=$1 log=$2
  if [ "$status" -ne 0 ]; then
    tail -n 20 "$log" | tr '\r' '\n'
    echo "failed with status $status; its console is in $log"
    exit 1
  fi
}

# River 1 is the largest basin; fields 2 and 3 of its line are its gauge cell,
# column from 1 at the west and row from 1 at the south.
read -r river column row cells simulated path area elevation < "$run/topoData/riverNumList.dat"

start=$(date +%s.%N)
status=0
"$build/simulator/runoff_simulation" "$run" > "$run/simulation.log" 2>&1 || status=$?
check "$status" "$run/simulation.log"
seconds=$(echo "$start $(date +%s.%N)" | awk '{printf "%.1f", $2 - $1}')
days=$(awk '{ for (i = 1; i <= NF; ++i) word[++n] = $i } END { print word[11] }' "$run/param-event.dat")
echo "runoff_simulation: $days days simulated in $seconds s (console in simulation.log)"

status=0
"$build/postprocess/discharge_extract" --cell "$column,$row" "$run" > "$run/extract.log" 2>&1 || status=$?
check "$status" "$run/extract.log"
series=$run/output/$column-${row}_discharge.dat
echo "discharge_extract: column $column, row $row, $(wc -l < "$series") hours (console in extract.log)"

status=0
"$build/postprocess/discharge_image" --auto "$run" > "$run/image.log" 2>&1 || status=$?
check "$status" "$run/image.log"
range=$(grep -a 'Maximun discharge' "$run/image.log" | tr -d '\r')
echo "discharge_image: automatic range, $range (console in image.log)"

pictures=$(find "$run/output/image" -name '*_discharge.ppm' | wc -l)
peak=$(awk 'NR == 1 || $2 > best { best = $2; hour = $1 }
            END { printf "%s m3/s in hour %d (day %d, %02d:00-%02d:00)", best, hour,
                  int((hour - 1) / 24) + 1, (hour - 1) % 24, (hour - 1) % 24 + 1 }' "$series")

cat <<EOF

Results in $run/output/:
  dischargeDaily.bin, dischargeHourlyMaxInDay.bin, dischargeHourly.bin
  $(printf '%-22s' "$(basename "$series")") hourly discharge at the main outlet
  $(printf '%-22s' image/) $pictures pictures, one per hour (PPM)
Main outlet: river $river, $cells cells, $area km2, gauge cell at column $column, row $row
Peak hourly discharge at the main outlet: $peak
EOF
