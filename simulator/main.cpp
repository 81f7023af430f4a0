#include <csignal>

#include "result_files.h"
#include "simulator_command.h"

int main(int argc, char** argv) {
  // A result file that grows past the process's file-size limit must fail as a
  // write that is reported ("PATH cannot be written."), not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  runoff::RemoveTemporaryResultsOnInterrupt();
  return runoff::RunSimulatorProgram(argc, argv);
}
