#include "distributed_simulation.h"

#include <iostream>
#include <optional>

#include "forest_shares.h"
#include "loop_console.h"
#include "message_pump.h"
#include "processing_levels.h"
#include "rain_grid.h"
#include "rain_window.h"
#include "rank_agreement.h"
#include "result_files.h"
#include "river_list.h"
#include "run_parameters.h"
#include "run_plan.h"
#include "share_setup.h"
#include "share_states.h"
#include "window_writes.h"
#include "simulation.h"
#include "network_area.h"
#include "time_loop.h"

namespace runoff {

namespace {

struct RunSetup {
  RunParameters parameters;
  RiverList rivers;
  ProcessingLevels levels;
  ForestShares shares;
  SharePlan share;
  std::vector<int> levelOf;                // rank 0: the level of every cell of the run
  std::vector<std::int32_t> resultSlots;   // of the whole run
  RainGrid rainGrid;
  RainWindows rain;
  ResultOutputs outputs;
};

// The phases before the loop, as the one-process run has them, with the cells set
// up by parts (share_setup.h); only rank 0 opens the result files.
void SetUpRun(RunSetup& run, const DistributedOptions& options, const LoopOptions& loop,
              ResultFileSet* results, int rank, int ranks) {
  run.parameters = ReadRunParameters();
  CheckRunLength(run.parameters);
  CheckOutputFolder();
  run.rivers = ReadRiverList();
  SimulationOptions chosen;
  chosen.hourlyGrids = options.hourlyGrids;
  chosen.seriesSource = options.seriesSource;
  chosen.seriesFormat = options.seriesFormat;
  run.outputs = ChosenOutputs(chosen, run.parameters);
  const int rows = run.parameters.areaRows, columns = run.parameters.areaColumns;
  run.rainGrid = CreateRainGrid(run.parameters, false);
  {
    const NetworkArea network = LoadNetworkArea(rows, columns, run.rivers);
    run.levels = BuildProcessingLevels(network.accumulation);
    RunOrder order = MakeRunOrder(network, run.rivers, run.levels);
    run.shares = ShareForest(order.reader, order.sourceBegin, order.sources,
                             OrderWork(order, run.parameters.spaceStep), ranks);
    run.share = SetUpShareByParts(order, network, run.shares, rank, run.rainGrid, run.parameters,
                                  [&](const std::vector<std::int64_t>& cells) {
                                    return ReadElevationsOf(cells, rows, columns);
                                  });
    run.resultSlots = std::move(order.resultSlots);
    if (rank == 0) run.levelOf = std::move(order.level);
  }
  PrintDuration(run.parameters);
  CheckRainFile(run.rainGrid, run.parameters.durationDays);
  OpenRainWindows(run.rain, run.rainGrid, run.parameters.durationDays, WindowDays(loop) * 24,
                  WindowsAhead(loop) + 1);
  if (results) OpenResultFileSet(*results, "./output/", run.outputs, run.parameters.areaColumns);
}

void CheckCutTags(const ForestShares& shares, MPI_Comm comm) {
  void* value = nullptr;
  int found = 0;
  MPI_Comm_get_attr(comm, MPI_TAG_UB, &value, &found);
  if (found && std::size_t(kFirstCutTag) + shares.cuts.size() > std::size_t(*static_cast<int*>(value))) {
    Stop("MPI: too many cuts between the ranks for the message tags of this MPI.");
  }
}

// Runs this rank's share; a stop goes to the other ranks before it is thrown on.
std::optional<RunStop> RunShare(RunSetup& run, LoopOptions& loop, const ForestShares& shares,
                                SharePlan& share, SharePump& pump, ResultFileSet& results, RemoteLinks& links) {
  const int days = run.parameters.durationDays;
  pump.arrivalsDue = SetUpCutExchange(pump.cuts, share, int(shares.cuts.size()), share.plan.constants, days,
                                      WindowDays(loop));
  links.arriving = share.arriving;
  links.leaving = share.leaving;
  links.leave = [&](int q, int firstHour, int hourCount, const float* steps) {
    LeaveCutBlock(pump, q, firstHour, hourCount, steps);
  };
  links.connect = [&](const RemoteInbox& inbox) { StartPump(pump, inbox); };
  links.failed = [&](const std::string& stopText) { ReportLocalStop(pump, stopText); };
  loop.remote = &links;
  loop.takeWindow = [&](int w, int dayCount, const float* means, std::size_t stride) {
    if (pump.writes.byParts) return TakeShareWindowByParts(pump, w, dayCount, means, stride);
    return TakeShareWindow(pump, w, dayCount, means, stride);
  };
  std::optional<RunStop> stop;
  ResultFileSet none;  // the ranks after rank 0 write no files
  try {
    RunTimeLoop(share.plan, run.levels, run.parameters, run.rain, pump.rank == 0 ? results : none, loop);
  } catch (const RunStop& stopped) {
    stop = stopped;
    ReportLocalStop(pump, stopped.text);
  } catch (...) {
    // Not a stop: the program's entry ends the whole job, once this rank's pump is done.
    ReportLocalStop(pump, std::string());
    FinishPump(pump);
    throw;
  }
  FinishPump(pump);
  return stop;
}

// The work of each rank and what goes between the ranks in each window.
void ReportShares(const RunSetup& run, bool gathered, int windowDays) {
  const ForestShares& shares = run.shares;
  const double hours = 24.0 * windowDays;
  const double cutBytes = double(shares.cuts.size()) * hours * run.parameters.stepsPerHour * sizeof(float);
  std::cerr << "runoff_simulation_mpi: shares: " << shares.ranks << " ranks, " << shares.owner.size() << " cells, work";
  for (std::int64_t load : shares.load) std::cerr << ' ' << load;
  std::cerr << ", " << shares.cuts.size() << " cuts; bytes per window: cut outflow " << cutBytes;
  if (gathered) {
    std::int64_t elsewhere = 0;
    for (int owner : shares.owner) elsewhere += owner != 0;
    std::cerr << ", means to rank 0 " << double(elsewhere) * hours * sizeof(float) << std::endl;
    return;
  }
  // What each rank writes (window_writes.h): its cells, and the cells without
  // results in its band of the frame.
  std::vector<std::int64_t> values(std::size_t(shares.ranks), 0);
  const std::int64_t frame = std::int64_t(run.resultSlots.size());
  for (std::int64_t k = 0; k < frame; ++k) {
    const std::int32_t slot = run.resultSlots[std::size_t(k)];
    ++values[std::size_t(slot >= 0 ? shares.owner[std::size_t(slot)] : BandOf(k, frame, shares.ranks))];
  }
  const double frames = windowDays * (run.outputs.hourlyGrids ? 26.0 : 2.0);
  std::cerr << ", written by each rank";
  for (std::int64_t count : values) std::cerr << ' ' << double(count) * frames * sizeof(float);
  std::cerr << std::endl;
}

}  // namespace

int RunDistributedSimulation(const DistributedOptions& options,
                             const std::function<void(const RunStop&)>& printStop) {
  MPI_Comm comm = options.comm;
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  LoopOptions loop;
  loop.threads = options.threads;
  RunSetup run;
  ResultFileSet results;
  ShareStates states;
  std::optional<RunStop> stop;
  try {
    SetUpRun(run, options, loop, rank == 0 ? &results : nullptr, rank, ranks);
    PrepareShareStates(states, options.state, run.parameters, run.resultSlots, int(run.shares.owner.size()));
  } catch (const RunStop& stopped) {
    stop = stopped;
  }
  RunStop chosen;
  if (AnyRankStopped(stop, comm, chosen)) {
    if (rank == 0) printStop(chosen);
    return 1;
  }

  const ForestShares& shares = run.shares;
  SharePlan& share = run.share;
  UseShareStates(states, share, loop);
  if (options.reportShares && rank == 0) ReportShares(run, options.gatherResults, WindowDays(loop));
  const std::vector<int>& levelOf = run.levelOf;
  try {
    CheckCutTags(shares, comm);
  } catch (const RunStop& stopped) {
    stop = stopped;
  }
  if (AnyRankStopped(stop, comm, chosen)) {
    if (rank == 0) printStop(chosen);
    return 1;
  }

  // Where the results go: by parts, each rank writing its own cells, or gathered
  // on rank 0.
  SharePump pump;
  SetUpPump(pump, comm);
  const int days = run.parameters.durationDays;
  int resultsFailed = rank == 0 && results.failedFile >= 0;
  MPI_Bcast(&resultsFailed, 1, MPI_INT, 0, comm);
  if (!resultsFailed && !options.gatherResults) {
    const std::vector<std::int64_t> seriesIndex =
        FrameValueIndex(run.outputs.seriesCells, run.parameters.areaColumns);
    resultsFailed = !SetUpWindowWrites(pump.writes, share, shares, run.resultSlots, seriesIndex,
                                       rank == 0 ? &results : nullptr, comm, days, WindowDays(loop));
  } else if (!resultsFailed) {
    SetUpWindowGather(pump.gather, share, shares, run.resultSlots, rank == 0 ? &results : nullptr, rank,
                      days, WindowDays(loop));
  }
  run.resultSlots = {};

  const int levelCount = int(run.levels.levels.size());
  if (rank == 0) {
    std::cout << "Runoff simulation starts." << std::endl;
    if (levelCount > 0) std::cout.precision(3);
  }
  // A result file that could not be created: no cell runs, as in the one-process run.
  RemoteLinks links;
  if (!resultsFailed) {
    stop = RunShare(run, loop, shares, share, pump, results, links);
    CloseWindowWrites(pump.writes, comm);
    if (AnyRankStopped(stop, comm, chosen)) {
      if (rank == 0) printStop(chosen);
      return 1;
    }
  } else {
    CloseWindowWrites(pump.writes, comm);
  }
  std::optional<RunStop> stateStop;
  try {
    if (!resultsFailed) WriteShareStates(states, shares, rank, comm);
  } catch (const RunStop& stopped) {
    stateStop = stopped;
  }

  const std::vector<std::vector<char>> packs = GatherOnRankZero(PackLoopConsole(share, links), comm);
  int status = 0;
  if (rank == 0) {
    std::vector<char> finished(levelOf.size(), 0);
    std::map<int, std::string> warnings;
    for (const std::vector<char>& pack : packs) UnpackLoopConsole(pack, finished, warnings);
    PrintLoopConsole(std::cout, levelOf, levelCount, finished, warnings);
    std::cout << std::endl << "Runoff simulation ends." << std::endl;
    try {
      if (stateStop) throw *stateStop;
      CommitResultFiles(results);
    } catch (const RunStop& stopped) {
      printStop(stopped);
      status = 1;
    }
  }
  return ShareStatus(status, comm);
}

}  // namespace runoff
