/*
 * Turns a run folder into an in-memory basin and steps that basin through its period. LoadBasin
 * reads parameters and rivers first, then either hands a lighter network to the shareCells hook or
 * builds the plan from the full study area. RunBasin lets the sinks adjust plan and start, opens
 * the rain from the day they settled on, runs the time loop and passes its windows to the sinks,
 * then closes them. The plan carries the changing state, so it must be filled before a run.
 */
#include "engine.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "rain_cover.h"


namespace runoff {

// With a 32-bit int the limit is 2147483647 / 24 = 89478485 days, or 2147483640 hours. Dividing
// the limit, not multiplying the days, keeps the check itself from overflowing.
void CheckRunLength(const RunParameters& parameters) {
  // The hours of the run are counted in an int: a longer period cannot be run.
  if (parameters.durationDays > std::numeric_limits<int>::max() / 24) {
    Stop("param-event.dat: durationDays must be at most " +
         std::to_string(std::numeric_limits<int>::max() / 24) + ".");
  }
}

void CheckOutputFolder(const BasinFolder& folder, bool create) {
  const std::string path = InBasin(folder, kOutputFolder);
  // EEXIST is let through because the path may already be there, even as a plain file; the stat
  // below decides whether it is a folder. Parent folders are not made.
  if (create && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    Stop(ShownInBasin(kOutputFolder) + " cannot be made: " + std::strerror(errno) + ".");
  }
  struct stat status;
  // Adding files to a folder needs both write and search permission, hence the two access bits.
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || access(path.c_str(), W_OK | X_OK) != 0) {
    Stop(ShownInBasin(kOutputFolder) + " cannot be written.");
  }
}

void CheckRainCover(const RunParameters& parameters, bool required, const EngineLog& log) {
  const std::string problem = RainCoverProblem(parameters);
  if (problem.empty()) return;
  if (required) Stop(problem + ".");
  Warn(log, problem + ".");
}

namespace {

void TellDuration(const Basin& basin, const LoadOptions& options, const EngineLog& log) {
  if (options.tellDuration) {
    Tell(log, "Total simulation time is " + std::to_string(basin.parameters.durationDays) + " days.\n\n");
  }
}

// The rain of days days from the first day after daysDone: the blocks of the days
// done are passed over.
void OpenRunRain(RainWindows& windows, const Basin& basin, const RunRain& rain, int daysDone, int days,
                 int windowHours, int slots, std::vector<int> keptPoints) {
  // Skipped blocks go into a scratch buffer, and the reader is then moved on with its position
  // kept, so the first window starts at hour daysDone * 24. If the source ends at hour index 30,
  // the stop names day 30 / 24 + 1 = 2 and hour 30 % 24 + 1 = 7.
  RainBlockReader reader = rain.open(basin);
  std::vector<float> block(std::size_t(basin.rainPoints.rows) * std::size_t(basin.rainPoints.columns));
  RainBlockHeading heading;
  for (int hour = 0; hour < daysDone * 24; ++hour) {
    if (!reader(heading, block.data())) StopOnShortRain(hour / 24 + 1, hour % 24 + 1);
  }
  OpenRainWindows(windows, basin.rainPoints, days, windowHours, slots, std::move(reader), std::move(keptPoints));
}

}  // namespace

void LoadBasin(Basin& basin, const std::string& runFolder, const LoadOptions& options, const EngineLog& log) {
  basin.folder.root = runFolder;
  const BasinFolder& folder = basin.folder;
  basin.parameters = ReadRunParameters(InBasin(folder, kParameterFileName), log);
  // The override must come before the checks below: p refers to these same parameters, so the
  // length and cover checks see the period that will be run.
  if (options.durationDays > 0) basin.parameters.durationDays = options.durationDays;
  basin.parameters.scheme = options.scheme;
  const RunParameters& p = basin.parameters;
  CheckRunLength(p);
  CheckScheme(p);
  if (options.checkRainCover || options.requireRainCover) CheckRainCover(p, options.requireRainCover, log);
  if (options.checkOutputFolder) CheckOutputFolder(folder, options.createOutputFolder);
  basin.rivers = ReadRiverList(InBasin(folder, std::string(kTopoFolder) + kRiverListFile), log);
  if (options.afterRivers) options.afterRivers(p, basin.rivers);
  if (options.shareCells) {
    basin.rainPoints = CreateRainGrid(p, false);
    {
      // The network lives only inside this block, so the hook must copy whatever its share needs
      // later.
      const NetworkArea network = LoadNetworkArea(p.areaRows, p.areaColumns, basin.rivers, InBasin(folder, kTopoFolder));
      basin.levels = BuildProcessingLevels(network.accumulation);
      Tell(log, LevelCountLine(basin.levels));
      options.shareCells(basin, network);
    }
    TellDuration(basin, options, log);
    return;
  }
  StudyArea area = CreateStudyArea(p.areaRows, p.areaColumns);
  basin.rainPoints = CreateRainGrid(p, false);
  LoadStudyArea(area, InBasin(folder, kTopoFolder));
  basin.levels = BuildProcessingLevels(area.accumulation);
  Tell(log, LevelCountLine(basin.levels));
  // The levels are already formed here, while the plan below and the kept area both see the
  // selection. A later SetUpBasinCells therefore works on the same chosen cells.
  if (options.selectCells) options.selectCells(area);
  basin.plan = MakeRunPlan(area, basin.rivers, basin.levels, basin.rainPoints, p);
  if (options.keepStudyArea) basin.area = std::move(area);
  area = StudyArea{};
  TellDuration(basin, options, log);
}

// Replaces the whole parameter set, so the caller must carry over the duration and scheme that
// LoadBasin put there. The parameters are assigned last: if the setup stops, the basin keeps its
// old ones.
void SetUpBasinCells(Basin& basin, const RunParameters& parameters) {
  basin.plan = MakeRunPlan(basin.area, basin.rivers, basin.levels, basin.rainPoints, parameters);
  basin.parameters = parameters;
}

// Both hooks look up the file name when called, not here, so the basin may be loaded after the
// source is made. The check covers the basin's full period, even for a resumed run.
RunRain RainFromFile() {
  RunRain source;
  // The run's rain file: input/rain.dat, or input/rain.nc when only that one is there.
  source.check = [](const Basin& basin, const EngineLog& log) {
    const char* name = RunRainFileName(basin.folder.root);
    CheckRainFile(basin.rainPoints, basin.parameters.durationDays, {InBasin(basin.folder, name), ShownInBasin(name)},
                  log);
  };
  source.open = [](const Basin& basin) {
    return OpenRainFileBlocks(InBasin(basin.folder, RunRainFileName(basin.folder.root)), basin.rainPoints.rows,
                              basin.rainPoints.columns);
  };
  return source;
}

RunRain RainFromBlocks(std::function<RainBlockReader(const Basin& basin)> open,
                       std::function<void(const Basin& basin, const EngineLog& log)> check) {
  RunRain source;
  source.open = std::move(open);
  source.check = std::move(check);
  return source;
}

// Only the address is stored: the windows must outlive each run that uses this source. The open
// hook stays empty, since RunBasin does not call it for held rain.
RunRain RainHeld(RainWindows& windows) {
  RunRain source;
  source.held = &windows;
  return source;
}

void RunBasin(Basin& basin, const RunRain& rain, const RunSinks& sinks, const RunOptions& options,
              const EngineLog& log) {
  RunBasin(basin, basin.plan, rain, sinks, options, log);
}

RunSink WindowCallback(WindowSink takeWindow) {
  RunSink sink;
  sink.takeWindow = std::move(takeWindow);
  return sink;
}

void RunBasin(const Basin& basin, RunPlan& plan, const RunRain& rain, const RunSinks& sinks,
              const RunOptions& options, const EngineLog& log) {
  if (rain.check) rain.check(basin, log);
  LoopOptions loop;
  loop.threads = options.threads;
  // Held rain dictates the window length: windows of 120 hours give windowDays 5, and the caller's
  // window options are passed over.
  loop.windowDays = rain.held ? rain.held->windowHours / 24 : options.windowDays;
  if (!rain.held) loop.windowHours = options.windowHours;
  loop.windowsAhead = options.windowsAhead;
  loop.counters = options.counters;
  loop.log = log;
  loop.startLateralInflow = options.startLateralInflow;
  loop.remote = options.remote;
  loop.addedLateralInflow = options.addedLateralInflow;

  StartOfRun start;
  start.lateralInflow = options.startLateralInflow;
  start.windowsAhead = WindowsAhead(loop);
  // Sinks prepare in list order on one shared start, so a later sink sees, and may replace, what
  // an earlier one set. This must precede the rain, whose opening depends on daysDone.
  for (const RunSink& sink : sinks) {
    if (sink.prepare) sink.prepare(plan, start);
  }
  if (start.capture) {
    loop.windowDays = 1;
    loop.windowHours = 0;
  }
  loop.capture = start.capture;
  loop.startLateralInflow = start.lateralInflow;
  // The loop gets a shortened copy: 30 days with 12 done leaves 18. The basin's own parameters
  // stay whole.
  RunParameters parameters = basin.parameters;
  parameters.durationDays -= start.daysDone;

  RainWindows opened;
  // One slot more than the windows ahead is opened, for the oldest window still in use: 2 ahead
  // need 3 slots.
  RainWindows& windows = rain.held ? *rain.held : opened;
  if (!rain.held) {
    // A resumed run goes on with the rain of the first day not yet run.
    OpenRunRain(opened, basin, rain, start.daysDone, parameters.durationDays, WindowHours(loop),
                WindowsAhead(loop) + 1, {});
  }
  for (const RunSink& sink : sinks) {
    // A failed open does not end this loop: the remaining sinks are still opened, and the time
    // loop is still called, with no cell to run.
    if (sink.open && !sink.open(windows, start)) loop.runNoCell = true;
  }
  // The first sink to return false ends the hand-out, so sinks after it do not get that window.
  loop.takeWindow = [&](int window, int dayCount, const float* means, std::size_t stride) {
    for (const RunSink& sink : sinks) {
      if (sink.takeWindow && !sink.takeWindow(window, dayCount, means, stride)) return false;
    }
    return true;
  };
  RunTimeLoop(plan, basin.levels, parameters, windows, loop);
  for (const RunSink& sink : sinks) {
    if (sink.close) sink.close();
  }
}

void OpenBasinRain(RainWindows& windows, const Basin& basin, const RunRain& rain, int daysDone, int days,
                   const RunOptions& options, std::vector<int> keptPoints) {
  // Only the day length and run-ahead are taken over, not options.windowHours: held rain is
  // matched in RunBasin by whole days.
  LoopOptions loop;
  loop.windowDays = options.windowDays;
  loop.windowsAhead = options.windowsAhead;
  OpenRunRain(windows, basin, rain, daysDone, days, WindowHours(loop), WindowsAhead(loop) + 1,
              std::move(keptPoints));
}

// The run options take a bare pointer to these values, so the caller must keep the returned vector
// alive until the run ends.
std::vector<double> ApplyBasinState(Basin& basin, const RunState& state) { return ApplyRunState(state, basin.plan); }

}  // namespace runoff
