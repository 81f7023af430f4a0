// The setup of a run over processes by parts: every process reads the network of
// the study area compactly (network_area.h), orders the cells that run and shares
// them out (forest_shares.h) as every other process does, and then sets up only the
// cells of its share, reading the elevations of those cells and of the cells they
// drain into from the rows of the elevation raster that hold them. The share is the
// one that the whole-area setup (MakeRunPlan, then ExtractShare) gives, field by
// field: the same cells, constants, node state and links.
#pragma once

#include <cstdint>
#include <vector>

#include "forest_shares.h"
#include "network_area.h"
#include "rain_grid.h"
#include "run_parameters.h"
#include "run_plan.h"

namespace runoff {

// The work of each cell of an order (CellWork of its plan: every cell that runs
// is a slope or a channel cell and steps through its space steps).
std::vector<std::int64_t> OrderWork(const RunOrder& order, int spaceSteps);

// The share of rank, its cells set up; elevations gives the elevations of the
// cells it asks for (ReadElevationsOf, or from memory).
SharePlan SetUpShareByParts(const RunOrder& order, const NetworkArea& area, const ForestShares& shares,
                            int rank, RainGrid& rainGrid, const RunParameters& parameters,
                            const ElevationSource& elevations);

}  // namespace runoff
