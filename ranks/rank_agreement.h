// What the ranks of a distributed run settle together on the main thread, between
// the phases: whether any of them stopped (and which stop rank 0 prints), and the
// bytes each hands to rank 0.
#pragma once

#include <mpi.h>

#include <optional>
#include <vector>

#include "stop.h"

namespace runoff {

// Every rank's bytes on rank 0, in rank order; nothing on the others.
std::vector<std::vector<char>> GatherOnRankZero(const std::vector<char>& mine, MPI_Comm comm);
// True on every rank when any rank stopped; rank 0 then holds in chosen its own
// stop, or else the stop of the lowest rank that stopped.
bool AnyRankStopped(const std::optional<RunStop>& stop, MPI_Comm comm, RunStop& chosen);
// Rank 0's exit status, on every rank.
int ShareStatus(int status, MPI_Comm comm);

}  // namespace runoff
