// Basins: every cell with data belongs to the basin of the outlet (code 0) its flow
// path ends in. Each basin gets a river number from 1 up, the largest basin first
// (by cells; equal sizes by the outlet's place, north first, then west first);
// cells without data get -1.
//
// Each basin is described by eight numbers, one line of the river list:
//   1 river number
//   2 gauge column, from 1 at the west
//   3 gauge row, from 1 at the south (the column and row discharge_extract asks for)
//   4 cells of the basin (the outlet's accumulation)
//   5 cells of the basin that the simulator simulates (not on the grid's outer ring)
//   6 cells along the basin's longest flow path, the outlet included
//   7 area in km² of the simulated cells as the model takes them (ModelCellArea of
//     model_geometry.h), the figure every later tool gives for the basin
//   8 filled elevation of the gauge cell in metres
// The gauge cell is the basin's cell off the outer ring with the largest
// accumulation (the first in grid order on a tie): the outlet itself, unless the
// outlet lies on the outer ring, whose cells the simulator never simulates. A basin
// that lies wholly on the outer ring has gauge column and row 0 and the elevation of
// its outlet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow_accumulation.h"
#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

struct BasinSummary {
  int riverNumber = 0;
  int gaugeColumn = 0;
  int gaugeRow = 0;
  std::int32_t cells = 0;
  std::int32_t simulatedCells = 0;
  std::int32_t longestPath = 0;
  double areaSquareKm = 0.0;       // of all its cells, 926.6 m by 926.6 m cos(latitude)
  double modelAreaSquareKm = 0.0;  // of its simulated cells as the model takes them (ModelCellArea)
  double gaugeElevation = 0.0;
};

struct Basins {
  std::vector<std::int32_t> riverNumber;  // per cell
  std::vector<BasinSummary> summaries;    // river number n at summaries[n - 1]
};

// grid holds the filled elevations; network comes from AccumulateFlow on codes.
Basins DelineateBasins(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                       const FlowNetwork& network, Progress* progress);

// The river list: one line per basin of at least minCells cells, in river-number
// order, the eight numbers separated by one blank (area with 3 decimals, elevation
// with 2).
std::string FormatRiverList(const std::vector<BasinSummary>& summaries, int minCells);

}  // namespace runoff
