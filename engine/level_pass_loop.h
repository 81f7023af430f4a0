// The time loop in its plain form: one pass over the whole grid per processing
// level, each selected cell of the level run through the whole period with the
// plain step of kinematic_wave.h, reading the outflow series of its upstream cells
// as they stand (zeros for a cell that has not run). It needs every set-up cell's
// outflow series allocated at setup. The scheduled loop of time_loop.h must give
// exactly its results; tests and benchmarks compare the two.
#pragma once

#include <string>

#include "cell_grid.h"
#include "engine_log.h"
#include "processing_levels.h"
#include "river_list.h"
#include "run_parameters.h"

namespace runoff {

// Runs one cell through every hour and step of the period; warnings of the solver
// are appended to warnings.
void SimulateCell(GridCell& cell, const RunParameters& parameters, std::string& warnings);

// The loop with its console lines told to log; hourly means are not formed here.
void RunTimeLoopInLevelPasses(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels,
                              const RunParameters& parameters, const EngineLog& log);

}  // namespace runoff
