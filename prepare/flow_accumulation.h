// Flow accumulation: the number of cells that drain through a cell, the cell itself
// included, so a cell's accumulation is 1 plus the accumulations of the cells that
// drain into it, and always greater than each of theirs. The simulator relies on
// that: it works through the cells in ascending accumulation.
//
// Linear time: every cell with data enters a topological order (Kahn's method on
// in-degrees), each cell after all cells that drain into it; the accumulations are
// summed along that order. Directions that form a loop leave the cells of the loop
// out of the order; loopCell then names the first of them (in grid order).
#pragma once

#include <cstdint>
#include <vector>

#include "d8_codes.h"
#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

struct FlowNetwork {
  std::vector<std::int32_t> accumulation;  // per cell; 0 where the cell has no data
  std::vector<std::int32_t> order;         // cells with data, upstream before downstream
  std::int64_t loopCell = -1;              // a cell on a loop, or -1
};

// Downstream cell of index for a system code 1 to 8 (the code must point inside).
inline std::int64_t DownstreamIndex(const TerrainGrid& grid, std::int64_t index, int code) {
  return index + std::int64_t{kRowStep[code]} * grid.columns + kColumnStep[code];
}

// codes: system codes per cell; a code other than 0 must name a neighbour with data
// (as SteepestDescentDirections and ImportDirections give them).
FlowNetwork AccumulateFlow(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                           Progress* progress);

}  // namespace runoff
