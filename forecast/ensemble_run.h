// Every member of a forecast run from the model's start over its own rain, several
// members at once, each over a few cores (members are independent, so they scale
// better than one member's cells, whose branches meet at the outlets). A member's
// rain is read when it starts (EnsembleRain::load). Of each member only its peak at
// every cell that runs and its hourly series at the gauges are kept, taken from the
// loop's windows as they finish; nothing is written.
//
// A member's hourly means are exactly those runoff_simulation writes for a run
// folder holding that rain (and, for a warm start, started from the same state):
// the same plan, the same loop, every thread count alike.
//
// A forecast spread over the processes of a job (member_ranks.h) gives each its
// share of the members, contiguous blocks in rank order (the first ranks one member
// more when the count does not divide), so that the blocks laid end to end are the
// members in order; a process keeps the rows of its own members only, but the one
// that gathers everything holds every member's rows from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ensemble_model.h"
#include "ensemble_statistics.h"
#include "member_rain.h"

namespace runoff {

// The members first .. first + count - 1 of the ensemble.
struct MemberShare {
  int first = 0;
  int count = 0;
};

// The share of process rank (from 0) of ranks.
MemberShare ShareOfMembers(int members, int rank, int ranks);

struct EnsembleRun {
  // Row m - first of both is member m of the share; rows past the share's are
  // left for the members of other processes.
  EnsemblePeaks peaks;
  // By gauge: the members' hourly means, [member][hour of the horizon], m3/s.
  std::vector<std::vector<float>> gaugeSeries;
  int membersAtOnce = 0;
  int threadsPerMember = 0;
  bool stoppedElsewhere = false;  // the watch ended the members
};

struct MemberRunOptions {
  int threads = 0;           // 0: every core the process may use
  MemberShare share{0, -1};  // count below 0: every member
  int rows = 0;              // rows of the run's peaks and series, at least share.count
  // For a forecast spread over processes: called on the calling thread now and
  // then while members run, told whether a member here has stopped; true when
  // another process has stopped, which ends the members here too (at the end of
  // the window under way). The calling thread then runs no member itself.
  std::function<bool(bool stoppedHere)> watch;
};

// Threads of one member when threads (0: every core the process may use) are
// shared by members.
int MembersAtOnce(int members, int threads);

// Runs every member; gaugePositions are positions of the plan. A stop of a member
// (a RunStop) ends the ensemble and is thrown here.
EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions, int threads);
// Runs the members of options.share.
EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions,
                        const MemberRunOptions& options);

}  // namespace runoff
