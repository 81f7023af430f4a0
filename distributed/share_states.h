// States in a run over the ranks of an MPI job: the same state files as the
// one-process run (state_run.h), for any number of ranks.
// - --warm-start FILE: every rank reads the state into the whole run's plan before
//   it takes its share, so that each cell starts where the state left it;
// - --save-state DAY[,DAY...]|end: each rank keeps its own cells' values at the ends
//   of those days; after the loop rank 0 gathers them and writes the files, which
//   hold the cells in the order of the whole run, as the one-process run writes them.
#pragma once

#include <mpi.h>

#include <vector>

#include "forest_shares.h"
#include "rain_blocks.h"
#include "run_plan.h"
#include "state_run.h"
#include "time_loop.h"

namespace runoff {

struct ShareStates {
  StateOptions options;
  RunParameters parameters;
  bool dated = false;
  CivilDate firstDay;
  std::vector<double> wholeStartInflow;  // by position of the whole run
  std::vector<double> startInflow;       // by position of the share
  DayCapture capture;
  const SharePlan* share = nullptr;
  std::vector<int> days;                  // saved, in order
  std::vector<std::vector<double>> nodes; // per saved day: the share's own cells, in order
  std::vector<std::vector<double>> inflow;
  RunPlan whole;                          // rank 0: what the files need of the whole run
};

// Refuses what the distributed program does not do (a checkpoint, the water
// balance), reads a warm start into the whole plan; before the shares are taken.
void PrepareShareStates(ShareStates& states, const StateOptions& options, const RunParameters& parameters,
                        RunPlan& whole, int rank);
// The loop's options for the share.
void UseShareStates(ShareStates& states, const SharePlan& share, LoopOptions& loop);
// Collective, after the loop: rank 0 writes the saved days' states.
void WriteShareStates(ShareStates& states, const ForestShares& shares, int rank, MPI_Comm comm);

}  // namespace runoff
