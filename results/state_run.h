// A run that writes or reads states (run_state.h, state_file.h) around the time loop:
// - --save-state DAY[,DAY...]|end: after those days of the run, output/state_DATE.nc
//   (the date of the day, from the rain file's first heading) or output/state_dayN.nc
//   when the rain file names no date;
// - --warm-start FILE: the loop starts from the state in FILE instead of the initial
//   runoff height; a state of another run is refused, naming what differs, and a
//   state dated other than the day before the rain's first day gives a note;
// - --checkpoint-days N: every N days, the result frames so far are flushed to the
//   disk and then the state goes to output/checkpoint.nc (under a temporary name,
//   flushed, renamed): a checkpoint counts only once everything before it is safe;
// - --resume: goes on from output/checkpoint.nc, when there is one, with the result
//   frames (and water balance lines) it counted, so that the files end byte for byte
//   as those of an uninterrupted run; without a checkpoint the run starts from its
//   beginning with a note; a checkpoint of another run (other inputs or options) is
//   refused with the reason;
// - --water-balance: output/water_balance.csv (water_balance.h).
// Without any of them nothing here is done and nothing is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "basin_folder.h"
#include "engine_log.h"
#include "rain_blocks.h"
#include "rain_window.h"
#include "result_files.h"
#include "run_parameters.h"
#include "run_plan.h"
#include "run_state.h"
#include "state_capture.h"
#include "time_loop.h"
#include "water_balance.h"

namespace runoff {

inline constexpr const char* kCheckpointFile = "checkpoint.nc";

struct StateOptions {
  std::vector<int> saveDays;  // days of the run, ascending, each once
  bool saveAtEnd = false;
  std::string warmStart;      // state file to start from
  int checkpointDays = 0;
  bool resume = false;
  bool waterBalance = false;
  bool Any() const {
    return !saveDays.empty() || saveAtEnd || !warmStart.empty() || checkpointDays > 0 || resume || waterBalance;
  }
};

// The value of --save-state: days (whole numbers from 1) and "end", separated by
// commas. Throws UsageError.
void ParseSaveDays(const std::string& option, const std::string& text, StateOptions& options);

// The state options on a command line (throwing UsageError); true when argument
// was one of them.
bool TakeStateArgument(CommandLine& line, const Argument& argument, StateOptions& options);
// Stops when the options need state files and the build has no netCDF library.
void CheckStateFilesBuilt(const StateOptions& options);
// That and every --save-state day within the run's days: the checks of a run that
// asks for states, before anything is read or written.
void CheckStateRequest(const StateOptions& options, const RunParameters& parameters);
// A warm start named from the folder the program was started in, for a run that
// enters its run folder first.
void StateFilesFromStart(StateOptions& options);

// output/state_YYYY-MM-DD.nc of day (from 1) of a run whose first day is firstDay,
// or output/state_dayN.nc of a run without dates.
std::string StateFileOfDay(const std::string& folder, bool dated, const CivilDate& firstDay, int day);
// "YYYY-MM-DD" of the day, or empty.
std::string DateOfDay(bool dated, const CivilDate& firstDay, int day);
// Reads the state at path for a run of the given identity, noting to log a date
// other than the day before the first day of rainFile. Stops naming the file and
// what is wrong.
RunState ReadWarmStart(const std::string& path, const RunIdentity& identity, const std::string& rainFile,
                       const EngineLog& log);
// The same for the plan of a whole run, into which it puts the state; gives the
// lateral inflow of the hour before the first, by position.
std::vector<double> WarmStartPlan(const std::string& path, RunPlan& plan, const RunParameters& parameters,
                                  const std::string& rainFile, const EngineLog& log);

struct StateRun {
  StateOptions options;
  RunParameters parameters;      // the whole run
  RunParameters loopParameters;  // the days the loop runs: those after a resumed checkpoint
  int daysDone = 0;              // before the loop
  bool dated = false;
  CivilDate firstDay;
  BasinFolder basin;
  std::string folder = "./output/";       // the run folder's output/
  std::string shownFolder = "./output/";  // as the messages name it
  EngineLog log;                          // the notes
  RunPlan* plan = nullptr;       // null: a run over processes, its cells in their shares
  RunIdentity identity;          // of the whole run
  std::vector<std::int64_t> cellIndex;  // a run over processes: the study-area cell of each position
  bool resumed = false;          // went on from a checkpoint
  RainWindows* rain = nullptr;
  ResultFileSet* results = nullptr;
  std::vector<double> startInflow;  // a warm start's or checkpoint's last-hour inflow
  DayCapture capture;
  std::string inputs;            // what a checkpoint's run is made of
  const char* seriesFile = kSeriesTableFile;  // the series table's name, by its form
  double heldBefore = 0;
  BalanceTotals totals;          // of the water balance, from the start of the run
  std::string balancePath;
  std::FILE* balance = nullptr;
  long long balanceBytes = 0;
  // A resume's result files and water balance, until they are back in place.
  std::string resumedFiles[kResultTargets + 1];
  std::string failure;           // a state that could not be written
  ~StateRun();
};

// After the plan is set up and before the rain windows and result files are opened:
// checks the options against the run and puts a warm start's or a checkpoint's state
// into the plan. Stops before anything is written.
void PrepareStateRun(StateRun& run, const BasinFolder& basin, const StateOptions& options,
                     const RunParameters& parameters, const ResultOutputs& outputs, RunPlan& plan,
                     const EngineLog& log);
// The same for a run over processes on the process that writes (PrepareStateRun
// for a plan of the whole run): the cell of each position of the whole run gives
// its identity. A resumed checkpoint is not put into any plan here: each process
// puts it into its share. A warm start is each process's as well; heldBefore is then
// the caller's to set.
void PrepareSpreadStateRun(StateRun& run, const BasinFolder& basin, const StateOptions& options,
                           const RunParameters& parameters, const ResultOutputs& outputs,
                           std::vector<std::int64_t> cellIndex, const EngineLog& log);

// What the end of a captured day gives the states and the water balance, by
// position of the whole run: node discharges and last-hour inflow (a saved or
// checkpoint day), the water held in each cell, and the volumes of the day (m3).
struct DayValues {
  const double* nodes = nullptr;
  const double* inflow = nullptr;
  const double* held = nullptr;
  double rainVolume = 0, outflowVolume = 0, heldVolume = 0;
};
// Whether day (of a run of durationDays) is one the states or the water balance
// take; states: whether it needs the node discharges (a saved or checkpoint day).
bool DayTakenByStates(const StateOptions& options, int durationDays, int day, bool& states);
// The water balance line, the state files and the checkpoint of window's day, with
// the result frames so far made safe first. False (the reason kept for EndStateLoop)
// when something could not be written.
bool TakeStateDay(StateRun& run, int window, const DayValues& values);

// The loop's options for it (windows of one day, the capture, the warm start).
void UseStateRun(StateRun& run, LoopOptions& loop);
// After the rain windows (from the first day not done) and the result files are
// opened: takes the resumed result frames back and opens the water balance.
void StartStateRun(StateRun& run, RainWindows& rain, ResultFileSet& results);
// After the loop: stops when a state could not be written.
void EndStateLoop(StateRun& run);
// After the result files are in place: the water balance too; the checkpoint goes.
void CommitStateRun(StateRun& run);

}  // namespace runoff
