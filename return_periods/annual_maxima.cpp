#include "annual_maxima.h"

#include <algorithm>

#include "result_frames.h"
#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

// Frames read at once: a day of hours keeps the calls few and the memory small.
constexpr std::int64_t kFramesPerRead = 24;

}  // namespace

std::vector<YearSpan> WholeYears(const CivilDate& start, int durationDays) {
  std::vector<YearSpan> years;
  if (durationDays <= 0) return years;
  const CivilDate last = AddDays(start, durationDays - 1);
  const int first = start.month == 1 && start.day == 1 ? start.year : start.year + 1;
  const int end = last.month == 12 && last.day == 31 ? last.year : last.year - 1;
  for (int year = first; year <= end; ++year) {
    YearSpan span;
    span.year = year;
    span.firstFrame = (DayNumber(CivilDate{year, 1, 1}) - DayNumber(start)) * 24;
    span.frames = (DayNumber(CivilDate{year + 1, 1, 1}) - DayNumber(CivilDate{year, 1, 1})) * 24;
    years.push_back(span);
  }
  return years;
}

AnnualMaxima MakeAnnualMaxima(std::size_t cells, const std::vector<YearSpan>& years) {
  AnnualMaxima maxima;
  maxima.cells = cells;
  maxima.years = years;
  maxima.values.assign(cells * years.size(), kNoData);
  return maxima;
}

void UpdateAnnualMaxima(AnnualMaxima& maxima, std::int64_t firstFrame, const float* frames,
                        std::int64_t count) {
  const std::size_t cells = maxima.cells;
  std::size_t y = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t frame = firstFrame + k;
    while (y < maxima.years.size() &&
           frame >= maxima.years[y].firstFrame + maxima.years[y].frames) {
      ++y;
    }
    if (y == maxima.years.size()) return;
    if (frame < maxima.years[y].firstFrame) continue;
    float* most = maxima.values.data() + y * cells;
    const float* values = frames + std::size_t(k) * cells;
    // The no-data value is below every discharge (negative ones are cut to 0), so it
    // starts each maximum and stays where a cell has no result; NaN compares false.
    // Written as a select so that it compiles to vector maxima.
    for (std::size_t i = 0; i < cells; ++i) most[i] = values[i] > most[i] ? values[i] : most[i];
  }
}

AnnualMaxima ReadAnnualMaxima(const std::string& path, int rows, int columns,
                              const std::vector<YearSpan>& years) {
  const std::size_t cells = std::size_t(rows) * std::size_t(columns);
  AnnualMaxima maxima = MakeAnnualMaxima(cells, years);
  if (years.empty()) return maxima;
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  const std::int64_t end = years.back().firstFrame + years.back().frames;
  std::vector<float> block(std::size_t(kFramesPerRead) * cells);
  for (std::int64_t first = 0; first < end;) {
    const std::int64_t count = std::min(kFramesPerRead, end - first);
    for (std::int64_t k = 0; k < count; ++k) {
      if (!ReadResultFrame(stream, rows, columns, block.data() + std::size_t(k) * cells)) {
        Stop(path + " ended early while it was read.");
      }
    }
    UpdateAnnualMaxima(maxima, first, block.data(), count);
    first += count;
  }
  return maxima;
}

}  // namespace runoff
