// The simulator program's run: the phases from the parameter file to the result
// files, in the run folder it is given, through the engine's face (engine.h).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "engine.h"
#include "output_sinks.h"

namespace runoff {

struct SimulationOptions {
  int threads = 0;           // 0: as many as the process may use
  bool levelPasses = false;  // run the plain reference loop instead (tests, benchmarks)
  CellRunCounters* counters = nullptr;  // work of the scheduled loop (benchmarks)
  int windowDays = 0;        // windows of the scheduled loop; 0: its default (benchmarks)
  int windowsAhead = -1;     // run-ahead of the scheduled loop; below 0: its default
  bool hourlyGrids = true;   // false: no dischargeHourly.bin
  std::string seriesSource{};  // the cells of the series table (series_cells.h); empty: none
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  StateOptions state = {};   // state files, checkpoints, water balance (state_run.h)
  std::string runFolder = ".";  // every file of the run lies in it
  bool createOutputFolder = false;  // make output/ when it is missing (runs with arguments)
  bool requireRainCover = false;    // stop instead of warning when the rain grid leaves cells out
};

// The outputs that options ask for, the series cells read (after the river list).
ResultOutputs ChosenOutputs(const SimulationOptions& options, const RunParameters& parameters,
                            const BasinFolder& folder);

// The log of a program that shows the run's console on console, each text flushed
// at once, and its notes as "PROGRAM: note: ..." on standard error; with
// showProgress, the time loop's progress line on standard error's terminal.
struct ProgramLog {
  EngineLog log;
  struct Progress;
  std::shared_ptr<Progress> progress;
};
ProgramLog MakeProgramLog(std::ostream* console, const char* program, bool showProgress);
// The console of runoff_simulation without arguments: standard output.
EngineLog StandardOutputLog();

// Runs every phase; returns the exit status of a complete run (0). Early stops are
// thrown as RunStop (stop.h).
int RunSimulation(const SimulationOptions& options, const EngineLog& log);

}  // namespace runoff
