/*
 * Builds one rank's share of the run. Positions of the share lead through share.whole to positions
 * of the whole run, and from there through order.cellOf to study-area cells, numbered row by row.
 * The share's structure comes first, then one elevation request covers its cells and those just
 * downstream, and each plan cell is filled from its record. Narrowing the rain points works on the
 * filled plan cells, so it comes after that.
 */
#include "share_setup.h"

#include <algorithm>
#include <new>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "result_files.h"
#include "stop.h"

namespace runoff {

// At least 1, so that a cell weighs something even with no space steps.
std::int64_t OrderWorkPerCell(int spaceSteps) { return std::max(1, spaceSteps); }

std::vector<std::int64_t> CellsOfShare(const RunOrder& order, const SharePlan& share) {
  std::vector<std::int64_t> cells(share.whole.size());
  for (std::size_t q = 0; q < cells.size(); ++q) cells[q] = order.cellOf[std::size_t(share.whole[q])];
  return cells;
}

std::vector<std::int32_t> SeriesSlotsOf(const NetworkArea& network, const RunOrder& order,
                                        const std::vector<std::int64_t>& seriesIndex) {
  std::vector<std::int32_t> slots;
  std::vector<std::pair<std::int64_t, std::size_t>> wanted;  // cell, column
  for (std::size_t n = 0; n < seriesIndex.size(); ++n) {
    const std::int64_t cell = CellOfFrameIndex(seriesIndex[n], network.rows, network.columns);
    const int row = int(cell / network.columns), column = int(cell % network.columns);
    const bool selected = network.IsSetUp(row, column) && network.IsListedAt(std::size_t(cell));
    slots.push_back(selected ? kNeverRunSlot : kNoDataSlot);
    // A selected cell with zero accumulation keeps kNeverRunSlot, as does one that the order does
    // not hold.
    if (selected && network.accumulation[std::size_t(cell)] > 0) wanted.emplace_back(cell, n);
  }
  std::sort(wanted.begin(), wanted.end());
  for (int p = 0; p < order.Count() && !wanted.empty(); ++p) {
    const std::int64_t cell = order.cellOf[std::size_t(p)];
    // Column 0 sorts lowest, so the search lands on the cell's first entry. A cell asked for in
    // columns 2 and 5 gets its position in both.
    auto found = std::lower_bound(wanted.begin(), wanted.end(), std::make_pair(cell, std::size_t(0)));
    for (; found != wanted.end() && found->first == cell; ++found) slots[found->second] = p;
  }
  return slots;
}

// Cells with rain points 7, 3, 7 and -1 give the list 3, 7 and become 1, 0, 1 and -1. Call it once
// per plan: a second call would see only the indices and return 0, 1 instead of the real points.
std::vector<int> NarrowRainPoints(RunPlan& plan) {
  std::vector<int> points;
  for (const LoopCell& cell : plan.cells) {
    if (cell.rainPoint >= 0) points.push_back(cell.rainPoint);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  points.shrink_to_fit();
  for (LoopCell& cell : plan.cells) {
    if (cell.rainPoint >= 0) {
      cell.rainPoint = std::int32_t(std::lower_bound(points.begin(), points.end(), cell.rainPoint) - points.begin());
    }
  }
  return points;
}

void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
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
    // Sorted and without duplicates, so that a cell several others drain into is asked for once
    // and elevationOf can search by halves. The heights must come back in this same order.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    const std::vector<float> heights = elevations(cells);
    auto elevationOf = [&](std::int64_t cell) {
      // A negative index means no downstream cell; its height is passed as zero.
      if (cell < 0) return 0.0f;
      return heights[std::size_t(std::lower_bound(cells.begin(), cells.end(), cell) - cells.begin())];
    };

    plan.cells.resize(std::size_t(local));
    // Each cell holds one value per node, one more than its space steps: 10 steps take 11 values.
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
