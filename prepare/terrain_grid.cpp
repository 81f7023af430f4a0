/*
 * Sets up a terrain grid and derives latitudes and the count of data cells from its north edge and
 * flags.
 */
#include "terrain_grid.h"

#include <algorithm>

namespace runoff {

TerrainGrid MakeTerrainGrid(int rows, int columns) {
  TerrainGrid grid;
  grid.rows = rows;
  grid.columns = columns;
  grid.elevation.assign(static_cast<std::size_t>(CellCount(grid)), 0.0f);
  grid.hasData.assign(static_cast<std::size_t>(CellCount(grid)), 1);
  // isSink stays empty, which IsSink reads as a grid without sinks; the position keeps its
  // defaults.
  return grid;
}

double SouthLatitude(const TerrainGrid& grid) {
  return grid.northLatitude - grid.rows * grid.cellSize;
}

double RowCentreLatitude(const TerrainGrid& grid, int row) {
  return grid.northLatitude - (row + 0.5) * grid.cellSize;
}

std::int64_t CellsWithData(const TerrainGrid& grid) {
  return std::count(grid.hasData.begin(), grid.hasData.end(), std::uint8_t{1});
}

}  // namespace runoff
