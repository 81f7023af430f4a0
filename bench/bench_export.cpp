// Export benchmark: a generated basin run (300 x 300 cells, 3 days by default) is
// exported with discharge_export, and its hourly VRT is converted with
//   gdal_translate -of netCDF -co FORMAT=NC4 -co COMPRESS=DEFLATE
// side by side; prints the best wall time of each over a few repeats and the sizes
// of the two NetCDF files. Our file also holds the two daily variables.
//   bench_export [rows columns days] [--repeat N] [--keep]
// --keep leaves the run folder for bench_export_chunks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generated_basin.h"
#include "test_support.h"

using namespace runoff;

namespace {

namespace fs = std::filesystem;

double Seconds(const std::vector<std::string>& command, const std::string& folder) {
  const auto start = std::chrono::steady_clock::now();
  const ProgramResult result = RunCommand(command, folder);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result.status != 0) {
    std::printf("FAILED (%d): %s\n%s\n", result.status, command[0].c_str(), result.output.c_str());
    std::exit(1);
  }
  return seconds;
}

double Best(int repeat, const std::vector<std::string>& command, const std::string& folder) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) best = std::min(best, Seconds(command, folder));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 300, columns = 300, days = 3, repeat = 3;
  bool keep = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      const int value = std::atoi(argv[i]);
      if (positional == 0) rows = value;
      if (positional == 1) columns = value;
      if (positional == 2) days = value;
      ++positional;
    }
  }
  const std::string translate = "/usr/bin/gdal_translate";
  if (!fs::exists(translate)) {
    std::printf("gdal_translate is missing (Debian package gdal-bin)\n");
    return 1;
  }

  // The same generated basin and storm as bench_simulator, so the values compress
  // as a real run's do.
  RunFolder run;
  run.parameters.areaRows = rows;
  run.parameters.areaColumns = columns;
  run.parameters.durationDays = days;
  run.parameters.channelAreaThreshold = 30;
  run.parameters.inputColumns = std::max(2, columns / 6);
  run.parameters.inputRows = std::max(2, rows / 6);
  run.stormPeak = 25;
  run.basin = GenerateBasin(rows, columns, BasinOptions{6, 2024, 1.5, rows * columns / 100});
  const std::string folder = MakeScratchFolder("bench_export");
  WriteRunFolder(folder, run);
  std::printf("basin %d x %d, %d days: simulating ...\n", rows, columns, days);
  std::fflush(stdout);
  const double simulated = Seconds({RUNOFF_SIMULATION_PATH}, folder);
  const double hourlyMb = 4.0 * rows * columns * days * 24 / 1e6;
  std::printf("simulated in %.1f s; hourly result %.1f MB\n", simulated, hourlyMb);

  const std::string ours = folder + "/ours";
  const double exportSeconds = Best(repeat, {DISCHARGE_EXPORT_PATH, "--output", ours, folder}, folder);
  const std::string theirs = folder + "/gdal.nc";
  const double translateSeconds =
      Best(repeat,
           {translate, "-q", "-of", "netCDF", "-co", "FORMAT=NC4", "-co", "COMPRESS=DEFLATE",
            ours + "/dischargeHourly.vrt", theirs},
           folder);
  const double oursMb = static_cast<double>(fs::file_size(ours + "/discharge.nc")) / 1e6;
  const double theirsMb = static_cast<double>(fs::file_size(theirs)) / 1e6;
  std::printf("best of %d runs:\n", repeat);
  std::printf("  discharge_export (NetCDF + 2 COGs + 3 VRTs)  %6.2f s  discharge.nc %6.2f MB "
              "(hourly + daily mean + daily max)\n",
              exportSeconds, oursMb);
  std::printf("  gdal_translate of dischargeHourly.vrt       %6.2f s  %-12s %6.2f MB (hourly only)\n",
              translateSeconds, "gdal.nc", theirsMb);
  std::printf("  ratio: time %.2f x, size %.2f x (ours / gdal_translate)\n",
              exportSeconds / translateSeconds, oursMb / theirsMb);
  if (keep) {
    std::printf("run folder kept: %s\n", folder.c_str());
  } else {
    RemoveTree(folder);
  }
  return exportSeconds <= translateSeconds && oursMb <= theirsMb ? 0 : 2;
}
