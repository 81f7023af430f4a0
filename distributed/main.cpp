#include <mpi.h>

#include <csignal>

#include "distributed_command.h"
#include "result_files.h"

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  runoff::RemoveTemporaryResultsOnInterrupt();
  int threadSupport = MPI_THREAD_SINGLE;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &threadSupport);
  int status = 1;
  try {
    status = runoff::RunDistributedProgram(argc, argv, threadSupport);
  } catch (...) {
    // Whatever is not a stop leaves the ranks out of step: end the whole job.
    MPI_Abort(MPI_COMM_WORLD, 1);
  }
  MPI_Finalize();
  return status;
}
