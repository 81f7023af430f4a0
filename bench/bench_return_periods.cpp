// The return-period fit at the size of a climate run: annual maxima of 30 years of
// hourly frames of 10^5 cells taken frame by frame as the hourly file is streamed
// (the frames made up in memory, so that the figure is the work, not the disk),
// then the Gumbel fit and six return levels of every cell. A second part streams a
// real hourly file of one year to tell the reading rate, which bounds the whole
// pass on a real run.
//   bench_return_periods [years [cells [file_cells]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "annual_maxima.h"
#include "result_frames.h"
#include "return_levels.h"
#include "test_support.h"

using namespace runoff;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// A day of frames: a cheap pattern that differs by cell and hour.
void FillDay(std::vector<float>& day, std::size_t cells, unsigned seed) {
  unsigned state = seed * 2654435761u + 1;
  for (std::size_t k = 0; k < day.size(); ++k) {
    state = state * 1664525u + 1013904223u;
    day[k] = float(state >> 8) / float(1 << 24) * 10.0f + float(k % cells % 97);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int years = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::size_t cells = argc > 2 ? std::size_t(std::atoll(argv[2])) : 100000;
  const std::size_t fileCells = argc > 3 ? std::size_t(std::atoll(argv[3])) : 10000;
  const std::vector<YearSpan> spans = WholeYears(CivilDate{1991, 1, 1}, 365 * years + years / 4 + 1);
  std::printf("%zu years of hourly frames of %zu cells\n", spans.size(), cells);

  std::vector<float> ordinary(24 * cells), flood(24 * cells);
  FillDay(ordinary, cells, 1);
  AnnualMaxima maxima = MakeAnnualMaxima(cells, spans);
  auto start = std::chrono::steady_clock::now();
  double fillSeconds = 0;
  std::int64_t frames = 0;
  for (const YearSpan& year : spans) {
    // One day of each year floods, each year differently.
    const auto filling = std::chrono::steady_clock::now();
    FillDay(flood, cells, unsigned(year.year));
    for (float& value : flood) value *= 3.0f;
    fillSeconds += Seconds(filling);
    const std::int64_t days = year.frames / 24;
    for (std::int64_t d = 0; d < days; ++d) {
      const std::vector<float>& day = d == (year.year * 37) % days ? flood : ordinary;
      UpdateAnnualMaxima(maxima, year.firstFrame + d * 24, day.data(), 24);
      frames += 24;
    }
  }
  const double maximaSeconds = Seconds(start) - fillSeconds;
  std::printf("annual maxima of %lld frames: %.2f s (%.0f frames/s, %.2f ns per value)\n",
              (long long)frames, maximaSeconds, double(frames) / maximaSeconds,
              maximaSeconds * 1e9 / (double(frames) * double(cells)));

  start = std::chrono::steady_clock::now();
  const ReturnLevelGrids grids = FitReturnLevels(maxima, kDefaultReturnPeriods);
  std::printf("fit and %zu levels of %zu cells (%zu fitted): %.3f s\n", grids.periods.size(),
              cells, grids.cellsFitted, Seconds(start));
  std::printf("peak memory: %.1f MB (maxima %.1f MB)\n", PeakMegabytes(),
              double(maxima.values.size()) * 4 / 1e6);

  // Reading: one year of a real hourly file.
  const std::string folder = MakeScratchFolder("bench-return-periods");
  const std::string path = folder + "/dischargeHourly.bin";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::vector<float> day(24 * fileCells);
    FillDay(day, fileCells, 3);
    for (int d = 0; d < 365; ++d) std::fwrite(day.data(), 4, day.size(), out);
    std::fclose(out);
  }
  const std::vector<YearSpan> one = WholeYears(CivilDate{2001, 1, 1}, 365);
  start = std::chrono::steady_clock::now();
  ReadAnnualMaxima(path, 1, int(fileCells), one);
  const double readSeconds = Seconds(start);
  const double bytes = 8760.0 * double(fileCells) * 4;
  std::printf("streaming a year of %zu cells from the file (cached): %.2f s, %.0f MB/s\n",
              fileCells, readSeconds, bytes / readSeconds / 1e6);
  RemoveTree(folder);
  return 0;
}
