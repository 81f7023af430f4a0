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
// Cost: every cell is closed once; only cells above their flood neighbour pass
// through the priority queue, the others through the plain queue.
#pragma once

#include "progress.h"
#include "terrain_grid.h"

// Fills grid.elevation in place; cells without data keep their value.
void FillDepressions(TerrainGrid& grid, Progress* progress);

// True when cell index lies on the edge of the grid, next to a cell without data or
// is a sink.
bool IsFloodSeed(const TerrainGrid& grid, std::int64_t index);
