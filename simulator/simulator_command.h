// The simulator's program entry. Without arguments it is the program as it always
// was: it runs in the current folder and prints its console and stops on standard
// output. With arguments it is a tool for scripts (option_mode.h):
//
//   runoff_simulation [--threads N] [--quiet] [--hourly all|none] [--series FILE|gauges]
//                     [--series-format csv|nc]
//                     [state options] [RUN_FOLDER]
//
// runs in RUN_FOLDER (default: the current folder) with the same console and the
// same files as a run started inside it; --threads caps the cores (default: all
// that the process may use, its CPU affinity); --quiet keeps standard output empty,
// so that only a stop is printed (on standard error, as every stop with arguments).
// When standard error is a terminal and --quiet is not given, the time loop shows
// its progress line there. --hourly none leaves out dischargeHourly.bin; --series
// writes output/series.csv, the hourly series of the cells of FILE (a path from
// the folder where the program was started) or of the river list's gauge cells,
// or output/series.nc with --series-format nc.
// The state options (state_run.h) write and read states, checkpoints and the
// water balance.
#pragma once

#include <string>

#include "arguments.h"
#include "option_mode.h"
#include "state_run.h"

namespace runoff {

// --hourly all|none, --series FILE|gauges and --series-format csv|nc, which the
// programs over processes take as well.
struct OutputChoice {
  bool hourlyGrids = true;
  std::string seriesSource;  // as given: a file, "gauges", or empty
  SeriesFormat seriesFormat = SeriesFormat::Csv;
  bool seriesFormatGiven = false;
};

struct SimulatorCommand {
  Request request = Request::Run;
  int threads = 0;  // 0: all the process may use
  bool quiet = false;
  bool requireRainCover = false;
  OutputChoice outputs;
  std::string runFolder = ".";
  StateOptions state;
};

// True when argument was one of the output options. --series-format nc is a usage
// error in a build without the netCDF library.
bool TakeOutputArgument(CommandLine& line, const Argument& argument, OutputChoice& choice);
// The usage errors of the options together: --series-format without --series.
void CheckOutputChoice(const OutputChoice& choice);
// A series file named from the folder the program was started in, as an absolute
// path ("gauges" stays as it is).
std::string SeriesSourceFromStart(const std::string& source);
// Stops with "cannot enter the run folder FOLDER: why" when folder is no folder
// that can be entered.
void CheckRunFolder(const std::string& folder);

// Throws UsageError for every argument it cannot use.
SimulatorCommand ParseSimulatorCommand(int argc, const char* const* argv);

// Cores the process may run on (its CPU affinity), at least 1.
int AvailableCores();

// The whole program: the plain run without arguments, the option mode with them.
int RunSimulatorProgram(int argc, const char* const* argv);

}  // namespace runoff
