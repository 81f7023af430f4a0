/*
 * Produces one direction code per cell, either from the elevations or from raster values
 * translated to the system codes. Both ways start from codes of 0 and overwrite them only where a
 * direction is found, so skipped cells need no handling of their own. The computed way weighs each
 * drop by distances prepared once per row; the imported way checks every code against the grid and
 * reports what it could not use in counters instead of stopping.
 */
#include "flow_directions.h"

#include <cmath>
#include <numbers>

namespace runoff {

// Distances depend on latitude alone, so one cosine per row is enough. At 60 degrees a cell is
// about 463 m east-west, and its diagonal about 1036 m.
CellGeometry MakeCellGeometry(const TerrainGrid& grid) {
  CellGeometry geometry;
  geometry.eastWest.resize(static_cast<std::size_t>(grid.rows));
  geometry.diagonal.resize(static_cast<std::size_t>(grid.rows));
  for (int row = 0; row < grid.rows; ++row) {
    double eastWest =
        kCellLengthMetres * std::cos(RowCentreLatitude(grid, row) * std::numbers::pi / 180.0);
    geometry.eastWest[static_cast<std::size_t>(row)] = eastWest;
    geometry.diagonal[static_cast<std::size_t>(row)] =
        std::sqrt(eastWest * eastWest + geometry.northSouth * geometry.northSouth);
  }
  return geometry;
}

std::vector<std::uint8_t> SteepestDescentDirections(const TerrainGrid& grid,
                                                    Progress* progress) {
  const std::int64_t cells = CellCount(grid);
  BeginStage(progress, "Flow directions", cells);
  const CellGeometry geometry = MakeCellGeometry(grid);
  std::vector<std::uint8_t> codes(static_cast<std::size_t>(cells), 0);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const std::int64_t index = std::int64_t{row} * grid.columns + column;
      if (!grid.hasData[static_cast<std::size_t>(index)] || IsSink(grid, index)) continue;
      const double here = grid.elevation[static_cast<std::size_t>(index)];
      double steepest = 0.0;
      int best = 0;
      for (int code = 1; code <= 8; ++code) {
        std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
        if (neighbour < 0 || !grid.hasData[static_cast<std::size_t>(neighbour)]) continue;
        double drop = here - grid.elevation[static_cast<std::size_t>(neighbour)];
        if (drop <= 0.0) continue;
        // Distance can outweigh the drop: at 60 degrees, 5 m down to the east is a slope of 0.0108
        // and beats 8 m down to the north at 0.0086.
        double slope = drop / NeighbourDistance(geometry, row, code);
        if (slope > steepest) {
          steepest = slope;
          best = code;
        }
      }
      codes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(best);
    }
    Advance(progress, std::int64_t{row + 1} * grid.columns);
  }
  EndStage(progress);
  return codes;
}

// A bad cell keeps code 0, which looks the same as a cell with no direction, so the caller has to
// read badCells to tell them apart.
ImportedDirections ImportDirections(const TerrainGrid& grid,
                                    const std::vector<std::int64_t>& values,
                                    const std::vector<std::uint8_t>& valueHasData,
                                    DirectionCodes convention) {
  ImportedDirections imported;
  imported.codes.assign(static_cast<std::size_t>(CellCount(grid)), 0);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const std::int64_t index = std::int64_t{row} * grid.columns + column;
      const std::size_t at = static_cast<std::size_t>(index);
      if (!grid.hasData[at]) continue;
      // A missing value takes the same path as an unknown code; firstBadMissing keeps the two
      // apart for the first bad cell.
      int code = valueHasData[at] ? ToSystemCode(values[at], convention) : -1;
      if (code < 0) {
        // The count is compared before it rises, so only the first bad cell is recorded.
        if (imported.badCells++ == 0) {
          imported.firstBadCell = index;
          imported.firstBadValue = values[at];
          imported.firstBadMissing = !valueHasData[at];
        }
        continue;
      }
      if (code > 0) {
        // AccumulateFlow indexes the downstream cell without a bounds check, so a code that leads
        // outside must not get through.
        std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
        if (neighbour < 0 || !grid.hasData[static_cast<std::size_t>(neighbour)]) {
          ++imported.outwardCells;
          code = 0;
        }
      }
      imported.codes[at] = static_cast<std::uint8_t>(code);
    }
  }
  return imported;
}

}  // namespace runoff
