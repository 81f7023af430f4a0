/*
 * Collects the hourly means of all ranks on rank 0 window by window, has them written there and
 * sends the outcome back. SetUpWindowGather runs first and fixes where each rank's block starts;
 * the loop then calls TakeShareWindow, which waits on pump.moved while TakeWindowMeans or
 * TakeVerdict fills the shared gather under pump.guard. The messages carry no window number: both
 * sides count them, so a rank has to send its windows in order.
 */
#include "window_gather.h"

#include <algorithm>
#include <cstring>

#include "message_pump.h"

namespace runoff {

namespace {

// The last window may be shorter: 10 days in windows of 4 give window 2 min(4, 10 - 8) = 2 days.
int DaysOf(const WindowGather& gather, int window) {
  return std::min(gather.windowDays, gather.durationDays - window * gather.windowDays);
}

std::vector<float>& WindowMeansLocked(WindowGather& gather, int window) {
  // Rank 0's own means or another rank's may come first, so whichever does creates the buffer.
  std::vector<float>& means = gather.windows[window];
  if (means.empty()) means.assign(std::size_t(gather.cellCount) * std::size_t(DaysOf(gather, window)) * 24, 0.0f);
  return means;
}

}  // namespace

void SetUpWindowGather(WindowGather& gather, const SharePlan& share, const ForestShares& shares,
                       const std::vector<std::int32_t>& wholeResultSlots, ResultFileSet* results,
                       int rank, int durationDays, int windowDays) {
  gather.windowDays = windowDays;
  gather.durationDays = durationDays;
  gather.ownedPositions.clear();
  for (int q = 0; q < share.plan.Count(); ++q) {
    if (!share.arriving[std::size_t(q)]) gather.ownedPositions.push_back(q);
  }
  if (rank != 0) return;
  gather.results = results;
  // A rank sends the means of its cells in the order of the whole run.
  std::vector<std::int64_t> perRank(std::size_t(shares.ranks), 0);
  std::vector<std::int64_t> indexInRank(shares.owner.size());
  for (std::size_t p = 0; p < shares.owner.size(); ++p) indexInRank[p] = perRank[std::size_t(shares.owner[p])]++;
  gather.firstCell.assign(std::size_t(shares.ranks), 0);
  for (int r = 1; r < shares.ranks; ++r) {
    gather.firstCell[std::size_t(r)] = gather.firstCell[std::size_t(r) - 1] + perRank[std::size_t(r) - 1];
  }
  gather.cellCount = std::int64_t(shares.owner.size());
  gather.slots = wholeResultSlots;
  // Owners 0, 1, 0 give firstCell 0, 2 and indexInRank 0, 0, 1, so slot 2 becomes 0 + 1 = 1 and
  // slot 1 becomes 2 + 0 = 2. Negative slots stand for no gathered cell and stay as they are.
  for (std::int32_t& slot : gather.slots) {
    if (slot >= 0) {
      slot = std::int32_t(gather.firstCell[std::size_t(shares.owner[std::size_t(slot)])] + indexInRank[std::size_t(slot)]);
    }
  }
  gather.windowsFrom.assign(std::size_t(shares.ranks), 0);
}

bool TakeShareWindow(SharePump& pump, int window, int days, const float* means, std::size_t stride) {
  WindowGather& gather = pump.gather;
  const std::size_t hours = std::size_t(days) * 24;
  std::vector<char> mine(gather.ownedPositions.size() * hours * sizeof(float));
  char* out = mine.data();
  for (int q : gather.ownedPositions) {
    std::memcpy(out, means + std::size_t(q) * stride, hours * sizeof(float));
    out += hours * sizeof(float);
  }
  std::unique_lock<std::mutex> lock(pump.guard);
  if (pump.halted) return false;
  if (pump.rank != 0) {
    PostLocked(pump, 0, kMeansTag, std::move(mine));
    pump.moved.wait(lock, [&] { return pump.halted || int(gather.verdicts.size()) > window; });
    return !pump.halted && gather.verdicts[std::size_t(window)];
  }
  std::vector<float>& all = WindowMeansLocked(gather, window);
  // Rank 0's block starts at firstCell[0] = 0, the front of the buffer.
  if (!mine.empty()) std::memcpy(all.data(), mine.data(), mine.size());
  pump.moved.wait(lock, [&] { return pump.halted || gather.ranksIn[window] == pump.ranks - 1; });
  if (pump.halted) return false;
  // Taken out of the maps before the guard is released, so that messages for the next window can
  // be stored during the write.
  std::vector<float> frames = std::move(all);
  gather.windows.erase(window);
  gather.ranksIn.erase(window);
  lock.unlock();
  const bool written = AppendResultDays(*gather.results, days, gather.slots, frames.data(), hours);
  lock.lock();
  // Sent after a failure too, since the other ranks wait for this verdict.
  for (int r = 1; r < pump.ranks; ++r) PostLocked(pump, r, kVerdictTag, std::vector<char>{char(written)});
  if (!written) CloseArrivalsLocked(pump);
  return written;
}

void TakeWindowMeans(SharePump& pump, int from, const std::vector<char>& bytes) {
  WindowGather& gather = pump.gather;
  const int window = gather.windowsFrom[std::size_t(from)]++;
  std::vector<float>& all = WindowMeansLocked(gather, window);
  const std::size_t hours = std::size_t(DaysOf(gather, window)) * 24;
  if (!bytes.empty()) {
    std::memcpy(all.data() + std::size_t(gather.firstCell[std::size_t(from)]) * hours, bytes.data(), bytes.size());
  }
  ++gather.ranksIn[window];
  pump.moved.notify_all();
}

void TakeVerdict(SharePump& pump, const std::vector<char>& bytes) {
  // An empty message counts as a failed write.
  pump.gather.verdicts.push_back(bytes.empty() ? 0 : bytes[0]);
  if (pump.gather.verdicts.back() == 0) CloseArrivalsLocked(pump);
  pump.moved.notify_all();
}

}  // namespace runoff
