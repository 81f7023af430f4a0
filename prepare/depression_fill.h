// Depression filling: raises the elevation of every cell that lies in a closed
// depression, and of every cell of a flat, just enough that each cell with data has
// a path of strictly falling elevation to an outlet cell. Outlet cells (the seeds)
// are the cells with data on the edge of the grid and those next to a cell without
// data; their elevations never change.
//
// Priority-flood with an epsilon: the flood grows inward from the seeds, lowest
// first, through a priority queue; a cell reached from a cell at least as high is
// raised to the next single-precision value above that cell and goes to a plain
// queue of pit cells, which is served first. So every cell that is not a seed ends
// strictly higher than the cell the flood reached it from, and a flat becomes a
// surface that falls, by the smallest steps a float holds, toward its spill point.
// Ties in the priority queue go to the lower cell index, so the result does not
// depend on the queue's implementation.
//
// Cost: every cell is closed once; only cells above their flood neighbour pass
// through the priority queue, the others through the plain queue.
#pragma once

#include "progress.h"
#include "terrain_grid.h"

// Fills grid.elevation in place; cells without data keep their value.
void FillDepressions(TerrainGrid& grid, Progress* progress);

// True when cell index lies on the edge of the grid or next to a cell without data.
bool IsFloodSeed(const TerrainGrid& grid, std::int64_t index);
