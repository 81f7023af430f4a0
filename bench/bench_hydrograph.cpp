// The hydrograph tool on a large run: a generated basin of rows x columns cells
// (default 1000 x 1000, 10^6 cells) and a year of hours, with a sparse hourly
// result file of the full size (a year of 10^6 cells is 35 GB; the holes read as
// zeros). Times one cell's series read at its places in the file (warm, and cold
// after asking the kernel to drop the file's pages), then each phase of the
// analysis of the outlet, a year of gauge records read and matched, and a gauge
// placed by its area.
//   bench_hydrograph [rows columns days]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gauge_placement.h"
#include "generated_basin.h"
#include "hydrograph_tool.h"
#include "observed_series.h"
#include "result_frames.h"
#include "test_support.h"
#include "upstream_basin.h"

using namespace runoff;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DropCachedPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int columns = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int days = argc > 3 ? std::atoi(argv[3]) : 365;
  const std::string folder = MakeScratchFolder("bench-hydrograph");
  RunFolder run;
  run.parameters.areaRows = rows;
  run.parameters.areaColumns = columns;
  run.parameters.durationDays = days;
  run.parameters.inputRows = 10;
  run.parameters.inputColumns = 10;
  run.parameters.inputCellSizeX = columns / 120.0 / 10;
  run.parameters.inputCellSizeY = rows / 120.0 / 10;
  auto start = std::chrono::steady_clock::now();
  run.basin = GenerateBasin(rows, columns, BasinOptions{});
  WriteRunFolder(folder, run);
  const std::string hourly = folder + "/output/dischargeHourly.bin";
  const long long frames = 24LL * days;
  const int file = ::open(hourly.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0 || ::ftruncate(file, 4LL * rows * columns * frames) != 0 || ::close(file) != 0) {
    std::perror("truncate");
    return 1;
  }
  std::printf("run folder of %d x %d cells, %d days (%lld frames, %.1f GB sparse) in %.2f s\n",
              rows, columns, days, frames, 4.0 * rows * columns * frames / 1e9, Seconds(start));

  std::vector<float> series;
  for (const char* state : {"cold", "warm"}) {
    if (std::string(state) == "cold") DropCachedPages(hourly);
    start = std::chrono::steady_clock::now();
    ReadCellSeries(hourly, rows, columns, rows / 2, columns / 2, 0, frames, series);
    std::printf("one cell's series (%lld values), %s: %.4f s\n", frames, state, Seconds(start));
  }

  start = std::chrono::steady_clock::now();
  BasinModel model = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
  std::printf("cell grid, rasters and links: %.2f s\n", Seconds(start));
  start = std::chrono::steady_clock::now();
  LoadBasinRain(model, folder);
  std::printf("rain file: %.2f s\n", Seconds(start));
  GaugeCell outlet;
  LargestSimulatedCell(model, -1, outlet);
  start = std::chrono::steady_clock::now();
  const UpstreamBasin basin = FindUpstreamBasin(model, outlet);
  const BasinRain rain = RainOnBasin(model, basin);
  std::printf("upstream cells (%lld) and their rain (%.3g m3): %.2f s\n",
              static_cast<long long>(basin.cells), rain.cubicMetres, Seconds(start));

  start = std::chrono::steady_clock::now();
  const HydrographRun result = AnalyseHydrographs(ParseHydrographOptions(MakeCommandLine({folder})));
  std::printf("whole analysis of the outlet (%lld upstream cells): %.2f s\n",
              static_cast<long long>(result.cells[0].upstreamCells), Seconds(start));

  // Gauge records of the whole run: a USGS file of 15-minute values in local time
  // and a GRDC file of daily means, read and matched to the run's hours.
  const CivilDate first = result.start;
  std::string usgs = "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00060\t1_00060_cd\n5s\t15s\t20d\t6s\t14n\t10s\n";
  std::string grdc = "# GRDC-No.: 1\r\nYYYY-MM-DD;hh:mm; Value\r\n";
  char line[96];
  for (int day = 0; day < days; ++day) {
    const std::string date = FormatDate(AddDays(first, day));
    std::snprintf(line, sizeof line, "%s;--:--;%11.3f\r\n", date.c_str(), 100.0 + day % 7);
    grdc += line;
    for (int quarter = 0; quarter < 96; ++quarter) {
      std::snprintf(line, sizeof line, "USGS\t1\t%s %02d:%02d\tUTC\t%.1f\tP\n", date.c_str(),
                    quarter / 4, quarter % 4 * 15, 3000.0 + quarter);
      usgs += line;
    }
  }
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"USGS 15-minute", usgs},
                                   {"GRDC daily", grdc}}) {
    start = std::chrono::steady_clock::now();
    const ObservedSeries observed = ParseObservedText(text, name, std::string(), frames, first);
    std::printf("%s record (%lld rows, %.1f MB) read and matched: %.3f s\n", name,
                static_cast<long long>(observed.rows), double(text.size()) / 1e6, Seconds(start));
  }

  // A GRDC station placed by its area among the 7 x 7 cells around it.
  GaugeRecord station;
  station.format = GaugeFormat::Grdc;
  station.station.hasPosition = true;
  station.station.longitude = result.cells[0].longitude;
  station.station.latitude = result.cells[0].latitude;
  station.station.areaKm2 = result.cells[0].areaKm2;
  start = std::chrono::steady_clock::now();
  const GaugePlacement placed = PlaceGauge(model, station, kDefaultGaugeSearch);
  std::printf("gauge placed by its area among 49 cells (cell %d,%d): %.2f s\n", placed.cell.column,
              placed.cell.row, Seconds(start));
  RemoveTree(folder);
  return 0;
}
