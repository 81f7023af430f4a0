// The time loop: every selected cell runs once through the whole period, and a cell
// reads the outflow of exactly those upstream cells that the order of the levels
// runs before it (ascending flow accumulation, each level north to south and west
// to east); upstream cells that run later or never contribute nothing.
//
// That order fixes the results, not the schedule: the cells form a forest in which
// each cell feeds at most one other, so cells of different branches run at once on
// all cores, each cell in blocks of hours as soon as its upstream cells have
// delivered them, and a branch is finished before new headwaters are started.
//
// Memory does not grow with the period or the time step:
// - a block of a cell's step outflow lives until the cell reading it has run that
//   block, then its buffer serves another block; a cell runs no further ahead of
//   its reader than one block, and blocks are shorter at short time steps;
// - the period is run in windows of days; when every cell has finished a window,
//   its daily and hourly frames are appended to the result files and its hourly
//   means dropped. Cells run ahead of the oldest unfinished window by a bounded
//   number of windows, which bounds the means, the rain and the step outflow held.
// The console (progress lines, solver warnings) goes to the log of the options,
// exactly in the order of the levels.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cell_solver.h"
#include "engine_log.h"
#include "processing_levels.h"
#include "rain_window.h"
#include "run_plan.h"
#include "run_parameters.h"
#include "state_capture.h"

namespace runoff {

// Takes the hourly means of a finished window instead of the result files: dayCount
// days of every cell (0 for windows of fewer than 24 hours, LoopOptions::windowHours), cell at position p from means + p x stride, hour 0 of the window
// first. Returns false to stop the run (as a result file that fails does).
using WindowSink = std::function<bool(int window, int dayCount, const float* means, std::size_t stride)>;

// What the loop of one share of a run spread over processes (distributed/) gives
// to the messages of its process, valid from the connect call until close:
// - arrive: the step outflow of an arriving cell for a whole window (the window's
//   hours x stepsPerHour values, hour by hour), from any thread, windows in order;
// - halt: a stop found elsewhere; the loop stops and throws it (stopText);
// - close: no more arrivals (all have come, or the run stops); called once.
struct RemoteInbox {
  std::function<void(int position, int window, const float* steps)> arrive;
  std::function<void(const std::string& stopText)> halt;
  std::function<void()> close;
};

// Links of a share: cells whose step outflow is read by a cell of another process
// (leaving), and cells of another process whose step outflow a cell here reads
// (arriving; they stand in the plan, are not run, and feed their reader as the
// messages come). The console of the loop is then collected here, not printed.
struct RemoteLinks {
  std::vector<char> arriving;  // by position
  std::vector<char> leaving;   // by position
  // From a worker after a leaving cell ran a block: hourCount x stepsPerHour values
  // from firstHour (counted over the whole period); the values live during the call.
  std::function<void(int position, int firstHour, int hourCount, const float* steps)> leave;
  // Called once from the loop's thread before any cell runs.
  std::function<void(const RemoteInbox& inbox)> connect;
  // A stop raised by a cell here, before the loop throws it (the other processes
  // must hear of it, or they wait for this one).
  std::function<void(const std::string& stopText)> failed;
  // Collected console: the cells that finished and their solver warnings.
  std::vector<char> finished;             // by position
  std::map<int, std::string> warnings;    // by position
};

struct LoopOptions {
  int threads = 0;         // 0: as many as the process may use
  int windowDays = 0;      // 0: the measured default
  // Windows of this many hours instead of days (a caller that steps the run hour by
  // hour: at the end of each window every cell is at its end, nothing beyond); 0:
  // windowDays. No capture with it.
  int windowHours = 0;
  int windowsAhead = -1;   // below 0: the measured default
  CellRunCounters* counters = nullptr;
  WindowSink takeWindow;      // where every finished window goes; empty: no cell runs
  // No cell runs, only the console lines are told (a sink that failed before the start).
  bool runNoCell = false;
  RemoteLinks* remote = nullptr;  // a share of a run over processes (needs oneTBB)
  // States or water held at the ends of chosen windows (state_capture.h); the
  // windows must then be days.
  DayCapture* capture = nullptr;
  // A warm start: by position, the lateral inflow of the hour before the first,
  // which a cold run takes from the dry day before it.
  const double* startLateralInflow = nullptr;
  // By position, lateral inflow added to every step of the cell (CellBlock); read
  // while the cells run, so changed only between windows (hour windows). Null: none.
  const double* addedLateralInflow = nullptr;
  // The console and the progress of the loop; a log without console tells nothing
  // (no opening and closing lines, progress lines or warnings), so that several
  // runs may go at once in one process.
  EngineLog log;
};

// The window and the run-ahead bound that options leave to the loop.
int WindowDays(const LoopOptions& options);
// The hours of a window: windowHours, or WindowDays x 24.
int WindowHours(const LoopOptions& options);
int WindowsAhead(const LoopOptions& options);

// Runs the loop with its console lines told to options.log, handing each finished
// window to options.takeWindow. rain must be opened for windows of WindowDays days
// and WindowsAhead + 1 slots; the loop loads them. A sink that fails stops the work
// at once: the loop then tells the rest of its lines as far as the cells have run
// and returns.
// The plain loop kept as the reference is level_pass_loop.h.
void RunTimeLoop(RunPlan& plan, const ProcessingLevels& levels, const RunParameters& parameters,
                 RainWindows& rain, const LoopOptions& options);

// The progress line of level index k of levelCount (three significant digits).
std::string ProgressLine(int k, int levelCount);

}  // namespace runoff
