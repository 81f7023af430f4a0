// The simulator program: its phases from the parameter file to the result files,
// run in the folder that holds param-event.dat, topoData/, input/ and output/.
#pragma once

#include <string>

#include "result_files.h"
#include "state_run.h"
#include "time_loop.h"

namespace runoff {

struct SimulationOptions {
  int threads = 0;           // 0: as many as the process may use
  bool levelPasses = false;  // run the plain reference loop instead (tests, benchmarks)
  CellRunCounters* counters = nullptr;  // work of the scheduled loop (benchmarks)
  bool showProgress = false;  // the time loop's progress line on standard error's terminal
  int windowDays = 0;        // windows of the scheduled loop; 0: its default (benchmarks)
  int windowsAhead = -1;     // run-ahead of the scheduled loop; below 0: its default
  bool hourlyGrids = true;   // false: no dischargeHourly.bin
  std::string seriesSource{};  // the cells of the series table (series_cells.h); empty: none
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  StateOptions state = {};   // state files, checkpoints, water balance (state_run.h)
  bool createOutputFolder = false;  // make ./output/ when it is missing (runs with arguments)
  bool requireRainCover = false;    // stop instead of warning when the rain grid leaves cells out
};

// Phases that a run spread over processes (distributed/) shares with this one.
void CheckRunLength(const RunParameters& parameters);
// Stops unless ./output/ is a folder that can be written; create makes it first
// when it is missing.
void CheckOutputFolder(bool create = false);
void PrintDuration(const RunParameters& parameters);
// A rain grid that leaves cells of the study area uncovered (rain_cover.h): a
// warning on standard error after "PROGRAM: ", or a stop when it is required.
void CheckRainCover(const RunParameters& parameters, bool required, const char* program);
// The outputs that options ask for, the series cells read (after the river list).
ResultOutputs ChosenOutputs(const SimulationOptions& options, const RunParameters& parameters);

// Runs every phase; returns the exit status of a complete run (0). Early stops end
// the program with status 1 from inside.
int RunSimulation(const SimulationOptions& options = {});

}  // namespace runoff
