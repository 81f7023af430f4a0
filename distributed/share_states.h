// States in a run over the ranks of an MPI job: the same state files as the
// one-process run (state_run.h), for any number of ranks.
// - --warm-start FILE: every rank reads the state and puts the values of its
//   share's cells into its plan, so that each cell starts where the state left it;
// - --save-state DAY[,DAY...]|end: each rank keeps its own cells' values at the ends
//   of those days (the water held among them, formed where the cell ran); after the
//   loop rank 0 gathers them and writes the files, which hold the cells in the
//   order of the whole run, as the one-process run writes them.
// Checkpoints, resumes and the water balance go another way: rank 0 takes each day
// as it ends (distributed_simulation.cpp, window_gather.h), and states with them.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <vector>

#include "forest_shares.h"
#include "rain_blocks.h"
#include "engine.h"
#include "state_run.h"

namespace runoff {

struct ShareStates {
  StateOptions options;
  BasinFolder folder;
  RunParameters parameters;
  RunIdentity identity;                   // of the whole run
  std::vector<std::int64_t> cellIndex;    // of the whole run, by position
  bool dated = false;
  CivilDate firstDay;
  RunState warm;                          // a warm start's state, until it is in the share
  std::vector<double> startInflow;        // by position of the share
  DayCapture capture;
  SharePlan* share = nullptr;
  std::vector<int> days;                  // saved, in order
  // Per saved day, the share's own cells in order.
  std::vector<std::vector<double>> nodes, inflow, held;
};

// Checks the saved days and reads a warm start; the
// study-area cell of each position of the whole run gives its identity (taken only
// when a state is read or written).
void PrepareShareStates(ShareStates& states, const BasinFolder& folder, const StateOptions& options,
                        const RunParameters& parameters, std::vector<std::int64_t>& wholeCells, const EngineLog& log);
// Whether the states want ForestShares::owner after the loop.
bool StatesNeedOwners(const ShareStates& states);
// Puts a warm start into the share and gives the loop its options.
void UseShareStates(ShareStates& states, SharePlan& share, LoopOptions& loop);
// Collective, after the loop: rank 0 writes the saved days' states.
void WriteShareStates(ShareStates& states, const ForestShares& shares, int rank, MPI_Comm comm);

}  // namespace runoff
