// The terrain of a study area as the preparation works on it: a latitude/longitude
// grid of square cells (30 arc-seconds for a run folder), row 0 the northernmost row
// and column 0 the westernmost, as elevation models store them; the value of row r,
// column c sits at index r * columns + c.
//
// Facts a reader must not miss:
// - The run folder's rasters are written the other way up (southernmost row first);
//   only the writers in run_folder.h turn the rows round.
// - Edges are cell edges, not cell centres: westLongitude is the west edge of
//   column 0 and northLatitude the north edge of row 0.
// - A cell without data takes part in nothing: it has no direction (code 0), no
//   accumulation (0) and no river (-1).
// - A sink (isSink, empty when the study area has none) is a real end of the flow,
//   such as a swallow hole or a closed lake: it stays as it is and is an outlet.
#pragma once

#include <cstdint>
#include <vector>

#include "model_geometry.h"

namespace runoff {

// 30 arc-seconds in degrees: the cell size of every grid the preparation writes.
inline constexpr double kThirtyArcSeconds = kCellDegrees;

struct TerrainGrid {
  int rows = 0;
  int columns = 0;
  double westLongitude = 0.0;  // degrees
  double northLatitude = 0.0;  // degrees
  double cellSize = kThirtyArcSeconds;  // degrees
  std::vector<float> elevation;         // metres, rows * columns
  std::vector<std::uint8_t> hasData;    // 1 where the cell has an elevation
  std::vector<std::uint8_t> isSink;     // 1 at a real sink; empty: no sinks
};

// A grid of the given size with every cell at elevation 0 and with data.
TerrainGrid MakeTerrainGrid(int rows, int columns);

inline std::int64_t CellCount(const TerrainGrid& grid) {
  return std::int64_t{grid.rows} * grid.columns;
}
inline bool IsSink(const TerrainGrid& grid, std::int64_t index) {
  return !grid.isSink.empty() && grid.isSink[static_cast<std::size_t>(index)] != 0;
}
double SouthLatitude(const TerrainGrid& grid);
double RowCentreLatitude(const TerrainGrid& grid, int row);
std::int64_t CellsWithData(const TerrainGrid& grid);

}  // namespace runoff
