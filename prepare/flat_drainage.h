// Drainage of flats: directions for the cells of a filled terrain that have no lower
// neighbour and are no outlet, the cells of a flat (a filled depression, a plain at
// the level of the grid's edge or of no data, a sea given as one height).
//
// After Barnes, Lehman and Mulla (2014, "An efficient assignment of drainage
// direction over flat surfaces in raster digital elevation models"): each flat
// drains towards its lower edge and away from higher terrain. Two breadth-first
// passes over the flat measure, for every cell, the steps to the nearest cell that
// already drains (a cell of the flat's level that has a lower neighbour, or an
// outlet: an edge cell, a cell next to no data, a sink) and the steps from the
// nearest higher neighbour of the flat; a cell then drains to the neighbour of the
// same flat where the combined mask, 2 x (steps to the lower edge) plus
// (greatest steps from higher terrain in the flat - its own steps from higher
// terrain), is lowest. Every step lowers that mask, so the directions form no loop
// and end at a cell that drains, and the elevations stay the filled ones.
//
// On equal masks the shorter step wins (over the true cell geometry), then the lower
// code, so that a flat drains straight rather than along diagonals where it can.
//
// Cost: linear in the cells of flats, plus one pass over the grid.
#pragma once

#include <cstdint>
#include <vector>

#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

// grid: filled elevations (FillDepressions); codes: SteepestDescentDirections of it,
// completed in place. Returns the number of cells that got a direction here.
std::int64_t DrainFlats(const TerrainGrid& grid, std::vector<std::uint8_t>& codes,
                        Progress* progress);

}  // namespace runoff
