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
#include "engine.h"

namespace runoff {

// The work of every cell of an order (CellWork of its plan: every cell that runs
// is a slope or a channel cell and steps through its space steps).
std::int64_t OrderWorkPerCell(int spaceSteps);

// The study-area cell of each position of share.
std::vector<std::int64_t> CellsOfShare(const RunOrder& order, const SharePlan& share);
// The whole run's result slot (ResultSlotsOf) of the cells at the value indices
// seriesIndex of a frame.
std::vector<std::int32_t> SeriesSlotsOf(const NetworkArea& network, const RunOrder& order,
                                        const std::vector<std::int64_t>& seriesIndex);

// The rain points that the cells of plan read, ascending, each cell's rainPoint
// turned into its index among them (for OpenRainWindows' kept points).
std::vector<int> NarrowRainPoints(RunPlan& plan);

// Gives the pages of what the setup freed back to the system: the arrays of the
// whole area and run, freed once the share is taken from them, would otherwise
// stay resident in the holes of the heap beside the loop's own memory.
void ReturnFreedMemory();

// The share of rank, its cells set up; elevations gives the elevations of the
// cells it asks for (ReadElevationsOf, or from memory).
SharePlan SetUpShareByParts(const RunOrder& order, const NetworkArea& area, const ForestShares& shares,
                            int rank, RainGrid& rainGrid, const RunParameters& parameters,
                            const ElevationSource& elevations);

}  // namespace runoff
