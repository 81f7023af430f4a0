// The processing levels: the distinct positive flow accumulations of the whole grid,
// ascending. The time loop takes them in this order, so that a cell comes after every
// cell with a smaller flow accumulation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cell_grid.h"

namespace runoff {

struct ProcessingLevels {
  std::vector<int> levels;  // ascending, each once
};

// Builds the levels from every cell of the grid.
ProcessingLevels BuildProcessingLevels(const CellGrid& grid);
// The same from the accumulations of every cell alone (any order).
ProcessingLevels BuildProcessingLevels(const std::vector<std::int32_t>& flowAccumulations);
// The console line that tells their number.
std::string LevelCountLine(const ProcessingLevels& levels);

}  // namespace runoff
