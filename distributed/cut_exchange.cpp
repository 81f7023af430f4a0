/*
 * Carries the outflow of cells at cuts from rank to rank, one window at a time. SetUpCutExchange
 * builds the tables, LeaveCutBlock gathers a leaving cell's blocks and posts the full window, and
 * TakeCutWindow passes a received window to the inbox and counts down the arrivals due.
 */
#include "cut_exchange.h"

#include <algorithm>
#include <cstring>

#include "message_pump.h"

namespace runoff {

long long SetUpCutExchange(CutExchange& cuts, const SharePlan& share, int cutCount,
                           const LoopConstants& constants, int durationDays, int windowDays) {
  cuts.stepsPerHour = constants.stepsPerHour;
  cuts.windowHours = windowDays * 24;
  cuts.durationHours = durationDays * 24;
  const int count = share.plan.Count();
  cuts.leaving.clear();
  cuts.arrivingAt.assign(std::size_t(cutCount), -1);
  cuts.windowsArrived.assign(std::size_t(cutCount), 0);
  long long arriving = 0;
  for (int q = 0; q < count; ++q) {
    if (share.leaving[std::size_t(q)]) {
      const CutLink& link = share.LinkOf(q);
      // Ascending q keeps this list sorted by position, which the binary search in LeaveCutBlock
      // relies on.
      cuts.leaving.push_back({q, link.cut, link.peer,
                              std::vector<float>(std::size_t(cuts.windowHours) * std::size_t(cuts.stepsPerHour), 0.0f)});
    }
    if (share.arriving[std::size_t(q)]) {
      cuts.arrivingAt[std::size_t(share.LinkOf(q).cut)] = q;
      ++arriving;
    }
  }
  // Rounds up to count a short last window: 10 days in windows of 4 give (10 + 3) / 4 = 3.
  const long long windows = (durationDays + windowDays - 1) / windowDays;
  return arriving * windows;
}

void LeaveCutBlock(SharePump& pump, int position, int firstHour, int hourCount, const float* steps) {
  CutExchange& cuts = pump.cuts;
  const int w = firstHour / cuts.windowHours;
  const int windowStart = w * cuts.windowHours;
  // The last window may be short: with 240 hours in windows of 96, window 2 runs from 192 to 240.
  const int windowEnd = std::min(windowStart + cuts.windowHours, cuts.durationHours);
  // The result is used unchecked, so position must belong to a leaving cell.
  CutExchange::Leaving& cell = *std::lower_bound(
      cuts.leaving.begin(), cuts.leaving.end(), position,
      [](const CutExchange::Leaving& a, int p) { return a.position < p; });
  std::vector<float>& window = cell.steps;
  const std::size_t perHour = std::size_t(cuts.stepsPerHour);
  // A block must lie within one window. With 96-hour windows, hour 100 goes 4 hours into window 1.
  std::copy(steps, steps + std::size_t(hourCount) * perHour,
            window.begin() + std::ptrdiff_t(std::size_t(firstHour - windowStart) * perHour));
  if (firstHour + hourCount != windowEnd) return;
  // The blocks of one cell run one after the other: its window is complete here.
  const std::size_t values = std::size_t(windowEnd - windowStart) * perHour;
  std::vector<char> bytes(values * sizeof(float));
  if (values > 0) std::memcpy(bytes.data(), window.data(), bytes.size());
  // The copying is done before the lock, which covers only the posting.
  std::lock_guard<std::mutex> lock(pump.guard);
  PostLocked(pump, cell.peer, kFirstCutTag + cell.cut, std::move(bytes));
}

void TakeCutWindow(SharePump& pump, int cut, const std::vector<char>& bytes) {
  CutExchange& cuts = pump.cuts;
  // Counted even if the message is dropped below, so that the numbering keeps step with the
  // messages.
  const int w = cuts.windowsArrived[std::size_t(cut)]++;
  const int position = cuts.arrivingAt[std::size_t(cut)];
  if (position < 0 || !pump.inboxOpen || pump.inboxClosed || pump.halted) return;
  std::vector<float> steps(bytes.size() / sizeof(float));
  if (!bytes.empty()) std::memcpy(steps.data(), bytes.data(), bytes.size());
  pump.inbox.arrive(position, w, steps.data());
  if (--pump.arrivalsDue == 0) CloseArrivalsLocked(pump);
}

}  // namespace runoff
