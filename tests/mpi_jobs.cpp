#include "mpi_jobs.h"

#include <unistd.h>

namespace runoff {

std::vector<std::string> MpiRun(int ranks) {
  // The time limit only ends a job that hangs (a rank waiting for one that ended):
  // every job here takes seconds, even under the sanitizers on two loaded cores.
  std::vector<std::string> command = {"/usr/bin/timeout", "-k", "10", "300", RUNOFF_MPIEXEC, "--oversubscribe"};
  if (geteuid() == 0) command.push_back("--allow-run-as-root");
  // Containers often forbid one process reading another's memory, which Open MPI's
  // shared-memory transport does for large messages by default.
  command.insert(command.end(), {"--mca", "btl_vader_single_copy_mechanism", "none"});
#ifdef RUNOFF_ADDRESS_SANITIZER
  // Open MPI leaves allocations of its own at exit (in components it has unloaded by
  // then, so no suppression can name them); the ranks are checked for everything
  // but leaks, and the one-process runs for leaks too.
  command.insert(command.end(), {"-x", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
#endif
  command.insert(command.end(), {"-np", std::to_string(ranks)});
  return command;
}

}  // namespace runoff
