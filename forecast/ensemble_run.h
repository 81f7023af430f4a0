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
#pragma once

#include <cstdint>
#include <vector>

#include "ensemble_model.h"
#include "ensemble_statistics.h"
#include "member_rain.h"

namespace runoff {

struct EnsembleRun {
  EnsemblePeaks peaks;
  // By gauge: every member's hourly means, [member][hour of the horizon], m3/s.
  std::vector<std::vector<float>> gaugeSeries;
  int membersAtOnce = 0;
  int threadsPerMember = 0;
};

// Threads of one member when threads (0: every core the process may use) are
// shared by members.
int MembersAtOnce(int members, int threads);

// Runs every member; gaugePositions are positions of the plan. A stop of a member
// (a RunStop) ends the ensemble and is thrown here.
EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions, int threads);

}  // namespace runoff
