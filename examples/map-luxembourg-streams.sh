#!/usr/bin/env bash
# Draws the worked example of docs/prepare_basin.md: the basins above two gauges of
# the Luxembourg elevation model, prepared with --outlet, and their stream network
# from topoData/streams.gpkg, on a colour relief of the model, as a PNG picture.
#
#   map-luxembourg-streams.sh [BIN_DIR] PICTURE
#
# BIN_DIR holds prepare_basin (build/release/prepare); without it, prepare_basin is
# taken from PATH (the installed package). The DEM is luxembourg-source/elev.tif
# beside the script, wherever it lies. The page's picture was made with
#   examples/map-luxembourg-streams.sh build/release/prepare docs/images/luxembourg-streams.png
# It uses GDAL's command-line programs (Debian's gdal-bin): gdalwarp, gdaldem,
# ogr2ogr, gdal_rasterize and gdal_translate; in the source tree
# scripts/install-deps.sh installs them when they are missing.
set -euo pipefail
if [ $# -ne 1 ] && [ $# -ne 2 ]; then
  echo "usage: $0 [BIN_DIR] PICTURE" >&2
  exit 1
fi
prepare_basin=prepare_basin
if [ $# -eq 2 ]; then
  prepare_basin=$1/prepare_basin
  shift
elif ! command -v prepare_basin > /dev/null; then
  echo "$(basename "$0"): prepare_basin is not on PATH; install the package or give BIN_DIR" >&2
  exit 1
fi
picture=$1
here="$(cd "$(dirname "$0")" && pwd)"
if [ -x "$here/../scripts/install-deps.sh" ]; then
  "$here/../scripts/install-deps.sh" gdal-bin
fi
for tool in gdalwarp gdaldem ogr2ogr gdal_rasterize gdal_translate; do
  if ! command -v "$tool" > /dev/null; then
    echo "$(basename "$0"): $tool is missing; install Debian's gdal-bin" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Gauges on the Sauer at Diekirch and, upstream of it, at Mersch, each moved onto
# the largest stream within 2 cells.
"$prepare_basin" --outlet 6.160,49.868 --outlet 6.106,49.749 --snap 2 \
  "$here/luxembourg-source/elev.tif" "$work/run"
topo=$work/run/topoData

# Eight pixels per 30" cell.
gdalwarp -q -tr 0.00104166666666667 0.00104166666666667 -r bilinear \
  "$here/luxembourg-source/elev.tif" "$work/fine.tif"
cat > "$work/ramp.txt" <<'RAMP'
nv 255 255 255
130 196 222 172
250 226 236 186
350 236 226 170
450 214 190 146
560 190 160 130
RAMP
gdaldem color-relief -q -nearest_color_entry "$work/fine.tif" "$work/ramp.txt" "$work/map.tif"

# Streams wider with their Strahler order; basin outlines; the gauges as dots.
ogr2ogr -q -dialect sqlite -nln streams "$work/streams.gpkg" "$topo/streams.gpkg" \
  -sql "SELECT ST_Buffer(geom, 0.00035 * strahler + 0.0002) AS geom FROM streams"
ogr2ogr -q -dialect sqlite -nln outlines "$work/outlines.gpkg" "$topo/basins.gpkg" \
  -sql "SELECT ST_Buffer(ST_Boundary(geom), 0.0009) AS geom FROM basins"
ogr2ogr -q -dialect sqlite -nln gauges "$work/gauges.gpkg" "$topo/basins.gpkg" \
  -sql "SELECT ST_Buffer(MakePoint(gauge_lon, gauge_lat, 4326), 0.004) AS geom FROM basins"
gdal_rasterize -q -b 1 -b 2 -b 3 -burn 150 -burn 20 -burn 40 -l outlines "$work/outlines.gpkg" "$work/map.tif"
gdal_rasterize -q -b 1 -b 2 -b 3 -burn 25 -burn 85 -burn 200 -l streams "$work/streams.gpkg" "$work/map.tif"
gdal_rasterize -q -b 1 -b 2 -b 3 -burn 0 -burn 0 -burn 0 -l gauges "$work/gauges.gpkg" "$work/map.tif"
gdal_translate -q -of PNG "$work/map.tif" "$picture"
rm -f "$picture.aux.xml"
echo "Wrote $picture"
