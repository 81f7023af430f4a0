#!/usr/bin/env bash
# Prepares the Luxembourg example run folder from its sources in
# examples/luxembourg-source/: the basin from elev.tif, a synthetic two-day storm
# over it (written to STORM_STACK) and the rain file from that storm.
#
#   examples/prepare-luxembourg.sh BIN_DIR RUN_FOLDER STORM_STACK
#
# BIN_DIR holds prepare_basin, make_storm and prepare_rain (build/release/prepare).
# The committed example was made, and is refreshed, with
#   examples/prepare-luxembourg.sh build/release/prepare examples/luxembourg \
#     examples/luxembourg-source/storm.tif
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 BIN_DIR RUN_FOLDER STORM_STACK" >&2
  exit 1
fi
bin=$1
run=$2
stack=$3
sources="$(cd "$(dirname "$0")" && pwd)/luxembourg-source"

# The GeoPackages carry the date of their last change; a fixed one makes the example
# come out the same, byte for byte, on every run.
export OGR_CURRENT_DATE=2020-07-01T00:00:00Z
# Start from the default model parameters, not from those of an earlier run folder.
rm -f "$run/param-event.dat"
"$bin/prepare_basin" --min-cells 50 "$sources/elev.tif" "$run"
"$bin/make_storm" --days 2 --spacing 0.05 "$run" "$stack"
"$bin/prepare_rain" --start 2020-07-01 "$stack" "$run"
