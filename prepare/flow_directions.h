// D8 flow directions of a filled terrain, and directions taken from a raster.
//
// A cell drains to the neighbour with the steepest drop, the drop in elevation
// divided by the distance between the two cell centres over the true cell
// geometry: 926.6 m north-south, 926.6 m x cos(latitude of the cell's centre)
// east-west, and the diagonals from both. Only neighbours with data and a strictly
// lower elevation count; on equal slopes the lower code wins (north first, then
// clockwise). A sink, and a cell with no lower neighbour, gets 0: after
// FillDepressions the latter is a seed (an edge cell or one next to a cell without
// data), which drains off the grid or into the cell without data, or a cell of a
// flat, to which DrainFlats (flat_drainage.h) gives its direction.
//
// Codes are this system's (d8_codes.h), one byte per cell, 0 for cells without data.
#pragma once

#include <cstdint>
#include <vector>

#include "d8_codes.h"
#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

// Centre-to-centre distances in metres, per row (east-west shrinks to the poles).
struct CellGeometry {
  double northSouth = kCellLengthMetres;
  std::vector<double> eastWest;  // per row
  std::vector<double> diagonal;  // per row
};

CellGeometry MakeCellGeometry(const TerrainGrid& grid);
// Distance from a cell of row to its neighbour in direction code (1 to 8).
inline double NeighbourDistance(const CellGeometry& geometry, int row, int code) {
  if (code == 1 || code == 5) return geometry.northSouth;
  if (code == 3 || code == 7) return geometry.eastWest[static_cast<std::size_t>(row)];
  return geometry.diagonal[static_cast<std::size_t>(row)];
}

std::vector<std::uint8_t> SteepestDescentDirections(const TerrainGrid& grid,
                                                    Progress* progress);

// Directions read from a raster, in the given convention.
struct ImportedDirections {
  std::vector<std::uint8_t> codes;  // system codes; 0 where the cell has no data
  std::int64_t badCells = 0;        // cells with data whose value is no code
  std::int64_t firstBadCell = -1;   // index of the first of them
  std::int64_t firstBadValue = 0;
  bool firstBadMissing = false;     // the raster has no value there
  std::int64_t outwardCells = 0;    // codes that pointed off the grid or into no data
};

// values holds one value per cell in grid order; valueHasData marks the cells where
// the raster has a value (a cell with elevation but without a direction is bad).
// A code that points off the grid or into a cell without elevation becomes 0.
ImportedDirections ImportDirections(const TerrainGrid& grid,
                                    const std::vector<std::int64_t>& values,
                                    const std::vector<std::uint8_t>& valueHasData,
                                    DirectionCodes convention);

}  // namespace runoff
