// The processes of a forecast: one, or the ranks of an MPI job. Every MPI call of
// runoff_ensemble is here. Each rank sets up the basin itself and runs its share of
// the members (ShareOfMembers, ensemble_run.h) over its own cores; rank 0 gathers
// what the ranks keep of their members (each member's peaks and gauge series, never
// its hours) into the rows it holds for every member, and alone prints and writes,
// so that every byte is that of one process.
//
// MPI is started only when the environment says that an MPI launcher started the
// program (StartedByMpiLauncher): started plainly, the program is one process and
// needs no MPI runtime, even in a build with MPI. A build without MPI refuses to
// run under a launcher (CheckMemberRanks) rather than run the whole ensemble on
// every rank.
//
// A stop on any rank stops every rank: a rank whose member stops tells the others
// at once (they end their members at the end of the window under way), and at each
// agreement (AgreeOnStop) the ranks settle whether any of them stopped; rank 0 then
// prints its own stop or that of the lowest rank that stopped, once.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ensemble_run.h"
#include "stop.h"

namespace runoff {

struct RankNotices;  // the stop notices under way (member_ranks.cpp)

struct MemberRanks {
  int rank = 0;
  int ranks = 1;
  bool mpi = false;            // MPI is running: the ranks talk
  bool launchedAlone = false;  // under a launcher, in a build without MPI
  std::shared_ptr<RankNotices> notices;
};

// One of OMPI_COMM_WORLD_SIZE (Open MPI's mpirun), PMIX_RANK (launchers over
// PMIx) or PMI_RANK (MPICH's Hydra, PMI-2 launchers) is set.
bool StartedByMpiLauncher();

// Runs body on this process's rank, MPI started and ended around it when a launcher
// started the program (standard output and error of the ranks other than 0 are
// silenced); gives rank 0's status on every rank. Whatever body throws that is not
// a usage error or a stop leaves the ranks out of step and ends the whole job.
int RunOnMemberRanks(const std::function<int(MemberRanks&)>& body);

// Stops when the ranks cannot work together (a launcher without MPI).
void CheckMemberRanks(const MemberRanks& ranks);

// Collective: true on every rank when any rank stopped; chosen is then the stop
// rank 0 prints. Notices of stops still under way are taken in.
bool AgreeOnStop(MemberRanks& ranks, const std::optional<RunStop>& stop, RunStop& chosen);

// The watch of RunEnsemble over the ranks (empty for one process): tells the other
// ranks of a stop here, and says whether one of them has stopped.
std::function<bool(bool stoppedHere)> WatchOtherRanks(MemberRanks& ranks);

// Collective: the rows of every rank's members into rank 0's run, which holds a
// row for every member; hours is the length of a gauge's series.
void GatherMembers(const MemberRanks& ranks, EnsembleRun& run, int members, std::size_t hours);

}  // namespace runoff
