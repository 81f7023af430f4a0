// prepare_rain on rain files laid out as ERA5, ERA5-Land, IMERG, CHIRPS and radar
// composites ship them, written small by the tests; the amounts in rain.dat checked
// against values worked by hand.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <numbers>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sstream>
#include <tuple>

#ifdef RUNOFF_HAVE_ECCODES
#include <eccodes.h>
#endif

#include "arguments.h"
#include "command_line.h"
#include "hourly_rain.h"
#include "preparation.h"
#include "rain_product_files.h"
#include "rain_product_hdf5.h"
#include "rain_regrid.h"
#include "rain_source.h"
#include "gdal_errors.h"
#include "raster_io.h"
#include "parameter_file.h"
#include "prepare_program_support.h"
#include "run_parameters_text.h"
#include "terrain_grid.h"
#include "test_support.h"

namespace runoff {

namespace {

// Thirty arc-seconds in degrees, 30 / 3600. Twelve cells span 0.1 degree and 24 span 0.2, which
// gives the study areas of the tests round edges.
constexpr double kCell = 1.0 / 120;

// The raster library is started here because several tests create GeoTIFF or GRIB files
// themselves, ahead of the program's own run. The scratch folder is already made by then, as path
// is initialised before the constructor body runs.
struct Folder {
  Folder() { StartRasterLibrary(); }
  std::string path = MakeScratchFolder("rain_products");
  ~Folder() {
    // HasFailure looks at the running test, so a failed one leaves its files behind to look at,
    // while a passing one removes them.
    if (!::testing::Test::HasFailure()) RemoveTree(path);
  }
};

// A run folder whose study area has its north-west corner at west, north and
// columns x rows cells of 30".
void WriteRunFolder(const std::string& folder, double west, double north, int columns, int rows) {
  // MakeTerrainGrid takes the rows first, the reverse of this function's own order. The study
  // areas of these tests are all square, so a swap here would not show in their results.
  TerrainGrid grid = MakeTerrainGrid(rows, columns);
  grid.westLongitude = west;
  grid.northLatitude = north;
  MakeFolder(folder + "/run");
  MakeFolder(folder + "/run/input");
  WriteTextFile(folder + "/run/param-event.dat", FormatParameterFile(DefaultParameterValues(grid)));
}

// Runs the parser and the main routine of prepare_rain inside the test process, with file names
// given relative to folder. argv holds pointers into arguments, which is this function's own copy
// and outlives the call. The lambda itself returns only 0; a refusal reaches the tests as status 1
// from RunInFolder, with the message in output.
ProgramResult PrepareRainIn(const std::string& folder, std::vector<std::string> arguments) {
  return RunInFolder(folder, [&] {
    std::vector<const char*> argv{"prepare_rain"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    PrepareRain(ParseRainArguments(MakeCommandLine(static_cast<int>(argv.size()), argv.data())));
    return 0;
  });
}

// One hour of rain.dat: six heading numbers, beginning with year, month, day and hour, then one
// value for each point of the rain grid.
struct RainBlock {
  std::vector<int> heading;
  std::vector<float> values;
};

// Splits the text by count alone: six heading numbers, then points values, until no further number
// follows. points must therefore equal the rain grid's columns times rows; were a grid of 9 points
// read as 4, the fifth value would be taken for the next heading.
std::vector<RainBlock> ReadRainBlocks(const std::string& path, int points) {
  std::istringstream text(ReadWholeFile(path));
  std::vector<RainBlock> blocks;
  RainBlock block;
  block.heading.resize(6);
  while (text >> block.heading[0]) {
    for (int i = 1; i < 6; ++i) text >> block.heading[i];
    block.values.resize(static_cast<std::size_t>(points));
    for (float& value : block.values) text >> value;
    blocks.push_back(block);
  }
  return blocks;
}

// Takes the seven words after the first four: two point counts, two spacings, the western
// longitude, the southern latitude and the number of days. The position is that of a point, not of
// an edge: 6.25 for a cell from 6.2 to 6.3. The words stay text, so a comparison also covers how
// the numbers are printed, "10" and not "10.0".
std::vector<std::string> RainGridValues(const std::string& folder) {
  const std::vector<std::string> words = ReadWords(folder + "/run/param-event.dat");
  return std::vector<std::string>(words.begin() + 4, words.begin() + 11);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ERA5 as the older netCDF-3 downloads: int16 packed tp in metres, latitude from the
// north, longitude 0..350 over the globe (coarse, so that the file stays small).
NcFile Era5Packed(int stamps, long long firstStamp) {
  NcFile file;
  file.format = NC_CLASSIC_MODEL;
  file.dimensions = {{"longitude", 36}, {"latitude", 3}, {"time", static_cast<std::size_t>(stamps)}};
  std::vector<double> hours;
  for (int t = 0; t < stamps; ++t) hours.push_back(static_cast<double>((firstStamp + t * 3600LL + 2208988800LL) / 3600));
  std::vector<double> raw;
  for (int t = 0; t < stamps; ++t) {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 36; ++x) raw.push_back(t % 7 * 100 + y * 36 + x);
    }
  }
  file.variables = {
      {"longitude", NC_FLOAT, {"longitude"}, Axis(0, 10, 36), {{"units", "degrees_east"}, {"long_name", "longitude"}}, {}},
      {"latitude", NC_FLOAT, {"latitude"}, Axis(60, -10, 3), {{"units", "degrees_north"}, {"long_name", "latitude"}}, {}},
      {"time", NC_INT, {"time"}, hours, {{"units", "hours since 1900-01-01 00:00:00.0"}, {"long_name", "time"},
                                           {"calendar", "gregorian"}}, {}},
      {"tp", NC_SHORT, {"time", "latitude", "longitude"}, raw,
       {{"units", "m"}, {"long_name", "Total precipitation"}},
       {{"scale_factor", 1e-4}, {"add_offset", 0.0}, {"_FillValue", -32767}, {"missing_value", -32767}}},
  };
  file.globals = {{"Conventions", "CF-1.6"}};
  return file;
}

TEST(RainProducts, Era5PackedAcrossTheZeroMeridianFromTheNorth) {
  Folder folder;
  // The study area straddles 0 degrees: the file's 0..350 is read across its seam.
  WriteRunFolder(folder.path, -0.05, 50.05, 12, 12);
  const long long first = UtcSecondsOf(2021, 7, 14, 0);
  NcFile file = Era5Packed(48, first);
  file.variables[3].values[1 * 108 + 2 * 36 + 1] = -32767;  // 01:00, 40 N, 10 E: missing
  WriteNetCdf(folder.path + "/era5.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"era5.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  // 00:00 holds 2021-07-13 23:00 to 24:00; the last 23 stamps do not complete 2021-07-15.
  EXPECT_TRUE(Contains(result.output, "Note: the hours outside the run's whole days are left out: "
                                      "2021-07-13 23:00 to 2021-07-14 00:00 UTC, 2021-07-15 00:00 to 23:00 UTC"))
      << result.output;
  EXPECT_TRUE(Contains(result.output, "Note: 1 no-data or negative values are written as 0")) << result.output;
  // 3 x 3 points 10 degrees apart, from 350 (as -10) to 10 E and 60 to 40 N.
  EXPECT_EQ(RainGridValues(folder.path), (std::vector<std::string>{"3", "3", "10", "10", "-10", "40", "1"}));
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  EXPECT_EQ(blocks[23].heading, (std::vector<int>{2021, 7, 14, 24, 0, 0}));
  // Hour 1 is the stamp 01:00 (index 1): raw 100 + 36 y + x, times 0.1 mm.
  EXPECT_EQ(blocks[0].values, (std::vector<float>{13.5f, 10.0f, 10.1f, 17.1f, 13.6f, 13.7f, 20.7f, 17.2f, 0.0f}));
  // Hour 24 is the stamp of 2021-07-15 00:00 (index 24, raw 24 mod 7 = 3 hundred).
  EXPECT_FLOAT_EQ(blocks[23].values[4], 0.1f * (300 + 36));
}

// ERA5 as the newer netCDF-4 downloads: float tp in metres on a valid_time axis in
// seconds, a scalar number and expver, latitude from the north.
NcFile Era5Newer(const std::vector<long long>& stamps, int members) {
  NcFile file;
  file.format = NC_NETCDF4;
  const std::size_t steps = stamps.size();
  file.dimensions = {{"valid_time", steps}, {"latitude", 5}, {"longitude", 5}};
  std::vector<std::string> dims = {"valid_time", "latitude", "longitude"};
  // Only a file of several members gets the extra dimension. It goes first both in the file and in
  // tp, and the value loops below, members outside and stamps inside, depend on that order.
  if (members > 1) {
    file.dimensions.insert(file.dimensions.begin(), {"number", static_cast<std::size_t>(members)});
    dims.insert(dims.begin(), "number");
  }
  std::vector<double> values;
  for (int m = 0; m < members; ++m) {
    for (std::size_t t = 0; t < steps; ++t) {
      // The rain is uniform in space and time: 2.1 mm for member 0, 3.1 mm for member 1, 4.1 mm
      // for member 2. An amount thus tells the member and the unit, while the order of the hours
      // has to be checked by the headings.
      for (int i = 0; i < 25; ++i) values.push_back(0.0021 + 0.001 * m);
    }
  }
  // Positions matter here: the refusal test changes valid_time as variables[0], longitude as
  // variables[2] and tp as variables[4]. It also counts on units being the first text of tp and
  // calendar the second text of the time axis.
  file.variables = {
      {"valid_time", NC_INT64, {"valid_time"}, std::vector<double>(stamps.begin(), stamps.end()),
       {{"units", "seconds since 1970-01-01"}, {"calendar", "proleptic_gregorian"}, {"standard_name", "time"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(50.5, -0.25, 5), {{"units", "degrees_north"}, {"standard_name", "latitude"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(5.5, 0.25, 5), {{"units", "degrees_east"}, {"standard_name", "longitude"}}, {}},
      {"expver", NC_INT, {}, {1}, {{"long_name", "experiment version"}}, {}},
      {"tp", NC_FLOAT, dims, values,
       {{"units", "m"}, {"GRIB_paramId", "228"}, {"GRIB_shortName", "tp"}, {"long_name", "Total precipitation"}},
       {{"_FillValue", std::nan("")}}},
  };
  // number is added behind tp, which so keeps its position. With one member it is a scalar without
  // a dimension, and the file holds plain (time, latitude, longitude) rain; with more it is an
  // axis counting from 0.
  if (members == 1) {
    file.variables.push_back({"number", NC_INT64, {}, {0}, {{"long_name", "ensemble member numerical id"}}, {}});
  } else {
    file.variables.push_back({"number", NC_INT64, {"number"}, Axis(0, 1, members), {{"long_name", "ensemble member"}}, {}});
  }
  return file;
}

// The ERA5 stamps close their hours, so a first stamp of 01:00 and a count of 24 cover one whole
// day, ending with 00:00 of the next.
std::vector<long long> HourlyStamps(long long first, int count) {
  std::vector<long long> stamps;
  for (int i = 0; i < count; ++i) stamps.push_back(first + 3600LL * i);
  return stamps;
}

TEST(RainProducts, Era5NewerFilesInAnyOrderMetresPerHour) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);  // 6.0..6.2 E, 49.8..50.0 N
  // Two files of a day each (stamps 01:00 to 00:00 of the next day), given late first.
  WriteNetCdf(folder.path + "/b.nc", Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 15, 1), 24), 1));
  WriteNetCdf(folder.path + "/a.nc", Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 1));
  const ProgramResult result = PrepareRainIn(folder.path, {"b.nc", "a.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_FALSE(Contains(result.output, "left out")) << result.output;
  // Points 6.0 and 6.25 hold the area's cell centres; one point around: 5.75 to 6.5, 50.25 to 49.5.
  EXPECT_EQ(RainGridValues(folder.path), (std::vector<std::string>{"4", "4", "0.25", "0.25", "5.75", "49.5", "2"}));
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 16);
  ASSERT_EQ(blocks.size(), 48u);
  // Both files hold the same amounts, so it is the heading that shows the hours in order of time
  // although the later file was given first.
  EXPECT_EQ(blocks[24].heading, (std::vector<int>{2021, 7, 15, 1, 0, 0}));
  for (const RainBlock& block : blocks) EXPECT_EQ(block.values, std::vector<float>(16, 2.1f));

  // The second day alone; the first is left out with a note.
  const ProgramResult second = PrepareRainIn(folder.path, {"--start", "2021-07-15", "--end", "2021-07-15", "a.nc", "b.nc", "run"});
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(Contains(second.output, "left out: 2021-07-14 00:00 to 2021-07-15 00:00 UTC")) << second.output;
  // The second run in the same run folder replaces the earlier rain: 24 blocks in place of 48, and
  // the number of days goes back from 2 to 1.
  const std::vector<RainBlock> day = ReadRainBlocks(folder.path + "/run/input/rain.dat", 16);
  ASSERT_EQ(day.size(), 24u);
  EXPECT_EQ(day[0].heading, (std::vector<int>{2021, 7, 15, 1, 0, 0}));
  EXPECT_EQ(RainGridValues(folder.path)[6], "1");
}

TEST(RainProducts, EnsembleFilesNeedOneMemberWhichTheReaderSelects) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  // Three members with 2.1, 3.1 and 4.1 mm. prepare_rain has to stop at such a file, while the
  // reader underneath takes one member through its options, as the second half of the test shows.
  WriteNetCdf(folder.path + "/ens.nc", Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 3));
  const ProgramResult result = PrepareRainIn(folder.path, {"ens.nc", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "ens.nc: the variable tp has 3 ensemble members (dimension number)"))
      << result.output;
  RainSourceOptions options;
  // Members count from 0, so this is the third one, with 0.0021 + 0.002 = 0.0041.
  options.member = 2;
  const RainSource source = OpenRainSource(folder.path + "/ens.nc", options);
  RainFileCursor cursor;
  std::vector<double> values;
  ReadRainWindow(cursor, source, 3, {1, 2, 0, 1}, values);
  // The two values of the window come back in the file's own metres, not in mm. The cast through
  // float repeats the rounding of the NC_FLOAT variable; without it this exact comparison would
  // fail.
  EXPECT_EQ(values, std::vector<double>(2, static_cast<double>(static_cast<float>(0.0021 + 0.002))));
}

// prepare_rain with its standard error too.
ProgramResult PrepareRainWithErrors(const std::string& folder, const std::vector<std::string>& arguments,
                                    std::string& errors) {
  std::ostringstream captured;
  std::streambuf* const standardError = std::cerr.rdbuf(captured.rdbuf());
  const ProgramResult result = PrepareRainIn(folder, arguments);
  std::cerr.rdbuf(standardError);
  errors = captured.str();
  return result;
}

// After writing, the rain over the study area as the simulator takes it (each cell
// the rain of its nearest point): the depth, the volume and the largest hourly
// amount with its hour and point; the points around the study area that no cell
// takes do not count.
TEST(RainProducts, RainWrittenIsSummedOverTheStudyArea) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);  // 6.0..6.2 E, 49.8..50.0 N
  NcFile file = Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 1);  // 2.1 mm each hour
  file.variables[4].values[5 * 25 + 1 * 5 + 1] = 0.05;    // 05:00 to 06:00 at 5.75 E, 50.25 N: no cell's
  file.variables[4].values[5 * 25 + 2 * 5 + 3] = 0.0121;  // and 12.1 mm at 6.25 E, 50 N
  WriteNetCdf(folder.path + "/peak.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"peak.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::size_t at = result.output.find("Rain written over the study area: ");
  ASSERT_NE(at, std::string::npos) << result.output;
  double depth = 0.0, volume = 0.0;
  ASSERT_EQ(std::sscanf(result.output.c_str() + at, "Rain written over the study area: %lf mm in all, %lf m3", &depth,
                        &volume), 2) << result.output;
  // The cells of the study area nearest the point 6.25 E, 50 N: the 9 columns east of
  // 6.125 E and the 15 rows north of 49.875 N. Each cell 926.6 m by 926.6 m times
  // the cosine of its latitude (the model's 3.14 for pi).
  double area = 0.0, peakArea = 0.0;
  for (int i = 0; i < 24; ++i) {
    const double latitude = 49.8 + (i + 0.5) / 120;
    const double cell = 926.6 * static_cast<float>(926.6f * static_cast<float>(std::cos(latitude * 3600 / 3600 / 180 * 3.14)));
    area += 24 * cell;
    if (i >= 9) peakArea += 9 * cell;
  }
  const double expectedVolume = (24 * 2.1 * area + (12.1 - 2.1) * peakArea) / 1000.0;
  EXPECT_NEAR(volume / expectedVolume, 1.0, 1e-5) << result.output;
  EXPECT_NEAR(depth, expectedVolume / area * 1000.0, 0.006) << result.output;
  EXPECT_TRUE(Contains(result.output, "; the largest hourly amount 12.10 mm, 2021-07-14 05:00 to 06:00 UTC at "
                                      "longitude 6.25, latitude 50\n")) << result.output;
}

// Missing values over the study area: written as 0 and listed by hour with the
// share of the study area they fill (--missing zero, the default), or refused. The
// study area takes the rain of 4 points: 6.0 E for its western 15 columns of 24,
// 6.25 E for the other 9, each at 50 N and 49.75 N; the points around it count
// in the note of all values but fill no part of the area.
TEST(RainProducts, MissingValuesListedByHourOrRefused) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);  // 6.0..6.2 E, 49.8..50.0 N
  const double nan = std::nan("");
  // Index of latitude y (50.5 N down by 0.25) and longitude x (5.5 E up by 0.25).
  auto point = [](std::size_t t, std::size_t y, std::size_t x) { return t * 25 + y * 5 + x; };
  NcFile file = Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 1);
  std::vector<double>& values = file.variables[4].values;
  values[point(2, 2, 2)] = nan;  // 02:00 to 03:00: the western 15 columns, 62.5 %,
  values[point(2, 3, 2)] = nan;
  values[point(2, 1, 1)] = nan;  // and a point around the area
  for (std::size_t i = 0; i < 25; ++i) values[point(4, 0, 0) + i] = nan;  // 04:00 to 05:00: all
  values[point(7, 4, 4)] = nan;  // 07:00 to 08:00: around the area only
  WriteNetCdf(folder.path + "/gaps.nc", file);
  // Twelve hours of the western columns, the twelfth of all.
  NcFile many = Era5Newer(HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 1);
  for (std::size_t t = 0; t < 12; ++t) {
    many.variables[4].values[point(t, 2, 2)] = nan;
    many.variables[4].values[point(t, 3, 2)] = nan;
  }
  many.variables[4].values[point(11, 2, 3)] = nan;
  many.variables[4].values[point(11, 3, 3)] = nan;
  WriteNetCdf(folder.path + "/many.nc", many);
  std::string errors;
  ProgramResult result = PrepareRainWithErrors(folder.path, {"gaps.nc", "run"}, errors);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "Note: 20 no-data or negative values are written as 0")) << result.output;
  EXPECT_EQ(errors,
            "Note: missing values are written as 0 in 2 of 24 hours (the share of the study area):\n"
            "  2021-07-14 04:00 to 05:00 UTC  100.0 %\n"
            "  2021-07-14 02:00 to 03:00 UTC  62.5 %\n"
            "  in all 6.8 % of the study area over the run\n");
  result = PrepareRainWithErrors(folder.path, {"many.nc", "run"}, errors);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(errors, "in 12 of 24 hours (the share of the study area, the worst ten):\n"
                               "  2021-07-14 11:00 to 12:00 UTC  100.0 %\n"
                               "  2021-07-14 00:00 to 01:00 UTC  62.5 %\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 12) << errors;
  EXPECT_TRUE(Contains(errors, "  in all 32.8 % of the study area over the run\n")) << errors;
  // Refused: nothing is written.
  const std::string before = ReadWholeFile(folder.path + "/run/input/rain.dat");
  result = PrepareRainWithErrors(folder.path, {"--missing", "refuse", "gaps.nc", "run"}, errors);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "gaps.nc: 3 missing or negative values in 2021-07-14 02:00 to 03:00 UTC, "
                                      "62.5 % of the study area; --missing zero writes them as 0"))
      << result.output;
  EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), before);
  EXPECT_FALSE(FileExists(folder.path + "/run/input/rain.dat.partial"));
}

// A flux in kg m-2 s-1 found by its standard_name among other variables, on a time
// axis with bounds.
TEST(RainProducts, PrecipitationFluxByStandardNameWithTimeBounds) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  const long long first = UtcSecondsOf(2021, 1, 1, 0);
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"time", 24}, {"bnds", 2}, {"lat", 2}, {"lon", 2}};
  std::vector<double> middles, bounds, flux, temperature;
  // Each stamp is the middle of its hour, 00:30 for the first, so the stamp alone does not say
  // which hour is meant; the bounds 00:00 and 01:00 do. Stamps and bounds are all in minutes since
  // 1970, as the units of the time axis say.
  for (int t = 0; t < 24; ++t) {
    middles.push_back((first + 3600.0 * t + 1800.0) / 60.0);
    bounds.push_back((first + 3600.0 * t) / 60.0);
    bounds.push_back((first + 3600.0 * (t + 1)) / 60.0);
    for (int i = 0; i < 4; ++i) {
      // Even hours get 1e-4 and odd hours 2e-4, so a shift by one hour would swap the 0.36 and
      // 0.72 mm expected in the first two blocks.
      flux.push_back(1e-4 * (t % 2 + 1));
      // The temperature has the same dimensions as the flux, so shape alone cannot tell which of
      // the two variables is the rain.
      temperature.push_back(280.0);
    }
  }
  file.variables = {
      {"time", NC_DOUBLE, {"time"}, middles, {{"units", "minutes since 1970-01-01 00:00:00"}, {"bounds", "time_bnds"}}, {}},
      {"time_bnds", NC_DOUBLE, {"time", "bnds"}, bounds, {}, {}},
      {"lat", NC_FLOAT, {"lat"}, Axis(49.95, 0.1, 2), {{"units", "degrees_north"}}, {}},
      {"lon", NC_FLOAT, {"lon"}, Axis(6.05, 0.1, 2), {{"units", "degrees_east"}}, {}},
      {"tas", NC_FLOAT, {"time", "lat", "lon"}, temperature, {{"units", "K"}, {"standard_name", "air_temperature"}}, {}},
      {"pr", NC_DOUBLE, {"time", "lat", "lon"}, flux, {{"units", "kg m-2 s-1"}, {"standard_name", "precipitation_flux"}}, {}},
  };
  WriteNetCdf(folder.path + "/pr.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"pr.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "Rain file pr.nc: pr in kg m-2 s-1 (a rate)")) << result.output;
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 4);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].values, std::vector<float>(4, 0.36f));  // 1e-4 kg m-2 s-1 = 0.36 mm/h
  EXPECT_EQ(blocks[1].values, std::vector<float>(4, 0.72f));
}

// ERA5-Land: tp accumulated from 00 UTC, the stamp 00 UTC holding the whole previous day.
NcFile Era5Land(const std::vector<double>& accumulatedMetres, long long firstStamp) {
  NcFile file;
  file.format = NC_NETCDF4;
  const std::size_t steps = accumulatedMetres.size();
  file.dimensions = {{"valid_time", steps}, {"latitude", 2}, {"longitude", 2}};
  std::vector<double> values;
  // One value for each of the 2 x 2 cells: only the course in time matters in this product's test,
  // not the place in the grid.
  for (double value : accumulatedMetres) values.insert(values.end(), 4, value);
  file.variables = {
      {"valid_time", NC_INT64, {"valid_time"}, [&] {
         std::vector<double> stamps;
         for (std::size_t t = 0; t < steps; ++t) stamps.push_back(static_cast<double>(firstStamp + 3600LL * t));
         return stamps;
       }(), {{"units", "seconds since 1970-01-01"}, {"calendar", "proleptic_gregorian"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(50.05, -0.1, 2), {{"units", "degrees_north"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(6.05, 0.1, 2), {{"units", "degrees_east"}}, {}},
      {"tp", NC_DOUBLE, {"valid_time", "latitude", "longitude"}, values, {{"units", "m"}}, {}},
  };
  return file;
}

TEST(RainProducts, Era5LandDeaccumulatedAtMidnight) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  // Hour h of the day (1 to 24) rains h/10 mm: the accumulation at h is h(h+1)/20 mm.
  std::vector<double> accumulated;
  for (int h = 1; h <= 24; ++h) accumulated.push_back(1e-3 * h * (h + 1) / 20.0);
  accumulated.push_back(1e-3 * 0.5);  // 2021-07-15 01:00: the next day starts anew
  WriteNetCdf(folder.path + "/land.nc", Era5Land(accumulated, UtcSecondsOf(2021, 7, 14, 1)));
  ProgramResult result = PrepareRainIn(folder.path, {"--deaccumulate", "daily", "land.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 4);
  ASSERT_EQ(blocks.size(), 24u);
  for (int h = 1; h <= 24; ++h) {
    EXPECT_NEAR(blocks[static_cast<std::size_t>(h - 1)].values[3], h / 10.0, 1e-6) << "hour " << h;
  }
  // Without de-accumulation the accumulation is refused, naming the option, and the
  // rain written before stands: the step after the run shows the fall back.
  const std::string deaccumulated = ReadWholeFile(folder.path + "/run/input/rain.dat");
  result = PrepareRainIn(folder.path, {"land.nc", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "land.nc: the values rise through each day and fall back at the day's first "
                                      "step (2021-07-15 00:00 to 01:00 UTC): they are accumulated from 00 UTC; "
                                      "read them with --deaccumulate daily"))
      << result.output;
  EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), deaccumulated);
  EXPECT_FALSE(FileExists(folder.path + "/run/input/rain.dat.partial"));
  // A download of the day alone shows no fall back; tp that rises hour after hour
  // through the day is ERA5-Land's running total all the same.
  accumulated.pop_back();
  WriteNetCdf(folder.path + "/day.nc", Era5Land(accumulated, UtcSecondsOf(2021, 7, 14, 1)));
  result = PrepareRainIn(folder.path, {"day.nc", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "day.nc: the values rise from hour to hour through the day: they are "
                                      "accumulated from 00 UTC; read them with --deaccumulate daily"))
      << result.output;
  // Unless they are said to be the hours' own amounts (a storm that grows all day).
  result = PrepareRainIn(folder.path, {"--deaccumulate", "none", "day.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 4);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_NEAR(blocks[23].values[3], 24 * 25 / 20.0, 1e-5);  // the value of hour 24 as it stands

  // A fall of the accumulation within a day is no accumulation from 00 UTC.
  accumulated[5] = accumulated[4] - 1e-4;
  WriteNetCdf(folder.path + "/falls.nc", Era5Land(accumulated, UtcSecondsOf(2021, 7, 14, 1)));
  const std::string before = ReadWholeFile(folder.path + "/run/input/rain.dat");
  result = PrepareRainIn(folder.path, {"--deaccumulate", "daily", "falls.nc", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "falls.nc: de-accumulation gives -0.1 mm for 2021-07-14 05:00 to 06:00 UTC"))
      << result.output;
  EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), before);
}

// An ensemble forecast as the producers' netCDF conversion ships it: tp in metres
// over (time, number, latitude, longitude), the time axis the steps' valid times in
// "hours since 1900-01-01", accumulated from the base time 2021-07-12 12 UTC through
// each step and never reset, in steps of 3 and 6 hours.
// Member m holds (m + 1) / 2 of the accumulations given (member 1 those themselves).
NcFile EnsembleForecast(const std::vector<int>& stepHours, const std::vector<double>& accumulatedMm,
                        int members, const char* units = "m") {
  NcFile file;
  file.format = NC_NETCDF4;
  const std::size_t steps = stepHours.size();
  file.dimensions = {{"time", steps}, {"number", static_cast<std::size_t>(members)},
                     {"latitude", 2}, {"longitude", 2}};
  // 1900 lies before 1970, so UtcSecondsOf(1900, 1, 1) is negative and the difference is the full
  // number of hours from 1900 to the base time, which the time axis counts from.
  const double base = static_cast<double>(UtcSecondsOf(2021, 7, 12, 12) - UtcSecondsOf(1900, 1, 1)) / 3600.0;
  std::vector<double> times, values;
  for (int hours : stepHours) times.push_back(base + hours);
  for (std::size_t t = 0; t < steps; ++t) {
    // The nesting, steps outside and members inside, follows the dimensions of tp, (time, number,
    // latitude, longitude). With three members the factors are 0.5, 1 and 1.5, so a read from the
    // wrong member gives other amounts.
    for (int m = 0; m < members; ++m) values.insert(values.end(), 4, 1e-3 * accumulatedMm[t] * (m + 1) / 2.0);
  }
  // units changes only the text on tp; the values are metres whatever it says. That is enough for
  // a file that is to be refused for its unit.
  file.variables = {
      {"time", NC_INT, {"time"}, times, {{"units", "hours since 1900-01-01 00:00:00.0"}, {"calendar", "gregorian"}}, {}},
      {"number", NC_INT, {"number"}, Axis(0, 1, members), {{"long_name", "ensemble_member"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(50.05, -0.1, 2), {{"units", "degrees_north"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(6.05, 0.1, 2), {{"units", "degrees_east"}}, {}},
      {"tp", NC_FLOAT, {"time", "number", "latitude", "longitude"}, values,
       {{"units", units}, {"long_name", "Total precipitation"}}, {}},
  };
  return file;
}

// Steps ending 3, 6 and 12 h after the base (the day before the run), 3-hourly to 12
// UTC of 2021-07-13, 6-hourly to 06 UTC of 2021-07-14 (the first step is as long as
// the most common one: the stamps alone do not tell the base time); in mm, with
// rounding noise of -0.0004 mm (12 UTC) that is taken as no rain.
const std::vector<int> kForecastSteps = {3, 6, 12, 15, 18, 21, 24, 30, 36, 42};
// One accumulation for each entry of kForecastSteps; EnsembleForecast walks both lists with one
// index, so their lengths must agree. The differences are 1, 3 and 6 mm before 2021-07-13, then 3,
// 0, 6, -0.0004, 12 and 6 mm on that day, and 3.0004 mm after it.
const std::vector<double> kForecastMm = {1, 4, 10, 13, 13, 19, 18.9996, 30.9996, 36.9996, 40};

TEST(RainProducts, EnsembleForecastDeaccumulatedFromItsBaseTime) {
  Folder folder;
  WriteNetCdf(folder.path + "/ens.nc", EnsembleForecast(kForecastSteps, kForecastMm, 3));
  RainSourceOptions sourceOptions;
  // Member 1 has the factor (1 + 1) / 2 = 1, so the expected rates can be worked straight from
  // kForecastMm.
  sourceOptions.member = 1;
  std::vector<RainSource> sources = {OpenRainSource(folder.path + "/ens.nc", sourceOptions)};
  // The calls build on each other: first the intervals of the sources, then the plan over them,
  // then the regridding, and last the stream, which takes all of these.
  ResolveRainIntervals(sources);
  HourlyRainOptions options;
  options.steps.accumulation = RainAccumulation::Forecast;
  // The steps are 3 and 6 hours long. Each amount is divided evenly among the hours of its step,
  // which has to be asked for: the refusal test below shows the message without it.
  options.steps.disaggregateUniform = true;
  const HourlyRainPlan plan = PlanHourlyRain(sources, options);
  // The day 2021-07-13 is whole; the step that ends at its start is read only for its
  // accumulation.
  EXPECT_EQ(plan.start, UtcSecondsOf(2021, 7, 13));
  EXPECT_EQ(plan.hours, 24);
  // The primer ends at 10 mm, and the first step of the day at 13 mm. Without that earlier value
  // the difference of 3 mm over 00 to 03 UTC could not be formed. The checks that follow read
  // plan.primer, so the test stops here if there is none.
  ASSERT_TRUE(plan.hasPrimer);
  EXPECT_EQ(plan.primer.interval.start, UtcSecondsOf(2021, 7, 12, 18));
  EXPECT_EQ(plan.primer.interval.end, UtcSecondsOf(2021, 7, 13));
  // The primer's hours, 18:00 to 00:00, are among those that the note lists as left out: it is
  // read but gives no rain of its own.
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_TRUE(Contains(plan.notes[0], "2021-07-12 12:00 to 2021-07-13 00:00 UTC, 2021-07-14 00:00 to 06:00 UTC"))
      << plan.notes[0];
  // The edges are west, south, east, north and the cell size, the same area that WriteRunFolder
  // makes of 6.0, 50.0 and 12 x 12 cells.
  const RainRegrid regrid = PlanRainRegrid(sources.front(), {6.0, 49.9, 6.1, 50.0, kCell}, RainGridChoice{});
  HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, options);
  // Worked by hand from the accumulations: 3 mm over 00-03, nothing to 06, 6 mm to 09,
  // noise to 12, 12 mm over 12-18, 6 mm over 18-24.
  std::vector<double> expected;
  // Amount divided by length of step: 3 / 3 = 1, 0, 6 / 3 = 2 and 0 mm/h for the four steps of 3
  // hours, then 12 / 6 = 2 and 6 / 6 = 1 for the two steps of 6 hours.
  for (double rate : {1.0, 0.0, 2.0, 0.0}) expected.insert(expected.end(), 3, rate);
  for (double rate : {2.0, 1.0}) expected.insert(expected.end(), 6, rate);
  std::vector<float> frame;
  for (int hour = 0; hour < 24; ++hour) {
    NextRainHour(stream, frame);
    ASSERT_EQ(frame.size(), 4u);
    // The tolerance is narrow enough to see the noise: -0.0004 mm over 3 hours is -0.00013 mm/h,
    // which would fail against 0. The next step must also count from 18.9996, not from 19;
    // otherwise it would give 11.9996 / 6 = 1.99993 mm/h and fail too.
    for (float value : frame) EXPECT_NEAR(value, expected[static_cast<std::size_t>(hour)], 2e-5) << "hour " << hour;
  }
  // Rounding noise that is set to 0 does not count as a missing value.
  EXPECT_EQ(stream.missing, 0);
  // Member 0 holds half of every accumulation.
  sourceOptions.member = 0;
  sources = {OpenRainSource(folder.path + "/ens.nc", sourceOptions)};
  ResolveRainIntervals(sources);
  // The plan and the regridding are used again, since both members share one time axis and one
  // grid. The first step now holds 1.5 mm over 3 hours, or 0.5 mm/h.
  HourlyRainStream half = StartHourlyRain(sources, plan, regrid, options);
  NextRainHour(half, frame);
  EXPECT_NEAR(frame[0], 0.5, 1e-5);
}

// The same product with the forecast's steps as their own axis, as GRIB fields come
// converted with the reference time kept: a scalar time (forecast_reference_time,
// 2021-07-13 00 UTC), a step axis in hours from 0, valid_time over it, and tp over
// (number, step, latitude, longitude). The first step of 6 hours is longer than the
// others: only the reference time tells where it begins.
TEST(RainProducts, EnsembleForecastStepsAfterTheirReferenceTime) {
  Folder folder;
  // Step 0 is the reference time itself, when nothing has fallen yet. After it come one step of 6
  // hours and six of 3 hours, and mm gives the accumulation at the end of each.
  const std::vector<int> steps = {0, 6, 9, 12, 15, 18, 21, 24};
  const std::vector<double> mm = {0, 6, 6, 12, 12, 15, 15, 18};
  const int members = 3;
  const double reference = static_cast<double>(UtcSecondsOf(2021, 7, 13));
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"number", static_cast<std::size_t>(members)}, {"step", steps.size()},
                     {"latitude", 2}, {"longitude", 2}};
  std::vector<double> hours(steps.begin(), steps.end()), valid, values;
  for (int h : steps) valid.push_back(reference + 3600.0 * h);
  for (int m = 0; m < members; ++m) {
    // Here the members are the outer loop, because tp is laid out as (number, step, latitude,
    // longitude). The factor (m + 1) / 3 makes member 2, the one read below, hold the amounts as
    // listed.
    for (double amount : mm) values.insert(values.end(), 4, 1e-3 * amount * (m + 1) / 3.0);
  }
  file.variables = {
      {"number", NC_INT64, {"number"}, Axis(0, 1, members), {{"standard_name", "realization"}}, {}},
      {"time", NC_INT64, {}, {reference},
       {{"units", "seconds since 1970-01-01T00:00:00"}, {"calendar", "proleptic_gregorian"},
        {"standard_name", "forecast_reference_time"}}, {}},
      {"step", NC_DOUBLE, {"step"}, hours, {{"units", "hours"}, {"standard_name", "forecast_period"}}, {}},
      {"valid_time", NC_INT64, {"step"}, valid,
       {{"units", "seconds since 1970-01-01T00:00:00"}, {"standard_name", "time"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(50.05, -0.1, 2), {{"units", "degrees_north"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(6.05, 0.1, 2), {{"units", "degrees_east"}}, {}},
      {"tp", NC_FLOAT, {"number", "step", "latitude", "longitude"}, values, {{"units", "m"}}, {}},
  };
  WriteNetCdf(folder.path + "/steps.nc", file);
  RainSourceOptions sourceOptions;
  sourceOptions.member = 2;
  std::vector<RainSource> sources = {OpenRainSource(folder.path + "/steps.nc", sourceOptions)};
  // The scalar time has to be taken as the reference time and not as the axis of the rain. Stamp 1
  // is then step 6, that is 06 UTC of the reference day.
  ASSERT_TRUE(sources[0].hasReferenceTime);
  EXPECT_EQ(sources[0].stamps[1], UtcSecondsOf(2021, 7, 13, 6));
  ResolveRainIntervals(sources);
  HourlyRainOptions options;
  options.steps.accumulation = RainAccumulation::Forecast;
  options.steps.disaggregateUniform = true;
  const HourlyRainPlan plan = PlanHourlyRain(sources, options);
  EXPECT_EQ(plan.start, UtcSecondsOf(2021, 7, 13));
  EXPECT_EQ(plan.hours, 24);
  // The message after << is evaluated only when the check fails, so notes[0] is not read from an
  // empty list. There is nothing to note because the steps fill exactly one day.
  EXPECT_TRUE(plan.notes.empty()) << plan.notes[0];
  // Nothing has to be read ahead, as the run begins where the accumulation begins, at 0 mm.
  EXPECT_FALSE(plan.hasPrimer);
  const RainRegrid regrid = PlanRainRegrid(sources.front(), {6.0, 49.9, 6.1, 50.0, kCell}, RainGridChoice{});
  HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, options);
  // 6 mm over 00-06, 6 mm over 09-12, 3 mm over 15-18 and over 21-24.
  std::vector<double> expected(6, 1.0);
  // After the six hours of 1 mm/h the accumulations 6, 6, 12, 12, 15, 15, 18 differ by 0, 6, 0, 3,
  // 0 and 3 mm, each over 3 hours.
  for (double rate : {0.0, 2.0, 0.0, 1.0, 0.0, 1.0}) expected.insert(expected.end(), 3, rate);
  std::vector<float> frame;
  for (int hour = 0; hour < 24; ++hour) {
    NextRainHour(stream, frame);
    EXPECT_NEAR(frame[3], expected[static_cast<std::size_t>(hour)], 2e-5) << "hour " << hour;
  }
}

// ERA5's GRIB converted to NetCDF by xarray: tp over (time, step, latitude,
// longitude), the forecasts of 18 and 06 UTC with steps of 1 to 12 hours, each field
// the hour that ends at its valid time; the fields past the request are NaN. Valid
// hour h of 2021-07-14 (1 to 24) holds (h mod 7) + 1 mm.
TEST(RainProducts, XarrayGribReferenceTimesBySteps) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  const long long first = UtcSecondsOf(2021, 7, 13, 18);
  const std::vector<double> references = {static_cast<double>(first), static_cast<double>(first + 12 * 3600),
                                          static_cast<double>(first + 24 * 3600)};
  const long long end = UtcSecondsOf(2021, 7, 15);
  std::vector<double> valid, values;
  for (double reference : references) {
    for (int step = 1; step <= 12; ++step) {
      const long long time = static_cast<long long>(reference) + 3600LL * step;
      valid.push_back(static_cast<double>(time));
      const long long hour = (time - UtcSecondsOf(2021, 7, 14)) / 3600;
      const double amount = time > end ? std::nan("") : 1e-3 * static_cast<double>((hour % 24 + 24) % 24 % 7 + 1);
      values.insert(values.end(), 4, amount);
    }
  }
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"time", 3}, {"step", 12}, {"latitude", 2}, {"longitude", 2}};
  file.variables = {
      {"number", NC_INT64, {}, {0}, {{"long_name", "ensemble member numerical id"}}, {}},
      {"time", NC_INT64, {"time"}, references,
       {{"units", "seconds since 1970-01-01"}, {"calendar", "proleptic_gregorian"},
        {"standard_name", "forecast_reference_time"}}, {}},
      {"step", NC_DOUBLE, {"step"}, Axis(1, 1, 12), {{"units", "hours"}, {"standard_name", "forecast_period"}}, {}},
      {"surface", NC_DOUBLE, {}, {0}, {{"long_name", "original GRIB coordinate for key: level(surface)"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(50.05, -0.1, 2), {{"units", "degrees_north"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(6.05, 0.1, 2), {{"units", "degrees_east"}}, {}},
      {"valid_time", NC_INT64, {"time", "step"}, valid,
       {{"units", "seconds since 1970-01-01"}, {"calendar", "proleptic_gregorian"}, {"standard_name", "time"}}, {}},
      {"tp", NC_FLOAT, {"time", "step", "latitude", "longitude"}, values,
       {{"units", "m"}, {"GRIB_paramId", "228"}, {"coordinates", "number time step surface valid_time"}},
       {{"_FillValue", std::nan("")}}},
  };
  WriteNetCdf(folder.path + "/era5-grib.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"era5-grib.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "left out: 2021-07-13 18:00 to 2021-07-14 00:00 UTC")) << result.output;
  EXPECT_FALSE(Contains(result.output, "no-data")) << result.output;
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 4);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  for (int h = 1; h <= 24; ++h) {
    EXPECT_NEAR(blocks[static_cast<std::size_t>(h - 1)].values[0], h % 24 % 7 + 1, 1e-5) << "hour " << h;
  }
}

TEST(RainProducts, ForecastDeaccumulationRefusals) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  const std::string rain = folder.path + "/run/input/rain.dat";
  WriteTextFile(rain, "earlier rain\n");
  // One member (as the control forecast) is what prepare_rain reads.
  WriteNetCdf(folder.path + "/control.nc", EnsembleForecast(kForecastSteps, kForecastMm, 1));
  WriteNetCdf(folder.path + "/rate.nc", EnsembleForecast(kForecastSteps, kForecastMm, 1, "mm/h"));
  std::vector<double> falls = kForecastMm;
  falls[7] = falls[6] - 0.5;
  WriteNetCdf(folder.path + "/falls.nc", EnsembleForecast(kForecastSteps, falls, 1));
  std::vector<int> twice = kForecastSteps;
  twice[4] = twice[3];
  WriteNetCdf(folder.path + "/twice.nc", EnsembleForecast(twice, kForecastMm, 1));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--deaccumulate", "forecast", "--disaggregate", "uniform", "rate.nc", "run"},
       "rate.nc: --deaccumulate forecast needs amounts (such as m or kg m-2), not the rate \"mm/h\""},
      {{"--deaccumulate", "forecast", "control.nc", "run"},
       "control.nc has time steps of 3 hours (2021-07-12 12:00 to 15:00 UTC); spread each evenly"},
      {{"--deaccumulate", "forecast", "--disaggregate", "uniform", "falls.nc", "run"},
       " mm for 2021-07-13 12:00 to 18:00 UTC at longitude 6.05, latitude 50.05; the values are not "
       "accumulated from the forecast's start"},
      {{"--deaccumulate", "forecast", "--disaggregate", "uniform", "twice.nc", "run"},
       "is given twice in twice.nc"},
      {{"--deaccumulate", "daily", "--disaggregate", "uniform", "control.nc", "run"},
       "control.nc: --deaccumulate daily needs steps of an hour or less"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = PrepareRainIn(folder.path, c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_TRUE(Contains(result.output, c.message)) << result.output;
    EXPECT_EQ(ReadWholeFile(rain), "earlier rain\n");
  }
  // The option that runoff_ensemble takes means the same to prepare_rain: the day's
  // hours worked above.
  const ProgramResult result =
      PrepareRainIn(folder.path, {"--deaccumulate", "forecast", "--disaggregate", "uniform", "control.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<RainBlock> blocks = ReadRainBlocks(rain, 4);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 13, 1, 0, 0}));
  EXPECT_NEAR(blocks[0].values[0], 0.5, 1e-5);   // member 0: half of 3 mm over 3 hours
  EXPECT_NEAR(blocks[12].values[3], 1.0, 1e-5);  // half of 12 mm over 6 hours
  EXPECT_EQ(blocks[9].values, std::vector<float>(4, 0.0f));
  for (const char* word : {"hourly", "Forecast"}) {
    try {
      ParseRainArguments(MakeCommandLine({"--deaccumulate", word, "control.nc", "run"}));
      ADD_FAILURE() << word;
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, "--deaccumulate takes daily, forecast or none, not \"" + std::string(word) + "\"");
    }
  }
}

// IMERG half-hourly: one file per half hour, (time, lon, lat) with latitude from the
// south, stamps at the start of the half hour with time_bnds, mm/hr.
TEST(RainProducts, ImergHalfHoursTransposedAveragedIntoHours) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.1, 12, 12);
  std::vector<std::string> arguments;
  const long long day = UtcSecondsOf(2021, 7, 14);
  // Each file holds a single stamp, so no file covers an hour by itself: the program has to join
  // all 48, two to each hour.
  for (int k = 0; k < 48; ++k) {
    NcFile file;
    file.format = NC_NETCDF4;
    file.dimensions = {{"time", 1}, {"lon", 3}, {"lat", 3}, {"nv", 2}};
    std::vector<double> values;
    for (int x = 0; x < 3; ++x) {
      // Longitude is the outer loop because the variable is laid out as (time, lon, lat). A step
      // of one column adds 10 and one of latitude adds 100, so a missing transposition would show
      // as rows and columns exchanged.
      for (int y = 0; y < 3; ++y) values.push_back(k + 10.0 * x + 100.0 * y);
    }
    const double start = static_cast<double>(day + 1800LL * k);
    file.variables = {
        {"time", NC_INT, {"time"}, {start}, {{"units", "seconds since 1970-01-01 00:00:00 UTC"},
                                             {"calendar", "standard"}, {"bounds", "time_bnds"}}, {}},
        {"time_bnds", NC_INT, {"time", "nv"}, {start, start + 1800}, {}, {}},
        {"lon", NC_FLOAT, {"lon"}, Axis(5.95, 0.1, 3), {{"units", "degrees_east"}}, {}},
        {"lat", NC_FLOAT, {"lat"}, Axis(49.95, 0.1, 3), {{"units", "degrees_north"}}, {}},
        {"precipitation", NC_FLOAT, {"time", "lon", "lat"}, values, {{"units", "mm/hr"}},
         {{"_FillValue", -9999.9}}},
    };
    // texts[1] is the calendar of the time axis. The two names stand for the same calendar, so
    // files that differ in this text alone still have to be joined into one series.
    file.variables[0].texts[1].second = k % 2 == 0 ? "standard" : "gregorian";
    const std::string name = "3B-HHR.MS.MRG.3IMERG.20210714-S" + std::to_string(k) + ".nc4";
    WriteNetCdf(folder.path + "/" + name, file);
    arguments.push_back(name);
  }
  arguments.push_back("run");
  const ProgramResult result = PrepareRainIn(folder.path, arguments);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(RainGridValues(folder.path), (std::vector<std::string>{"3", "3", "0.1", "0.1", "5.95", "49.95", "1"}));
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 24u);
  // Hour h (from 0) averages the half hours 2h and 2h + 1; rows from the north (lat
  // index 2), columns from the west (lon index 0).
  for (int h : {0, 13, 23}) {
    // For h = 13 the half hours 26 and 27 average to 26.5. The north-west cell (x = 0, y = 2) is
    // then 226.5 and its eastern neighbour 236.5.
    std::vector<float> expected;
    for (int y = 2; y >= 0; --y) {
      for (int x = 0; x < 3; ++x) expected.push_back(static_cast<float>(2 * h + 0.5 + 10.0 * x + 100.0 * y));
    }
    EXPECT_EQ(blocks[static_cast<std::size_t>(h)].values, expected) << "hour " << h;
  }
}

// IMERG as GES DISC ships it: the HDF5 file (3B-HHR...HDF5) with everything in the
// group Grid, dimension scales time, lon, lat and nv, the merged estimate
// precipitation beside its random error and liquid probability, and a time axis in
// seconds since 1970-01-01 UTC that says calendar "julian"; and the .nc4 subset of
// the same half hour with the same calendar, without time_bnds. Half hour k of
// 2021-07-14 holds k + 10 x + 100 y mm/hr at lon index x, lat index y.
H5File ImergHdf5(long long start, int k) {
  H5File file;
  file.groups = {"/Grid"};
  file.groupAttributes = {
      {"/", {{"FileHeader", "DOI=10.5067/GPM/IMERG/3B-HH/07;\nAlgorithmID=3IMERGHH;\nAlgorithmVersion=3IMERGH_7.0;\n"}}},
      {"/Grid", {{"GridHeader", "BinMethod=ARITHMETIC_MEAN;\nRegistration=CENTER;\nLatitudeResolution=0.1;\n"}}}};
  std::vector<double> values, error, probability;
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      values.push_back(k + 10.0 * x + 100.0 * y);
      error.push_back(5.0);
      probability.push_back(100.0);
    }
  }
  const double time = static_cast<double>(start);
  file.datasets = {
      {"/Grid/time", H5T_NATIVE_INT, {1}, {time},
       {{"units", "seconds since 1970-01-01 00:00:00 UTC"}, {"calendar", "julian"}, {"axis", "T"},
        {"standard_name", "time"}, {"bounds", "time_bnds"}}, true, {}},
      {"/Grid/lon", H5T_NATIVE_FLOAT, {3}, Axis(5.95, 0.1, 3), {{"units", "degrees_east"}, {"standard_name", "longitude"}}, true, {}},
      {"/Grid/lat", H5T_NATIVE_FLOAT, {3}, Axis(49.95, 0.1, 3), {{"units", "degrees_north"}, {"standard_name", "latitude"}}, true, {}},
      {"/Grid/nv", H5T_NATIVE_INT, {2}, {1, 2}, {}, true, {}},
      {"/Grid/time_bnds", H5T_NATIVE_INT, {1, 2}, {time, time + 1800}, {{"units", "seconds since 1970-01-01 00:00:00 UTC"}},
       false, {"/Grid/time", "/Grid/nv"}},
      {"/Grid/precipitation", H5T_NATIVE_FLOAT, {1, 3, 3}, values,
       {{"units", "mm/hr"}, {"DimensionNames", "time,lon,lat"}, {"CodeMissingValue", "-9999.9"},
        {"_FillValue", "", {-9999.9}, H5T_NATIVE_FLOAT}},
       false, {"/Grid/time", "/Grid/lon", "/Grid/lat"}},
      {"/Grid/randomError", H5T_NATIVE_FLOAT, {1, 3, 3}, error, {{"units", "mm/hr"}}, false,
       {"/Grid/time", "/Grid/lon", "/Grid/lat"}},
      {"/Grid/probabilityLiquidPrecipitation", H5T_NATIVE_SHORT, {1, 3, 3}, probability, {{"units", "percent"}},
       false, {"/Grid/time", "/Grid/lon", "/Grid/lat"}},
  };
  return file;
}

TEST(RainProducts, ImergAsShippedHdf5AndSubsetsWithTheirCalendar) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.1, 12, 12);
  const long long day = UtcSecondsOf(2021, 7, 14);
  std::vector<std::string> hdf5, subsets;
  for (int k = 0; k < 48; ++k) {
    const long long start = day + 1800LL * k;
    const std::string name = "3B-HHR.MS.MRG.3IMERG.20210714-S" + std::to_string(k) + ".V07B.HDF5";
    WriteHdf5(folder.path + "/" + name, ImergHdf5(start, k));
    hdf5.push_back(name);
    // The subset: precipitation alone, no time_bnds, the header kept.
    NcFile file;
    file.format = NC_NETCDF4;
    file.dimensions = {{"time", 1}, {"lon", 3}, {"lat", 3}};
    std::vector<double> values;
    for (int x = 0; x < 3; ++x) {
      for (int y = 0; y < 3; ++y) values.push_back(k + 10.0 * x + 100.0 * y);
    }
    file.variables = {
        {"time", NC_INT, {"time"}, {static_cast<double>(start)},
         {{"units", "seconds since 1970-01-01 00:00:00 UTC"}, {"calendar", "julian"}}, {}},
        {"lon", NC_FLOAT, {"lon"}, Axis(5.95, 0.1, 3), {{"units", "degrees_east"}}, {}},
        {"lat", NC_FLOAT, {"lat"}, Axis(49.95, 0.1, 3), {{"units", "degrees_north"}}, {}},
        {"precipitation", NC_FLOAT, {"time", "lon", "lat"}, values, {{"units", "mm/hr"}}, {{"_FillValue", -9999.9}}},
    };
    file.globals = {{"FileHeader", "AlgorithmID=3IMERGHH;\nAlgorithmVersion=3IMERGH_7.0;\n"}};
    const std::string subset = "subset-" + std::to_string(k) + ".nc4";
    WriteNetCdf(folder.path + "/" + subset, file);
    subsets.push_back(subset);
  }
  auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& files) {
    arguments.insert(arguments.end(), files.begin(), files.end());
    arguments.push_back("run");
    return arguments;
  };
  for (const auto& [name, arguments] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"HDF5 --variable", with({"--variable", "precipitation"}, hdf5)},
           {"HDF5", with({}, hdf5)},
           {"subset", with({}, subsets)}}) {
    const ProgramResult result = PrepareRainIn(folder.path, arguments);
    ASSERT_EQ(result.status, 0) << name << result.output;
    EXPECT_TRUE(Contains(result.output, "IMERG's time axis says calendar \"julian\"; read as IMERG's documentation "
                                        "defines it, seconds since 1970-01-01 00:00:00 UTC in the standard calendar"))
        << result.output;
    EXPECT_TRUE(Contains(result.output, ": precipitation in mm/hr (a rate)")) << result.output;
    const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
    ASSERT_EQ(blocks.size(), 24u) << name;
    EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0})) << name;
    // Hour h (from 0) averages the half hours 2h and 2h + 1.
    for (int h : {0, 13, 23}) {
      EXPECT_FLOAT_EQ(blocks[static_cast<std::size_t>(h)].values[6], static_cast<float>(2 * h + 0.5)) << name << h;
    }
  }
  // --stamp end reads a subset's stamps as the ends of their half hours, as files
  // without a known convention are read: half an hour early, no longer a whole day.
  const ProgramResult early = PrepareRainIn(folder.path, with({"--stamp", "end"}, subsets));
  EXPECT_EQ(early.status, 1);
  EXPECT_TRUE(Contains(early.output, "The rain files cover no whole UTC day: they hold 2021-07-13 23:30 to "
                                     "2021-07-14 23:30 UTC")) << early.output;
}

// One stamp a day, counted in days since 1980, with the same amount in all nine cells of a day.
// The stamp marks the start of its day: 15170 stands for 2021-07-14 00:00 to 2021-07-15 00:00. The
// volume test below changes the dimensions and variables by position, so their order must stay.
NcFile ChirpsDays(const std::vector<double>& millimetresPerDay, int firstDay) {
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"time", millimetresPerDay.size()}, {"latitude", 3}, {"longitude", 3}};
  std::vector<double> days, values;
  for (std::size_t d = 0; d < millimetresPerDay.size(); ++d) {
    days.push_back(firstDay + static_cast<double>(d));
    values.insert(values.end(), 9, millimetresPerDay[d]);
  }
  file.variables = {
      {"time", NC_FLOAT, {"time"}, days, {{"units", "days since 1980-1-1 0:0:0"}, {"standard_name", "time"}}, {}},
      {"latitude", NC_FLOAT, {"latitude"}, Axis(49.925, 0.05, 3), {{"units", "degrees_north"}}, {}},
      {"longitude", NC_FLOAT, {"longitude"}, Axis(5.975, 0.05, 3), {{"units", "degrees_east"}}, {}},
      {"precip", NC_FLOAT, {"time", "latitude", "longitude"}, values, {{"units", "mm/day"}}, {{"_FillValue", -9999}}},
  };
  return file;
}

TEST(RainProducts, ChirpsDaysSpreadEvenlyOverTheirHours) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 6, 6);
  // 2021-07-14 is day 15170 since 1980-01-01.
  WriteNetCdf(folder.path + "/chirps.nc", ChirpsDays({24.0, 48.0}, 15170));
  // Steps longer than an hour are refused unless the even spreading is asked for; the same file
  // then passes with the option.
  ProgramResult result = PrepareRainIn(folder.path, {"chirps.nc", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "chirps.nc has time steps of 24 hours (2021-07-14 00:00 to 2021-07-15 00:00 UTC); "
                                      "spread each evenly over its hours with --disaggregate uniform"))
      << result.output;
  result = PrepareRainIn(folder.path, {"--disaggregate", "uniform", "chirps.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 48u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  // Blocks 23 and 24 lie on either side of midnight: 24 / 24 = 1 mm in the last hour of the first
  // day and 48 / 24 = 2 mm in the first hour of the second.
  EXPECT_EQ(blocks[23].values, std::vector<float>(9, 1.0f));
  EXPECT_EQ(blocks[24].values, std::vector<float>(9, 2.0f));
  EXPECT_EQ(RainGridValues(folder.path)[6], "2");
}

// A julian time axis of a product that is not IMERG: its reference date is a date
// of the Julian calendar, 13 days after the same written Gregorian date in 2021.
TEST(RainProducts, JulianCalendarOfOtherFilesIsCfs) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 6, 6);
  NcFile file = ChirpsDays({24.0, 48.0}, 15170);  // 2021-07-14 in the Gregorian reading
  file.variables[0].texts.push_back({"calendar", "julian"});
  WriteNetCdf(folder.path + "/julian.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"--disaggregate", "uniform", "julian.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 48u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 27, 1, 0, 0}));
}

// CHIRPS daily GeoTIFFs as the Climate Hazards Center ships them: one file per day,
// the date in the name, one Float32 band in mm over the day without units, no-data
// -9999, 0.05 degree on WGS 84.
TEST(RainProducts, ChirpsDailyGeoTiffsOnePerDay) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 6, 6);
  const std::vector<std::pair<std::string, float>> days = {
      {"chirps-v2.0.2021.07.15.tif", 48.0f}, {"chirps-v2.0.2021.07.14.tif", 24.0f}, {"chirps-v2.0.2021.07.16.tif", 0.0f}};
  for (const auto& [name, amount] : days) {
    GDALDataset* day = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        (folder.path + "/" + name).c_str(), 3, 3, 1, GDT_Float32, nullptr);
    double transform[6] = {5.95, 0.05, 0, 50.05, 0, -0.05};
    day->SetGeoTransform(transform);
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    day->SetSpatialRef(&wgs84);
    std::vector<float> values(9, amount);
    values[8] = -9999.0f;  // the south-eastern point: the sea
    day->GetRasterBand(1)->SetNoDataValue(-9999.0);
    ASSERT_EQ(day->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 3, 3, values.data(), 3, 3, GDT_Float32, 0, 0), CE_None);
    GDALClose(day);
  }
  ProgramResult result = PrepareRainIn(folder.path, {days[0].first, days[1].first, days[2].first, "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "chirps-v2.0.2021.07.15.tif has time steps of 24 hours (2021-07-15 00:00 to "
                                      "2021-07-16 00:00 UTC); spread each evenly over its hours with --disaggregate "
                                      "uniform")) << result.output;
  result = PrepareRainIn(folder.path, {"--disaggregate", "uniform", days[0].first, days[1].first, days[2].first, "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "Note: chirps-v2.0.2021.07.15.tif names no units; its values are taken as "
                                      "mm/day, the day's amount, as CHIRPS's")) << result.output;
  EXPECT_EQ(RainGridValues(folder.path)[6], "3");
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 72u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  EXPECT_EQ(blocks[0].values, (std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(blocks[47].values[0], 2.0f);
  EXPECT_EQ(blocks[71].values[0], 0.0f);
}

// A radar composite: hourly amounts in mm on a Lambert azimuthal equal-area grid,
// warped onto the study area's 30" cells.
TEST(RainProducts, ProjectedStackKeepsItsVolume) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  OGRSpatialReference laea;
  laea.importFromEPSG(3035);
  // The traditional order puts easting and longitude first. Without it both systems would follow
  // the axis order of their authority, with northing or latitude first, and the x and y given to
  // Transform would be taken for each other.
  laea.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toLaea(OGRCreateCoordinateTransformation(&wgs84, &laea));
  // The middle of the study area, 0.1 degree from each edge. Transform overwrites both numbers
  // with projected metres.
  double x = 6.1, y = 49.9;
  toLaea->Transform(1, &x, &y);
  // 1 km pixels, 60 x 60 around the study area; the rain grows eastward.
  const double west = std::round(x / 1000) * 1000 - 30000, north = std::round(y / 1000) * 1000 + 30000;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* dataset = driver->Create((folder.path + "/radar.tif").c_str(), 60, 60, 24, GDT_Float32, nullptr);
  // The origin is the north-west corner and the row height is negative, so rows count from the
  // north.
  double transform[6] = {west, 1000, 0, north, 0, -1000};
  dataset->SetGeoTransform(transform);
  dataset->SetSpatialRef(&laea);
  std::vector<float> values(3600);
  for (int r = 0; r < 60; ++r) {
    // Column c holds 1.0 + 0.1 c mm, from 1.0 in the west to 6.9 in the east. The same field goes
    // into all 24 bands.
    for (int c = 0; c < 60; ++c) values[static_cast<std::size_t>(r) * 60 + c] = 1.0f + 0.1f * c;
  }
  for (int b = 1; b <= 24; ++b) {
    dataset->GetRasterBand(b)->SetUnitType("mm");
    ASSERT_EQ(dataset->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 60, 60, values.data(), 60, 60, GDT_Float32, 0, 0), CE_None);
  }
  // Closing the dataset writes out what is still buffered; the program opens the file by its name
  // afterwards.
  GDALClose(dataset);
  const ProgramResult result = PrepareRainIn(folder.path, {"--start", "2021-07-14", "radar.tif", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  // 24 columns, and 24 x 24 = 576 values in a block: the rain has been brought from the projected
  // pixels onto the study area's own cells.
  EXPECT_EQ(RainGridValues(folder.path)[0], "24");
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 576);
  ASSERT_EQ(blocks.size(), 24u);
  // The rain volume over the study area against the field's own: the field is linear
  // in the projected x, so each cell's mean is the field at the cell's projected centre.
  double warped = 0.0, field = 0.0;
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 24; ++c) {
      double lon = 6.0 + (c + 0.5) * kCell, lat = 50.0 - (r + 0.5) * kCell;
      // Cells of equal width in longitude have areas in proportion to the difference of the sines
      // of their edge latitudes, so this weight is enough for a ratio. It has to be formed before
      // Transform, which overwrites lat.
      const double area = std::sin((lat + kCell / 2) * std::numbers::pi / 180) - std::sin((lat - kCell / 2) * std::numbers::pi / 180);
      // Hour 6 stands for all, since the bands are equal.
      warped += blocks[5].values[static_cast<std::size_t>(r) * 24 + c] * area;
      toLaea->Transform(1, &lon, &lat);
      // After Transform lon holds metres, and floor gives the pixel column under the cell's
      // centre: 2500 m east of the edge is column 2, with 1.2 mm.
      field += (1.0 + 0.1 * std::floor((lon - west) / 1000)) * area;
    }
  }
  EXPECT_NEAR(warped / field, 1.0, 0.01);
}

// A GRIB2 file as the producers encode it, written through GDAL's GRIB driver: 3 x 3
// points of 0.1 degree, one band per field, a forecast from 2021-07-14 00 UTC. Each
// band is a statistic over an interval (template 4.8, or 4.11 for an ensemble member)
// of the parameter 0-1-number: the process (1 accumulation, 0 average) over the
// hours from `from` to `to` after the reference time.
struct GribField {
  int from = 0, to = 0;
  double value = 0.0;
};

void WriteGrib(const std::string& path, int number, int templateNumber, int process,
               const std::vector<GribField>& fields) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  const int bands = static_cast<int>(fields.size());
  GDALDataset* source = memory->Create("", 3, 3, bands, GDT_Float64, nullptr);
  double transform[6] = {5.9, 0.1, 0, 50.1, 0, -0.1};
  source->SetGeoTransform(transform);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  source->SetSpatialRef(&wgs84);
  std::vector<std::string> texts;
  for (int b = 1; b <= bands; ++b) {
    const GribField& field = fields[static_cast<std::size_t>(b - 1)];
    std::vector<double> values(9, field.value);
    ASSERT_EQ(source->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 3, 3, values.data(), 3, 3, GDT_Float64, 0, 0), CE_None);
    const int day = 14 + field.to / 24, hour = field.to % 24;
    const std::string member = templateNumber == 11 ? " 1 3 51" : "";  // perturbed member 3 of 51
    texts.push_back("BAND_" + std::to_string(b) + "_PDS_TEMPLATE_ASSEMBLED_VALUES=1 " + std::to_string(number) +
                    " 2 0 0 0 0 1 " + std::to_string(field.from) + " 1 0 0 255 0 0" + member + " 2021 7 " +
                    std::to_string(day) + " " + std::to_string(hour) + " 0 0 1 0 " + std::to_string(process) +
                    " 2 1 " + std::to_string(field.to - field.from) + " 1 0");
  }
  texts.push_back("DISCIPLINE=0");
  texts.push_back("IDS=CENTER=98 SUBCENTER=0 MASTER_TABLE=2 SIGNF_REF_TIME=1 REF_TIME=2021-07-14T00:00:00Z "
                  "PROD_STATUS=0 TYPE=1");
  texts.push_back("PDS_PDTN=" + std::to_string(templateNumber));
  texts.push_back("DATA_ENCODING=IEEE_FLOATING_POINT");
  std::vector<const char*> options;
  for (const std::string& text : texts) options.push_back(text.c_str());
  options.push_back(nullptr);
  GDALDataset* grib = GetGDALDriverManager()->GetDriverByName("GRIB")->CreateCopy(
      path.c_str(), source, FALSE, const_cast<char**>(options.data()), nullptr, nullptr);
  ASSERT_NE(grib, nullptr) << CPLGetLastErrorMsg();
  GDALClose(grib);
  GDALClose(source);
}

// Hour b - 1 to b of 2021-07-14 holds `value(b)`, for b = 1 to 24.
std::vector<GribField> HourlyFields(const std::function<double(int)>& value) {
  std::vector<GribField> fields;
  for (int b = 1; b <= 24; ++b) fields.push_back({b - 1, b, value(b)});
  return fields;
}

// GRIB as GDAL's GRIB driver reads it: each band's element, units, valid time and
// product definition; the valid time marks the end of the band's interval, and a rate
// accumulated over the interval is the interval's amount.
TEST(RainProducts, GribBandsByTheirProductDefinition) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  // Total precipitation (0-1-8) in kg m-2, 0.5 b over hour b.
  WriteGrib(folder.path + "/apcp.grib2", 8, 8, 1, HourlyFields([](int b) { return 0.5 * b; }));
  // Total precipitation rate (0-1-52) accumulated over each hour, as ECMWF and DWD
  // encode total precipitation: kg m-2 despite the rate's units; as an ensemble member.
  WriteGrib(folder.path + "/tp.grib2", 52, 8, 1, HourlyFields([](int b) { return 0.5 * b; }));
  WriteGrib(folder.path + "/member.grib2", 52, 11, 1, HourlyFields([](int b) { return 0.5 * b; }));
  // The same parameter averaged over each hour: a mean rate, 1e-4 b kg m-2 s-1.
  WriteGrib(folder.path + "/mean.grib2", 52, 8, 0, HourlyFields([](int b) { return 1e-4 * b; }));
  struct Case {
    std::string file;
    std::string line;
    double hourOne;
  };
  const std::vector<Case> cases = {
      {"apcp.grib2", "Rain file apcp.grib2: APCP01 in kg/(m^2) (an amount per step)", 0.5},
      {"tp.grib2", "Rain file tp.grib2: TPRATE in kg/(m^2*s) accumulated (an amount per step)", 0.5},
      {"member.grib2", "Rain file member.grib2: TPRATE in kg/(m^2*s) accumulated (an amount per step)", 0.5},
      {"mean.grib2", "Rain file mean.grib2: TPRATE in kg/(m^2*s) (a rate)", 0.36},
  };
  for (const Case& c : cases) {
    const ProgramResult result = PrepareRainIn(folder.path, {c.file, "run"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(Contains(result.output, c.line)) << result.output;
    EXPECT_EQ(RainGridValues(folder.path), (std::vector<std::string>{"3", "3", "0.1", "0.1", "5.95", "49.85", "1"}));
    const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
    ASSERT_EQ(blocks.size(), 24u) << c.file;
    EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
    for (int b : {1, 13, 24}) {
      for (float value : blocks[static_cast<std::size_t>(b - 1)].values) {
        EXPECT_NEAR(value, c.hourOne * b, 1e-6 * b) << c.file << " hour " << b;
      }
    }
  }
  EXPECT_TRUE(Contains(PrepareRainIn(folder.path, {"tp.grib2", "run"}).output,
                       "Note: tp.grib2: TPRATE is encoded in kg/(m^2*s) accumulated over each step (product "
                       "definition template 4.8): read as the amount of the step"));
}

// Running totals read without their --deaccumulate are refused, naming the option,
// and nothing is written: GRIB by its product definition (ICON's total
// precipitation accumulated from the forecast's start), NetCDF by its values (a
// forecast's tp rising over more than a day). A storm that grows through a day and
// wanes the next is rain, read as it is.
TEST(RainProducts, RunningTotalsNeedTheirDeaccumulation) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  const std::string rain = folder.path + "/run/input/rain.dat";
  // Hour b rains b mm: accumulated from 00 UTC, b (b + 1) / 2 mm after b hours.
  std::vector<GribField> fields;
  for (int b = 1; b <= 24; ++b) fields.push_back({0, b, b * (b + 1) / 2.0});
  WriteGrib(folder.path + "/icon.grib2", 52, 8, 1, fields);
  // 3-hourly steps from the base 2021-07-12 12 UTC to 2021-07-14 12 UTC, 1 mm more each.
  std::vector<int> steps;
  std::vector<double> mm;
  for (int h = 3; h <= 48; h += 3) {
    steps.push_back(h);
    mm.push_back(h / 3.0);
  }
  WriteNetCdf(folder.path + "/control.nc", EnsembleForecast(steps, mm, 1));
  NcFile total = EnsembleForecast(steps, mm, 1);
  total.variables[4].name = "total_precip";
  WriteNetCdf(folder.path + "/total.nc", total);
  // A storm: 0.1 mm more every hour of 2021-07-14, then less every hour of the 15th.
  std::vector<long long> stamps = HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 48);
  NcFile storm = Era5Newer(stamps, 1);
  for (std::size_t t = 0; t < 48; ++t) {
    const double amount = 1e-4 * static_cast<double>(t < 24 ? t + 1 : 48 - t);
    for (std::size_t i = 0; i < 25; ++i) storm.variables[4].values[t * 25 + i] = amount;
  }
  WriteNetCdf(folder.path + "/storm.nc", storm);
  WriteTextFile(rain, "earlier rain\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"icon.grib2", "run"}, "icon.grib2: the fields of TPRATE are accumulated from the forecast's start 2021-07-14 "
                              "00:00 UTC (its product definition); read them with --deaccumulate forecast"},
      {{"--disaggregate", "uniform", "total.nc", "run"},
       "total.nc: the values rise from step to step over 2021-07-13 00:00 to 2021-07-14 03:00 UTC and never fall "
       "back: they are accumulated from a forecast's start; read them with --deaccumulate forecast"},
      // A variable tp is ERA5's hourly amount unless de-accumulated.
      {{"--disaggregate", "uniform", "control.nc", "run"},
       "control.nc: its amounts cover 1 hour each (the convention of ERA5's tp, the amount of the hour that ends at "
       "the stamp, 2021-07-12 14:00 to 15:00 UTC) but its steps are 3 hours apart: the file holds samples of the "
       "rain, not the rain of the whole period; request every step (totals accumulated from a forecast's start are "
       "read with --deaccumulate forecast)"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = PrepareRainIn(folder.path, c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_TRUE(Contains(result.output, c.message)) << result.output;
    EXPECT_EQ(ReadWholeFile(rain), "earlier rain\n");
    EXPECT_FALSE(FileExists(rain + ".partial"));
  }
  ProgramResult result = PrepareRainIn(folder.path, {"--deaccumulate", "forecast", "icon.grib2", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<RainBlock> blocks = ReadRainBlocks(rain, 9);
  ASSERT_EQ(blocks.size(), 24u);
  for (int b : {1, 2, 24}) EXPECT_NEAR(blocks[static_cast<std::size_t>(b - 1)].values[4], b, 1e-5) << "hour " << b;
  result = PrepareRainIn(folder.path, {"storm.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> grid = RainGridValues(folder.path);
  blocks = ReadRainBlocks(rain, std::stoi(grid[0]) * std::stoi(grid[1]));
  ASSERT_EQ(blocks.size(), 48u);
  EXPECT_NEAR(blocks[23].values[0], 2.4, 1e-5);
  EXPECT_NEAR(blocks[24].values[0], 2.4, 1e-5);
  EXPECT_NEAR(blocks[47].values[0], 0.1, 1e-5);
}

#ifdef RUNOFF_HAVE_ECCODES
// GRIB1 as ECMWF and DWD encode it, written with ecCodes: 3 x 3 points of 0.1
// degree, each message a field of parameter `parameter` of table `table`
// accumulated (time range indicator 4) from P1 to P2 hours after its reference time.
struct GribOneField {
  long centre = 98, table = 128, parameter = 228;
  long date = 20210714, hour = 0;  // the reference time
  long p1 = 0, p2 = 1;
  double value = 0.0;
};

void WriteGribOne(const std::string& path, const std::vector<GribOneField>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const GribOneField& field = fields[i];
    codes_handle* handle = codes_grib_handle_new_from_samples(nullptr, "GRIB1");
    ASSERT_NE(handle, nullptr);
    for (const auto& [key, value] : std::vector<std::pair<const char*, long>>{
             {"centre", field.centre}, {"table2Version", field.table}, {"indicatorOfParameter", field.parameter},
             {"indicatorOfTypeOfLevel", 1}, {"level", 0}, {"dataDate", field.date}, {"dataTime", field.hour * 100},
             {"unitOfTimeRange", 1}, {"timeRangeIndicator", 4}, {"P1", field.p1}, {"P2", field.p2}, {"Ni", 3},
             {"Nj", 3}}) {
      ASSERT_EQ(codes_set_long(handle, key, value), CODES_SUCCESS) << key;
    }
    for (const auto& [key, value] : std::vector<std::pair<const char*, double>>{
             {"latitudeOfFirstGridPointInDegrees", 50.05}, {"longitudeOfFirstGridPointInDegrees", 5.95},
             {"latitudeOfLastGridPointInDegrees", 49.85}, {"longitudeOfLastGridPointInDegrees", 6.15},
             {"iDirectionIncrementInDegrees", 0.1}, {"jDirectionIncrementInDegrees", 0.1}}) {
      ASSERT_EQ(codes_set_double(handle, key, value), CODES_SUCCESS) << key;
    }
    // The south-eastern point dry, as fields are never constant (a constant field
    // is packed without bits, which GDAL reads otherwise).
    std::vector<double> values(9, field.value);
    values[8] = 0.0;
    ASSERT_EQ(codes_set_long(handle, "bitsPerValue", 24), CODES_SUCCESS);
    ASSERT_EQ(codes_set_double_array(handle, "values", values.data(), values.size()), CODES_SUCCESS);
    ASSERT_EQ(codes_write_message(handle, path.c_str(), i == 0 ? "w" : "a"), CODES_SUCCESS);
    codes_handle_delete(handle);
  }
}

// ERA5's tp in GRIB1: the forecasts of 18 and 06 UTC, each field the hour from step
// s - 1 to s in metres; ICON's TOT_PREC (DWD, table 2, parameter 61) in kg m-2
// accumulated from the forecast's start, refused without --deaccumulate forecast.
TEST(RainProducts, GribOneOfEcmwfAndDwd) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  std::vector<GribOneField> era5, icon;
  // Valid hour h of 2021-07-14 (1 to 24) holds (h mod 7) + 1 mm.
  for (int h = 1; h <= 24; ++h) {
    const long base = h <= 6 ? -6 : h <= 18 ? 6 : 18;  // hours from 2021-07-14 00 UTC
    GribOneField field;
    field.date = base < 0 ? 20210713 : 20210714;
    field.hour = (base + 24) % 24;
    field.p1 = h - base - 1;
    field.p2 = h - base;
    field.value = 1e-3 * (h % 7 + 1);
    era5.push_back(field);
    icon.push_back({78, 2, 61, 20210714, 0, 0, h, h * (h + 1) / 2.0});
  }
  WriteGribOne(folder.path + "/era5.grib", era5);
  WriteGribOne(folder.path + "/icon.grib", icon);
  ProgramResult result = PrepareRainIn(folder.path, {"era5.grib", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "Rain file era5.grib: TP in m (an amount per step)")) << result.output;
  std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  for (int h = 1; h <= 24; ++h) {
    EXPECT_NEAR(blocks[static_cast<std::size_t>(h - 1)].values[4], h % 7 + 1, 1e-4) << "hour " << h;
  }
  result = PrepareRainIn(folder.path, {"icon.grib", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "icon.grib: the fields of TOT_PREC are accumulated from the forecast's start "
                                      "2021-07-14 00:00 UTC (its product definition); read them with --deaccumulate "
                                      "forecast")) << result.output;
  result = PrepareRainIn(folder.path, {"--deaccumulate", "forecast", "icon.grib", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 24u);
  for (int h : {1, 2, 24}) EXPECT_NEAR(blocks[static_cast<std::size_t>(h - 1)].values[4], h, 1e-3) << "hour " << h;
}
#endif

// A radar composite as CF-NetCDF: amounts in mm per 5 minutes over (time, y, x), y
// from the south, on a Lambert azimuthal equal-area grid named by grid_mapping; its
// twelve steps of each hour add up to the hour's mm/h on the study area's cells.
TEST(RainProducts, ProjectedNetCdfCompositeInFiveMinuteSteps) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  OGRSpatialReference laea;
  laea.importFromEPSG(3035);
  laea.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toLaea(OGRCreateCoordinateTransformation(&wgs84, &laea));
  double x = 6.05, y = 49.95;
  toLaea->Transform(1, &x, &y);
  // x0 and y0 are pixel centres, as the axes of a CF file give them, and not the corner that a
  // GeoTIFF takes. The 41 centres run from 20.5 km before the rounded middle to 19.5 km after it,
  // which puts the pixel edges on whole kilometres.
  const double x0 = std::round(x / 1000) * 1000 - 20500, y0 = std::round(y / 1000) * 1000 - 20500;
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"time", 288}, {"y", 41}, {"x", 41}};
  std::vector<double> minutes, values;
  for (int t = 0; t < 288; ++t) {
    // Stamps are the ends of the steps: 5 minutes for the first and 1440, or 00:00 of the next
    // day, for the last. The 288 steps therefore fill one day exactly.
    minutes.push_back(5.0 * (t + 1));
    for (int j = 0; j < 41; ++j) values.insert(values.end(), 41, 0.01 * j);  // j from the south
  }
  // The attributes of crs describe the projection of EPSG:3035, which is why toLaea can be used to
  // find places in the file's grid. The value 0 of crs carries nothing; rr refers to the variable
  // by its name in grid_mapping.
  file.variables = {
      {"time", NC_DOUBLE, {"time"}, minutes, {{"units", "minutes since 2021-07-14 00:00:00"}, {"standard_name", "time"}}, {}},
      {"y", NC_DOUBLE, {"y"}, Axis(y0, 1000, 41), {{"units", "m"}, {"standard_name", "projection_y_coordinate"}}, {}},
      {"x", NC_DOUBLE, {"x"}, Axis(x0, 1000, 41), {{"units", "m"}, {"standard_name", "projection_x_coordinate"}}, {}},
      {"crs", NC_INT, {}, {0}, {{"grid_mapping_name", "lambert_azimuthal_equal_area"}},
       {{"longitude_of_projection_origin", 10.0}, {"latitude_of_projection_origin", 52.0},
        {"false_easting", 4321000.0}, {"false_northing", 3210000.0}, {"semi_major_axis", 6378137.0},
        {"inverse_flattening", 298.257222101}}},
      {"rr", NC_FLOAT, {"time", "y", "x"}, values, {{"units", "mm"}, {"grid_mapping", "crs"}}, {{"_FillValue", -1.0}}},
  };
  WriteNetCdf(folder.path + "/composite.nc", file);
  const ProgramResult result = PrepareRainIn(folder.path, {"composite.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(RainGridValues(folder.path)[0], "12");
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 144);
  ASSERT_EQ(blocks.size(), 24u);
  // Each cell: twelve times the 5-minute amount of the pixels under it, 0.12 mm/h for
  // each kilometre north of the file's southern row.
  for (int r : {0, 5, 11}) {
    // The centre of column 5 in row r. After Transform lat is the northing in metres.
    double lon = 6.0 + 5.5 * kCell, lat = 50.0 - (r + 0.5) * kCell;
    toLaea->Transform(1, &lon, &lat);
    // Row 0 of the file has its centre at y0 and no rain, so the line starts there: a cell 10 km
    // further north gets 12 x 0.01 x 10 = 1.2 mm/h.
    const double expected = 0.12 * (lat - y0) / 1000;
    // The field rises from one pixel row to the next in steps of 0.12 mm/h, so a cell within one
    // row can lie half a step, 0.06, off the straight line.
    EXPECT_NEAR(blocks[7].values[static_cast<std::size_t>(r) * 12 + 5], expected, 0.07) << "row " << r;
  }
  // The rain grows northward, so the first row of the block, the northern one, has to exceed the
  // last.
  EXPECT_GT(blocks[7].values[5], blocks[7].values[11 * 12 + 5]) << "rows from the north";
}

// An ODIM_H5 radar composite as the European services ship it, one file per hour:
// /what, /where (projdef, the image's size, pixel size and corners) and /how, and
// /dataset1 with the hour's ACRR in /dataset1/data1/data (uint8, rows from the north,
// gain 0.1 mm, nodata 255, undetect 0). 40 x 40 pixels of 1 km on a Lambert
// azimuthal equal-area projection around the study area; the western half saw no
// echo (undetect), the eastern half (h mod 5) + 1 mm in hour h, one pixel far out
// not scanned (nodata).
TEST(RainProducts, OdimCompositesWithGainNodataAndUndetect) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 12, 12);
  const std::string projdef = "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80 +units=m +no_defs";
  OGRSpatialReference laea;
  laea.importFromProj4(projdef.c_str());
  laea.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toLaea(OGRCreateCoordinateTransformation(&wgs84, &laea));
  std::unique_ptr<OGRCoordinateTransformation> toWgs84(OGRCreateCoordinateTransformation(&laea, &wgs84));
  double x = 6.05, y = 49.95;
  toLaea->Transform(1, &x, &y);
  const double west = std::round(x / 1000) * 1000 - 20000, north = std::round(y / 1000) * 1000 + 20000;
  auto corner = [&](double cx, double cy) {
    toWgs84->Transform(1, &cx, &cy);
    return std::pair<double, double>{cx, cy};
  };
  const auto [ulLon, ulLat] = corner(west, north);
  const auto [llLon, llLat] = corner(west, north - 40000);
  const auto [urLon, urLat] = corner(west + 40000, north);
  const auto [lrLon, lrLat] = corner(west + 40000, north - 40000);
  std::vector<std::string> names;
  for (int h = 1; h <= 24; ++h) {
    auto text = [](int year, int month, int day) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
      return std::string(date);
    };
    auto clock = [](int hour) {
      char time[16];
      std::snprintf(time, sizeof time, "%02d0000", hour % 24);
      return std::string(time);
    };
    const std::string startDate = text(2021, 7, 14), endDate = h == 24 ? text(2021, 7, 15) : startDate;
    std::vector<double> raw;
    for (int r = 0; r < 40; ++r) {
      for (int c = 0; c < 40; ++c) raw.push_back(c < 20 ? 0.0 : 10.0 * (h % 5 + 1));
    }
    raw[0] = 255;
    H5File file;
    file.groups = {"/what", "/where", "/how", "/dataset1", "/dataset1/what", "/dataset1/data1", "/dataset1/data1/what"};
    const hid_t integer = H5T_NATIVE_LONG;
    file.groupAttributes = {
        {"/", {{"Conventions", "ODIM_H5/V2_3"}}},
        {"/what", {{"object", "COMP"}, {"version", "H5rad 2.3"}, {"date", endDate}, {"time", clock(h)},
                   {"source", "ORG:247,CMT:test composite"}}},
        {"/where", {{"projdef", projdef}, {"xsize", "", {40.0}, integer}, {"ysize", "", {40.0}, integer},
                    {"xscale", "", {1000.0}}, {"yscale", "", {1000.0}}, {"UL_lon", "", {ulLon}}, {"UL_lat", "", {ulLat}},
                    {"LL_lon", "", {llLon}}, {"LL_lat", "", {llLat}}, {"UR_lon", "", {urLon}}, {"UR_lat", "", {urLat}},
                    {"LR_lon", "", {lrLon}}, {"LR_lat", "", {lrLat}}}},
        {"/how", {{"nodes", "'deess','dehnr','dendi'"}}},
        {"/dataset1/what", {{"product", "COMP"}, {"startdate", startDate}, {"starttime", clock(h - 1)},
                            {"enddate", endDate}, {"endtime", clock(h)}}},
        {"/dataset1/data1/what", {{"quantity", "ACRR"}, {"gain", "", {0.1}}, {"offset", "", {0.0}},
                                  {"nodata", "", {255.0}}, {"undetect", "", {0.0}}}},
    };
    file.datasets = {{"/dataset1/data1/data", H5T_NATIVE_UCHAR, {40, 40}, raw,
                      {{"CLASS", "IMAGE"}, {"IMAGE_VERSION", "1.2"}}, false, {}}};
    const std::string name = "T_PAAH21_C_EUOC_20210714" + clock(h) + ".h5";
    WriteHdf5(folder.path + "/" + name, file);
    names.push_back(name);
    if (h == 24) {  // reflectivity alone, and no projection
      file.groupAttributes[5].second[0].text = "DBZH";
      WriteHdf5(folder.path + "/dbzh.h5", file);
      file.groupAttributes[2].second.erase(file.groupAttributes[2].second.begin());
      WriteHdf5(folder.path + "/noprojdef.h5", file);
    }
  }
  WriteTextFile(folder.path + "/run/input/rain.dat", "earlier rain\n");
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"dbzh.h5", "dbzh.h5: ODIM_H5 has no rain quantity (ACRR, mm accumulated, or RATE, mm/h); it holds DBZH"},
           {"noprojdef.h5", "noprojdef.h5: ODIM_H5 /where has no projdef (the projection)"}}) {
    const ProgramResult refused = PrepareRainIn(folder.path, {name, "run"});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_TRUE(Contains(refused.output, message)) << refused.output;
    EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), "earlier rain\n");
  }
  std::vector<std::string> arguments = names;
  arguments.push_back("run");
  const ProgramResult result = PrepareRainIn(folder.path, arguments);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, ": ACRR in mm (an amount per step), 40 x 40 points, 1 steps of 1 h")) << result.output;
  EXPECT_FALSE(Contains(result.output, "no-data")) << result.output;
  EXPECT_EQ(RainGridValues(folder.path)[0], "12");  // the study area's cells
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 144);
  ASSERT_EQ(blocks.size(), 24u);
  EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0}));
  for (int h : {1, 2, 24}) {
    const RainBlock& block = blocks[static_cast<std::size_t>(h - 1)];
    EXPECT_EQ(block.values[6 * 12 + 0], 0.0f) << "hour " << h;             // the west: no echo
    EXPECT_NEAR(block.values[6 * 12 + 11], h % 5 + 1, 1e-5) << "hour " << h;  // the east
  }
}

// A GeoTIFF stack with units: taken whole by default, cropped with --grid source.
TEST(RainProducts, GeoTiffStackInMetresCroppedToTheStudyArea) {
  Folder folder;
  WriteRunFolder(folder.path, 6.3, 49.7, 12, 12);  // 6.3..6.4 E, 49.6..49.7 N
  GDALDataset* stack = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      (folder.path + "/tp.tif").c_str(), 10, 10, 24, GDT_Float32, nullptr);
  double transform[6] = {6.0, 0.1, 0, 50.0, 0, -0.1};
  stack->SetGeoTransform(transform);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  stack->SetSpatialRef(&wgs84);
  std::vector<float> values(100);
  // Pixel i = 10 r + c holds i / 10 mm: the study area's own cell, row 3 and column 3, has i = 33
  // and so 3.3 mm.
  for (int i = 0; i < 100; ++i) values[static_cast<std::size_t>(i)] = 0.0001f * i;  // metres, row from the north
  for (int b = 1; b <= 24; ++b) {
    stack->GetRasterBand(b)->SetUnitType("m");
    ASSERT_EQ(stack->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, 10, 10, values.data(), 10, 10, GDT_Float32, 0, 0), CE_None);
  }
  GDALClose(stack);
  ProgramResult result = PrepareRainIn(folder.path, {"tp.tif", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(RainGridValues(folder.path)[0], "10");
  result = PrepareRainIn(folder.path, {"--grid", "source", "tp.tif", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  // The cell of column 3, row 3 (6.3..6.4 E, 49.6..49.7 N) and one around it.
  EXPECT_EQ(RainGridValues(folder.path), (std::vector<std::string>{"3", "3", "0.1", "0.1", "6.25", "49.55", "1"}));
  const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 9);
  ASSERT_EQ(blocks.size(), 24u);
  std::vector<float> expected;
  for (int r = 2; r <= 4; ++r) {
    // Rows and columns 2 to 4, the study area's cell and its neighbours, starting in the
    // north-west. The casts repeat the path of a value, a float in the file, multiplied by 1000 in
    // double and rounded to float again, because the comparison is exact to the last bit.
    for (int c = 2; c <= 4; ++c) expected.push_back(static_cast<float>(static_cast<double>(0.0001f * (r * 10 + c)) * 1000.0));
  }
  EXPECT_EQ(blocks[0].values, expected);
}

// A copy of ERA5 made with gdal_translate, as docs/rain-products.md describes it: each
// band keeps its valid time (NETCDF_DIM_valid_time) and the axis its units; the
// bands are read at those times, and --start must agree with them.
TEST(RainProducts, GeoTiffCopyOfEra5ReadAtItsBandTimes) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  auto translate = [&](const std::string& name, long long firstStamp) {
    NcFile file = Era5Newer(HourlyStamps(firstStamp, 25), 1);
    for (std::size_t t = 0; t < 25; ++t) {
      for (std::size_t i = 0; i < 25; ++i) file.variables[4].values[t * 25 + i] = 0.001 * static_cast<double>(t * 7 % 11 + 1);
    }
    WriteNetCdf(folder.path + "/" + name + ".nc", file);
    GDALDatasetH source = GDALOpen((folder.path + "/" + name + ".nc").c_str(), GA_ReadOnly);
    ASSERT_NE(source, nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(nullptr, nullptr);
    GDALDatasetH copy = GDALTranslate((folder.path + "/" + name + ".tif").c_str(), source, options, nullptr);
    GDALTranslateOptionsFree(options);
    ASSERT_NE(copy, nullptr) << CPLGetLastErrorMsg();
    GDALClose(copy);
    GDALClose(source);
  };
  // Stamps from 01:00: band b (from 1) is the hour that ends at b o'clock, with
  // (7 (b - 1)) mod 11 + 1 mm.
  translate("from01", UtcSecondsOf(2021, 7, 14, 1));
  // Stamps from 00:00: band 1 is 2021-07-13 23:00 to 24:00, band b + 1 the hour b.
  translate("from00", UtcSecondsOf(2021, 7, 14, 0));
  for (const auto& [name, arguments, shift] :
       std::vector<std::tuple<std::string, std::vector<std::string>, int>>{
           {"from01", {"from01.tif", "run"}, 0},
           {"from01 --start", {"--start", "2021-07-14", "from01.tif", "run"}, 0},
           {"from00", {"from00.tif", "run"}, 1}}) {
    const ProgramResult result = PrepareRainIn(folder.path, arguments);
    ASSERT_EQ(result.status, 0) << name << result.output;
    const std::vector<RainBlock> blocks = ReadRainBlocks(folder.path + "/run/input/rain.dat", 16);
    ASSERT_EQ(blocks.size(), 24u) << name;
    EXPECT_EQ(blocks[0].heading, (std::vector<int>{2021, 7, 14, 1, 0, 0})) << name;
    for (int h : {1, 12, 24}) {
      EXPECT_NEAR(blocks[static_cast<std::size_t>(h - 1)].values[5], (h - 1 + shift) * 7 % 11 + 1, 1e-5)
          << name << " hour " << h;
    }
  }
  WriteTextFile(folder.path + "/run/input/rain.dat", "earlier rain\n");
  const ProgramResult result = PrepareRainIn(folder.path, {"--start", "2021-07-14", "from00.tif", "run"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.output, "from00.tif: its bands carry their valid times, band 1 2021-07-13 23:00 to "
                                      "2021-07-14 00:00 UTC, which disagree with --start 2021-07-14 (band 1 from "
                                      "2021-07-14 00:00 UTC)"))
      << result.output;
  EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), "earlier rain\n");
}

TEST(RainProducts, ConservativeMeansKeepTheVolumeOfALatLonSource) {
  Folder folder;
  // A source of 0.1 degree cells offset against the 0.05 degree rain grid.
  NcFile file = ChirpsDays({24.0}, 15170);
  // Latitude and longitude stand at 1 and 2 among both the dimensions and the variables. Lengths,
  // axes and values have to change together, since the writer takes 1 x 4 x 4 values on the word
  // of the dimensions.
  file.dimensions[1].length = 4;
  file.dimensions[2].length = 4;
  file.variables[1].values = Axis(49.83, 0.1, 4);
  file.variables[2].values = Axis(5.87, 0.1, 4);
  file.variables[3].values.clear();
  // The amounts grow with the square of the index, from 1 to 226, so neighbouring cells differ
  // strongly and a rain grid that merely sampled the source would miss the total.
  for (int i = 0; i < 16; ++i) file.variables[3].values.push_back(1.0 + i * i);
  WriteNetCdf(folder.path + "/field.nc", file);
  const RainSource source = OpenRainSource(folder.path + "/field.nc", {});
  const StudyAreaEdges area{6.0, 49.9, 6.2, 50.1, kCell};
  // The area is 0.2 degree wide and high, which makes 0.2 / 0.05 = 4 cells each way. Source edges
  // such as 6.02 and 49.98 fall inside these cells, so some of them have to mix several source
  // cells.
  const RainRegrid regrid = PlanRainRegrid(source, area, {RainGridMode::Degrees, 0.05});
  ASSERT_EQ(regrid.grid.columns, 4);
  ASSERT_EQ(regrid.grid.rows, 4);
  RainFileCursor cursor;
  std::vector<double> frame;
  std::int64_t missing = 0;
  RegridRainStep(cursor, source, 0, regrid, frame, missing);
  // Each source cell's share of the area, on the sphere.
  auto band = [](double a, double b) { return std::sin(b * std::numbers::pi / 180) - std::sin(a * std::numbers::pi / 180); };
  double expected = 0.0, volume = 0.0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The edges lie 0.05 degree on either side of the first centres, 49.83 and 5.87, hence 49.78
      // and 5.82. max and min cut each cell to the area: for x = 1, 5.92 to 6.02 leaves 6.0 to
      // 6.02.
      const double south = std::max(49.9, 49.78 + 0.1 * y), north = std::min(50.1, 49.88 + 0.1 * y);
      const double westEdge = std::max(6.0, 5.82 + 0.1 * x), eastEdge = std::min(6.2, 5.92 + 0.1 * x);
      // Row 0 ends at 49.88 and column 0 at 5.92, both outside the area. Their cut edges cross,
      // and the negative extent must not enter the sum.
      if (north > south && eastEdge > westEdge) {
        expected += (1.0 + (y * 4 + x) * (y * 4 + x)) * (eastEdge - westEdge) * band(south, north);
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    // Row 0 of the frame is the northern one, from 50.05 to 50.1. Both sums use the file's own
    // numbers and the same measure of area, so their ratio needs no further factor.
    for (int c = 0; c < 4; ++c) volume += frame[static_cast<std::size_t>(r) * 4 + c] * 0.05 * band(50.05 - 0.05 * r, 50.1 - 0.05 * r);
  }
  EXPECT_NEAR(volume / expected, 1.0, 1e-6);
}

TEST(RainProducts, RefusalsNameTheFileAndKeepTheRunFolder) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  WriteTextFile(folder.path + "/run/input/rain.dat", "earlier rain\n");
  const std::string parameters = ReadWholeFile(folder.path + "/run/param-event.dat");
  const long long day = UtcSecondsOf(2021, 7, 14, 1);
  auto write = [&](const std::string& name, const std::function<void(NcFile&)>& change) {
    NcFile file = Era5Newer(HourlyStamps(day, 24), 1);
    change(file);
    WriteNetCdf(folder.path + "/" + name, file);
  };
  write("good.nc", [](NcFile&) {});
  GDALDataset* stack = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      (folder.path + "/stack.tif").c_str(), 2, 2, 24, GDT_Float32, nullptr);
  double transform[6] = {6.0, 0.1, 0, 50.0, 0, -0.1};
  stack->SetGeoTransform(transform);
  OGRSpatialReference wgs84;
  wgs84.SetWellKnownGeogCS("WGS84");
  stack->SetSpatialRef(&wgs84);
  GDALClose(stack);
  write("later.nc", [&](NcFile& file) { file.variables[0].values = [&] {
    std::vector<double> stamps;
    for (long long s : HourlyStamps(day + 2 * 86400, 24)) stamps.push_back(static_cast<double>(s));
    return stamps; }(); });
  write("notime.nc", [](NcFile& file) {
    file.variables[4].dimensions = {"latitude", "longitude"};
    file.variables[4].values.resize(25);
  });
  write("bananas.nc", [](NcFile& file) { file.variables[4].texts[0].second = "bananas"; });
  write("nounits.nc", [](NcFile& file) { file.variables[4].texts.erase(file.variables[4].texts.begin()); });
  write("noleap.nc", [](NcFile& file) { file.variables[0].texts[1].second = "noleap"; });
  write("two.nc", [](NcFile& file) {
    NcVariable copy = file.variables[4];
    copy.name = "cp";
    file.variables.push_back(copy);
  });
  write("shifted.nc", [](NcFile& file) { file.variables[2].values = Axis(5.55, 0.25, 5); });
  // Two days with the stamp 2021-07-15 05:00 missing.
  {
    std::vector<long long> stamps = HourlyStamps(day, 48);
    stamps.erase(stamps.begin() + 28);
    WriteNetCdf(folder.path + "/hole.nc", Era5Newer(stamps, 1));
  }
  // ERA5's hourly tp every 6 hours, and hourly amounts every 3 hours by their bounds
  // or by their GRIB product definition.
  {
    std::vector<long long> stamps;
    for (int i = 0; i < 8; ++i) stamps.push_back(day - 3600 + 6 * 3600LL * (i + 1));
    WriteNetCdf(folder.path + "/six.nc", Era5Newer(stamps, 1));
    NcFile bounded = Era5Newer(stamps, 1);
    bounded.format = NC_NETCDF4;
    bounded.dimensions.push_back({"bnds", 2});
    std::vector<double> bounds;
    for (long long stamp : stamps) {
      bounds.push_back(static_cast<double>(stamp - 3600));
      bounds.push_back(static_cast<double>(stamp));
    }
    bounded.variables[0].texts.push_back({"bounds", "valid_time_bnds"});
    bounded.variables.push_back({"valid_time_bnds", NC_INT64, {"valid_time", "bnds"}, bounds, {}, {}});
    bounded.variables[4].name = "precip";
    WriteNetCdf(folder.path + "/bounded.nc", bounded);
    std::vector<GribField> fields;
    for (int h = 3; h <= 24; h += 3) fields.push_back({h - 1, h, 1.0});
    WriteGrib(folder.path + "/three.grib2", 52, 8, 1, fields);
  }
  write("elsewhere.nc", [](NcFile& file) { file.variables[2].values = Axis(7.5, 0.25, 5); });
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"notime.nc", "run"}, "notime.nc: no variable with a time axis and two horizontal dimensions"},
      {{"bananas.nc", "run"}, "bananas.nc: variable tp: unknown unit \"bananas\"; give the units with --units"},
      {{"nounits.nc", "run"}, "nounits.nc: the variable tp has no units; give them with --units"},
      {{"noleap.nc", "run"}, "noleap.nc: the time axis has the calendar \"noleap\"; only standard, gregorian, "
                             "proleptic_gregorian and julian are read"},
      {{"--variable", "precip", "good.nc", "run"}, "good.nc: no variable precip (the file has tp)"},
      {{"two.nc", "run"}, "two.nc: several variables could be the rain (tp, cp); choose one with --variable"},
      {{"good.nc", "later.nc", "run"}, "The rain files leave a gap: no rain for 2021-07-15 00:00 to 2021-07-16 00:00 UTC"},
      {{"good.nc", "good.nc", "run"}, "The rain of 2021-07-14 00:00 to 01:00 UTC is given twice in good.nc"},
      {{"good.nc", "shifted.nc", "run"}, "shifted.nc lies on another grid than good.nc"},
      {{"hole.nc", "run"}, "The rain files leave a gap: no rain for 2021-07-15 04:00 to 05:00 UTC"},
      {{"six.nc", "run"}, "six.nc: its amounts cover 1 hour each (the convention of ERA5's tp, the amount of the "
                          "hour that ends at the stamp, 2021-07-14 05:00 to 06:00 UTC) but its steps are 6 hours "
                          "apart: the file holds samples of the rain, not the rain of the whole period; request "
                          "every step"},
      {{"--disaggregate", "uniform", "six.nc", "run"}, "six.nc: its amounts cover 1 hour each"},
      {{"bounded.nc", "run"}, "bounded.nc: its amounts cover 1 hour each (its time bounds, 2021-07-14 05:00 to "
                              "06:00 UTC) but its steps are 6 hours apart"},
      {{"three.grib2", "run"}, "three.grib2: its amounts cover 1 hour each (its product definition, 2021-07-14 "
                               "02:00 to 03:00 UTC) but its steps are 3 hours apart"},
      {{"elsewhere.nc", "run"}, "elsewhere.nc does not cover the study area (longitudes 6 to 6.2, latitudes 49.8 to 50)"},
      {{"--units", "m s-1 K", "good.nc", "run"}, "the units \"m s-1 K\" are neither a rain rate"},
      {{"--variable", "tp", "stack.tif", "run"}, "stack.tif is a stack of hourly bands; --variable names"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = PrepareRainIn(folder.path, c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_TRUE(Contains(result.output, c.message)) << result.output;
    EXPECT_FALSE(Contains(result.output, "six.nc") && Contains(result.output, "--disaggregate")) << result.output;
    EXPECT_EQ(ReadWholeFile(folder.path + "/run/input/rain.dat"), "earlier rain\n");
    EXPECT_EQ(ReadWholeFile(folder.path + "/run/param-event.dat"), parameters);
    EXPECT_FALSE(FileExists(folder.path + "/run/input/rain.dat.partial"));
  }
  // --units overrides what the file says.
  const ProgramResult result = PrepareRainIn(folder.path, {"--units", "mm", "bananas.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(ReadRainBlocks(folder.path + "/run/input/rain.dat", 16)[0].values,
            std::vector<float>(16, static_cast<float>(static_cast<float>(0.0021))));
}

}  // namespace

}  // namespace runoff
