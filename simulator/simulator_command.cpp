#include "simulator_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sched.h>
#include <unistd.h>

#include "arguments.h"
#include "series_cells.h"
#include "simulation.h"
#include "stage_lines.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr ProgramText kProgram{
    "runoff_simulation",
    "Usage: runoff_simulation [--threads N] [--quiet] [--hourly all|none] [--series FILE|gauges]\n"
    "                         [RUN_FOLDER]\n",
    R"(Routes the rain of RUN_FOLDER/input/rain.dat through the rivers of
RUN_FOLDER/topoData/ with the parameters of RUN_FOLDER/param-event.dat and writes
the three result files of RUN_FOLDER/output/. The console and the files are those
of the program started inside RUN_FOLDER without arguments.

  RUN_FOLDER     the run folder (default: the current folder)

Options:
  --threads N    use at most N cores (default: all the process may use)
  --quiet        print nothing but a stop
  --hourly all|none
                 write the hourly grids dischargeHourly.bin (all, the default) or
                 leave them out (none; the hourly file of an earlier run is removed
                 when the run succeeds); the daily grids are always written
  --series FILE|gauges
                 write output/series.csv as well: the hourly discharge of chosen
                 cells, a header "hour,COLUMN-ROW,..." and a line "hour,value,..."
                 per hour, the values those of dischargeHourly.bin (as
                 discharge_extract --csv writes them). FILE (a path from the folder
                 where the program was started) names one cell a line as
                 COLUMN,ROW, the column from 1 at the west, the row from 1 at the
                 south; "gauges" takes the gauge cells of the river list (its second
                 and third number; rivers with 0 and 0 there have none)
  --help         show this text
  --version      show the version

A stop prints its message on standard error and ends with status 1; a usage error
ends with status 2. When standard error is a terminal, the time loop shows the
share of the node updates done and the time left there.

Example: a long run over a large area that keeps only the daily grids and the
series at the gauges:
  runoff_simulation --hourly none --series gauges /data/run
)"};

int RunInFolder(SimulatorCommand command) {
  command.seriesSource = SeriesSourceFromStart(command.seriesSource);
  if (chdir(command.runFolder.c_str()) != 0) {
    Stop("cannot enter the run folder " + command.runFolder + ": " + std::strerror(errno));
  }
  SimulationOptions options;
  options.threads = command.threads > 0 ? std::min(command.threads, AvailableCores()) : 0;
  options.showProgress = !command.quiet && StandardErrorIsTerminal();
  options.hourlyGrids = command.hourlyGrids;
  options.seriesSource = command.seriesSource;
  if (!command.quiet) return RunSimulation(options);
  // A failed stream writes nothing; the stop itself goes to standard error.
  std::cout.setstate(std::ios::badbit);
  try {
    const int status = RunSimulation(options);
    std::cout.clear();
    return status;
  } catch (...) {
    std::cout.clear();
    throw;
  }
}

}  // namespace

SimulatorCommand ParseSimulatorCommand(int argc, const char* const* argv) {
  CommandLine line = MakeCommandLine(argc, argv);
  SimulatorCommand command;
  int folders = 0;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (TakeCommonArgument(argument, command.runFolder, folders, command.request)) {
      if (command.request != Request::Run) return command;
    } else if (argument.name == "--threads") {
      command.threads = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else if (TakeOutputArgument(line, argument, command.hourlyGrids, command.seriesSource)) {
    } else if (argument.name == "--quiet") {
      ExpectNoValue(argument);
      command.quiet = true;
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  return command;
}

bool TakeOutputArgument(CommandLine& line, const Argument& argument, bool& hourlyGrids,
                        std::string& seriesSource) {
  if (argument.name == "--hourly") {
    const std::string text = OptionValue(line, argument);
    if (text != "all" && text != "none") FailUsage("--hourly needs all or none, not \"" + text + "\"");
    hourlyGrids = text == "all";
    return true;
  }
  if (argument.name != "--series") return false;
  if (!seriesSource.empty()) FailUsage("--series given twice");
  seriesSource = OptionValue(line, argument);
  if (seriesSource.empty()) FailUsage("--series needs a file name or gauges");
  return true;
}

std::string SeriesSourceFromStart(const std::string& source) {
  if (source.empty() || source == kGaugeSeries || source.front() == '/') return source;
  char* start = getcwd(nullptr, 0);
  if (start == nullptr) Stop(std::string("cannot find the current folder: ") + std::strerror(errno));
  std::string path = std::string(start) + "/" + source;
  std::free(start);
  return path;
}

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int RunSimulatorProgram(int argc, const char* const* argv) {
  if (argc <= 1) return RunUntilStop(std::cout, [] { return RunSimulation(); });
  return RunOptionMode(kProgram, [&] {
    const SimulatorCommand command = ParseSimulatorCommand(argc, argv);
    if (command.request != Request::Run) return ShowRequest(kProgram, command.request);
    return RunInFolder(command);
  });
}

}  // namespace runoff
