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
  PositionLevels levelOf;                  // rank 0: the level of every cell of the run
  FramePart framePart;                     // written by parts: this rank's part of a frame
  std::vector<std::int32_t> seriesSlots;   // written by parts: of the series cells
  std::vector<std::int32_t> resultSlots;   // gathered: of the whole run, on rank 0
  std::vector<std::int64_t> wholeCells;    // with states: the cell of each position of the whole run
  std::vector<int> rainPoints;             // the rain grid's points that the share reads
  RainGrid rainGrid;
  RainWindows rain;
  ResultOutputs outputs;
};

// The phases before the loop, as the one-process run has them, with the cells set
// up by parts (share_setup.h); only rank 0 opens the result files. What the whole
// area and run give is taken from them while they are held, so that they are freed
// before the loop: the share and its part of the frames, and only on rank 0, or
// when states are asked for, what stays of the whole.
void SetUpRun(RunSetup& run, const DistributedOptions& options, const LoopOptions& loop,
              ResultFileSet* results, int rank, int ranks) {
  run.parameters = ReadRunParameters();
  CheckRunLength(run.parameters);
  CheckRainCover(run.parameters, options.requireRainCover, "runoff_simulation_mpi");
  CheckOutputFolder(options.createOutputFolder);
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
                             OrderWorkPerCell(run.parameters.spaceStep), ranks);
    if (rank == 0) run.levelOf = PositionLevelsOf(order.level);
    if (options.state.Any()) run.wholeCells = order.cellOf;
    if (options.gatherResults && rank == 0) run.resultSlots = ResultSlotsOf(network, run.rivers, order);
    if (!options.gatherResults) {
      run.seriesSlots = SeriesSlotsOf(network, order, FrameValueIndex(run.outputs.seriesCells, columns));
    }
    run.share = SetUpShareByParts(order, network, run.shares, rank, run.rainGrid, run.parameters,
                                  [&](const std::vector<std::int64_t>& cells) {
                                    return ReadElevationsOf(cells, rows, columns);
                                  });
    run.rainPoints = NarrowRainPoints(run.share.plan);
    if (!options.gatherResults) {
      const std::vector<std::int64_t> cellsHere = CellsOfShare(order, run.share);
      order = RunOrder{};
      run.framePart = FramePartOf(network, run.share, cellsHere, rank, ranks);
    }
  }
  ReturnFreedMemory();
  PrintDuration(run.parameters);
  CheckRainFile(run.rainGrid, run.parameters.durationDays);
  OpenRainWindows(run.rain, run.rainGrid, run.parameters.durationDays, WindowDays(loop) * 24,
                  WindowsAhead(loop) + 1, std::string("./") + kRainFile, std::move(run.rainPoints));
  run.rainGrid = RainGrid{};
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

// The work of each rank and what goes between the ranks in each window; collective,
// rank 0 prints.
void ReportShares(const RunSetup& run, const WindowWrites& writes, bool gathered, int windowDays, MPI_Comm comm) {
  const ForestShares& shares = run.shares;
  // This rank's cells, and the values it writes of a frame (window_writes.h): its
  // cells and the cells without results in its band of the frame.
  const std::int64_t mine[2] = {run.share.ownedCount, writes.valueCount};
  std::vector<std::int64_t> all(std::size_t(2 * shares.ranks));
  MPI_Gather(mine, 2, MPI_INT64_T, all.data(), 2, MPI_INT64_T, 0, comm);
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  if (rank != 0) return;
  std::int64_t cells = 0;
  for (int r = 0; r < shares.ranks; ++r) cells += all[std::size_t(2 * r)];
  const double hours = 24.0 * windowDays;
  const double cutBytes = double(shares.cuts.size()) * hours * run.parameters.stepsPerHour * sizeof(float);
  std::cerr << "runoff_simulation_mpi: shares: " << shares.ranks << " ranks, " << cells << " cells, work";
  for (std::int64_t load : shares.load) std::cerr << ' ' << load;
  std::cerr << ", " << shares.cuts.size() << " cuts; bytes per window: cut outflow " << cutBytes;
  if (gathered) {
    std::cerr << ", means to rank 0 " << double(cells - all[0]) * hours * sizeof(float) << std::endl;
    return;
  }
  const double frames = windowDays * (run.outputs.hourlyGrids ? 26.0 : 2.0);
  std::cerr << ", written by each rank";
  for (int r = 0; r < shares.ranks; ++r) std::cerr << ' ' << double(all[std::size_t(2 * r + 1)]) * frames * sizeof(float);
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
    PrepareShareStates(states, options.state, run.parameters, run.wholeCells);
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
  const PositionLevels& levelOf = run.levelOf;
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
    resultsFailed = !SetUpWindowWrites(pump.writes, share, shares, std::move(run.framePart), run.seriesSlots,
                                       rank == 0 ? &results : nullptr, comm, days, WindowDays(loop));
  } else if (!resultsFailed) {
    SetUpWindowGather(pump.gather, share, shares, run.resultSlots, rank == 0 ? &results : nullptr, rank,
                      days, WindowDays(loop));
  }
  run.framePart = {};
  run.resultSlots = {};
  if (options.reportShares) ReportShares(run, pump.writes, options.gatherResults, WindowDays(loop), comm);
  // Past the setup the owner of every cell of the whole run serves only the states.
  if (!StatesNeedOwners(states)) run.shares.owner = {};
  ReturnFreedMemory();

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
    std::vector<char> finished(std::size_t(levelOf.count), 0);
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
