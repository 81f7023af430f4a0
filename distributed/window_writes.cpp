/*
 * Writes a rank's own part of the result frames through a tiled MPI file view, window by window,
 * in step with the other ranks. FramePartOf chooses the values, and SetUpWindowWrites turns them
 * into runs, a datatype and open files. The loop then queues a job in TakeShareWindowByParts and
 * waits, while the pump thread counts messages in the Take functions and does the writes in
 * RunDueWrites. The two threads share WindowWrites under pump.guard, but the write itself runs
 * without it, protected by the writing flag. Window numbers are implied by counting, so jobs,
 * orders and verdicts all follow window order.
 */
#include "window_writes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "message_pump.h"

namespace runoff {

namespace {

// The value file (daily mean, daily maximum, hourly) holds for slot on day d of a
// window (hour h for the hourly file); without means (a stopped loop) no data.
float FrameValue(int file, std::int32_t slot, const float* means, std::size_t stride, int d, int h) {
  // The null test has to come before the pointer arithmetic below: a job whose loop has stopped
  // keeps its place in the queue but has no means left to read.
  if (slot == kNoDataSlot || means == nullptr) return kNoData;
  if (slot == kNeverRunSlot) return 0.0f;
  const float* day = means + std::size_t(slot) * stride + std::size_t(d) * 24;
  if (file == kDailyMeanTarget) return DailyMeanDischarge(day);
  if (file == kDailyMaxTarget) return DailyMaxDischarge(day);
  return day[h];
}

// The derived datatype of this rank's values within a frame of frameValues floats.
MPI_Datatype FrameType(const std::vector<std::int64_t>& indices, std::int64_t frameValues) {
  std::vector<int> lengths, displacements;
  // Neighbouring indices join into one block: 4, 5, 6, 9 give lengths 3, 1 and displacements 4, 9.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i > 0 && indices[i] == indices[i - 1] + 1) {
      ++lengths.back();
    } else {
      lengths.push_back(1);
      displacements.push_back(int(indices[i]));
    }
  }
  MPI_Datatype blocks = MPI_DATATYPE_NULL, frame = MPI_DATATYPE_NULL;
  MPI_Type_indexed(int(lengths.size()), lengths.data(), displacements.data(), MPI_FLOAT, &blocks);
  // The extent is set to a whole frame, so that the next tile of the view starts at the next frame
  // and not right behind this rank's last value.
  MPI_Type_create_resized(blocks, 0, MPI_Aint(frameValues) * MPI_Aint(sizeof(float)), &frame);
  MPI_Type_commit(&frame);
  MPI_Type_free(&blocks);
  return frame;
}

// The values of a frame go in chunks of at most this many (4 MB), so that a rank
// holds one chunk, not its whole part of a frame.
constexpr std::int64_t kChunkValues = std::int64_t(1) << 20;

// Where the filling of a frame's values stands in the runs.
struct RunCursor {
  std::size_t run = 0;
  std::int32_t done = 0;  // values of the run filled
  std::size_t position = 0;
};

// Fills the chunk buffer from where the last call for this frame stopped, so a run may be split
// between chunks. Only own cells use up an entry of positions; a run without results repeats its
// slot. With runs of 3 own and 2 no-data cells, a count of 4 takes 3 positions and leaves the
// cursor in run 1 with done = 1.
void FillValues(WindowWrites& writes, RunCursor& at, std::size_t count, int file,
                const WindowWrites::Job& job, int d, int h) {
  float* out = writes.values.data();
  while (count > 0) {
    const WindowWrites::SlotRun& run = writes.runs[at.run];
    const std::size_t take = std::min(count, std::size_t(run.length - at.done));
    for (std::size_t k = 0; k < take; ++k) {
      *out++ = FrameValue(file, run.slot >= 0 ? writes.positions[at.position++] : run.slot, job.means, job.stride, d, h);
    }
    count -= take;
    at.done += std::int32_t(take);
    if (at.done == run.length) {
      ++at.run;
      at.done = 0;
    }
  }
}

int DaysOf(const WindowWrites& writes, int window) {
  // For 30 days in windows of 7, window 4 has min(7, 30 - 28) = 2 days.
  return std::min(writes.windowDays, writes.durationDays - window * writes.windowDays);
}

// The series means of this rank's columns for a window, column after column.
std::vector<char> SeriesMeansHere(const WindowWrites& writes, int days, const float* means, std::size_t stride) {
  const std::size_t hours = std::size_t(days) * 24;
  std::vector<char> bytes(writes.seriesPositions.size() * hours * sizeof(float));
  char* out = bytes.data();
  for (int q : writes.seriesPositions) {
    std::memcpy(out, means + std::size_t(q) * stride, hours * sizeof(float));
    out += hours * sizeof(float);
  }
  return bytes;
}

// Gives the window's buffer, made on first use by whichever rank's means come first. Columns that
// no rank owns keep their zeros. The caller holds the guard.
std::vector<float>& SeriesWindowLocked(WindowWrites& writes, int window) {
  std::vector<float>& means = writes.seriesWindows[window];
  if (means.empty()) means.assign(writes.seriesSlots.size() * std::size_t(DaysOf(writes, window)) * 24, 0.0f);
  return means;
}

void PlaceSeriesMeans(WindowWrites& writes, int from, int window, const char* bytes) {
  std::vector<float>& means = SeriesWindowLocked(writes, window);
  const std::size_t hours = std::size_t(DaysOf(writes, window)) * 24;
  // The sender packs its columns in ascending order, the same order as in seriesColumnsOf, so the
  // bytes need no column numbers.
  for (int n : writes.seriesColumnsOf[std::size_t(from)]) {
    std::memcpy(means.data() + std::size_t(n) * hours, bytes, hours * sizeof(float));
    bytes += hours * sizeof(float);
  }
}

// The write of one window on this rank, with every collective call whatever fails;
// gives the first file that failed on any rank, or kResultTargets.
int WriteWindow(SharePump& pump, const WindowWrites::Job& job, int seriesFailed) {
  WindowWrites& writes = pump.writes;
  const std::int64_t count = writes.valueCount;
  int failed = seriesFailed;
  // All ranks must go through days, files, hours and chunks in the same order, as the calls inside
  // are collective. A failure is therefore only noted and the loops run on; leaving early would
  // keep the other ranks waiting.
  for (int d = 0; d < job.days; ++d) {
    for (int file = 0; file < 3; ++file) {
      if (writes.files[file] == MPI_FILE_NULL) continue;
      for (int h = 0; h < (file == kHourlyTarget ? 24 : 1); ++h) {
        // Offsets in a file view count only the values this rank can see, so frame 3 of a rank
        // with 500 values per frame starts at 1500, wherever those values lie in the file.
        const MPI_Offset frame = MPI_Offset(writes.framesWritten[file]++) * MPI_Offset(count);
        RunCursor at;
        for (int c = 0; c < writes.chunks; ++c) {
          const std::int64_t first = std::int64_t(c) * kChunkValues;
          // A rank with fewer values than the largest part still joins with 0 values. With
          // 1,500,000 values and 3 chunks, the chunks hold 1,048,576, then 451,424, then 0.
          const std::int64_t values = std::clamp<std::int64_t>(count - first, 0, kChunkValues);
          FillValues(writes, at, std::size_t(values), file, job, d, h);
          if (MPI_File_write_at_all(writes.files[file], frame + MPI_Offset(first), writes.values.data(), int(values),
                                    MPI_FLOAT, MPI_STATUS_IGNORE) != MPI_SUCCESS) {
            failed = std::min(failed, file);
          }
        }
      }
    }
  }
  int first = kResultTargets;
  // The smallest file number wins, and kResultTargets stands for no failure, so all ranks get the
  // same first failed file.
  MPI_Allreduce(&failed, &first, 1, MPI_INT, MPI_MIN, pump.comm);
  // Some MPI-IO layers report a write that failed (a full disk, a file-size limit)
  // only on their console, so rank 0 also checks that every file has its length;
  // once all ranks are through the call above, every rank's part is in.
  if (pump.rank == 0) {
    // The length is checked against whole frames of all ranks, not against this rank's share of
    // them.
    const MPI_Offset frameBytes = MPI_Offset(writes.frameValues) * MPI_Offset(sizeof(float));
    for (int file = 0; file < 3 && first == kResultTargets; ++file) {
      MPI_Offset size = 0;
      if (writes.files[file] == MPI_FILE_NULL) continue;
      if (MPI_File_get_size(writes.files[file], &size) != MPI_SUCCESS ||
          size < MPI_Offset(writes.framesWritten[file]) * frameBytes) {
        first = file;
      }
    }
  }
  // Rank 0 may have changed first in the length check, so its value replaces the one the ranks had
  // agreed on.
  MPI_Bcast(&first, 1, MPI_INT, 0, pump.comm);
  return first;
}

}  // namespace

FramePart FramePartOf(const NetworkArea& network, const SharePlan& share,
                      const std::vector<std::int64_t>& cellsHere, int rank, int ranks) {
  FramePart part;
  const int rows = network.rows, columns = network.columns;
  // This rank's cells in file order, then merged with the band's cells without results.
  std::vector<std::pair<std::int64_t, std::int32_t>> cells;
  cells.reserve(std::size_t(share.ownedCount));
  for (int q = 0; q < share.plan.Count(); ++q) {
    // The file index comes first in the pair, so that the sort below puts the cells in file order
    // and carries their positions along.
    if (!share.arriving[std::size_t(q)]) cells.emplace_back(FrameIndexOf(cellsHere[std::size_t(q)], rows, columns), q);
  }
  std::sort(cells.begin(), cells.end());
  const std::int64_t frameValues = std::int64_t(rows) * columns;
  const std::int64_t bandBegin = BandBegin(rank, frameValues, ranks);
  const std::int64_t bandEnd = BandBegin(rank + 1, frameValues, ranks);
  // The slot of a cell as the whole run's result slots give it (run_plan.cpp), where
  // a cell that runs (on some rank) is 0.
  auto slotOf = [&](std::int64_t k) {
    const std::int64_t cell = CellOfFrameIndex(k, rows, columns);
    if (!network.IsSetUp(int(cell / columns), int(cell % columns)) || !network.IsListedAt(std::size_t(cell))) {
      return kNoDataSlot;
    }
    // A cell that runs gets 0 and is passed over in the band, because the rank that owns it writes
    // it.
    return network.accumulation[std::size_t(cell)] > 0 ? std::int32_t(0) : kNeverRunSlot;
  };
  // Merges two ascending lists, since a file view needs ascending displacements. With 15 values on
  // 3 ranks, rank 1 has the band 5 to 9; if it owns cells 2, 7 and 12 and cell 8 has no data, the
  // indices become 2, 7, 8, 12.
  std::size_t next = 0;
  for (std::int64_t k = bandBegin; k < bandEnd; ++k) {
    for (; next < cells.size() && cells[next].first < k; ++next) {
      part.indices.push_back(cells[next].first);
      part.slots.push_back(cells[next].second);
    }
    const std::int32_t slot = slotOf(k);
    if (slot < 0) {
      part.indices.push_back(k);
      part.slots.push_back(slot);
    }
  }
  // Own cells beyond the end of the band.
  for (; next < cells.size(); ++next) {
    part.indices.push_back(cells[next].first);
    part.slots.push_back(cells[next].second);
  }
  part.frameValues = frameValues;
  return part;
}

bool SetUpWindowWrites(WindowWrites& writes, const SharePlan& share, const ForestShares& shares, FramePart part,
                       const std::vector<std::int32_t>& seriesSlots, ResultFileSet* results, MPI_Comm comm,
                       int durationDays, int windowDays) {
  int rank = 0, ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  writes.byParts = true;
  writes.windowDays = windowDays;
  writes.durationDays = durationDays;
  writes.results = results;
  writes.valueCount = std::int64_t(part.slots.size());
  for (std::size_t j = 0; j < part.slots.size(); ++j) {
    const std::int32_t slot = part.slots[j];
    // Own cells all become kind 0, so that neighbours share a run whatever their positions. Slots
    // 7, 3 and two of kNoDataSlot give the runs {0, 2} and {kNoDataSlot, 2}, with positions 7, 3.
    const std::int32_t kind = slot >= 0 ? 0 : slot;
    if (slot >= 0) writes.positions.push_back(slot);
    if (writes.runs.empty() || writes.runs.back().slot != kind || writes.runs.back().length == INT_MAX) {
      writes.runs.push_back({kind, 0});
    }
    ++writes.runs.back().length;
  }
  part.slots = {};
  writes.positions.shrink_to_fit();
  writes.runs.shrink_to_fit();
  std::int64_t most = writes.valueCount;
  // The number of chunks follows the largest part of any rank, so that all ranks make equally many
  // collective calls. It is rounded up: 1,500,000 values make 2 chunks.
  MPI_Allreduce(MPI_IN_PLACE, &most, 1, MPI_INT64_T, MPI_MAX, comm);
  writes.chunks = int((most + kChunkValues - 1) / kChunkValues);
  writes.values.resize(std::size_t(std::min(writes.valueCount, kChunkValues)));
  writes.frameValues = part.frameValues;
  writes.frameType = FrameType(part.indices, part.frameValues);
  part.indices = {};

  writes.seriesColumnsOf.assign(std::size_t(ranks), {});
  for (std::size_t n = 0; n < seriesSlots.size(); ++n) {
    const std::int32_t slot = seriesSlots[n];
    const int owner = slot >= 0 ? shares.owner[std::size_t(slot)] : -1;
    if (slot >= 0) writes.seriesColumnsOf[std::size_t(owner)].push_back(int(n));
    if (owner == rank) {
      writes.seriesColumns.push_back(int(n));
      // The search needs share.whole in ascending order; the index found is the cell's position on
      // this rank.
      writes.seriesPositions.push_back(
          int(std::lower_bound(share.whole.begin(), share.whole.end(), slot) - share.whole.begin()));
    }
    writes.seriesSlots.push_back(slot >= 0 ? std::int32_t(n) : slot);
  }
  writes.windowsFrom.assign(std::size_t(ranks), 0);

  // The files rank 0 created, opened by every rank.
  std::string paths;
  if (rank == 0) {
    // An unwritten file leaves an empty line, so that the line number still tells which file a
    // path belongs to.
    for (int i = 0; i < 3; ++i) paths += (results->written[i] ? results->files[i].temporaryPath : "") + '\n';
  }
  // The length goes first, because the other ranks must size their string before they can receive
  // the text.
  int length = int(paths.size());
  MPI_Bcast(&length, 1, MPI_INT, 0, comm);
  paths.resize(std::size_t(length));
  MPI_Bcast(paths.data(), length, MPI_CHAR, 0, comm);
  int failed = kResultTargets;
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = paths.find('\n', from);
    const std::string path = paths.substr(from, end - from);
    from = end + 1;
    // The handle stays MPI_FILE_NULL, which the writing and closing loops take as the sign to pass
    // over this file.
    if (path.empty()) continue;
    int opened = MPI_File_open(comm, path.c_str(), MPI_MODE_WRONLY, MPI_INFO_NULL, &writes.files[i]) == MPI_SUCCESS;
    if (opened) {
      opened = MPI_File_set_view(writes.files[i], 0, MPI_FLOAT, writes.frameType, "native", MPI_INFO_NULL) ==
               MPI_SUCCESS;
    }
    if (!opened) failed = std::min(failed, i);
  }
  int first = kResultTargets;
  MPI_Allreduce(&failed, &first, 1, MPI_INT, MPI_MIN, comm);
  // An earlier failure is kept; only the first one is recorded.
  if (first < kResultTargets && results && results->failedFile < 0) {
    results->failedFile = first;
    results->linesBeforeFailure = first + 1;
  }
  return first == kResultTargets;
}

void CloseWindowWrites(WindowWrites& writes, MPI_Comm comm) {
  if (!writes.byParts) return;
  int failed = kResultTargets;
  for (int i = 0; i < 3; ++i) {
    // A close can fail as well, and the outcome is shared below so that the result set is marked
    // wherever it is held. The loop goes on to the other files after a failure, as closing is
    // collective.
    if (writes.files[i] != MPI_FILE_NULL && MPI_File_close(&writes.files[i]) != MPI_SUCCESS) {
      failed = std::min(failed, i);
    }
  }
  if (writes.frameType != MPI_DATATYPE_NULL) MPI_Type_free(&writes.frameType);
  int first = kResultTargets;
  MPI_Allreduce(&failed, &first, 1, MPI_INT, MPI_MIN, comm);
  if (first < kResultTargets && writes.results && writes.results->failedFile < 0) {
    writes.results->failedFile = first;
    writes.results->linesBeforeFailure = kResultTargets;
  }
}

bool TakeShareWindowByParts(SharePump& pump, int window, int days, const float* means, std::size_t stride) {
  WindowWrites& writes = pump.writes;
  std::vector<char> series = SeriesMeansHere(writes, days, means, stride);
  std::unique_lock<std::mutex> lock(pump.guard);
  if (pump.halted) return false;
  // The job keeps only a pointer to the caller's means, so this call must not return while the
  // pump thread may still read them.
  writes.jobs.push_back({window, days, means, stride});
  if (pump.rank != 0) {
    PostLocked(pump, 0, kMeansTag, std::move(series));
  } else {
    if (!series.empty()) PlaceSeriesMeans(writes, 0, window, series.data());
    pump.wake.notify_one();
  }
  // A stop alone does not end the wait while a write is under way, since that write is reading
  // means.
  pump.moved.wait(lock, [&] { return int(writes.verdicts.size()) > window || (pump.halted && !writes.writing); });
  if (int(writes.verdicts.size()) > window) return !pump.halted && writes.verdicts[std::size_t(window)];
  // Stopped: the write, when it is still ordered, goes without these means.
  for (WindowWrites::Job& job : writes.jobs) {
    // The job stays in the queue, so this rank can still join a write that rank 0 has ordered;
    // FrameValue then gives no data.
    if (job.window == window) job.means = nullptr;
  }
  return false;
}

void TakeSeriesMeans(SharePump& pump, int from, const std::vector<char>& bytes) {
  WindowWrites& writes = pump.writes;
  const int window = writes.windowsFrom[std::size_t(from)]++;
  // A rank without series cells sends an empty message, which still counts below as its sign that
  // the window is ready.
  if (!bytes.empty()) PlaceSeriesMeans(writes, from, window, bytes.data());
  SeriesWindowLocked(writes, window);
  ++writes.ranksIn[window];
}

// An order names no window; RunDueWrites compares the count with windowsDone to see whether one is
// open.
void TakeWriteOrder(SharePump& pump) { ++pump.writes.ordersTaken; }

void TakeLastWriteOrder(SharePump& pump, const std::vector<char>& bytes) {
  int count = 0;
  if (bytes.size() == sizeof count) std::memcpy(&count, bytes.data(), sizeof count);
  pump.writes.ordersDue = count;
}

bool WritesSettled(SharePump& pump) {
  std::lock_guard<std::mutex> lock(pump.guard);
  const WindowWrites& writes = pump.writes;
  if (pump.rank == 0) return writes.windowsDone == writes.ordersTaken;
  // ordersDue is -1 until rank 0's count arrives, so a rank that has done all orders received so
  // far is not yet settled.
  return writes.ordersDue >= 0 && writes.windowsDone == writes.ordersDue;
}

// Has to come after the last order: the other ranks take this count as final.
void PostLastWriteOrder(SharePump& pump) {
  std::lock_guard<std::mutex> lock(pump.guard);
  const int count = pump.writes.ordersTaken;
  for (int r = 1; r < pump.ranks; ++r) {
    std::vector<char> bytes(sizeof count);
    std::memcpy(bytes.data(), &count, sizeof count);
    PostLocked(pump, r, kLastWriteTag, std::move(bytes));
  }
}

void RunDueWrites(SharePump& pump, const std::function<void()>& sendPosted) {
  WindowWrites& writes = pump.writes;
  if (!writes.byParts) return;
  for (;;) {
    WindowWrites::Job job;
    std::vector<float> series;
    {
      std::lock_guard<std::mutex> lock(pump.guard);
      // Jobs go strictly in window order, which lets verdicts be indexed by window.
      if (writes.jobs.empty() || writes.jobs.front().window != writes.windowsDone) return;
      job = writes.jobs.front();
      if (pump.rank == 0) {
        // Ordered once every rank's means are ready, and never after a stop.
        if (pump.halted || (pump.ranks > 1 && writes.ranksIn[job.window] < pump.ranks - 1)) return;
        ++writes.ordersTaken;
        for (int r = 1; r < pump.ranks; ++r) PostLocked(pump, r, kWriteTag, {});
        // Moved out under the guard, so the series can be written later without holding it.
        series = std::move(SeriesWindowLocked(writes, job.window));
        writes.seriesWindows.erase(job.window);
        writes.ranksIn.erase(job.window);
      } else if (writes.ordersTaken <= writes.windowsDone) {
        return;
      }
      // Set under the same guard as the copy of the job, so a stopping loop sees either a job it
      // can still empty or a write it must wait for.
      writes.writing = true;
    }
    // The orders must leave before the collective write, which holds up this thread until the
    // other ranks join in.
    if (pump.rank == 0) sendPosted();
    int seriesFailed = kResultTargets;
    if (pump.rank == 0 && writes.results->written[kSeriesTarget] &&
        !AppendSeriesDays(*writes.results, job.days, writes.seriesSlots, series.data(),
                          std::size_t(job.days) * 24)) {
      seriesFailed = kSeriesTarget;
    }
    const int failed = WriteWindow(pump, job, seriesFailed);
    std::lock_guard<std::mutex> lock(pump.guard);
    writes.writing = false;
    // Queue, count and verdict change together under the guard, so the woken loop finds its
    // verdict at index window.
    writes.jobs.pop_front();
    ++writes.windowsDone;
    writes.verdicts.push_back(failed == kResultTargets);
    if (failed < kResultTargets) {
      if (writes.results && writes.results->failedFile < 0) {
        writes.results->failedFile = failed;
        writes.results->linesBeforeFailure = kResultTargets;
      }
      CloseArrivalsLocked(pump);
    }
    pump.moved.notify_all();
  }
}

}  // namespace runoff
