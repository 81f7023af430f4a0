/*
 * Sums cells downstream in three passes: count the inflows of each cell, queue the cells that have
 * none, then pass totals on. network.order is both the work queue and the result, and a cell joins
 * it when its last inflow has been added.
 */
#include "flow_accumulation.h"

namespace runoff {

FlowNetwork AccumulateFlow(const TerrainGrid& grid, const std::vector<std::uint8_t>& codes,
                           Progress* progress) {
  const std::int64_t cells = CellCount(grid);
  BeginStage(progress, "Flow accumulation", cells);
  FlowNetwork network;
  network.accumulation.assign(static_cast<std::size_t>(cells), 0);
  std::vector<std::uint8_t> inflows(static_cast<std::size_t>(cells), 0);
  std::int64_t withData = 0;
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::size_t at = static_cast<std::size_t>(index);
    if (!grid.hasData[at]) continue;
    ++withData;
    network.accumulation[at] = 1;
    // At most eight neighbours can drain into a cell, so a byte holds the count.
    if (codes[at] != 0) ++inflows[static_cast<std::size_t>(DownstreamIndex(grid, index, codes[at]))];
  }
  network.order.reserve(static_cast<std::size_t>(withData));
  // This needs a pass of its own, since a later cell may still drain into an earlier one until the
  // counts are complete.
  for (std::int64_t index = 0; index < cells; ++index) {
    const std::size_t at = static_cast<std::size_t>(index);
    if (grid.hasData[at] && inflows[at] == 0) network.order.push_back(static_cast<std::int32_t>(index));
  }
  // The order grows inside the loop, so its size is read afresh at each turn.
  for (std::size_t next = 0; next < network.order.size(); ++next) {
    const std::int32_t cell = network.order[next];
    const int code = codes[static_cast<std::size_t>(cell)];
    Advance(progress, static_cast<std::int64_t>(next + 1));
    if (code == 0) continue;
    const std::size_t down = static_cast<std::size_t>(DownstreamIndex(grid, cell, code));
    network.accumulation[down] += network.accumulation[static_cast<std::size_t>(cell)];
    // A cell fed by two headwaters goes from 1 to 2 to 3 and enters here after the second, with
    // its total final before it is passed on.
    if (--inflows[down] == 0) network.order.push_back(static_cast<std::int32_t>(down));
  }
  // Each cell has at most one way out, so nothing drains out of a loop and the cells still holding
  // inflows are exactly those on loops.
  if (static_cast<std::int64_t>(network.order.size()) != withData) {
    for (std::int64_t index = 0; index < cells; ++index) {
      if (grid.hasData[static_cast<std::size_t>(index)] && inflows[static_cast<std::size_t>(index)] > 0) {
        network.loopCell = index;
        break;
      }
    }
  }
  EndStage(progress);
  return network;
}

}  // namespace runoff
