// The time loop: every selected cell runs through the whole period, level by level
// of ascending flow accumulation, each level north to south and west to east, so
// that the outflow series of the cells upstream are complete when a cell reads them.
// Console: the opening line, one progress line per level (three significant digits
// from the first one on), an empty line and the closing line; the warnings of the
// solver appear where the cell that raised them runs.
#pragma once

#include <string>

#include "cell_grid.h"
#include "processing_levels.h"
#include "river_list.h"
#include "run_parameters.h"

// Runs one cell through every hour and step of the period; warnings of the solver
// are appended to warnings.
void SimulateCell(GridCell& cell, const RunParameters& parameters, std::string& warnings);

// The loop as the model defines it: one pass over the grid per level.
void RunTimeLoop(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels,
                 const RunParameters& parameters);

// The progress line of level index k of levelCount, as printed.
std::string ProgressLine(int k, int levelCount);
