#!/usr/bin/env bash
# A worked flood forecast on the example basin (docs/forecasts.md): a synthetic
# climatology of YEARS years (default 30) for the return levels, a spin-up over the
# example's storm for the state, and a synthetic ensemble of 21 members over the
# five days after it, run by runoff_ensemble from that state.
#
# All three run folders are the example basin at 600 s time steps (the state must
# be of the same run as the forecast, and the long run is ten times faster so).
# The rain is made up here by awk from fixed seeds, so the results come out the
# same on every run: the climatology has a storm on about one day in eight, of 6 to
# 30 hours and up to some 25 mm/h (rarely more); the members are the same storm of
# 20 hours over the basin on the second day of the forecast, each scaled by its own
# factor (0.4 to 2.4 of a peak of 24 mm/h).
#
#   forecast-luxembourg.sh [WORK_FOLDER]    (BUILD_DIR, YEARS override)
#
# It runs from wherever it lies (the source tree's examples/ or the installed
# /usr/share/doc/runoff-tools/examples/): the example basin is the folder
# luxembourg/ beside it. The programs are those of BUILD_DIR when it is set (a
# build folder); else, in the source tree, those of its build/release when they are
# built; else those on PATH (the installed package). WORK_FOLDER defaults to
# BUILD/example/forecast with a build, else to ./luxembourg-forecast.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
years=${YEARS:-30}
build=${BUILD_DIR:-}
if [ -z "$build" ] && [ -x "$here/../build/release/simulator/runoff_simulation" ]; then
  build=$here/../build/release
fi
case $build in ""|/*) ;; *) build=$(pwd)/$build ;; esac
# program FOLDER NAME: the program NAME of the build (in its FOLDER), or on PATH.
program() {
  if [ -n "$build" ]; then
    echo "$build/$1/$2"
  elif ! command -v "$2"; then
    echo "$(basename "$0"): $2 is not on PATH; install the package or set BUILD_DIR to a build folder" >&2
    return 1
  fi
}
simulation=$(program simulator runoff_simulation)
return_periods=$(program return_periods discharge_return_periods)
ensemble=$(program forecast runoff_ensemble)
if [ -n "$build" ]; then default_work=$build/example/forecast; else default_work=$(pwd)/luxembourg-forecast; fi
work=${1:-$default_work}
case $work in /*) ;; *) work=$(pwd)/$work ;; esac
rm -rf "$work"
mkdir -p "$work"
cd "$here"

# A copy of the example basin with its period (value 11) and time step (value 12).
basin() {
  cp -r luxembourg "$work/$1"
  rm -rf "$work/$1/output/image"
  awk -v days="$2" 'NR == 11 { print days; next } NR == 12 { print 600; next } { print }' \
    luxembourg/param-event.dat > "$work/$1/param-event.dat"
}
points=$(awk 'NR == 5 { c = $1 } NR == 6 { r = $1 } END { print c * r }' luxembourg/param-event.dat)
columns=$(awk 'NR == 5 { print $1 }' luxembourg/param-event.dat)

# Hour blocks of days days from first (YYYY MM DD), each value rain(day, hour, point).
rain_blocks() {
  awk -v first="$1" -v days="$2" -v points="$points" -v columns="$columns" -v seed="$3" \
      -v kind="$4" -v scale="${5:-1}" '
    function date(t,   y, m, d, n) {  # days after the first
      y = start[1]; m = start[2]; d = start[3] + t
      while (1) { n = (m == 2) ? ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28) \
                        : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31)
                  if (d <= n) break; d -= n; m++; if (m > 12) { m = 1; y++ } }
      return y " " m " " d
    }
    BEGIN {
      split(first, start, " "); srand(seed)
      for (t = 0; t < days; t++) {
        if (kind == "climate") {
          storm = rand() < 0.125; peak = storm ? -8 * log(1 - rand()) : 0
          length_ = 6 + int(rand() * 25); begin = int(rand() * 24)
        } else {
          storm = (t == 1); peak = 24 * scale; length_ = 20; begin = 2
        }
        for (h = 1; h <= 24; h++) {
          print date(t), h, 0, 0
          x = (h - begin) / length_; line = ""
          for (p = 0; p < points; p++) {
            v = 0
            if (storm && x >= 0 && x <= 1) v = peak * sin(3.14159 * x) * (0.7 + 0.6 * ((p % columns) / columns))
            line = line (p % columns ? " " : "") sprintf("%.3g", v)
            if (p % columns == columns - 1) { print line; line = "" }
          }
        }
      }
    }'
}

echo "== climatology: $years years of synthetic rain from 1991-01-01"
days=$(awk -v y="$years" 'BEGIN { d = 0; for (k = 0; k < y; k++) { n = 1991 + k; d += ((n % 4 == 0 && n % 100 != 0) || n % 400 == 0) ? 366 : 365 } print d }')
basin climate "$days"
rain_blocks "1991 1 1" "$days" 7 climate > "$work/climate/input/rain.dat"
"$simulation" --quiet --hourly all "$work/climate"
"$return_periods" --years-min 10 "$work/climate"
rm "$work/climate/output/dischargeHourly.bin"

echo "== spin-up: the example's storm of 2020-07-01 and 02, its state at the end"
basin spinup 2
"$simulation" --quiet --save-state end "$work/spinup"

echo "== forecast: 21 members from 2020-07-03 over 5 days"
basin forecast 5
mkdir -p "$work/members"
for k in $(seq 1 21); do
  factor=$(awk -v k="$k" 'BEGIN { printf "%.2f", 0.3 + 0.1 * k }')
  rain_blocks "2020 7 3" 5 11 member "$factor" > "$work/members/member_$(printf %02d "$k").dat"
done
"$ensemble" --warm-start "$work/spinup/output/state_2020-07-02.nc" \
  --thresholds "$work/climate/output/return_levels.nc" --river 1 --min-area 20 \
  "$work/members" "$work/forecast"
