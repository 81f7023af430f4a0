// Depression filling: raises every cell that lies in a closed depression to the
// level of the depression's spill point, so that each cell with data has a path of
// non-rising elevation to an outlet cell. Outlet cells (the seeds) are the cells
// with data on the edge of the grid, those next to a cell without data and the
// sinks; their elevations never change.
//
// Priority-flood (Barnes, Lehman and Mulla 2014, "Priority-flood: an optimal
// depression-filling and watershed-labeling algorithm for digital elevation
// models"): the flood grows inward from the seeds, lowest first, through a priority
// queue; a cell reached from a cell at least as high is raised to that cell's level
// and goes to a plain queue of pit cells, which is served first. A filled
// depression becomes a flat at its spill level; flat_drainage.h gives its cells
// their directions, so no cell is raised by an artificial gradient.
//
// A cell the flood reaches from a lower cell keeps its elevation, and so does the
// slope above it: such cells climb through a second plain queue (after Zhou, Sun and
// Fu 2016, "An efficient variant of the Priority-Flood algorithm for filling
// depressions in raster digital elevation models"), and only a cell with a
// lower neighbour, which may still be reached by a lower path, waits in the
// priority queue for the flood to reach its level. The filled elevations are those
// of the plain priority-flood, whatever the order.
//
// Cost: every cell is closed once; the priority queue holds only the cells where
// the slopes turn.
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

#include "progress.h"
#include "terrain_grid.h"

namespace runoff {

// An entry of the flood's priority queue: the lowest elevation first, ties by index.
struct FloodEntry {
  float elevation;
  std::int32_t index;
};
struct HigherFirst {
  bool operator()(const FloodEntry& a, const FloodEntry& b) const {
    if (a.elevation != b.elevation) return a.elevation > b.elevation;
    return a.index > b.index;
  }
};
using FloodQueue = std::priority_queue<FloodEntry, std::vector<FloodEntry>, HigherFirst>;

// Fills grid.elevation in place; cells without data keep their value.
void FillDepressions(TerrainGrid& grid, Progress* progress);

// True when cell index lies on the edge of the grid, next to a cell without data or
// is a sink.
bool IsFloodSeed(const TerrainGrid& grid, std::int64_t index);

}  // namespace runoff
