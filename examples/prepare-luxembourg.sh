#!/usr/bin/env bash
# Prepares the Luxembourg example run folder from its sources in
# examples/luxembourg-source/: the basin from elev.tif, a synthetic two-day storm
# over it (written to STORM_STACK) and the rain file from that storm.
#
#   prepare-luxembourg.sh [BIN_DIR] RUN_FOLDER STORM_STACK
#
# BIN_DIR holds prepare_basin, make_storm and prepare_rain (build/release/prepare);
# without it they are taken from PATH (the installed package). The sources are the
# folder luxembourg-source/ beside the script, wherever it lies. The committed
# example was made, and is refreshed, with
#   examples/prepare-luxembourg.sh build/release/prepare examples/luxembourg \
#     examples/luxembourg-source/storm.tif
set -euo pipefail
if [ $# -ne 2 ] && [ $# -ne 3 ]; then
  echo "usage: $0 [BIN_DIR] RUN_FOLDER STORM_STACK" >&2
  exit 1
fi
if [ $# -eq 3 ]; then
  bin=$1
  shift
  prepare_basin=$bin/prepare_basin make_storm=$bin/make_storm prepare_rain=$bin/prepare_rain
else
  for name in prepare_basin make_storm prepare_rain; do
    if ! command -v "$name" > /dev/null; then
      echo "$(basename "$0"): $name is not on PATH; install the package or give BIN_DIR" >&2
      exit 1
    fi
  done
  prepare_basin=prepare_basin make_storm=make_storm prepare_rain=prepare_rain
fi
run=$1
stack=$2
sources="$(cd "$(dirname "$0")" && pwd)/luxembourg-source"

# The GeoPackages carry the date of their last change; a fixed one makes the example
# come out the same, byte for byte, on every run.
export OGR_CURRENT_DATE=2020-07-01T00:00:00Z
# Start from the default model parameters, not from those of an earlier run folder.
rm -f "$run/param-event.dat"
"$prepare_basin" --min-cells 50 "$sources/elev.tif" "$run"
"$make_storm" --days 2 --spacing 0.05 "$run" "$stack"
"$prepare_rain" --start 2020-07-01 "$stack" "$run"
