#include "result_files.h"

#include <atomic>
#include <csignal>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "interruption.h"
#include "stop.h"

namespace runoff {

namespace {

// Next to the result name, so that the rename stays within the folder.
constexpr const char* kTemporarySuffix = ".partial";
// The NetCDF form of the series table while it is made from the values.
constexpr const char* kNetcdfMadeSuffix = ".netcdf.partial";

void Fail(ResultFileSet& set, int file, int lines) {
  if (set.failedFile >= 0) return;
  set.failedFile = file;
  set.linesBeforeFailure = lines;
}

inline bool Put(ResultFileSet& set, int file, float value) {
  if (PutResultValue(set.files[file].writer, value)) return true;
  Fail(set, file, kResultTargets);
  return false;
}

// The value of slot for a day's hourly means.
template <typename Statistic>
inline float SlotValue(std::int32_t slot, const float* dayMeans, Statistic statistic) {
  if (slot == kNoDataSlot) return kNoData;
  if (slot == kNeverRunSlot) return 0.0f;
  return statistic(dayMeans);
}

}  // namespace

float HourlyMeanDischarge(const GridCell& cell, int d, int h, int stepsPerHour) {
  float sum = 0;
  if (!cell.outflowSeries.empty()) {
    const float* steps =
        cell.outflowSeries.data() + (std::size_t(d) * 24 + h) * std::size_t(stepsPerHour);
    for (int s = 0; s < stepsPerHour; ++s) sum += steps[s];
  }
  return sum / static_cast<float>(stepsPerHour);
}

float DailyMeanDischarge(const float* hourlyMeans) {
  float sum = 0;
  for (int h = 0; h < 24; ++h) sum += hourlyMeans[h];
  return sum / 24;
}

float DailyMaxDischarge(const float* hourlyMeans) {
  float maximum = 0;
  for (int h = 0; h < 24; ++h) {
    if (hourlyMeans[h] > maximum) maximum = hourlyMeans[h];
  }
  return maximum;
}

std::vector<float> HourlyMeans(const GridCell& cell, int durationDays, int stepsPerHour) {
  std::vector<float> means(std::size_t(durationDays) * 24);
  for (int d = 0; d < durationDays; ++d) {
    for (int h = 0; h < 24; ++h) means[std::size_t(d) * 24 + h] = HourlyMeanDischarge(cell, d, h, stepsPerHour);
  }
  return means;
}

namespace {

// The temporary names of the run in progress, for the signal handler (which may
// only read them and unlink).
std::atomic<const char*> pendingTemporary[kResultTargets + 1];  // the last: the NetCDF series

void ForgetTemporaryNames() {
  for (auto& name : pendingTemporary) name.store(nullptr);
}

// Run by the interrupt handler (interruption.h) before it says so and ends the run.
void RemoveTemporaryResults() {
  for (auto& name : pendingTemporary) {
    if (const char* path = name.load()) ::unlink(path);
  }
}

}  // namespace

void RemoveTemporaryResultsOnInterrupt() {
  SetInterruptHook(RemoveTemporaryResults);
  HandleInterrupts("runoff_simulation");
}

void KeepTemporaryResultsOnInterrupt() { ForgetTemporaryNames(); }

ResultFileSet::~ResultFileSet() {
  ForgetTemporaryNames();
  if (committed) return;
  for (ResultTarget& target : files) {
    if (!target.temporaryPath.empty()) ::unlink(target.temporaryPath.c_str());
  }
  if (!seriesNetcdfPath.empty()) ::unlink(seriesNetcdfPath.c_str());
}

const char* SeriesTableFile(SeriesFormat format) {
  return format == SeriesFormat::Netcdf ? kSeriesNetcdfFile : kSeriesTableFile;
}

std::vector<std::int64_t> FrameValueIndex(const std::vector<TableCell>& cells, int areaColumns) {
  std::vector<std::int64_t> index;
  for (const TableCell& cell : cells) index.push_back(std::int64_t(cell.row - 1) * areaColumns + (cell.column - 1));
  return index;
}

void OpenResultFileSet(ResultFileSet& set, const std::string& folder, const std::string& shownFolder,
                       const ResultOutputs& outputs, int areaColumns) {
  const char* names[kResultTargets] = {kDailyMeanFile, kDailyMaxFile, kHourlyFile,
                                       SeriesTableFile(outputs.seriesFormat)};
  set.written[kHourlyTarget] = outputs.hourlyGrids;
  set.written[kSeriesTarget] = !outputs.seriesCells.empty();
  set.seriesCells = outputs.seriesCells;
  set.seriesFormat = outputs.seriesFormat;
  set.seriesPlaces = outputs.seriesPlaces;
  set.seriesPlaces.cells = outputs.seriesCells;
  set.seriesIndex = FrameValueIndex(outputs.seriesCells, areaColumns);
  for (int i = 0; i < kResultTargets; ++i) {
    ResultTarget& target = set.files[i];
    target.path = folder + names[i];
    target.shown = shownFolder + names[i];
    if (!set.written[i]) continue;
    // A result name that is something else than a regular file (a link, a device, a
    // folder) is refused at its opening: a link is not followed out of the folder,
    // and renaming over the others would replace what stands there.
    struct stat status;
    const bool refused = ::lstat(target.path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    target.temporaryPath = target.path + kTemporarySuffix;
    // Whatever stands at the temporary name (a link left there too) goes first.
    if (!refused) ::unlink(target.temporaryPath.c_str());
    if (!refused) pendingTemporary[i].store(target.temporaryPath.c_str());
    if (refused || !OpenResultWriter(target.writer, target.temporaryPath)) {
      // Written at the end, this file would fail at its opening, before the next
      // one is opened.
      Fail(set, i, i + 1);
      target.temporaryPath.clear();
      return;
    }
  }
  if (set.written[kSeriesTarget] && set.seriesFormat == SeriesFormat::Csv) {
    const std::string header = SeriesTableHeader(set.seriesCells, true);
    if (!PutResultBytes(set.files[kSeriesTarget].writer, header.data(), header.size())) {
      Fail(set, kSeriesTarget, kResultTargets);
    }
  }
}

bool AppendSeriesDays(ResultFileSet& set, int dayCount, const std::vector<std::int32_t>& columnSlots,
                      const float* means, std::size_t stride) {
  if (set.failedFile >= 0) return false;
  if (!set.written[kSeriesTarget]) return true;
  std::vector<float> row(columnSlots.size());
  std::string text;
  ResultWriter& writer = set.files[kSeriesTarget].writer;
  const bool netcdf = set.seriesFormat == SeriesFormat::Netcdf;
  const SeriesClock clock{set.seriesPlaces.start.date};
  for (int d = 0; d < dayCount; ++d) {
    for (int h = 0; h < 24; ++h) {
      for (std::size_t n = 0; n < columnSlots.size(); ++n) {
        const std::int32_t slot = columnSlots[n];
        row[n] = SlotValue(slot, slot >= 0 ? means + std::size_t(slot) * stride + std::size_t(d) * 24 : nullptr,
                           [h](const float* m) { return m[h]; });
      }
      ++set.seriesHours;
      if (!netcdf) {
        AppendSeriesTableLine(text, set.seriesHours, row.data(), row.size(), &clock);
        continue;
      }
      for (float value : row) {
        if (!Put(set, kSeriesTarget, value)) return false;
      }
    }
  }
  if (!PutResultBytes(writer, text.data(), text.size())) {
    Fail(set, kSeriesTarget, kResultTargets);
    return false;
  }
  return true;
}

bool AppendResultDays(ResultFileSet& set, int dayCount, const std::vector<std::int32_t>& slots,
                      const float* means, std::size_t stride) {
  if (set.failedFile >= 0) return false;
  auto dayMeans = [&](std::int32_t slot, int d) {
    return slot >= 0 ? means + std::size_t(slot) * stride + std::size_t(d) * 24 : nullptr;
  };
  for (int d = 0; d < dayCount; ++d) {
    for (std::int32_t slot : slots) {
      const float* day = dayMeans(slot, d);
      if (!Put(set, 0, SlotValue(slot, day, DailyMeanDischarge)) ||
          !Put(set, 1, SlotValue(slot, day, DailyMaxDischarge))) {
        return false;
      }
    }
    for (int h = 0; h < 24 && set.written[kHourlyTarget]; ++h) {
      for (std::int32_t slot : slots) {
        const float* day = dayMeans(slot, d);
        if (!Put(set, 2, SlotValue(slot, day, [h](const float* m) { return m[h]; }))) return false;
      }
    }
  }
  if (!set.written[kSeriesTarget]) return true;
  std::vector<std::int32_t> columnSlots;
  for (std::int64_t index : set.seriesIndex) columnSlots.push_back(slots[std::size_t(index)]);
  return AppendSeriesDays(set, dayCount, columnSlots, means, stride);
}

void StopOnResultFailure(const ResultFileSet& set, const EngineLog& log) {
  if (set.failedFile < 0) return;
  for (int i = 0; i < set.linesBeforeFailure; ++i) {
    if (set.written[i]) Tell(log, "Write " + set.files[i].shown + "\n");
  }
  Stop(set.files[set.failedFile].shown + " cannot be written.");
}

namespace {

// The NetCDF form of the series from the values written so far, in place of them
// under the temporary name; false when it cannot be made.
bool MakeSeriesNetcdf(ResultFileSet& set) {
  ResultTarget& target = set.files[kSeriesTarget];
  const std::size_t count = std::size_t(set.seriesHours) * set.seriesCells.size();
  std::vector<float> values(count);
  std::FILE* file = std::fopen(target.temporaryPath.c_str(), "rb");
  if (!file) return false;
  const bool read = std::fread(values.data(), sizeof(float), count, file) == count && std::fgetc(file) == EOF &&
                    !std::ferror(file);
  std::fclose(file);
  if (!read) return false;
  set.seriesNetcdfPath = target.path + kNetcdfMadeSuffix;
  pendingTemporary[kResultTargets].store(set.seriesNetcdfPath.c_str());
  std::string why;
  if (!WriteSeriesNetcdf(set.seriesNetcdfPath, set.seriesPlaces, values.data(), set.seriesHours, why)) return false;
  // The values go; the NetCDF form takes their place as the file to rename.
  pendingTemporary[kSeriesTarget].store(nullptr);
  ::unlink(target.temporaryPath.c_str());
  target.temporaryPath = set.seriesNetcdfPath;
  pendingTemporary[kSeriesTarget].store(target.temporaryPath.c_str());
  pendingTemporary[kResultTargets].store(nullptr);
  set.seriesNetcdfPath.clear();
  return true;
}

}  // namespace

void CommitResultFiles(ResultFileSet& set, const EngineLog& log) {
  StopOnResultFailure(set, log);
  for (int i = 0; i < kResultTargets; ++i) {
    if (set.written[i]) Tell(log, "Write " + set.files[i].shown + "\n");
  }
  for (int i = 0; i < kResultTargets; ++i) {
    if (set.written[i] && !CloseResultWriter(set.files[i].writer)) Fail(set, i, kResultTargets);
  }
  if (set.failedFile < 0 && set.written[kSeriesTarget] && set.seriesFormat == SeriesFormat::Netcdf &&
      !set.files[kSeriesTarget].temporaryPath.empty() && !MakeSeriesNetcdf(set)) {
    Fail(set, kSeriesTarget, kResultTargets);
  }
  for (int i = 0; i < kResultTargets && set.failedFile < 0; ++i) {
    const ResultTarget& target = set.files[i];
    if (!set.written[i] || target.temporaryPath.empty()) continue;
    if (std::rename(target.temporaryPath.c_str(), target.path.c_str()) != 0) Fail(set, i, kResultTargets);
  }
  if (set.failedFile < 0 && !set.written[kHourlyTarget]) {
    // Only a regular file: whatever else stands there is not a result of ours.
    struct stat status;
    const std::string& hourly = set.files[kHourlyTarget].path;
    if (::lstat(hourly.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::unlink(hourly.c_str()) != 0) {
      Fail(set, kHourlyTarget, kResultTargets);
    }
  }
  if (set.failedFile >= 0) {
    Stop(set.files[set.failedFile].shown + " cannot be written.");
  }
  set.committed = true;
  ForgetTemporaryNames();
}

std::vector<std::int32_t> GridResultSlots(const CellGrid& grid, const RiverList& rivers) {
  // File order: the southernmost row first, each row west to east.
  std::vector<std::int32_t> slots;
  slots.reserve(grid.cells.size());
  for (int r = grid.rows - 1; r >= 0; --r) {
    for (int c = 0; c < grid.columns; ++c) {
      const GridCell& cell = grid.At(r, c);
      if (!IsSelected(cell, rivers)) {
        slots.push_back(kNoDataSlot);
      } else if (cell.hourlyMeans.empty()) {
        slots.push_back(kNeverRunSlot);
      } else {
        slots.push_back(std::int32_t(std::size_t(r) * grid.columns + c));
      }
    }
  }
  return slots;
}

void WriteResultFiles(const CellGrid& grid, const RiverList& rivers, const RunParameters& parameters,
                      const std::string& folder, const std::string& shownFolder, const ResultOutputs& outputs,
                      const EngineLog& log) {
  // The means of every cell side by side, so that the writer of the streamed run
  // serves here too.
  const std::size_t hours = std::size_t(parameters.durationDays) * 24;
  std::vector<std::int32_t> slots = GridResultSlots(grid, rivers);
  std::vector<float> means;
  std::vector<std::int32_t> compact(grid.cells.size(), -1);
  for (std::int32_t& slot : slots) {
    if (slot < 0) continue;
    std::int32_t& index = compact[std::size_t(slot)];
    if (index < 0) {
      index = std::int32_t(means.size() / std::max<std::size_t>(hours, 1));
      const std::vector<float>& cellMeans = grid.cells[std::size_t(slot)].hourlyMeans;
      means.insert(means.end(), cellMeans.begin(), cellMeans.begin() + std::ptrdiff_t(hours));
      if (hours == 0) means.push_back(0);  // keeps the slots apart
    }
    slot = index;
  }
  ResultFileSet set;
  OpenResultFileSet(set, folder, shownFolder, outputs, parameters.areaColumns);
  AppendResultDays(set, parameters.durationDays, slots, means.data(), std::max<std::size_t>(hours, 1));
  CommitResultFiles(set, log);
}

void ReleaseCellStorage(GridCell& cell) {
  cell.dischargeOld = {};
  cell.dischargeNew = {};
  cell.outflowSeries = {};
  cell.hourlyMeans = {};
}

}  // namespace runoff
