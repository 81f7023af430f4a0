#include "distributed_simulation.h"

#include <iostream>
#include <optional>

#include "cell_storage.h"
#include "forest_shares.h"
#include "loop_console.h"
#include "message_pump.h"
#include "engine.h"
#include "rank_agreement.h"
#include "result_files.h"
#include "share_setup.h"
#include "share_states.h"
#include "window_writes.h"
#include "simulation.h"

namespace runoff {

namespace {

struct RunSetup {
  Basin basin;  // the whole basin's parameters, rivers, levels and rain grid; its plan stays empty
  ForestShares shares;
  SharePlan share;
  PositionLevels levelOf;                  // rank 0: the level of every cell of the run
  FramePart framePart;                     // written by parts: this rank's part of a frame
  std::vector<std::int32_t> seriesSlots;   // written by parts: of the series cells
  std::vector<std::int32_t> resultSlots;   // gathered: of the whole run, on rank 0
  std::vector<std::int64_t> wholeCells;    // with states: the cell of each position of the whole run
  std::vector<char> wholeOutlet;           // rank 0, with the water balance: by position of the whole run
  std::vector<int> rainPoints;             // the rain grid's points that the share reads
  RainWindows rain;
  ResultOutputs outputs;
};

// The options of a rank's loop as the face takes them.
RunOptions FaceOptions(const LoopOptions& loop) {
  RunOptions options;
  options.threads = loop.threads;
  options.windowDays = loop.windowDays;
  options.windowsAhead = loop.windowsAhead;
  options.startLateralInflow = loop.startLateralInflow;
  return options;
}

// The phases before the loop, as the one-process run has them (LoadBasin), with
// the cells of this rank's share set up by parts (share_setup.h); only rank 0
// opens the result files. What the whole area and run give is taken from them
// while they are held, so that they are freed before the loop: the share and its
// part of the frames, and only on rank 0, or when states are asked for, what stays
// of the whole.
void SetUpRun(RunSetup& run, const DistributedOptions& options, int rank, int ranks, const EngineLog& log) {
  LoadOptions load;
  load.checkRainCover = true;
  load.requireRainCover = options.requireRainCover;
  load.checkOutputFolder = true;
  load.createOutputFolder = options.createOutputFolder;
  load.scheme = options.scheme;
  load.afterRivers = [&](const RunParameters& parameters, const RiverList&) {
    SimulationOptions chosen;
    chosen.hourlyGrids = options.hourlyGrids;
    chosen.seriesSource = options.seriesSource;
    chosen.seriesFormat = options.seriesFormat;
    run.outputs = ChosenOutputs(chosen, parameters, run.basin.folder);
  };
  load.shareCells = [&](Basin& basin, const NetworkArea& network) {
    const RunParameters& parameters = basin.parameters;
    const int rows = parameters.areaRows, columns = parameters.areaColumns;
    RunOrder order = MakeRunOrder(network, basin.rivers, basin.levels);
    run.shares = ShareForest(order.reader, order.sourceBegin, order.sources,
                             OrderWorkPerCell(parameters.spaceStep), ranks);
    if (rank == 0) run.levelOf = PositionLevelsOf(order.level);
    if (options.state.Any()) run.wholeCells = order.cellOf;
    if (rank == 0 && options.state.waterBalance) {
      run.wholeOutlet.resize(order.reader.size());
      for (std::size_t p = 0; p < order.reader.size(); ++p) run.wholeOutlet[p] = order.reader[p] < 0;
    }
    if (options.gatherResults && rank == 0) run.resultSlots = ResultSlotsOf(network, basin.rivers, order);
    if (!options.gatherResults) {
      run.seriesSlots = SeriesSlotsOf(network, order, FrameValueIndex(run.outputs.seriesCells, columns));
    }
    const std::string elevations = InBasin(basin.folder, std::string(kTopoFolder) + kElevationRaster);
    run.share = SetUpShareByParts(order, network, run.shares, rank, basin.rainPoints, parameters,
                                  [&](const std::vector<std::int64_t>& cells) {
                                    return ReadElevationsOf(cells, rows, columns, elevations);
                                  });
    run.rainPoints = NarrowRainPoints(run.share.plan);
    if (!options.gatherResults) {
      const std::vector<std::int64_t> cellsHere = CellsOfShare(order, run.share);
      order = RunOrder{};
      run.framePart = FramePartOf(network, run.share, cellsHere, rank, ranks);
    }
  };
  LoadBasin(run.basin, options.runFolder, load, log);
  ReturnFreedMemory();
  RainFromFile().check(run.basin, log);
}

// The rain windows from the first day not yet run (days done before it), and on
// rank 0 the result files. run.basin.parameters hold the days the loop runs.
void OpenRun(RunSetup& run, const RunOptions& runOptions, ResultFileSet* results, int daysDone) {
  OpenBasinRain(run.rain, run.basin, RainFromFile(), daysDone, run.basin.parameters.durationDays, runOptions,
                std::move(run.rainPoints));
  run.basin.rainPoints = RainGrid{};
  if (results) {
    OpenResultFileSet(*results, InBasin(run.basin.folder, kOutputFolder), ShownInBasin(kOutputFolder), run.outputs,
                      run.basin.parameters.areaColumns);
  }
}

// Checkpoints, a resume and the water balance: rank 0 takes every captured day of
// the whole run as the one-process run takes it (state_run.h), from the values each
// rank captures of its share and sends with its means (window_gather.h).
struct SpreadStates {
  bool wanted = false;
  StateRun run;             // rank 0
  int daysDone = 0;
  std::vector<double> startInflow;  // by position of the share
  DayCapture capture;
};

// Every rank: the checkpoint rank 0 resumes from, or else a warm start, into the
// share; the capture of the days the states take.
void StartSpreadStates(SpreadStates& spread, RunSetup& run, const DistributedOptions& options, LoopOptions& loop,
                       int fullDays, const EngineLog& log) {
  SharePlan& share = run.share;
  const std::size_t perCell = std::size_t(run.basin.parameters.spaceStep) + 1;
  RunState state;
  if (spread.daysDone > 0) {
    state = ReadStateFile(InBasin(run.basin.folder, std::string(kOutputFolder) + kCheckpointFile));
  } else if (!options.state.warmStart.empty()) {
    state = ReadWarmStart(options.state.warmStart, MakeRunIdentity(run.wholeCells, run.basin.parameters),
                          InBasin(run.basin.folder, RunRainFileName(run.basin.folder.root)), log);
  }
  if (!state.discharge.empty()) {
    spread.startInflow.resize(share.whole.size());
    for (std::size_t q = 0; q < share.whole.size(); ++q) {
      const std::size_t p = std::size_t(share.whole[q]);
      std::copy(state.discharge.begin() + std::ptrdiff_t(p * perCell),
                state.discharge.begin() + std::ptrdiff_t((p + 1) * perCell), share.plan.NodeState(int(q)));
      spread.startInflow[q] = state.lateralInflow[p];
    }
    loop.startLateralInflow = spread.startInflow.data();
  }
  DayCapture& capture = spread.capture;
  const int days = run.basin.parameters.durationDays;
  capture.wanted.assign(std::size_t(std::max(days, 0)), 0);
  for (int w = 0; w < days; ++w) {
    bool states = false;
    capture.wanted[std::size_t(w)] = DayTakenByStates(options.state, fullDays, spread.daysDone + w + 1, states);
    capture.keepNodes = capture.keepNodes || states;
  }
  OpenDayCapture(capture, share.plan, WindowsAhead(loop) + 1);
  capture.windowDone = [](int, const float*, std::size_t) { return true; };  // rank 0 took it with the means
  loop.capture = &capture;
}

// Collective: the water held before the first day, summed on rank 0 in the order of
// the whole run, as the one-process run sums it.
double HeldBefore(const RunSetup& run, const WindowGather& gather, int rank, MPI_Comm comm) {
  const RunPlan& plan = run.share.plan;
  std::vector<double> mine;
  for (int q : gather.ownedPositions) {
    const double* nodes = plan.nodeState.data() + std::size_t(q) * std::size_t(plan.constants.spaceSteps + 1);
    mine.push_back(CellWaterHeld(plan.cells[std::size_t(q)], plan.constants, nodes));
  }
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  int count = int(mine.size());
  std::vector<int> counts(static_cast<std::size_t>(ranks), 0), first(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, comm);
  for (int r = 1; r < ranks; ++r) first[std::size_t(r)] = first[std::size_t(r) - 1] + counts[std::size_t(r) - 1];
  std::vector<double> all(rank == 0 ? gather.spread.gatheredOf.size() : 0);
  MPI_Gatherv(mine.data(), count, MPI_DOUBLE, all.data(), counts.data(), first.data(), MPI_DOUBLE, 0, comm);
  double held = 0;
  for (std::int64_t g : gather.spread.gatheredOf) held += all[std::size_t(g)];
  return held;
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
std::optional<RunStop> RunShare(RunSetup& run, const LoopOptions& loop, const ForestShares& shares,
                                SharePlan& share, SharePump& pump, RemoteLinks& links) {
  const int days = run.basin.parameters.durationDays;
  pump.arrivalsDue = SetUpCutExchange(pump.cuts, share, int(shares.cuts.size()), share.plan.constants, days,
                                      WindowDays(loop));
  links.arriving = share.arriving;
  links.leaving = share.leaving;
  links.leave = [&](int q, int firstHour, int hourCount, const float* steps) {
    LeaveCutBlock(pump, q, firstHour, hourCount, steps);
  };
  links.connect = [&](const RemoteInbox& inbox) { StartPump(pump, inbox); };
  links.failed = [&](const std::string& stopText) { ReportLocalStop(pump, stopText); };
  // The share runs as the whole basin runs (engine.h), on its own plan, with the
  // rain windows opened at the setup and the rank's pump as its only sink.
  RunSink pumpSink;
  pumpSink.prepare = [&](RunPlan&, StartOfRun& start) { start.capture = loop.capture; };
  pumpSink.takeWindow = [&](int w, int dayCount, const float* means, std::size_t stride) {
    if (pump.writes.byParts) return TakeShareWindowByParts(pump, w, dayCount, means, stride);
    return TakeShareWindow(pump, w, dayCount, means, stride);
  };
  RunOptions runOptions = FaceOptions(loop);
  runOptions.remote = &links;
  std::optional<RunStop> stop;
  try {
    // The loop's lines of a share are the rank's own (loop_console.h): the loop tells none.
    RunBasin(run.basin, share.plan, RainHeld(run.rain), {pumpSink}, runOptions, EngineLog{});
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
  const double cutBytes = double(shares.cuts.size()) * hours * run.basin.parameters.stepsPerHour * sizeof(float);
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
  run.basin.folder.root = options.runFolder;
  // Rank 0 tells the console; the others keep what they would tell to themselves.
  EngineLog log = options.log;
  if (rank != 0) log.console = nullptr;
  ResultFileSet results;
  ShareStates states;
  SpreadStates spread;
  const StateOptions& stateOptions = options.state;
  spread.wanted = stateOptions.checkpointDays > 0 || stateOptions.resume || stateOptions.waterBalance;
  if (spread.wanted) loop.windowDays = 1;
  int fullDays = 0;
  std::optional<RunStop> stop;
  try {
    SetUpRun(run, options, rank, ranks, log);
    fullDays = run.basin.parameters.durationDays;
    if (!spread.wanted) {
      PrepareShareStates(states, run.basin.folder, options.state, run.basin.parameters, run.wholeCells, log);
      OpenRun(run, FaceOptions(loop), rank == 0 ? &results : nullptr, 0);
    } else if (rank == 0) {
      PrepareSpreadStateRun(spread.run, run.basin.folder, stateOptions, run.basin.parameters, run.outputs, run.wholeCells, log);
      spread.daysDone = spread.run.daysDone;
    }
  } catch (const RunStop& stopped) {
    stop = stopped;
  }
  RunStop chosen;
  if (AnyRankStopped(stop, comm, chosen)) {
    if (rank == 0) printStop(chosen);
    return 1;
  }
  if (spread.wanted) {
    MPI_Bcast(&spread.daysDone, 1, MPI_INT, 0, comm);
    try {
      run.basin.parameters.durationDays = fullDays - spread.daysDone;  // the days the loop runs
      StartSpreadStates(spread, run, options, loop, fullDays, log);
      OpenRun(run, FaceOptions(loop), rank == 0 ? &results : nullptr, spread.daysDone);
      if (rank == 0) StartStateRun(spread.run, run.rain, results);
    } catch (const RunStop& stopped) {
      stop = stopped;
    }
    if (AnyRankStopped(stop, comm, chosen)) {
      if (rank == 0) printStop(chosen);
      return 1;
    }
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
  const int days = run.basin.parameters.durationDays;
  int resultsFailed = rank == 0 && results.failedFile >= 0;
  MPI_Bcast(&resultsFailed, 1, MPI_INT, 0, comm);
  if (!resultsFailed && !options.gatherResults) {
    resultsFailed = !SetUpWindowWrites(pump.writes, share, shares, std::move(run.framePart), run.seriesSlots,
                                       rank == 0 ? &results : nullptr, comm, days, WindowDays(loop));
  } else if (!resultsFailed) {
    if (spread.wanted) {
      WindowGather::SpreadDays& taken = pump.gather.spread;
      taken.capture = &spread.capture;
      taken.plan = &share.plan;
      taken.rain = &run.rain;
      taken.waterBalance = stateOptions.waterBalance;
      taken.states = &spread.run;
      taken.outlet = std::move(run.wholeOutlet);
    }
    SetUpWindowGather(pump.gather, share, shares, run.resultSlots, rank == 0 ? &results : nullptr, rank,
                      days, WindowDays(loop));
  }
  // The water held before the first day, unless a checkpoint told it.
  if (spread.wanted && stateOptions.waterBalance && !resultsFailed) {
    const double held = HeldBefore(run, pump.gather, rank, comm);
    if (rank == 0 && !spread.run.resumed) spread.run.heldBefore = spread.run.totals.heldAtStart = held;
  }
  run.framePart = {};
  run.resultSlots = {};
  if (options.reportShares) ReportShares(run, pump.writes, options.gatherResults, WindowDays(loop), comm);
  // Past the setup the owner of every cell of the whole run serves only the states.
  if (!StatesNeedOwners(states)) run.shares.owner = {};
  ReturnFreedMemory();

  const int levelCount = int(run.basin.levels.levels.size());
  Tell(log, "Runoff simulation starts.\n");
  // A result file that could not be created: no cell runs, as in the one-process run.
  RemoteLinks links;
  if (!resultsFailed) {
    stop = RunShare(run, loop, shares, share, pump, links);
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
    TellLoopConsole(log, levelOf, levelCount, finished, warnings);
    Tell(log, "\nRunoff simulation ends.\n");
    try {
      if (stateStop) throw *stateStop;
      if (spread.wanted) EndStateLoop(spread.run);
      CommitResultFiles(results, log);
      if (spread.wanted) CommitStateRun(spread.run);
    } catch (const RunStop& stopped) {
      printStop(stopped);
      status = 1;
    }
  }
  return ShareStatus(status, comm);
}

}  // namespace runoff
