#include "share_setup.h"

#include <algorithm>
#include <new>

#include "stop.h"

namespace runoff {

std::vector<std::int64_t> OrderWork(const RunOrder& order, int spaceSteps) {
  return std::vector<std::int64_t>(order.level.size(), std::max(1, spaceSteps));
}

SharePlan SetUpShareByParts(const RunOrder& order, const NetworkArea& area, const ForestShares& shares,
                            int rank, RainGrid& rainGrid, const RunParameters& parameters,
                            const ElevationSource& elevations) {
  SharePlan share =
      ShareStructure({order.level, order.reader, order.sourceBegin, order.sources, order.startOrder}, shares, rank);
  RunPlan& plan = share.plan;
  plan.constants = MakeLoopConstants(parameters);
  const int local = int(share.whole.size());
  try {
    // The cells here and the cells they drain into, whose elevations the slopes need.
    std::vector<std::int64_t> cells, below(std::size_t(local), -1);
    for (int q = 0; q < local; ++q) {
      const std::int64_t cell = order.cellOf[std::size_t(share.whole[std::size_t(q)])];
      cells.push_back(cell);
      below[std::size_t(q)] = DownstreamIndexOf(area, int(cell / area.columns), int(cell % area.columns));
      if (below[std::size_t(q)] >= 0) cells.push_back(below[std::size_t(q)]);
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    const std::vector<float> heights = elevations(cells);
    auto elevationOf = [&](std::int64_t cell) {
      if (cell < 0) return 0.0f;
      return heights[std::size_t(std::lower_bound(cells.begin(), cells.end(), cell) - cells.begin())];
    };

    plan.cells.resize(std::size_t(local));
    plan.nodeState.resize(std::size_t(local) * std::size_t(plan.constants.spaceSteps + 1));
    for (int q = 0; q < local; ++q) {
      const std::int64_t cell = order.cellOf[std::size_t(share.whole[std::size_t(q)])];
      GridCell downstream;
      GridCell record = NetworkCellOf(area, int(cell / area.columns), int(cell % area.columns), elevationOf(cell),
                                      elevationOf(below[std::size_t(q)]), parameters, downstream);
      SetUpPlanCell(plan, q, record, rainGrid, parameters);
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
  return share;
}

}  // namespace runoff
