// The entry of runoff_simulation_mpi. Without arguments it is the simulator as it
// always was, spread over the ranks of the MPI job; with arguments it is a tool for
// scripts (option_mode.h):
//
//   mpirun -np K runoff_simulation_mpi [--threads N] [--shares] [RUN_FOLDER]
//
// --threads caps the cores of each rank (default: all the rank may use); --shares
// tells how the cells were shared out. Only rank 0 prints; the other ranks keep quiet.
#pragma once

#include <mpi.h>

namespace runoff {

// With MPI initialized; threadSupport as MPI_Init_thread gave it.
int RunDistributedProgram(int argc, const char* const* argv, int threadSupport);

}  // namespace runoff
