/*
 * Turns the river list and three rasters of a run into the lines and points drawn over a map. The
 * list is read first, because its river numbers decide which cells count as basin; one pass over
 * the grid then emits outline edges and river lines together. Rows in memory run from the north
 * while latitudes and list rows count from the south, so rows are flipped wherever the two meet.
 */
#include "map_overlay.h"

#include <algorithm>
#include <cstdint>

#include "d8_codes.h"
#include "model_geometry.h"
#include "raster_file.h"
#include "river_list_file.h"
#include "run_start.h"
#include "stop.h"

namespace runoff {

namespace {

std::vector<std::int32_t> ReadRaster(const std::string& runFolder, const char* name, const RunParameters& p) {
  const std::string path = InRunFolder(runFolder, std::string(kTopoFolder) + name);
  std::vector<std::int32_t> values;
  if (ReadInt32Raster(path, p.areaRows, p.areaColumns, values) != RasterStatus::Ok) {
    Stop(path + " cannot be read whole.");
  }
  return values;
}

}  // namespace

MapOverlay ReadMapOverlay(const std::string& runFolder, const RunParameters& p) {
  const std::string listPath = InRunFolder(runFolder, std::string(kTopoFolder) + kRiverListFile);
  std::string text;
  if (!ReadRiverListText(listPath, text)) Stop(listPath + " cannot be opened.");
  std::vector<int> listed;
  MapOverlay overlay;
  const int rows = p.areaRows, columns = p.areaColumns;
  // Row 0 of memory is the north; the centre of memory row r, column c.
  auto x = [&](int c) { return CellEdgeLongitude(p, c) + kCellDegrees / 2; };
  auto y = [&](int r) { return CellEdgeLatitude(p, rows - 1 - r) + kCellDegrees / 2; };
  for (std::string_view line : SplitRiverList(text).records) {
    RiverRecord record;
    if (!ParseRiverRecord(line, record)) continue;
    // Kept before the position check: a record whose gauge lies outside the area still puts its
    // river's cells in the basin.
    listed.push_back(record.riverNumber);
    const int column = record.integers[0], row = record.integers[1];
    if (column >= 1 && column <= columns && row >= 1 && row <= rows) {
      // List positions count from 1 at the south-west: with 10 rows, list row 1 is memory row 9.
      overlay.gauges.push_back({x(column - 1), y(rows - row)});
    }
  }
  // The binary search in inBasin needs this order.
  std::sort(listed.begin(), listed.end());
  const std::vector<std::int32_t> river = ReadRaster(runFolder, kRiverNumberRaster, p);
  const std::vector<std::int32_t> direction = ReadRaster(runFolder, kDirectionRaster, p);
  const std::vector<std::int32_t> accumulation = ReadRaster(runFolder, kAccumulationRaster, p);
  // Positions off the grid count as outside, so a basin that touches the grid's edge still gets a
  // closed outline.
  auto inBasin = [&](int r, int c) {
    if (r < 0 || r >= rows || c < 0 || c >= columns) return false;
    const std::int32_t number = river[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
    return number >= 0 && std::binary_search(listed.begin(), listed.end(), number);
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (!inBasin(r, c)) continue;
      // Cell edges in degrees: west, east, north, south.
      const double west = CellEdgeLongitude(p, c), east = CellEdgeLongitude(p, c + 1);
      const double south = CellEdgeLatitude(p, rows - 1 - r), north = CellEdgeLatitude(p, rows - r);
      // Only the inner cell adds an edge, so none is doubled, and two adjoining listed rivers have
      // no line between them.
      if (!inBasin(r - 1, c)) overlay.outline.push_back({west, north, east, north});
      if (!inBasin(r + 1, c)) overlay.outline.push_back({west, south, east, south});
      if (!inBasin(r, c - 1)) overlay.outline.push_back({west, south, west, north});
      if (!inBasin(r, c + 1)) overlay.outline.push_back({east, south, east, north});
      const std::size_t at = std::size_t(r) * std::size_t(columns) + std::size_t(c);
      const int code = direction[at];
      // A cell exactly at the threshold is not a channel.
      if (accumulation[at] <= p.channelAreaThreshold || code < 1 || code > 8) continue;
      const std::int64_t down = NeighbourIndex(r, c, code, rows, columns);
      if (down < 0) continue;
      // With 10 columns, index 25 is row 2, column 5.
      const int downRow = int(down / columns), downColumn = int(down % columns);
      overlay.rivers.push_back({x(c), y(r), x(downColumn), y(downRow)});
    }
  }
  return overlay;
}

}  // namespace runoff
