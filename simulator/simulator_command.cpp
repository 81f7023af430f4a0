#include "simulator_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sched.h>
#include <unistd.h>

#include "arguments.h"
#include "simulation.h"
#include "stage_lines.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr ProgramText kProgram{
    "runoff_simulation",
    "Usage: runoff_simulation [--threads N] [--quiet] [RUN_FOLDER]\n"
    "       runoff_simulation [--threads N] [--quiet] [--save-state DAY[,DAY...]|end]\n"
    "                         [--warm-start FILE] [--checkpoint-days N] [--resume]\n"
    "                         [--water-balance] [RUN_FOLDER]\n",
    R"(Routes the rain of RUN_FOLDER/input/rain.dat through the rivers of
RUN_FOLDER/topoData/ with the parameters of RUN_FOLDER/param-event.dat and writes
the three result files of RUN_FOLDER/output/. The console and the files are those
of the program started inside RUN_FOLDER without arguments.

  RUN_FOLDER     the run folder (default: the current folder)

Options:
  --threads N    use at most N cores (default: all the process may use)
  --quiet        print nothing but a stop
  --save-state DAY[,DAY...]|end
                 after each of those days of the run (end: its last day), write
                 the state of every cell to output/state_YYYY-MM-DD.nc, dated by
                 the rain file's first heading, or output/state_dayN.nc when the
                 rain file names no date (CF-NetCDF 4)
  --warm-start FILE
                 start from the state in FILE instead of the initial runoff
                 height; a state of another study area, cell selection or
                 shaping parameters is refused, naming what differs; a state
                 dated other than the day before the rain's first day gives a
                 note on standard error
  --checkpoint-days N
                 every N days, make the result frames so far safe on the disk,
                 then write output/checkpoint.nc
  --resume       go on from output/checkpoint.nc of an interrupted run with the
                 same inputs and options (the result files end as those of an
                 uninterrupted run); without a checkpoint, start from the
                 beginning with a note
  --water-balance
                 write output/water_balance.csv: per day the rain on the cells,
                 the outflow at the outlets, the water held, the residual and its
                 share of the rain (m3)
  --help         show this text
  --version      show the version

Files read: RUN_FOLDER/param-event.dat, topoData/, input/rain.dat, and the state
of --warm-start or output/checkpoint.nc. Files written: the result files of
output/, and with the options above the states, output/checkpoint.nc (removed
when the run ends) and output/water_balance.csv. Every file is written under a
temporary name and renamed when it is complete.

A stop prints its message on standard error and ends with status 1; a usage error
ends with status 2. When standard error is a terminal, the time loop shows the
share of the node updates done and the time left there.

Examples:
  runoff_simulation --save-state end spinup
  runoff_simulation --warm-start spinup/output/state_2024-01-31.nc forecast
  runoff_simulation --checkpoint-days 30 --resume long_run
)"};

int RunInFolder(SimulatorCommand command) {
  // A state named on the command line is where the command was given.
  std::string& warm = command.state.warmStart;
  if (!warm.empty() && warm[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) warm = std::string(here) + "/" + warm;
  }
  if (chdir(command.runFolder.c_str()) != 0) {
    Stop("cannot enter the run folder " + command.runFolder + ": " + std::strerror(errno));
  }
  SimulationOptions options;
  options.state = command.state;
  options.threads = command.threads > 0 ? std::min(command.threads, AvailableCores()) : 0;
  options.showProgress = !command.quiet && StandardErrorIsTerminal();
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
    } else if (argument.name == "--quiet") {
      ExpectNoValue(argument);
      command.quiet = true;
    } else if (argument.name == "--save-state") {
      ParseSaveDays(argument.name, OptionValue(line, argument), command.state);
    } else if (argument.name == "--warm-start") {
      command.state.warmStart = OptionValue(line, argument);
      if (command.state.warmStart.empty()) FailUsage("--warm-start needs a file");
    } else if (argument.name == "--checkpoint-days") {
      command.state.checkpointDays = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
    } else if (argument.name == "--resume") {
      ExpectNoValue(argument);
      command.state.resume = true;
    } else if (argument.name == "--water-balance") {
      ExpectNoValue(argument);
      command.state.waterBalance = true;
    } else {
      FailUsage("unknown option " + argument.name);
    }
  }
  return command;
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
