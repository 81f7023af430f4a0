/*
 * Runs one body either as a single process or on every rank of an MPI job, and keeps the ranks in
 * step. A rank that stops sends empty messages to the others, which poll for them through the
 * watch; AgreeOnStop later collects every such message and settles the outcome. AgreeOnStop,
 * GatherMembers and the closing exchange of the status are collective, so every rank must reach
 * them in the same order or the others wait. The build without MPI gives the same functions their
 * one-process meaning.
 */
#include "member_ranks.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#ifdef RUNOFF_HAVE_MPI
#include <mpi.h>

#include "rank_agreement.h"
#endif

namespace runoff {

// State shared by the watch, which sends and receives notices, and AgreeOnStop, which finishes
// them and resets all fields for the next round. sent holds one open request per other rank until
// then.
struct RankNotices {
#ifdef RUNOFF_HAVE_MPI
  std::vector<MPI_Request> sent;
#endif
  bool announced = false;  // this rank told the others of its stop
  int received = 0;        // notices of the other ranks taken in
};

bool StartedByMpiLauncher() {
  // Only the presence of a variable counts, not its value. The environment is asked because
  // MPI_Comm_size may not be called before MPI is started.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"}) {
    if (std::getenv(name)) return true;
  }
  return false;
}

void CheckMemberRanks(const MemberRanks& ranks) {
  if (ranks.launchedAlone) {
    Stop("this runoff_ensemble was built without MPI and cannot share members over the ranks of "
         "an MPI job; start it without mpirun.");
  }
}

#ifndef RUNOFF_HAVE_MPI

int RunOnMemberRanks(const std::function<int(MemberRanks&)>& body) {
  MemberRanks ranks;
  ranks.launchedAlone = StartedByMpiLauncher();
  return body(ranks);
}

bool AgreeOnStop(MemberRanks&, const std::optional<RunStop>& stop, RunStop& chosen) {
  if (stop) chosen = *stop;
  return bool(stop);
}

std::function<bool(bool)> WatchOtherRanks(MemberRanks&) { return {}; }

void GatherMembers(const MemberRanks&, EnsembleRun&, int, std::size_t) {}

#else

namespace {

constexpr int kStopNoticeTag = 1;

// Ranks that wait for the others (done with their members while others still run,
// or while rank 0 writes) sleep instead of spinning on a core the others need.
void WaitForEveryRank() {
  // A plain MPI_Barrier may spin while it waits; polling the nonblocking one allows the sleep, at
  // the cost of leaving up to about 20 ms late.
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The message has no content: its tag and arrival say everything. The receive blocks, so call it
// only when a notice has arrived or is known to be coming.
void TakeNotice(RankNotices& notices, int source) {
  char none = 0;
  MPI_Recv(&none, 0, MPI_BYTE, source, kStopNoticeTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  ++notices.received;
}

bool TakeArrivedNotices(RankNotices& notices) {
  for (;;) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kStopNoticeTag, MPI_COMM_WORLD, &arrived, &status);
    // received also counts notices from earlier calls, so the answer stays true until AgreeOnStop
    // resets it.
    if (!arrived) return notices.received > 0;
    TakeNotice(notices, status.MPI_SOURCE);
  }
}

// The sends do not block, as the other ranks may be busy with a window. Each rank announces at
// most once a round, which the counting in AgreeOnStop depends on.
void Announce(const MemberRanks& ranks) {
  RankNotices& notices = *ranks.notices;
  if (notices.announced) return;
  notices.announced = true;
  static const char none = 0;
  for (int r = 0; r < ranks.ranks; ++r) {
    if (r == ranks.rank) continue;
    notices.sent.emplace_back();
    MPI_Isend(&none, 0, MPI_BYTE, r, kStopNoticeTag, MPI_COMM_WORLD, &notices.sent.back());
  }
}

// Waiting asleep first means the exchange that follows finds all ranks already there.
int ShareRankZeroStatus(int status) {
  WaitForEveryRank();
  return ShareStatus(status, MPI_COMM_WORLD);
}

// Rows of rowLength floats: each rank's share of the members into rank 0's rows.
void GatherRows(const MemberRanks& ranks, float* rows, std::size_t rowLength, int members) {
  if (rowLength == 0) return;
  std::vector<int> counts(std::size_t(ranks.ranks)), firsts(std::size_t(ranks.ranks));
  for (int r = 0; r < ranks.ranks; ++r) {
    // Every rank works out all the shares by the same rule, so no counts need to be exchanged.
    const MemberShare share = ShareOfMembers(members, r, ranks.ranks);
    counts[std::size_t(r)] = share.count;
    firsts[std::size_t(r)] = share.first;
  }
  // One row a unit, so that counts stay small whatever the basin's size.
  MPI_Datatype row;
  // For example, 500 members of 5 million positions are 2.5 billion floats, more than an int
  // holds, but only 500 rows.
  MPI_Type_contiguous(int(rowLength), MPI_FLOAT, &row);
  MPI_Type_commit(&row);
  if (ranks.rank == 0) {
    // Rank 0's own rows already lie where its share begins, so they are not copied. The other
    // ranks send from the start of their rows, where their own members must therefore lie.
    MPI_Gatherv(MPI_IN_PLACE, 0, row, rows, counts.data(), firsts.data(), row, 0, MPI_COMM_WORLD);
  } else {
    MPI_Gatherv(rows, counts[std::size_t(ranks.rank)], row, nullptr, nullptr, nullptr, row, 0,
                MPI_COMM_WORLD);
  }
  MPI_Type_free(&row);
}

}  // namespace

int RunOnMemberRanks(const std::function<int(MemberRanks&)>& body) {
  MemberRanks ranks;
  ranks.notices = std::make_shared<RankNotices>();
  if (!StartedByMpiLauncher()) return body(ranks);
  // Only the calling thread talks to MPI (the members' threads never do).
  int support = MPI_THREAD_SINGLE;
  MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &support);
  MPI_Comm_rank(MPI_COMM_WORLD, &ranks.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks.ranks);
  ranks.mpi = true;
  if (ranks.rank != 0) {
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
  }
  // This status stands when thread support is too low; the body is then skipped, but every rank
  // still takes part in the exchange below.
  int status = 1;
  if (support < MPI_THREAD_FUNNELED) {
    std::cerr << "runoff_ensemble: the MPI library runs no threads." << std::endl;
  } else {
    try {
      status = body(ranks);
    } catch (...) {
      // The other ranks may be waiting in a collective call that this one will never reach.
      MPI_Abort(MPI_COMM_WORLD, 1);
    }
  }
  status = ShareRankZeroStatus(status);
  MPI_Finalize();
  return status;
}

bool AgreeOnStop(MemberRanks& ranks, const std::optional<RunStop>& stop, RunStop& chosen) {
  if (!ranks.mpi) {
    if (stop) chosen = *stop;
    return bool(stop);
  }
  RankNotices& notices = *ranks.notices;
  WaitForEveryRank();
  // Every notice sent is taken in, so that none is left under way at the end.
  const int mine = notices.announced ? 1 : 0;
  int announced = 0;
  // Each rank expects the total less its own notice. If ranks 1 and 3 of 4 announced, the sum is
  // 2: ranks 0 and 2 wait for two notices, ranks 1 and 3 for one.
  MPI_Allreduce(&mine, &announced, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  TakeArrivedNotices(notices);
  while (notices.received < announced - mine) TakeNotice(notices, MPI_ANY_SOURCE);
  MPI_Waitall(int(notices.sent.size()), notices.sent.data(), MPI_STATUSES_IGNORE);
  notices.sent.clear();
  notices.announced = false;
  notices.received = 0;
  return AnyRankStopped(stop, MPI_COMM_WORLD, chosen);
}

std::function<bool(bool)> WatchOtherRanks(MemberRanks& ranks) {
  if (!ranks.mpi) return {};
  // ranks is held by reference and must outlive the function. It makes MPI calls, so under
  // MPI_THREAD_FUNNELED it belongs on the thread that started MPI.
  return [&ranks](bool stoppedHere) {
    if (stoppedHere) Announce(ranks);
    return TakeArrivedNotices(*ranks.notices);
  };
}

void GatherMembers(const MemberRanks& ranks, EnsembleRun& run, int members, std::size_t hours) {
  if (!ranks.mpi || ranks.ranks == 1) return;
  GatherRows(ranks, run.peaks.peak.data(), run.peaks.positions, members);
  // One collective call per gauge, so every rank must hold the same number of gauges in the same
  // order.
  for (std::vector<float>& series : run.gaugeSeries) GatherRows(ranks, series.data(), hours, members);
}

#endif

}  // namespace runoff
