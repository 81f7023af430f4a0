/*
 * Takes saved states through a distributed run: a warm start goes into the share before the loop,
 * and the values at the ends of the saved days come out after it. The calls go in the order
 * prepare, use, loop, write, all on the same ShareStates, whose list of days decides whether
 * anything is captured or gathered. While the loop runs, a callback appends each saved day's
 * values of the rank's own cells. Afterwards rank 0 gathers them day by day and puts them back
 * into whole-run order.
 */
#include "share_states.h"

#include <algorithm>

#include "state_file.h"
#include "stop.h"

namespace runoff {

void PrepareShareStates(ShareStates& states, const BasinFolder& folder, const StateOptions& options,
                        const RunParameters& parameters, std::vector<std::int64_t>& wholeCells, const EngineLog& log) {
  states.options = options;
  states.folder = folder;
  states.parameters = parameters;
  // Without a request the cell list stays with the caller and days stays empty, which makes the
  // later steps return early.
  if (!options.Any()) return;
  CheckStateRequest(options, parameters);
  states.identity = MakeRunIdentity(wholeCells, parameters);
  // The identity is made first, because the move takes the list away from the caller.
  states.cellIndex = std::move(wholeCells);
  states.dated = FirstHeadingDate(InBasin(folder, RunRainFileName(folder.root)), states.firstDay);
  if (!options.warmStart.empty()) {
    states.warm = ReadWarmStart(options.warmStart, states.identity, InBasin(folder, RunRainFileName(folder.root)), log);
  }
  // Walking the days in order gives each day at most once, ascending: with 5 days, saved days 2
  // and 5 and a save at the end, the result is 2,5. The binary search needs saveDays sorted.
  for (int day = 1; day <= parameters.durationDays; ++day) {
    if ((options.saveAtEnd && day == parameters.durationDays) ||
        std::binary_search(options.saveDays.begin(), options.saveDays.end(), day)) {
      states.days.push_back(day);
    }
  }
}

bool StatesNeedOwners(const ShareStates& states) { return !states.days.empty(); }

// The loop options and the callback keep pointers into states and share, so both must stay in
// place until the loop has ended.
void UseShareStates(ShareStates& states, SharePlan& share, LoopOptions& loop) {
  states.share = &share;
  const std::size_t perCell = std::size_t(states.parameters.spaceStep) + 1;
  if (!states.warm.discharge.empty()) {
    states.startInflow.resize(share.whole.size());
    for (std::size_t q = 0; q < share.whole.size(); ++q) {
      const std::size_t p = std::size_t(share.whole[q]);
      // The state holds perCell values for each whole-run position: with spaceStep 10, position 3
      // takes values 33 to 43.
      std::copy(states.warm.discharge.begin() + std::ptrdiff_t(p * perCell),
                states.warm.discharge.begin() + std::ptrdiff_t((p + 1) * perCell), share.plan.NodeState(int(q)));
      states.startInflow[q] = states.warm.lateralInflow[p];
    }
    // The whole-run state is no longer needed once the share has its part; startInflow stays,
    // since the loop reads from it.
    states.warm = RunState{};
    loop.startLateralInflow = states.startInflow.data();
  }
  if (states.days.empty()) return;
  DayCapture& capture = states.capture;
  capture.keepNodes = true;
  capture.wanted.assign(std::size_t(states.parameters.durationDays), 0);
  // Days count from 1 and windows from 0, so day 1 is window 0; the callback adds the 1 back.
  for (int day : states.days) capture.wanted[std::size_t(day - 1)] = 1;
  OpenDayCapture(capture, share.plan, WindowsAhead(loop) + 1);
  states.nodes.resize(states.days.size());
  states.inflow.resize(states.days.size());
  states.held.resize(states.days.size());
  capture.windowDone = [&states, perCell](int window, const float*, std::size_t) {
    const std::size_t k =
        std::size_t(std::find(states.days.begin(), states.days.end(), window + 1) - states.days.begin());
    const SharePlan& share = *states.share;
    const double* nodes = CapturedNodes(states.capture, window);
    const double* inflow = CapturedInflow(states.capture, window);
    const double* held = CapturedHeld(states.capture, window);
    for (std::size_t q = 0; q < share.whole.size(); ++q) {
      // Only cells run here are kept, in share order. Their number must match what
      // WriteShareStates counts for this rank from the owners.
      if (share.arriving[q]) continue;
      states.nodes[k].insert(states.nodes[k].end(), nodes + q * perCell, nodes + (q + 1) * perCell);
      states.inflow[k].push_back(inflow[q]);
      states.held[k].push_back(held[q]);
    }
    return true;
  };
  loop.capture = &capture;
}

// Every rank must come here with the same saved days, since each day takes three collective
// gathers.
void WriteShareStates(ShareStates& states, const ForestShares& shares, int rank, MPI_Comm comm) {
  if (states.days.empty()) return;
  int ranks = 1;
  MPI_Comm_size(comm, &ranks);
  const int perCell = states.parameters.spaceStep + 1;
  // Rank r's own cells are those it owns, in the order of the whole run.
  const std::size_t rankCount = std::size_t(ranks);
  // Counts and offsets follow from the owners alone, without a message. With owners 0,1,0 and 3
  // values per cell, owned is 2,1, nodeCounts 6,3, nodeFirst 0,6 and cellFirst 0,2.
  std::vector<int> owned(rankCount, 0);
  for (int owner : shares.owner) ++owned[std::size_t(owner)];
  std::vector<int> nodeCounts(rankCount), nodeFirst(rankCount), cellFirst(rankCount);
  for (int r = 0, cells = 0; r < ranks; ++r) {
    nodeCounts[std::size_t(r)] = owned[std::size_t(r)] * perCell;
    nodeFirst[std::size_t(r)] = cells * perCell;
    cellFirst[std::size_t(r)] = cells;
    cells += owned[std::size_t(r)];
  }
  const std::size_t count = shares.owner.size();
  std::vector<RunState> gathered;
  for (std::size_t k = 0; k < states.days.size(); ++k) {
    const bool root = rank == 0;
    // MPI reads the receive buffers at the root only, so the other ranks leave them empty.
    std::vector<double> nodes(root ? count * std::size_t(perCell) : 0), inflow(root ? count : 0),
        held(root ? count : 0);
    MPI_Gatherv(states.nodes[k].data(), int(states.nodes[k].size()), MPI_DOUBLE, nodes.data(), nodeCounts.data(),
                nodeFirst.data(), MPI_DOUBLE, 0, comm);
    MPI_Gatherv(states.inflow[k].data(), int(states.inflow[k].size()), MPI_DOUBLE, inflow.data(), owned.data(),
                cellFirst.data(), MPI_DOUBLE, 0, comm);
    MPI_Gatherv(states.held[k].data(), int(states.held[k].size()), MPI_DOUBLE, held.data(), owned.data(),
                cellFirst.data(), MPI_DOUBLE, 0, comm);
    // Each day's values are released once gathered, before the next day takes its buffers.
    states.nodes[k] = {};
    states.inflow[k] = {};
    states.held[k] = {};
    if (!root) continue;
    // From rank by rank to the order of the whole run.
    std::vector<double> wholeNodes(count * std::size_t(perCell)), wholeInflow(count), wholeHeld(count);
    std::vector<int> next(cellFirst);
    for (std::size_t p = 0; p < count; ++p) {
      // Each rank's cells arrive in ascending whole-run order, so one cursor per rank finds them:
      // owners 0,1,0 with cellFirst 0,2 read from 0, 2 and 1.
      const int from = next[std::size_t(shares.owner[p])]++;
      std::copy(nodes.begin() + std::ptrdiff_t(from) * perCell, nodes.begin() + std::ptrdiff_t(from + 1) * perCell,
                wholeNodes.begin() + std::ptrdiff_t(p) * perCell);
      wholeInflow[p] = inflow[std::size_t(from)];
      wholeHeld[p] = held[std::size_t(from)];
    }
    const int day = states.days[k];
    gathered.push_back(MakeRunState(states.identity, states.cellIndex, wholeNodes.data(), wholeInflow.data(),
                                    wholeHeld.data(), day, DateOfDay(states.dated, states.firstDay, day)));
  }
  // Only once every rank is through the gathers: a failure here stops rank 0 alone.
  for (const RunState& state : gathered) {
    WriteStateFile(StateFileOfDay(InBasin(states.folder, kOutputFolder), states.dated, states.firstDay, state.day),
                   state, StateFileOfDay(ShownInBasin(kOutputFolder), states.dated, states.firstDay, state.day));
  }
}

}  // namespace runoff
