// The depression filling the preparation used before flats were drained: priority-
// flood with an epsilon, in which a cell reached from one at least as high is raised
// to the next float above it, so that every flat falls towards the seed the flood
// first reached it from. Kept here only to set its figures beside today's.
#pragma once

#include "terrain_grid.h"

namespace runoff {

void FillDepressionsWithEpsilon(TerrainGrid& grid);

}  // namespace runoff
