// Runs one cell through the whole period with the kinematic wave step of
// kinematic_wave.h, made fast without changing a bit of its results:
// - everything that is constant for the cell or for a step is formed once, as the
//   same sub-expression the step would form;
// - a power is reused where its argument is the same value: P1 of a channel node
//   is P0 of the next node when the old discharge is the larger one, and a node's
//   power or celerity is kept from the previous step while its inputs are unchanged;
// - the hourly means are formed on the way, in step order, in single precision.
//
// The upstream inflow is the outflow of the given upstream series only; upstream
// cells that contribute nothing (never run, or run later) are simply left out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cell_grid.h"
#include "run_parameters.h"

// Work done, for the benchmark.
struct CellRunCounters {
  long long nodeUpdates = 0;
  long long powCalls = 0;
};

// A run in progress, so that a cell can be advanced hour block by hour block while
// its upstream cells deliver their outflow.
struct CellRun;
struct CellRunDeleter {
  void operator()(CellRun* run) const;
};
using CellRunPointer = std::unique_ptr<CellRun, CellRunDeleter>;

// upstreamSeries: outflow series of the contributing upstream cells in slot order.
// When keepOutflow is set the step outflows go to cell.outflowSeries (allocated
// here); the hourly means always go to cell.hourlyMeans. Warnings of the solver are
// appended to the warnings given to ContinueCellRun.
CellRunPointer StartCellRun(GridCell& cell, const RunParameters& parameters,
                            std::vector<const float*> upstreamSeries, bool keepOutflow);
// Runs the next hourCount hours of the period (fewer at its end). The upstream
// series must hold those hours.
void ContinueCellRun(CellRun& run, int hourCount, std::string& warnings);
void FinishCellRun(CellRunPointer run, CellRunCounters* counters);
