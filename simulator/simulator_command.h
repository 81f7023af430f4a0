// The simulator's program entry. Without arguments it is the program as it always
// was: it runs in the current folder and prints its console and stops on standard
// output. With arguments it is a tool for scripts (option_mode.h):
//
//   runoff_simulation [--threads N] [--quiet] [state options] [RUN_FOLDER]
//
// runs in RUN_FOLDER (default: the current folder) with the same console and the
// same files as a run started inside it; --threads caps the cores (default: all
// that the process may use, its CPU affinity); --quiet keeps standard output empty,
// so that only a stop is printed (on standard error, as every stop with arguments).
// When standard error is a terminal and --quiet is not given, the time loop shows
// its progress line there. The state options (state_run.h) write and read states,
// checkpoints and the water balance.
#pragma once

#include <string>

#include "option_mode.h"
#include "state_run.h"

namespace runoff {

struct SimulatorCommand {
  Request request = Request::Run;
  int threads = 0;  // 0: all the process may use
  bool quiet = false;
  std::string runFolder = ".";
  StateOptions state;
};

// Throws UsageError for every argument it cannot use.
SimulatorCommand ParseSimulatorCommand(int argc, const char* const* argv);

// Cores the process may run on (its CPU affinity), at least 1.
int AvailableCores();

// The whole program: the plain run without arguments, the option mode with them.
int RunSimulatorProgram(int argc, const char* const* argv);

}  // namespace runoff
