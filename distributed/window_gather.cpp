/*
 * Collects the means of a window from the ranks on rank 0, which writes them and answers with a
 * verdict. A rank's loop packs its cells' means, and on a captured day their captured values, into
 * one message and waits. On rank 0 the pump files arriving messages into buffers by window; once
 * they are complete the loop takes them out and writes without the guard. Loop and pump share
 * buffers, counters and verdicts under that guard, and SetUpWindowGather must fix the cell order
 * before the first window.
 */
#include "window_gather.h"

#include <algorithm>
#include <cstring>

#include "message_pump.h"

namespace runoff {

namespace {

// The last window may be shorter: with 10 days in windows of 4, window 2 gives min(4, 10 - 8) = 2.
int DaysOf(const WindowGather& gather, int window) {
  return std::min(gather.windowDays, gather.durationDays - window * gather.windowDays);
}

// The guard must be held: whichever comes first, rank 0's own loop or a message of another rank,
// creates the buffer, zero-filled and sized for the gathered cells of the whole run.
std::vector<float>& WindowMeansLocked(WindowGather& gather, int window) {
  std::vector<float>& means = gather.windows[window];
  if (means.empty()) means.assign(std::size_t(gather.cellCount) * std::size_t(DaysOf(gather, window)) * 24, 0.0f);
  return means;
}

// Rank 0: the day's values of the whole run from every rank's, and the states and
// water balance of the day (frames: the gathered means of the window).
bool TakeSpreadDay(WindowGather& gather, int window, const std::vector<float>& frames,
                   const std::vector<std::vector<double>>& byRank) {
  WindowGather::SpreadDays& spread = gather.spread;
  const std::size_t count = spread.gatheredOf.size();
  const std::size_t per = SpreadValuesPerCell(gather);
  const std::size_t perCell = spread.capture->perCell;
  const bool nodes = spread.capture->keepNodes;
  std::vector<double> wholeNodes(nodes ? count * perCell : 0), wholeInflow(nodes ? count : 0), wholeHeld(count);
  DayValues values;
  const double stepsSeconds =
      double(spread.plan->constants.stepsPerHour) * spread.plan->constants.timeStepSeconds;
  for (std::size_t p = 0; p < count; ++p) {
    const std::int64_t g = spread.gatheredOf[p];
    // The last rank whose first cell is not beyond g. With firstCell 0, 3, 3, 5 and g = 3,
    // upper_bound stops at index 3, so rank 2 is taken and rank 1, which has no cells, is passed
    // over.
    const std::size_t rank =
        std::size_t(std::upper_bound(gather.firstCell.begin(), gather.firstCell.end(), g) - gather.firstCell.begin() - 1);
    const double* own = byRank[rank].data() + std::size_t(g - gather.firstCell[rank]) * per;
    if (nodes) {
      std::copy(own, own + perCell, wholeNodes.begin() + std::ptrdiff_t(p * perCell));
      wholeInflow[p] = own[perCell];
      own += perCell + 1;
    }
    wholeHeld[p] = own[0];
    if (!spread.waterBalance) continue;
    // In the order of the one-process run: cell by cell, hour by hour.
    for (int h = 0; h < 24; ++h) values.rainVolume += own[1 + h];
    if (spread.outlet[p]) {
      const float* means = frames.data() + std::size_t(g) * 24;
      for (int h = 0; h < 24; ++h) values.outflowVolume += double(means[h]) * stepsSeconds;
    }
  }
  for (std::size_t p = 0; p < count; ++p) values.heldVolume += wholeHeld[p];
  values.nodes = wholeNodes.data();
  values.inflow = wholeInflow.data();
  values.held = wholeHeld.data();
  return TakeStateDay(*spread.states, window, values);
}

}  // namespace

// Packing and unpacking both size a cell's block with this. With 5 node values kept and the water
// balance on it gives 6 + 1 + 24 = 31, with neither 1.
std::size_t SpreadValuesPerCell(const WindowGather& gather) {
  const DayCapture& capture = *gather.spread.capture;
  return (capture.keepNodes ? capture.perCell + 1 : 0) + 1 + (gather.spread.waterBalance ? 24 : 0);
}

std::vector<double> SpreadValuesOf(const WindowGather& gather, int window) {
  const WindowGather::SpreadDays& spread = gather.spread;
  const DayCapture& capture = *spread.capture;
  std::vector<double> values;
  values.reserve(gather.ownedPositions.size() * SpreadValuesPerCell(gather));
  const double* nodes = capture.keepNodes ? CapturedNodes(capture, window) : nullptr;
  const double* inflow = capture.keepNodes ? CapturedInflow(capture, window) : nullptr;
  const double* held = CapturedHeld(capture, window);
  for (int q : gather.ownedPositions) {
    if (nodes) {
      values.insert(values.end(), nodes + std::size_t(q) * capture.perCell, nodes + std::size_t(q + 1) * capture.perCell);
      values.push_back(inflow[q]);
    }
    values.push_back(held[q]);
    if (!spread.waterBalance) continue;
    const LoopCell& cell = spread.plan->cells[std::size_t(q)];
    // Each hour's term as the one-process water balance adds it (water_balance.cpp);
    // a cell without rain point adds nothing there, and 0 here.
    const double area = 926.6 * double(cell.width);
    for (int h = window * 24; h < window * 24 + 24; ++h) {
      values.push_back(cell.rainPoint < 0 ? 0.0 : double(WindowRain(*spread.rain, window, h, cell.rainPoint)) * 0.001 * area);
    }
  }
  return values;
}

// gather.spread.capture must be set before the call, as gatheredOf is filled only when it is.
// Ranks other than 0 need just the window lengths and their owned positions.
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
  // Numbers the cells within their rank. Owners 0, 1, 0, 1, 1 give indices 0, 0, 1, 1, 2 and
  // counts 2 and 3, hence firstCell 0, 2 and gathered indices 0, 2, 1, 3, 4.
  for (std::size_t p = 0; p < shares.owner.size(); ++p) indexInRank[p] = perRank[std::size_t(shares.owner[p])]++;
  gather.firstCell.assign(std::size_t(shares.ranks), 0);
  for (int r = 1; r < shares.ranks; ++r) {
    gather.firstCell[std::size_t(r)] = gather.firstCell[std::size_t(r) - 1] + perRank[std::size_t(r) - 1];
  }
  gather.cellCount = std::int64_t(shares.owner.size());
  gather.slots = wholeResultSlots;
  for (std::int32_t& slot : gather.slots) {
    // Negative slots mark cells without results and stay as they are; with the owners above, slot
    // 2 becomes 0 + 1 = 1.
    if (slot >= 0) {
      slot = std::int32_t(gather.firstCell[std::size_t(shares.owner[std::size_t(slot)])] + indexInRank[std::size_t(slot)]);
    }
  }
  gather.windowsFrom.assign(std::size_t(shares.ranks), 0);
  if (gather.spread.capture) {
    gather.spread.gatheredOf.resize(shares.owner.size());
    for (std::size_t p = 0; p < shares.owner.size(); ++p) {
      gather.spread.gatheredOf[p] = gather.firstCell[std::size_t(shares.owner[p])] + indexInRank[p];
    }
  }
}

// Blocks until rank 0 has decided the window; gives false when it could not be written or the pump
// was halted.
bool TakeShareWindow(SharePump& pump, int window, int days, const float* means, std::size_t stride) {
  WindowGather& gather = pump.gather;
  const std::size_t hours = std::size_t(days) * 24;
  const bool captured = gather.spread.capture && CapturesWindow(gather.spread.capture, window);
  std::vector<double> values;
  if (captured) values = SpreadValuesOf(gather, window);
  const std::size_t meanBytes = gather.ownedPositions.size() * hours * sizeof(float);
  std::vector<char> mine(meanBytes + values.size() * sizeof(double));
  char* out = mine.data();
  for (int q : gather.ownedPositions) {
    std::memcpy(out, means + std::size_t(q) * stride, hours * sizeof(float));
    out += hours * sizeof(float);
  }
  if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(double));
  std::unique_lock<std::mutex> lock(pump.guard);
  if (pump.halted) return false;
  if (pump.rank != 0) {
    PostLocked(pump, 0, kMeansTag, std::move(mine));
    // Verdicts are stored in window order, so window 2 is decided once three are in.
    pump.moved.wait(lock, [&] { return pump.halted || int(gather.verdicts.size()) > window; });
    return !pump.halted && gather.verdicts[std::size_t(window)];
  }
  // The reference outlasts the wait below, during which the pump may add later windows: inserting
  // into a std::map moves no element.
  std::vector<float>& all = WindowMeansLocked(gather, window);
  if (meanBytes > 0) std::memcpy(all.data(), mine.data(), meanBytes);
  if (captured) {
    std::vector<std::vector<double>>& byRank = gather.spread.values[window];
    byRank.resize(std::size_t(pump.ranks));
    byRank[0] = std::move(values);
  }
  pump.moved.wait(lock, [&] { return pump.halted || gather.ranksIn[window] == pump.ranks - 1; });
  if (pump.halted) return false;
  // Taken out of the maps while the guard is still held, so that the slow write can run unlocked
  // on data the pump no longer reaches. The reference all dangles once its window is erased.
  std::vector<float> frames = std::move(all);
  gather.windows.erase(window);
  gather.ranksIn.erase(window);
  std::vector<std::vector<double>> byRank;
  if (captured) {
    byRank = std::move(gather.spread.values[window]);
    gather.spread.values.erase(window);
  }
  lock.unlock();
  bool written = AppendResultDays(*gather.results, days, gather.slots, frames.data(), hours);
  // A day the states take goes after its frames, as in the one-process run.
  if (written && captured) written = TakeSpreadDay(gather, window, frames, byRank);
  lock.lock();
  // Sent on failure too, because the other ranks' loops wait for an answer.
  for (int r = 1; r < pump.ranks; ++r) PostLocked(pump, r, kVerdictTag, std::vector<char>{char(written)});
  if (!written) CloseArrivalsLocked(pump);
  return written;
}

// Messages carry no window number: the nth one from a rank is taken as its nth window, so they
// must arrive in the order sent.
void TakeWindowMeans(SharePump& pump, int from, const std::vector<char>& bytes) {
  WindowGather& gather = pump.gather;
  const int window = gather.windowsFrom[std::size_t(from)]++;
  std::vector<float>& all = WindowMeansLocked(gather, window);
  const std::size_t hours = std::size_t(DaysOf(gather, window)) * 24;
  const std::int64_t first = gather.firstCell[std::size_t(from)];
  const std::int64_t last = std::size_t(from) + 1 < gather.firstCell.size() ? gather.firstCell[std::size_t(from) + 1]
                                                                              : gather.cellCount;
  const std::size_t meanBytes = std::size_t(last - first) * hours * sizeof(float);
  if (meanBytes > 0) std::memcpy(all.data() + std::size_t(first) * hours, bytes.data(), meanBytes);
  // Whatever follows the means is captured values; the length alone tells whether there are some.
  if (bytes.size() > meanBytes) {
    std::vector<std::vector<double>>& byRank = gather.spread.values[window];
    byRank.resize(std::size_t(pump.ranks));
    std::vector<double>& values = byRank[std::size_t(from)];
    values.resize((bytes.size() - meanBytes) / sizeof(double));
    std::memcpy(values.data(), bytes.data() + meanBytes, values.size() * sizeof(double));
  }
  // Counted after the copies, since the waiting loop takes the buffers as soon as the count is
  // full.
  ++gather.ranksIn[window];
  pump.moved.notify_all();
}

void TakeVerdict(SharePump& pump, const std::vector<char>& bytes) {
  // An empty message counts as a failure. One entry per message keeps the index equal to the
  // window.
  pump.gather.verdicts.push_back(bytes.empty() ? 0 : bytes[0]);
  if (pump.gather.verdicts.back() == 0) CloseArrivalsLocked(pump);
  pump.moved.notify_all();
}

}  // namespace runoff
