#include <mpi.h>

#include <csignal>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "distributed_command.h"
#include "result_files.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Buffers of a megabyte and more come from the system and go back to it when
  // freed: the chunks of every window's collective writes, ours and those of the
  // MPI-IO layer, would otherwise grow the heap of a rank window after window
  // (by some 60 MB at 10^7 cells) beside the loop's own memory.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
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
