// The wet week in both rain formats: a week of hourly ERA5-like rain (float tp in
// metres, 0.1 degree, 104 x 104 points, rain somewhere in every hour and drizzle
// over much of the area) prepared with --grid study for a study area of
// 1200 x 1200 cells of 30" (10 degrees square), once as input/rain.dat and once as
// input/rain.nc, each timed with its size and the peak memory of prepare_rain; then
// one pass of the rain reader over each file, and runoff_simulation on a generated
// basin from each (one step an hour), whose results must be the same bytes. Last,
// when Debian's cdo is on the PATH (scripts/install-bench-deps.sh), cdo remapcon
// of the same file onto the same 30" grid, against prepare_rain writing rain.dat.
//
//   bench_rain_formats FOLDER [--no-simulation]
//
// FOLDER receives the source, two run folders and cdo's file (about 4 GB).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netcdf.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "generated_basin.h"
#include "parameter_file.h"
#include "rain_blocks.h"
#include "test_support.h"

// Generates the input itself and then measures other programs on it, with main as the fixed
// sequence and files under one folder as the link between steps. WriteSource must finish first,
// because prepare_rain and cdo both read its file. Two run folders written from the same generated
// basin then differ only in the rain that prepare_rain puts there, which is what makes comparing
// the simulator's results meaningful. Spawn runs each program to its end before the next starts,
// so the timings do not overlap, while ReadSeconds times the reader inside this process.
extern char** environ;

using namespace runoff;

namespace {

// A cell is 1/120 degree, so 1200 cells from 5.0 east and 45.0 north reach 15.0 and 55.0.
constexpr int kColumns = 1200, kRows = 1200, kDays = 7;
constexpr double kWest = 5.0, kSouth = 45.0;
// The points run from 4.8 to 15.1 east and from 55.2 down to 44.9 north. They overlap the study
// area on every side, so its edge cells have source points around them; keep that margin when
// changing either grid.
constexpr int kSourceSide = 104;
constexpr double kSourceWest = 4.8, kSourceNorth = 55.2;

// Ends the whole process on an error, so callers carry on without testing a result.
void Check(int status, const char* what) {
  if (status != NC_NOERR) {
    std::fprintf(stderr, "%s: %s\n", what, nc_strerror(status));
    std::exit(1);
  }
}

// The length is passed without the terminating null, since netCDF stores an attribute's length
// itself. A failure is reported under the attribute's name.
void Text(int ncid, int variable, const char* name, const std::string& text) {
  Check(nc_put_att_text(ncid, variable, name, text.size(), text.c_str()), name);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A frontal band that sweeps east with drizzle ahead of it and showers behind, mm/h.
double WetWeekRain(int hour, double lon, double lat) {
  // Longitude of the front: it moves 0.08 degree east an hour and lies 0.3 degree further west for
  // each degree north. At latitude 50 it goes from 3.0 in hour 0 to 16.36 in hour 167, crossing
  // the whole area in the week.
  const double front = 3.0 + hour * 0.08 - 0.3 * (lat - 50.0);
  const double across = lon - front;
  double rain = 0.0;
  // Peaks at 4 mm/h on the front. The cut at 0.5 degree ahead falls where the band still gives 4 *
  // exp(-1), about 1.5 mm/h, so the rain has a sharp eastern edge there.
  if (across > -1.5 && across < 0.5) rain += 4.0 * std::exp(-across * across * 4.0);
  // Swings between 0 and 0.8 mm/h with latitude and hour, and adds to the band where the two
  // overlap, from 0 to 0.5 degree ahead.
  if (across > 0.0 && across < 3.0) rain += 0.4 * (1.0 + std::sin(lat * 3.0 + hour * 0.2));
  // The shower's centre drifts east from 6 and jumps back after 9 degrees, about every 82 hours,
  // while its latitude swings between 44 and 50.
  const double cx = 6.0 + std::fmod(hour * 0.11, 9.0), cy = 47.0 + 3.0 * std::sin(hour / 17.0);
  const double d2 = (lon - cx) * (lon - cx) + (lat - cy) * (lat - cy);
  // 12 mm/h at the centre, fading to about 0.03 mm/h at one degree, so the cut-off there hardly
  // shows.
  if (d2 < 1.0) rain += 12.0 * std::exp(-d2 * 6.0);
  return rain;
}

// Dimensions, variables and attributes are all defined before nc_enddef, and values are written
// only after it.
void WriteSource(const std::string& path) {
  const int hours = kDays * 24;
  int ncid = -1, time = -1, lat = -1, lon = -1, timeId = -1, latId = -1, lonId = -1, tpId = -1;
  Check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), path.c_str());
  Check(nc_def_dim(ncid, "valid_time", size_t(hours), &time), "valid_time");
  Check(nc_def_dim(ncid, "latitude", kSourceSide, &lat), "latitude");
  Check(nc_def_dim(ncid, "longitude", kSourceSide, &lon), "longitude");
  nc_def_var(ncid, "valid_time", NC_INT64, 1, &time, &timeId);
  Text(ncid, timeId, "units", "seconds since 1970-01-01");
  Text(ncid, timeId, "calendar", "proleptic_gregorian");
  nc_def_var(ncid, "latitude", NC_DOUBLE, 1, &lat, &latId);
  Text(ncid, latId, "units", "degrees_north");
  nc_def_var(ncid, "longitude", NC_DOUBLE, 1, &lon, &lonId);
  Text(ncid, lonId, "units", "degrees_east");
  const int dims[3] = {time, lat, lon};
  nc_def_var(ncid, "tp", NC_FLOAT, 3, dims, &tpId);
  Text(ncid, tpId, "units", "m");
  Text(ncid, tpId, "standard_name", "lwe_thickness_of_precipitation_amount");
  Check(nc_enddef(ncid), "enddef");
  std::vector<double> lats(kSourceSide), lons(kSourceSide);
  for (int i = 0; i < kSourceSide; ++i) {
    // Row 0 is the northernmost, so latitudes fall while longitudes rise; the frames below use the
    // same row order.
    lats[size_t(i)] = kSourceNorth - 0.1 * i;
    lons[size_t(i)] = kSourceWest + 0.1 * i;
  }
  nc_put_var_double(ncid, latId, lats.data());
  nc_put_var_double(ncid, lonId, lons.data());
  const long long first = 1625965200;  // 2021-07-11 01:00 UTC: the end of the week's first hour
  std::vector<float> frame(size_t(kSourceSide) * kSourceSide);
  for (int t = 0; t < hours; ++t) {
    // Each stamp closes its hour: the last, t = 167, is 2021-07-18 00:00 UTC.
    const long long stamp = first + 3600LL * t;
    const size_t at = size_t(t);
    nc_put_var1_longlong(ncid, timeId, &at, &stamp);
    for (int r = 0; r < kSourceSide; ++r) {
      for (int c = 0; c < kSourceSide; ++c) {
        // A rate in mm/h held for one hour is a depth in mm, and dividing by 1000 gives the metres
        // declared in units: 4 mm/h becomes 0.004.
        frame[size_t(r) * kSourceSide + c] = float(WetWeekRain(t, lons[size_t(c)], lats[size_t(r)]) / 1000.0);
      }
    }
    // One hour is written at a time, so a single frame is all that is held in memory.
    const size_t start[3] = {at, 0, 0}, count[3] = {1, kSourceSide, kSourceSide};
    Check(nc_put_vara_float(ncid, tpId, start, count, frame.data()), "tp");
  }
  // Closing can still write buffered data, so its status matters as much as that of the writes.
  Check(nc_close(ncid), path.c_str());
}

// A status of -1 stands for a program that could not be started or did not exit normally.
struct ChildRun {
  int status = -1;
  double seconds = 0.0;
  double peakMegabytes = 0.0;
};

// Takes the words by value because argv needs writable strings; the pointers stay valid as the
// vector is not changed after they are collected.
ChildRun Spawn(std::vector<std::string> words, const std::string& console) {
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output goes to the console file; the child's error messages still appear on this
  // program's standard error.
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  ChildRun run;
  // Looks the program up on the PATH when its name has no slash, which is how plain "cdo" is
  // found.
  if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the largest
  // peak among all children so far, hiding a smaller later one.
  wait4(child, &status, 0, &usage);
  posix_spawn_file_actions_destroy(&actions);
  run.seconds = Seconds(start);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives ru_maxrss in kilobytes, so this is in units of 1024 * 1024 bytes, whereas
  // FileMegabytes divides by 1e6.
  run.peakMegabytes = usage.ru_maxrss / 1024.0;
  return run;
}

// Gives 0 when the file cannot be examined, for instance because its program never wrote it.
double FileMegabytes(const std::string& path) {
  struct stat status{};
  return stat(path.c_str(), &status) == 0 ? double(status.st_size) / 1e6 : 0.0;
}

// One pass of the reader over the whole file, as the simulator's check makes it.
double ReadSeconds(const std::string& path, const RunParameters& parameters) {
  // The clock covers opening, the grid check and closing as well as the blocks; a failure gives -1
  // instead of a time.
  const auto start = std::chrono::steady_clock::now();
  RainFileReader reader;
  if (!OpenRainFile(reader, path)) return -1.0;
  // An empty string means that the file fits the run's grid and its 7 * 24 = 168 hours.
  const std::string mismatch = RainFileMismatch(reader, RunRainGrid(parameters), parameters.durationDays * 24);
  if (!mismatch.empty()) {
    std::fprintf(stderr, "%s\n", mismatch.c_str());
    return -1.0;
  }
  // One block is reused for every hour, so the pass measures reading and not the storing of a week
  // of rain.
  std::vector<float> block(size_t(parameters.inputRows) * size_t(parameters.inputColumns));
  RainBlockHeading heading;
  for (int hour = 0; hour < parameters.durationDays * 24; ++hour) {
    if (!ReadRainBlock(reader, parameters.inputRows, parameters.inputColumns, heading, block.data())) return -1.0;
  }
  CloseRainFile(reader);
  return Seconds(start);
}

// cdo wants cell centres, hence the half cell: xfirst is 5.00416666667 and yfirst 54.9958333333.
// The negative yinc makes the rows run from north to south.
void WriteCdoGrid(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  std::fprintf(file,
               "gridtype = lonlat\nxsize = %d\nysize = %d\nxfirst = %.12g\nxinc = %.12g\n"
               "yfirst = %.12g\nyinc = %.12g\n",
               kColumns, kRows, kWest + 0.5 / 120, 1.0 / 120, kSouth + kRows / 120.0 - 0.5 / 120, -1.0 / 120);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_rain_formats FOLDER [--no-simulation]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool simulate = !(argc > 2 && std::string(argv[2]) == "--no-simulation");
  std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
  const std::string source = folder + "/wet-week.nc";
  auto start = std::chrono::steady_clock::now();
  WriteSource(source);
  std::printf("wrote %s: %d hours of %d x %d points in %.1f s\n", source.c_str(), kDays * 24, kSourceSide,
              kSourceSide, Seconds(start));

  // The run folder: a generated basin over the study area, one time step an hour.
  RunFolder run;
  run.parameters.areaColumns = kColumns;
  run.parameters.areaRows = kRows;
  run.parameters.areaSouthWestLongitude = kWest;
  run.parameters.areaSouthWestLatitude = kSouth;
  run.parameters.durationDays = kDays;
  run.parameters.timeStepSeconds = 3600;
  run.parameters.spaceStep = 2;
  run.parameters.channelAreaThreshold = 200;
  BasinOptions basin;
  basin.outlets = 8;
  run.basin = GenerateBasin(kRows, kColumns, basin);
  run.rainText = std::string(1, '\n');  // replaced by prepare_rain
  const std::string datRun = folder + "/run-dat", ncRun = folder + "/run-nc";
  // Both folders come from the same run object, so basin and parameters are equal before
  // prepare_rain is called.
  WriteRunFolder(datRun, run);
  WriteRunFolder(ncRun, run);

  const std::string prepare = PREPARE_RAIN_PROGRAM;
  const ChildRun datPrepare =
      Spawn({prepare, "--grid", "study", source, datRun}, folder + "/prepare-dat.txt");
  const ChildRun ncPrepare =
      Spawn({prepare, "--rain-format", "nc", "--grid", "study", source, ncRun}, folder + "/prepare-nc.txt");
  const std::string datFile = datRun + "/input/rain.dat", ncFile = ncRun + "/input/rain.nc";
  // Read back after prepare_rain has run instead of taken from run.parameters, so the check uses
  // what the folder now holds. The same parameters serve both files, so rain.nc must match the
  // grid described in the rain.dat folder.
  const RunParameters parameters =
      ToRunParameters(ReadParameterFile(datRun + "/param-event.dat", kParameterCount));
  const double datRead = ReadSeconds(datFile, parameters);
  const double ncRead = ReadSeconds(ncFile, parameters);
  std::printf("\nformat   prepare_rain (status)  peak memory  file size   one reading pass\n");
  std::printf("rain.dat %8.1f s (%d)      %7.0f MB  %8.1f MB  %8.2f s\n", datPrepare.seconds, datPrepare.status,
              datPrepare.peakMegabytes, FileMegabytes(datFile), datRead);
  std::printf("rain.nc  %8.1f s (%d)      %7.0f MB  %8.1f MB  %8.2f s\n", ncPrepare.seconds, ncPrepare.status,
              ncPrepare.peakMegabytes, FileMegabytes(ncFile), ncRead);
  // The simulator reads its rain twice: the whole file is checked before the time
  // loop starts, then read window by window.
  std::printf("preparation plus one reading: %.2f x less time; with the simulator's two readings %.2f x;"
              " the file %.1f x smaller\n",
              (datPrepare.seconds + datRead) / (ncPrepare.seconds + ncRead),
              (datPrepare.seconds + 2 * datRead) / (ncPrepare.seconds + 2 * ncRead),
              FileMegabytes(datFile) / FileMegabytes(ncFile));

  if (simulate) {
    const std::string simulator = RUNOFF_SIMULATION_PATH;
    const ChildRun datRunning = Spawn({simulator, datRun}, folder + "/simulation-dat.txt");
    const ChildRun ncRunning = Spawn({simulator, ncRun}, folder + "/simulation-nc.txt");
    // Both runs must have succeeded before files are compared, so two failed runs cannot pass as
    // equal results.
    bool same = datRunning.status == 0 && ncRunning.status == 0;
    for (const char* result : {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"}) {
      same = same && ReadWholeFile(datRun + "/output/" + result) == ReadWholeFile(ncRun + "/output/" + result);
    }
    std::printf("\nrunoff_simulation from rain.dat: %.1f s, peak memory %.0f MB (status %d)\n", datRunning.seconds,
                datRunning.peakMegabytes, datRunning.status);
    std::printf("runoff_simulation from rain.nc:  %.1f s, peak memory %.0f MB (status %d)\n", ncRunning.seconds,
                ncRunning.peakMegabytes, ncRunning.status);
    std::printf("results: %s\n", same ? "the same bytes" : "DIFFERENT");
    std::printf("preparation plus simulation: %.1f s from rain.dat, %.1f s from rain.nc\n",
                datPrepare.seconds + datRunning.seconds, ncPrepare.seconds + ncRunning.seconds);
    // Differing results or a failed simulation end the benchmark with status 1, before the
    // comparison with cdo.
    if (!same) return 1;
  }

  // A missing cdo is no failure: the figures above stand by themselves and the exit status is 0.
  if (std::system("command -v cdo > /dev/null 2>&1") != 0) {
    std::printf("\ncdo is not installed (scripts/install-bench-deps.sh): no comparison with cdo remapcon\n");
    return 0;
  }
  const std::string grid = folder + "/study-grid.txt", remapped = folder + "/cdo-remapcon.nc";
  WriteCdoGrid(grid);
  // The operator and its grid file form one argument joined by a comma, followed by the input and
  // then the output.
  const ChildRun cdo = Spawn({"cdo", "-s", "-f", "nc4", "remapcon," + grid, source, remapped},
                                  folder + "/cdo.txt");
  std::printf("\ncdo remapcon onto the same %d x %d grid: %.1f s, peak memory %.0f MB, %.1f MB (status %d)\n",
              kColumns, kRows, cdo.seconds, cdo.peakMegabytes, FileMegabytes(remapped), cdo.status);
  std::printf("prepare_rain writing rain.dat: %.1f s, %.2f x the time of cdo\n", datPrepare.seconds,
              datPrepare.seconds / cdo.seconds);
  return 0;
}
