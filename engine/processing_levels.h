// The processing levels: the distinct positive flow accumulations of the whole grid,
// ascending. The time loop takes them in this order, so that a cell comes after every
// cell with a smaller flow accumulation.
#pragma once

#include <cstdint>
#include <vector>

#include "cell_grid.h"

namespace runoff {

struct ProcessingLevels {
  std::vector<int> levels;  // ascending, each once
};

// Builds the levels from every cell of the grid and prints their number.
ProcessingLevels BuildProcessingLevels(const CellGrid& grid);
// The same from the accumulations of every cell alone (any order).
ProcessingLevels BuildProcessingLevels(const std::vector<std::int32_t>& flowAccumulations);

}  // namespace runoff
