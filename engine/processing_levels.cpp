/*
 * Reduces the flow accumulations of a grid to the sorted distinct positive values that order the
 * time loop; the grid form only collects them for the vector form.
 */
#include "processing_levels.h"

#include <algorithm>

namespace runoff {

ProcessingLevels BuildProcessingLevels(const std::vector<std::int32_t>& flowAccumulations) {
  ProcessingLevels result;
  std::vector<int>& levels = result.levels;
  std::size_t positive = 0;
  // Each comparison adds 0 or 1, so the reserve below fits all pushes without regrowing.
  for (std::int32_t accumulation : flowAccumulations) positive += accumulation > 0;
  levels.reserve(positive);
  for (std::int32_t accumulation : flowAccumulations) {
    if (accumulation > 0) levels.push_back(accumulation);
  }
  std::sort(levels.begin(), levels.end());
  // Only neighbouring equals are dropped, so the sort must come first: 5, 0, 2, 5, -1 ends as 2,
  // 5.
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  levels.shrink_to_fit();
  return result;
}

ProcessingLevels BuildProcessingLevels(const CellGrid& grid) {
  std::vector<std::int32_t> accumulations;
  accumulations.reserve(grid.cells.size());
  for (const GridCell& cell : grid.cells) accumulations.push_back(cell.flowAccumulation);
  return BuildProcessingLevels(accumulations);
}

std::string LevelCountLine(const ProcessingLevels& levels) {
  return "*** Number of different kind of cell accumulattion number : " + std::to_string(levels.levels.size()) +
         "\n";
}

}  // namespace runoff
