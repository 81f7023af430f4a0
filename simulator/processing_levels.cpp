/*
 * Gathers the positive flow accumulations of the grid's cells into an ascending list without
 * duplicates and prints how many remain.
 */
#include "processing_levels.h"

#include <algorithm>
#include <iostream>

ProcessingLevels BuildProcessingLevels(const CellGrid& grid) {
  ProcessingLevels result;
  std::vector<int>& levels = result.levels;
  levels.reserve(grid.cells.size());
  for (const GridCell& cell : grid.cells) {
    if (cell.flowAccumulation > 0) levels.push_back(cell.flowAccumulation);
  }
  std::sort(levels.begin(), levels.end());
  // std::unique drops only neighbouring equals, hence the sort before it.
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  levels.shrink_to_fit();
  std::cout << "*** Number of different kind of cell accumulattion number : " << levels.size()
            << std::endl;
  return result;
}
