// The engine's face: the one way into the model for every program.
//
//   Basin basin;
//   LoadBasin(basin, "path/to/run", {}, log);       // parameters, network, cells, levels
//   RunBasin(basin, RainFromFile(), sinks, {}, log);  // the rain through every cell
//
// LoadBasin reads the run folder named by the caller (never the working folder) into
// an in-memory model: the run parameters, the river list, the cells that run, set
// up and ordered for the time loop (run_plan.h), and the processing levels.
// RunBasin steps that model through the period, its rain from a rain source and its
// results into the sinks the caller attaches: a callback that takes every finished
// window's hourly means, or the writers of output/ (the result files, the series,
// the states, checkpoints and water balance: output_sinks.h, a room of their own).
// The loop demands no sink; whatever is not attached is not made.
//
// Nothing here writes to the console or ends the process: what a run tells goes to
// the caller's log (engine_log.h), and a stop is thrown as a RunStop with its exact
// text (stop.h).
//
// The rain of a run is one kind of a few: the text file input/rain.dat as the
// simulator has always read it, any reader of hour blocks (a binary rain file, or
// values a caller sets hour by hour: RainFromBlocks), or windows already held in
// memory (an ensemble member's rain).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "basin_folder.h"
#include "cell_storage.h"
#include "engine_log.h"
#include "network_area.h"
#include "processing_levels.h"
#include "rain_grid.h"
#include "rain_window.h"
#include "result_frames.h"
#include "river_list.h"
#include "run_parameters.h"
#include "run_plan.h"
#include "run_state.h"
#include "state_capture.h"
#include "stop.h"
#include "study_area.h"
#include "time_loop.h"

namespace runoff {

struct Basin;

struct LoadOptions {
  // Stops, right after the parameters, when output/ cannot be written: a run that
  // will write its results there must not find out at its end.
  bool checkOutputFolder = false;
  // Makes output/ first when it is missing (a run named by a script); the plain run
  // finds it there.
  bool createOutputFolder = false;
  // Checks that the rain grid covers the study area (rain_cover.h), right after the
  // parameters: a warning to the log when cells lie outside it, or with
  // requireRainCover a stop.
  bool checkRainCover = false;
  bool requireRainCover = false;
  // A caller's own reading that belongs between the river list and the study area
  // (the cells of a series table), so that its stops come where they always came.
  std::function<void(const RunParameters& parameters, const RiverList& rivers)> afterRivers;
  // Tells the duration line ("Total simulation time is ...") at the end of the setup.
  bool tellDuration = true;
  // Runs this many days instead of the parameter file's (a forecast's horizon); 0:
  // the file's.
  int durationDays = 0;
  // Chooses the cells that run, after the levels are formed from the whole study
  // area: a cell whose flow accumulation it sets to 0 does not run (a calibration
  // keeps the upstream basins of its gauges).
  std::function<void(StudyArea& area)> selectCells;
  // Keeps the study area in the basin, for SetUpBasinCells and for callers that
  // read it (a forecast's upstream areas).
  bool keepStudyArea = false;
  // The kinematic wave scheme of every run of the basin (cell_storage.h), kept in
  // its parameters; the conservative scheme stops here on a time step that does not
  // divide the hour.
  int scheme = 0;
  // A share of the basin instead of the whole (a rank of a run over processes,
  // distributed/): the basin's network is read in its lighter form (network_area.h),
  // the levels are formed from it and told, and then this sets up the cells the
  // share runs, in a plan of its own; basin.plan stays empty, selectCells and
  // keepStudyArea do not apply.
  std::function<void(Basin& basin, const NetworkArea& network)> shareCells;
};

// The model in memory. Every path of the run is one of folder's.
struct Basin {
  BasinFolder folder;
  RunParameters parameters;
  RiverList rivers;
  ProcessingLevels levels;
  RainGrid rainPoints;  // the rain grid's positions; the rain comes from the source
  RunPlan plan;         // the cells that run, with the state they start from
  StudyArea area;       // kept only when LoadOptions::keepStudyArea asks for it

  Basin() = default;
  Basin(const Basin&) = delete;
  Basin& operator=(const Basin&) = delete;
};

// Reads the run folder with the console of the simulator's setup phases (the
// parameter echo, the river count, the level count, the duration). Stops as the
// simulator stops on a missing or unusable input.
void LoadBasin(Basin& basin, const std::string& runFolder, const LoadOptions& options, const EngineLog& log);

// Sets up the cells that run anew with other parameters of the same study area
// and rain grid (a calibration's candidate: its values set in them), from the
// study area kept at loading. Stops as the setup stops.
void SetUpBasinCells(Basin& basin, const RunParameters& parameters);

// Setup checks that a run over processes (distributed/) shares: the period must be
// countable in hours; output/ must be a folder that can be written.
void CheckRunLength(const RunParameters& parameters);
void CheckOutputFolder(const BasinFolder& folder, bool create = false);
// The rain cover's warning to the log, or its stop when required.
void CheckRainCover(const RunParameters& parameters, bool required, const EngineLog& log);

// Where the rain of a run comes from.
struct RunRain {
  // Before the run: reads the whole source once to find a fault before any cell
  // runs (the text file's "Read" line and stops); may be empty.
  std::function<void(const Basin& basin, const EngineLog& log)> check;
  // The source's hour blocks from the run's first hour on.
  std::function<RainBlockReader(const Basin& basin)> open;
  // Or every window of the period, held already (HoldAllRainWindows): the run's
  // windows are then those of the held rain.
  RainWindows* held = nullptr;
};
// The run folder's input/rain.dat, as the simulator reads it.
RunRain RainFromFile();
// Any reader of hour blocks in the order rain.dat gives them (a binary rain file,
// or values a caller sets hour by hour); check may be empty.
RunRain RainFromBlocks(std::function<RainBlockReader(const Basin& basin)> open,
                       std::function<void(const Basin& basin, const EngineLog& log)> check = {});
// Windows held in memory, left as they are by the run.
RunRain RainHeld(RainWindows& windows);

// Where a run starts, as its sinks set it before the rain is opened.
struct StartOfRun {
  int daysDone = 0;  // days of the period already run (a resumed checkpoint); the loop runs the rest
  const double* lateralInflow = nullptr;  // of the hour before the first, by position
  // The states or water held at the ends of chosen days (state_capture.h); the
  // windows are then days. One sink at most captures.
  DayCapture* capture = nullptr;
  int windowsAhead = 0;  // given by the engine: the windows a capture must hold beyond the oldest
};

// What a run keeps: each sink is a few hooks, called in this order, any of them
// empty. Nothing is made that no sink makes.
struct RunSink {
  // Before the rain is opened: may put a state into the plan and move the start.
  std::function<void(RunPlan& plan, StartOfRun& start)> prepare;
  // After the rain is opened, before any cell runs: opens what it writes; false
  // when that failed, so that no cell runs and close reports it.
  std::function<bool(RainWindows& rain, const StartOfRun& start)> open;
  // Every finished window's hourly means (time_loop.h); false stops the run.
  WindowSink takeWindow;
  // After the loop: completes what it wrote, or stops.
  std::function<void()> close;
};
using RunSinks = std::vector<RunSink>;
// A sink that only takes the windows.
RunSink WindowCallback(WindowSink takeWindow);

struct RunOptions {
  int threads = 0;           // 0: as many as the process may use
  int windowDays = 0;        // windows of the loop; 0: its default (or the held rain's)
  // Windows of hours instead (LoopOptions::windowHours): a caller that steps the run
  // hour by hour; not with held rain or a capture.
  int windowHours = 0;
  int windowsAhead = -1;     // run-ahead of the loop; below 0: its default
  CellRunCounters* counters = nullptr;  // work of the loop (benchmarks)
  // Start from this lateral inflow of the hour before the first (by position), as
  // a state applied to the plan gives it (ApplyBasinState); null: the dry day before.
  const double* startLateralInflow = nullptr;
  // A rank's share of a run over processes (distributed/): the outflow of its cut
  // links goes to the other ranks and theirs comes in through these hooks
  // (time_loop.h); null: the whole basin runs here.
  RemoteLinks* remote = nullptr;
  // By position, lateral inflow added to every step (LoopOptions::addedLateralInflow):
  // a caller stepping hour windows changes it between them. Null: none.
  const double* addedLateralInflow = nullptr;
};

// The windows of a run's rain opened before the run, for a caller that holds them
// (RainHeld) and so may read them before the cells run (a rank's water balance):
// days days from the first day after daysDone, in windows of options.windowDays
// with options.windowsAhead windows ahead, as RunBasin opens them. With keptPoints
// (ascending indices of the rain grid's points) only those points are held, point
// n of the windows being keptPoints[n] (a share's). Stops on a short rain source.
void OpenBasinRain(RainWindows& windows, const Basin& basin, const RunRain& rain, int daysDone, int days,
                   const RunOptions& options, std::vector<int> keptPoints = {});

// Steps the basin through the whole period with the console of the time loop and
// of the sinks. Stops on a fault of the rain, a sink that cannot be written or a
// state that does not fit.
void RunBasin(Basin& basin, const RunRain& rain, const RunSinks& sinks, const RunOptions& options,
              const EngineLog& log);
// The same on plan, a copy of basin.plan, so that several runs of one basin may go
// at once (each changes the node state of its own plan).
void RunBasin(const Basin& basin, RunPlan& plan, const RunRain& rain, const RunSinks& sinks,
              const RunOptions& options, const EngineLog& log);

// A state (run_state.h, as a state file holds it) applied to the basin's plan: sets
// its node state and gives the lateral inflow of the hour before the first, by
// position (RunOptions::startLateralInflow). The states of chosen days are taken
// from a run by a sink's capture (StartOfRun::capture).
std::vector<double> ApplyBasinState(Basin& basin, const RunState& state);

}  // namespace runoff
