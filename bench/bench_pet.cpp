// prepare_pet --method hargreaves on hourly ERA5-like 2 m temperature (float32 kelvin
// on a valid_time axis, 0.25 degree) over a study area of CELLS x CELLS cells of 30",
// written on the study area's own cells (--grid study), for one period after the
// other: the peak memory of each prepare_pet process and its time, so that memory
// can be seen not to grow with the hours (the run streams day by day).
//
//   bench_pet FOLDER [CELLS [DAYS...]]     (default 200 cells, 31 and 92 days)
//
// FOLDER receives the generated files and the run folders.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <netcdf.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "parameter_file.h"
#include "run_parameters_text.h"
#include "terrain_grid.h"

extern char** environ;

using namespace runoff;

namespace {

void Check(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "%s: %s\n", what, nc_strerror(status));
    std::exit(1);
  }
}

void WriteRunFolder(const std::string& run, double west, double north, int cells) {
  TerrainGrid grid = MakeTerrainGrid(1, 1);
  grid.rows = grid.columns = cells;
  grid.westLongitude = west;
  grid.northLatitude = north;
  std::system(("mkdir -p " + run + "/input").c_str());
  std::FILE* file = std::fopen((run + "/param-event.dat").c_str(), "wb");
  const std::string text = FormatParameterFile(DefaultParameterValues(grid));
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Hourly t2m from 2021-06-01 00:00 UTC, a daily cycle between 12 and 26 degrees.
void WriteTemperature(const std::string& path, int days, int points, double west, double north) {
  int ncid = -1, time = -1, lat = -1, lon = -1;
  Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), path.c_str());
  Check(nc_def_dim(ncid, "valid_time", static_cast<std::size_t>(days) * 24, &time), "dim");
  Check(nc_def_dim(ncid, "latitude", static_cast<std::size_t>(points), &lat), "dim");
  Check(nc_def_dim(ncid, "longitude", static_cast<std::size_t>(points), &lon), "dim");
  int timeVar = -1, latVar = -1, lonVar = -1, t2m = -1;
  Check(nc_def_var(ncid, "valid_time", NC_INT64, 1, &time, &timeVar), "var");
  nc_put_att_text(ncid, timeVar, "units", 24, "seconds since 1970-01-01");
  Check(nc_def_var(ncid, "latitude", NC_DOUBLE, 1, &lat, &latVar), "var");
  nc_put_att_text(ncid, latVar, "units", 13, "degrees_north");
  Check(nc_def_var(ncid, "longitude", NC_DOUBLE, 1, &lon, &lonVar), "var");
  nc_put_att_text(ncid, lonVar, "units", 12, "degrees_east");
  const int dims[3] = {time, lat, lon};
  Check(nc_def_var(ncid, "t2m", NC_FLOAT, 3, dims, &t2m), "var");
  nc_put_att_text(ncid, t2m, "units", 1, "K");
  Check(nc_enddef(ncid), "enddef");
  std::vector<double> axis(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) axis[i] = north - 0.25 * i;
  nc_put_var_double(ncid, latVar, axis.data());
  for (int i = 0; i < points; ++i) axis[i] = west + 0.25 * i;
  nc_put_var_double(ncid, lonVar, axis.data());
  std::vector<float> frame(static_cast<std::size_t>(points) * points);
  const long long first = 1622505600LL;  // 2021-06-01 00:00 UTC
  for (int h = 0; h < days * 24; ++h) {
    const long long stamp = first + 3600LL * h;
    const std::size_t index = static_cast<std::size_t>(h);
    nc_put_var1_longlong(ncid, timeVar, &index, &stamp);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      frame[i] = static_cast<float>(273.15 + 19.0 + 7.0 * std::sin((h % 24 - 9) * 3.14159265 / 12) + 0.01 * (i % 17));
    }
    const std::size_t start[3] = {index, 0, 0}, count[3] = {1, static_cast<std::size_t>(points),
                                                            static_cast<std::size_t>(points)};
    Check(nc_put_vara_float(ncid, t2m, start, count, frame.data()), "values");
  }
  Check(nc_close(ncid), "close");
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_pet FOLDER [CELLS [DAYS...]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int cells = argc > 2 ? std::atoi(argv[2]) : 200;
  std::vector<int> periods;
  for (int i = 3; i < argc; ++i) periods.push_back(std::atoi(argv[i]));
  if (periods.empty()) periods = {31, 92};
  std::system(("mkdir -p " + folder).c_str());
  // The study area from 5 E, 50 N (its north-west corner), the file two points wider.
  const int points = static_cast<int>(std::ceil(cells / 120.0 / 0.25)) + 4;
  for (int days : periods) {
    const std::string run = folder + "/run" + std::to_string(days);
    const std::string input = folder + "/t2m-" + std::to_string(days) + ".nc";
    WriteRunFolder(run, 5.0, 50.0, cells);
    WriteTemperature(input, days, points, 4.5, 50.5);
    const std::string program = PREPARE_PET_PROGRAM;
    std::vector<std::string> words = {program, "--method", "hargreaves", "--grid", "study", input, run};
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /* O_WRONLY */, 0);
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ) != 0) return 1;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    std::printf("prepare_pet --method hargreaves, %d x %d points, %d days (%d hours): status %d, %.1f s, "
                "peak memory %.1f MB\n",
                cells, cells, days, days * 24, WEXITSTATUS(status), Seconds(start), usage.ru_maxrss / 1024.0);
  }
  return 0;
}
