// The simulator spread over the ranks of an MPI job, started in a run folder as
//   mpirun -np K runoff_simulation_mpi
// Every rank reads the inputs and builds the same plan; each then runs its share
// of the cells (forest_shares.h) with the threaded time loop on the cores it has,
// the cut outflow going between ranks window by window (cut_exchange.h); each rank
// writes its cells' part of every window's frames into the result files itself
// (window_writes.h), or else sends its means to rank 0, which writes them
// (window_gather.h). Rank 0 prints the console. The console and every result byte are those of the
// one-process run, for any number of ranks.
//
// A stop on any rank stops every rank: rank 0 prints it once (its own, or else
// that of the lowest rank that stopped) and every rank ends with status 1.
#pragma once

#include <mpi.h>

#include <functional>
#include <string>

#include "engine.h"
#include "state_run.h"
#include "stop.h"

namespace runoff {

struct DistributedOptions {
  int threads = 0;  // per rank; 0: the cores the rank may use
  bool reportShares = false;  // rank 0 tells the shares and the bytes per window on standard error
  bool gatherResults = false;  // rank 0 gathers the means and writes alone (window_gather.h)
  bool hourlyGrids = true;    // as SimulationOptions
  std::string seriesSource{};
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  StateOptions state = {};  // --save-state and --warm-start (share_states.h)
  bool createOutputFolder = false;  // as SimulationOptions
  bool requireRainCover = false;    // as SimulationOptions
  MPI_Comm comm = MPI_COMM_WORLD;
  std::string runFolder = ".";  // every file of the run lies in it
  int scheme = 0;               // the kinematic wave scheme (cell_storage.h)
  EngineLog log;                // the console (told by rank 0 alone) and the notes
};

// Collective: every rank of comm calls it with MPI initialized (serialized threads
// at least). printStop prints a stop on rank 0. Gives the same status on every rank.
int RunDistributedSimulation(const DistributedOptions& options,
                             const std::function<void(const RunStop&)>& printStop);

}  // namespace runoff
