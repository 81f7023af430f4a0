// Runs one cell through a block of hours with the kinematic wave step of
// kinematic_wave.h, made fast without changing a bit of its results:
// - everything that is constant for the cell or for a step is formed once, as the
//   same sub-expression the step would form;
// - a power is reused where its argument is the same value: P1 of a channel node
//   is P0 of the next node when the old discharge is the larger one, and a node's
//   power or celerity is kept from the previous step while its inputs are unchanged;
// - the hourly means are formed on the way, in step order, in single precision.
//
// The upstream inflow is the outflow of the given upstream blocks only; upstream
// cells that contribute nothing (never run, or run later) are simply left out.
#pragma once

#include <string>

#include "rain_window.h"
#include "run_plan.h"

namespace runoff {

// Work done, for the benchmark.
struct CellRunCounters {
  long long nodeUpdates = 0;
  long long powCalls = 0;
};

// One block of hours of one cell. Step s of the block (hour by hour) is
// inflows[k][s] for each contributing upstream cell k, in slot order.
struct CellBlock {
  const LoopCell* cell = nullptr;
  double* nodeState = nullptr;       // spaceSteps + 1 discharges, advanced in place
  const float* const* inflows = nullptr;
  int inflowCount = 0;
  float* outflow = nullptr;          // the block's step outflow, or null when nobody reads it
  float* hourlyMeans = nullptr;      // one per hour of the block
  int firstHour = 0;                 // from 0 over the whole period
  int hourCount = 0;
  int window = 0;                    // the rain window that holds these hours
  // The lateral inflow of the hour before the block's first, when it is not that
  // of the rain (the first block of a warm start).
  const double* previousLateralInflow = nullptr;
  // When not null, the block adds the rain its steps applied to the cell and the
  // water that left it (m3): sum over steps of q_l dx dt at every node, and of the
  // step outflow (as the step outflow holds it) times dt.
  double* rainApplied = nullptr;
  double* outflowVolume = nullptr;
  // Added to every step's lateral inflow when not zero (m2/s per metre of flow
  // length: another model's runoff routed by this one), or null.
  const double* addedLateralInflow = nullptr;
};

// Runs the block with the run's scheme (cell_storage.h); warnings of the solver
// are appended to warnings.
void RunCellBlock(const CellBlock& block, const LoopConstants& run, const RainWindows& rain,
                  std::string& warnings, CellRunCounters& counters);

}  // namespace runoff
