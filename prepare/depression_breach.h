// Breaching of depressions: instead of raising a depression to its spill point,
// lower a channel from its bottom to a cell beyond its rim, along the path that
// cuts least.
//
// After Lindsay (2016, "Efficient hybrid breaching-filling sink removal methods for
// flow path enforcement in digital elevation models"):
// 1. a single-cell pit (all eight neighbours higher) is raised to its lowest
//    neighbour, since such pits are mostly noise of the elevation model;
// 2. the remaining pit cells (no lower neighbour, no outlet), lowest first, each
//    search the least-cost path (Dijkstra) to a cell that lies lower than the pit,
//    to an outlet (the grid's edge, a cell next to no data, a sink) or to a cell
//    that already drains at no more than the pit's level; the cost of a path is the
//    sum, over its cells, of their height above the pit. The path's cells are
//    lowered to the pit's level (the flat channel then drains as every flat does,
//    flat_drainage.h);
// 3. a search gives up beyond maxLength cells from the pit; what such pits leave is
//    filled afterwards (FillDepressions), as is every depression here.
// Cells of the pit's level that the search reached at no cost (the flat floor of
// the pit) share its outcome and start no search of their own.
//
// Costs are summed in single precision. Ties go to the lower cost, then the lower
// cell index, so the result does not depend on the queue's implementation; an exit
// reached at no extra cost ends the search at once.
#pragma once

#include <cstdint>

#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

inline constexpr int kDefaultBreachLength = 50;
inline constexpr int kLongestBreach = 65535;  // longer lengths count as this one

struct BreachSummary {
  std::int64_t singleCellPits = 0;  // raised to their lowest neighbour
  std::int64_t pits = 0;            // searches started
  std::int64_t breached = 0;        // of them, drained by a channel
  std::int64_t loweredCells = 0;    // cells lowered by the channels
};

// Lowers grid.elevation in place (raises single-cell pits); cells without data and
// sinks keep their value.
BreachSummary BreachDepressions(TerrainGrid& grid, int maxLength, Progress* progress);

}  // namespace runoff
