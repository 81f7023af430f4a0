// Jobs of the programs over MPI ranks, for the tests that start them under mpirun
// (RUNOFF_MPIEXEC, the launcher CMake found).
#pragma once

#include <string>
#include <vector>

namespace runoff {

// The launcher's words before the program of a job of ranks ranks on this machine:
// as many ranks as asked for whatever the cores, as root too, and a job that hangs
// ended (and killed when it does not end).
std::vector<std::string> MpiRun(int ranks);

}  // namespace runoff
