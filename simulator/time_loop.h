// The time loop: every selected cell runs once through the whole period, and a cell
// reads the outflow of exactly those upstream cells that the order of the levels
// runs before it (ascending flow accumulation, each level north to south and west
// to east); upstream cells run later or never contribute nothing.
//
// That order fixes the results, not the schedule: the cells form a forest in which
// each cell feeds at most one other, so cells of different branches run at once on
// all cores, and a branch is finished before new headwaters are started. A cell's
// step outflow is kept only until the cell reading it has run. The console output
// (progress lines, solver warnings) comes out exactly in the order of the levels.
#pragma once

#include <string>

#include "cell_grid.h"
#include "cell_solver.h"
#include "processing_levels.h"
#include "river_list.h"
#include "run_parameters.h"

// Runs the loop with its console lines and leaves each selected cell's hourly means
// in cell.hourlyMeans. threads 0: as many as the process may use. showProgress: the
// progress line of progress_meter.h on the terminal of standard error.
void RunTimeLoop(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels,
                 const RunParameters& parameters, int threads = 0,
                 CellRunCounters* counters = nullptr, bool showProgress = false);

// The progress line of level index k of levelCount (three significant digits).
std::string ProgressLine(int k, int levelCount);
