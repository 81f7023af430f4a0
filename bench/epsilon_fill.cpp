/*
 * Raises depressions and flats in place by flooding the terrain from its seed cells, so that a
 * cell entered from one at least as high ends just above it. Seeds and higher neighbours wait in a
 * priority queue, raised cells in a plain list that is served first. The flood ends when both are
 * empty.
 */
#include "epsilon_fill.h"

#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "d8_codes.h"
#include "depression_fill.h"

namespace runoff {

void FillDepressionsWithEpsilon(TerrainGrid& grid) {
  const std::int64_t cells = CellCount(grid);
  std::vector<std::uint8_t> closed(static_cast<std::size_t>(cells), 0);
  FloodQueue open;
  std::vector<std::int32_t> pits;
  std::size_t pitHead = 0;
  std::vector<float>& elevation = grid.elevation;
  for (std::int64_t index = 0; index < cells; ++index) {
    if (!grid.hasData[static_cast<std::size_t>(index)]) {
      // Closed from the start, so the flood neither enters nor raises cells without data.
      closed[static_cast<std::size_t>(index)] = 1;
    } else if (IsFloodSeed(grid, index)) {
      closed[static_cast<std::size_t>(index)] = 1;
      open.push({elevation[static_cast<std::size_t>(index)], static_cast<std::int32_t>(index)});
    }
  }
  while (!open.empty() || pitHead < pits.size()) {
    std::int32_t cell;
    if (pitHead < pits.size()) {
      cell = pits[pitHead++];
      if (pitHead == pits.size()) {
        pits.clear();
        pitHead = 0;
      }
    } else {
      cell = open.top().index;
      open.pop();
    }
    const float cellElevation = elevation[static_cast<std::size_t>(cell)];
    const int row = cell / grid.columns;
    const int column = cell % grid.columns;
    for (int code = 1; code <= 8; ++code) {
      std::int64_t neighbour = NeighbourIndex(row, column, code, grid.rows, grid.columns);
      if (neighbour < 0 || closed[static_cast<std::size_t>(neighbour)]) continue;
      // Closed on entry rather than on removal, so a cell is queued and raised at most once.
      closed[static_cast<std::size_t>(neighbour)] = 1;
      float& neighbourElevation = elevation[static_cast<std::size_t>(neighbour)];
      if (neighbourElevation <= cellElevation) {
        // The smallest step a float can show: next to a cell at 100, a neighbour at 98 becomes
        // about 100.0000076.
        neighbourElevation = std::nextafter(cellElevation, std::numeric_limits<float>::infinity());
        pits.push_back(static_cast<std::int32_t>(neighbour));
      } else {
        open.push({neighbourElevation, static_cast<std::int32_t>(neighbour)});
      }
    }
  }
}

}  // namespace runoff
