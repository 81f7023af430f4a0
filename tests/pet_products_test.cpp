// prepare_pet on files laid out as the CDS ships ERA5 (potential evaporation pev and
// 2 m temperature t2m, in the older packed netCDF-3 and the newer netCDF-4 forms),
// written small by the tests; input/pet.nc read back and checked against values
// worked by hand, and the refusals as a table.
#include <cmath>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <numbers>

#include "arguments.h"
#include "command_line.h"
#include "gdal_errors.h"
#include "hargreaves.h"
#include "parameter_file.h"
#include "pet_command_line.h"
#include "pet_preparation.h"
#include "preparation.h"
#include "rain_product_files.h"
#include "run_parameters_text.h"
#include "solar_radiation.h"
#include "terrain_grid.h"
#include "test_support.h"

namespace runoff {

namespace {

// Scratch folder of one test. The member initialiser makes the path before the constructor body
// starts the raster library. A failed test keeps its folder for inspection; as HasFailure covers
// the test so far, one failed row in the refusals loop also keeps the folders of the rows after
// it.
struct Folder {
  Folder() { StartRasterLibrary(); }
  std::string path = MakeScratchFolder("pet_products");
  ~Folder() {
    if (!::testing::Test::HasFailure()) RemoveTree(path);
  }
};

// A run folder of columns x rows cells of 30" with its north-west corner at west, north.
void WriteRunFolder(const std::string& folder, double west, double north, int columns, int rows) {
  // MakeTerrainGrid takes rows first, while this function takes columns first. The tests use 24 x
  // 24 cells, and 24 x 30" = 720" = 0.2 degrees, which is the extent of the study area in each
  // direction.
  TerrainGrid grid = MakeTerrainGrid(rows, columns);
  grid.westLongitude = west;
  grid.northLatitude = north;
  MakeFolder(folder + "/run");
  MakeFolder(folder + "/run/input");
  // The input folder is left empty, so this parameter file is the only place in the run folder
  // that tells the program where the study area lies.
  WriteTextFile(folder + "/run/param-event.dat", FormatParameterFile(DefaultParameterValues(grid)));
}

// Runs prepare_pet as from the command line, inside the folder, so the tests can pass relative
// names. The pointers in argv refer to the strings of the by-value parameter, which outlives the
// call; the strings must not be changed while argv is in use. The lambda itself only returns 0, so
// a status of 1 means PreparePet stopped before that return.
ProgramResult PreparePetIn(const std::string& folder, std::vector<std::string> arguments) {
  return RunInFolder(folder, [&] {
    std::vector<const char*> argv{"prepare_pet"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    PreparePet(ParsePetArguments(MakeCommandLine(static_cast<int>(argv.size()), argv.data())), std::cout);
    return 0;
  });
}

// The same for prepare_rain. Tests call it before PreparePetIn when the PET has to follow rain
// that is already in the run folder.
ProgramResult PrepareRainIn(const std::string& folder, std::vector<std::string> arguments) {
  return RunInFolder(folder, [&] {
    std::vector<const char*> argv{"prepare_rain"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    PrepareRain(ParseRainArguments(MakeCommandLine(static_cast<int>(argv.size()), argv.data())));
    return 0;
  });
}

// An empty part is found in any text, so the usage row with an empty message checks only that a
// UsageError is thrown.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ERA5 stamps an accumulation at the end of its hour. Starting at 01:00, 24 stamps end at 00:00 of
// the next day and so cover one whole UTC day; temperatures are instants and start at 00:00
// instead.
std::vector<long long> HourlyStamps(long long first, int count) {
  std::vector<long long> stamps;
  for (int i = 0; i < count; ++i) stamps.push_back(first + 3600LL * i);
  return stamps;
}

// The newer netCDF-4 downloads: float32 on a valid_time axis in seconds, a scalar
// number and expver, GRIB_* attributes, latitude from the north, 0.25 degrees.
NcFile Era5Newer(const std::string& name, const std::string& units, const std::string& longName,
                 const std::vector<long long>& stamps, double north, double west, const std::vector<double>& values) {
  // The values must number stamps x 25 and run by time, then row from the north, then column, the
  // order in which Values makes them.
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"valid_time", stamps.size()}, {"latitude", 5}, {"longitude", 5}};
  // Pev replaces the axes by position, so latitude must stay at index 1 and longitude at index 2.
  // With NaN as the fill value, a test marks a point as missing by giving std::nan.
  file.variables = {
      {"valid_time", NC_INT64, {"valid_time"}, std::vector<double>(stamps.begin(), stamps.end()),
       {{"units", "seconds since 1970-01-01"}, {"calendar", "proleptic_gregorian"}, {"standard_name", "time"}}, {}},
      {"latitude", NC_DOUBLE, {"latitude"}, Axis(north, -0.25, 5), {{"units", "degrees_north"}, {"standard_name", "latitude"}}, {}},
      {"longitude", NC_DOUBLE, {"longitude"}, Axis(west, 0.25, 5), {{"units", "degrees_east"}, {"standard_name", "longitude"}}, {}},
      {"number", NC_INT64, {}, {0}, {{"long_name", "ensemble member numerical id"}}, {}},
      {"expver", NC_INT, {}, {1}, {{"long_name", "experiment version"}}, {}},
      {name, NC_FLOAT, {"valid_time", "latitude", "longitude"}, values,
       {{"units", units}, {"GRIB_shortName", name}, {"long_name", longName}}, {{"_FillValue", std::nan("")}}},
  };
  file.globals = {{"GRIB_centre", "ecmf"}, {"institution", "European Centre for Medium-Range Weather Forecasts"}};
  return file;
}

// Every value of every step: value(step, point).
template <typename F>
std::vector<double> Values(std::size_t steps, F value) {
  std::vector<double> values;
  for (std::size_t t = 0; t < steps; ++t) {
    // 25 is the 5 x 5 points of Era5Newer, so i = row x 5 + column with rows from the north: i = 7
    // is row 1, column 2.
    for (int i = 0; i < 25; ++i) values.push_back(value(t, i));
  }
  return values;
}

// Contents of pet.nc as flat arrays. Times are whole hours since 1970; hour h has its start at
// bounds[2h] and its end at bounds[2h + 1]. A PET value is at (hour x rows + row) x columns +
// column.
struct PetFile {
  std::vector<double> lat, lon;
  std::vector<int> time, bounds;
  std::vector<float> pet;  // [hour][row from north][column]
  std::string units;
};

PetFile ReadPet(const std::string& path) {
  PetFile file;
  int ncid = -1;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns one. A file that does not open gives an empty PetFile, so callers check a size
  // with ASSERT before they index.
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << path;
  if (ncid < 0) return file;
  int format = 0;
  nc_inq_format(ncid, &format);
  // Checked on each read, so also for the runs whose input was classic netCDF-3.
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  auto length = [&](const char* name) {
    int dim = -1;
    std::size_t n = 0;
    nc_inq_dimid(ncid, name, &dim);
    nc_inq_dimlen(ncid, dim, &n);
    return n;
  };
  // The arrays get their sizes from the dimensions first, since the nc_get_var calls below write
  // straight into them without knowing their length.
  file.lat.resize(length("lat"));
  file.lon.resize(length("lon"));
  file.time.resize(length("time"));
  file.bounds.resize(file.time.size() * 2);
  file.pet.resize(file.time.size() * file.lat.size() * file.lon.size());
  int varid = -1;
  nc_inq_varid(ncid, "lat", &varid);
  nc_get_var_double(ncid, varid, file.lat.data());
  nc_inq_varid(ncid, "lon", &varid);
  nc_get_var_double(ncid, varid, file.lon.data());
  nc_inq_varid(ncid, "time", &varid);
  if (!file.time.empty()) nc_get_var_int(ncid, varid, file.time.data());
  nc_inq_varid(ncid, "time_bnds", &varid);
  if (!file.time.empty()) nc_get_var_int(ncid, varid, file.bounds.data());
  nc_inq_varid(ncid, "pet", &varid);
  if (!file.pet.empty()) nc_get_var_float(ncid, varid, file.pet.data());
  std::size_t size = 0;
  // varid still belongs to pet here. netCDF gives the length of a text attribute and adds no
  // terminator when reading it, so the string is sized to exactly that length.
  nc_inq_attlen(ncid, varid, "units", &size);
  file.units.resize(size);
  nc_get_att_text(ncid, varid, "units", file.units.data());
  nc_close(ncid);
  return file;
}

// ERA5's pev in metres, negative for evaporation: 0.2 mm in every hour but one
// point's condensation at one hour.
TEST(PetProducts, Era5PotentialEvaporationTurnedToPositiveMillimetresPerHour) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);  // 6.0..6.2 E, 49.8..50.0 N
  const std::vector<long long> stamps = HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24);
  // The part that grows with i gives each point its own value, so a flipped latitude or a shift by
  // one column would show. Point 6 holds 0.26 mm except at step 5.
  NcFile file = Era5Newer("pev", "m", "Potential evaporation", stamps, 50.5, 5.5,
                          Values(24, [](std::size_t t, int i) { return t == 5 && i == 6 ? 3e-5 : -2e-4 - 1e-5 * i; }));
  WriteNetCdf(folder.path + "/pev.nc", file);
  const ProgramResult result = PreparePetIn(folder.path, {"pev.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(Contains(result.output, "ECMWF's sign convention (evaporation negative) turned")) << result.output;
  // The count is 1 because point 6 lies in the part of the file that is kept.
  EXPECT_TRUE(Contains(result.output, "Note: 1 values of condensation")) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  EXPECT_EQ(pet.units, "mm h-1");
  // As prepare_rain: points 5.75 to 6.5 and 50.25 to 49.5, north first.
  EXPECT_EQ(pet.lon, (std::vector<double>{5.75, 6.0, 6.25, 6.5}));
  // The area spans 49.8 to 50.0. The 0.25 degree cells around 49.75 and 50.0 touch it, and one
  // more point is kept on each side, 49.5 and 50.25. By the same count the columns run from 5.75
  // to 6.5.
  EXPECT_EQ(pet.lat, (std::vector<double>{50.25, 50.0, 49.75, 49.5}));
  ASSERT_EQ(pet.time.size(), 24u);
  const int first = static_cast<int>(UtcSecondsOf(2021, 7, 14, 0) / 3600);
  EXPECT_EQ(pet.time[0], first + 1);  // the end of the hour
  EXPECT_EQ(pet.bounds[0], first);
  // Element 47 is the end of the last of the 24 hours.
  EXPECT_EQ(pet.bounds[47], first + 24);
  // File point (row 1, column 1) is index 6, the grid's north-west point (50.25, 5.75)
  // file index 1 * 5 + 1.
  EXPECT_FLOAT_EQ(pet.pet[0], static_cast<float>((2e-4 + 1e-5 * 6) * 1000.0));
  // Element 15 is row 3, column 3 of the 4 x 4 points kept, which is row 4, column 4 of the file:
  // index 4 x 5 + 4 = 24, or 0.44 mm.
  EXPECT_FLOAT_EQ(pet.pet[15], static_cast<float>((2e-4 + 1e-5 * 24) * 1000.0));
  // The stamp 06:00 (step 5) ends hour 5 and holds the condensation, written as 0.
  EXPECT_EQ(pet.pet[5 * 16 + 0], 0.0f);
  // The hour before still evaporates at the same point, so the zero is tied to its own hour and a
  // shift by one would be caught.
  EXPECT_GT(pet.pet[4 * 16 + 0], 0.0f);
  EXPECT_FALSE(FileExists(folder.path + "/run/input/pet.nc.partial"));
}

// The older netCDF-3 downloads: int16 pev packed with scale_factor and add_offset,
// "hours since 1900-01-01", named by its long_name only.
TEST(PetProducts, Era5PackedPotentialEvaporation) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  NcFile file;
  file.format = NC_CLASSIC_MODEL;
  // The dimensions are declared in another order than the variable uses them; the variable's own
  // list (time, latitude, longitude) sets the layout of raw.
  file.dimensions = {{"longitude", 5}, {"latitude", 5}, {"time", 24}};
  std::vector<double> hours, raw;
  // 2208988800 is the seconds from 1900-01-01 to 1970-01-01: 25567 days x 86400. Adding it before
  // dividing by 3600 turns the Unix stamp into hours since 1900.
  for (int t = 0; t < 24; ++t) hours.push_back(static_cast<double>((UtcSecondsOf(2021, 7, 14, 1) + 2208988800LL) / 3600 + t));
  for (int t = 0; t < 24; ++t) {
    for (int i = 0; i < 25; ++i) raw.push_back(-100 - t);  // (-100 - t) x 1e-6 m
  }
  // The fill value is in packed units like raw, which runs from -100 to -123 and never meets it.
  file.variables = {
      {"longitude", NC_FLOAT, {"longitude"}, Axis(5.5, 0.25, 5), {{"units", "degrees_east"}}, {}},
      {"latitude", NC_FLOAT, {"latitude"}, Axis(50.5, -0.25, 5), {{"units", "degrees_north"}}, {}},
      {"time", NC_INT, {"time"}, hours, {{"units", "hours since 1900-01-01 00:00:00.0"}, {"calendar", "gregorian"}}, {}},
      {"evap", NC_SHORT, {"time", "latitude", "longitude"}, raw, {{"units", "m"}, {"long_name", "Potential evaporation"}},
       {{"scale_factor", 1e-6}, {"add_offset", 0.0}, {"_FillValue", -32767}, {"missing_value", -32767}}},
  };
  WriteNetCdf(folder.path + "/pev.nc", file);
  const ProgramResult result = PreparePetIn(folder.path, {"pev.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  ASSERT_EQ(pet.pet.size(), 24u * 16);
  // Raw -100 x 1e-6 m is -0.1 mm, turned positive. At step 23 raw -123 gives 0.123 mm; the points
  // of one step are equal, so the choice of point 5 below does not matter.
  EXPECT_FLOAT_EQ(pet.pet[0], 0.1f);
  EXPECT_FLOAT_EQ(pet.pet[23 * 16 + 5], static_cast<float>(0.123));
}

// Hargreaves from hourly ERA5 t2m in kelvin at 20 degrees south on 3 September 2021
// (FAO-56 Example 8, Ra = 32.19 MJ m-2 day-1 from eqs. 21-25): the day's hours from
// 18 to 30 degrees Celsius give, by eq. 52, 0.0023 x 41.8 x sqrt(12) x 0.408 x 32.19
// = 4.3745 mm over the day, spread by the sun.
TEST(PetProducts, HargreavesFromHourlyTwoMetreTemperature) {
  Folder folder;
  WriteRunFolder(folder.path, 30.0, -19.9, 24, 24);  // 30.0..30.2 E, -19.9..-20.1
  // Stamps 00:00 to 23:00 of the day; the 18 degrees at 04:00, 30 at 14:00.
  const std::vector<long long> stamps = HourlyStamps(UtcSecondsOf(2021, 9, 3, 0), 24);
  // The other hours run from 20.0 to 22.3 degrees, inside the two extremes. They bring the mean of
  // the hours to 21.4, while eq. 52 takes (18 + 30) / 2 = 24, hence 24 + 17.8 = 41.8; a mean over
  // the hours would miss the total.
  NcFile file = Era5Newer("t2m", "K", "2 metre temperature", stamps, -19.5, 29.5, Values(24, [](std::size_t t, int) {
                            return 273.15 + (t == 4 ? 18.0 : t == 14 ? 30.0 : 20.0 + 0.1 * t);
                          }));
  WriteNetCdf(folder.path + "/t2m.nc", file);
  const ProgramResult result = PreparePetIn(folder.path, {"--method", "hargreaves", "t2m.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  // Points 29.75..30.5 E and -19.75..-20.25, north first: -20.0 is row 1.
  ASSERT_EQ(pet.lat, (std::vector<double>{-19.75, -20.0, -20.25}));
  ASSERT_EQ(pet.lon, (std::vector<double>{29.75, 30.0, 30.25, 30.5}));
  ASSERT_EQ(pet.time.size(), 24u);
  // Row 1, column 1 of the 3 x 4 points is 20 degrees south, 30 east: element 5 of the 12 in each
  // hour. The later Hargreaves tests write this offset as 5.
  const auto at = [&](int hour) { return pet.pet[static_cast<std::size_t>(hour) * 12 + 1 * 4 + 1]; };
  double day = 0.0;
  for (int hour = 0; hour < 24; ++hour) day += at(hour);
  EXPECT_NEAR(day, 4.3745, 0.0005);
  // At 30 E solar noon is at 10 UTC: the hours 09-10 and 10-11 hold the most and the
  // same; the night (sunset near 18 solar time, 16 UTC) holds nothing.
  EXPECT_NEAR(at(9), at(10), 1e-6);
  EXPECT_GT(at(9), at(8));
  // 20 to 21 UTC is 22 to 23 solar time, and 1 to 2 UTC is 3 to 4, before sunrise.
  EXPECT_EQ(at(20), 0.0f);
  EXPECT_EQ(at(1), 0.0f);
}

// The older netCDF-3 downloads of t2m: int16 packed kelvin (scale_factor and a large
// add_offset) on "hours since 1900-01-01": the same day as above, the same total.
TEST(PetProducts, HargreavesFromPackedTwoMetreTemperature) {
  Folder folder;
  WriteRunFolder(folder.path, 30.0, -19.9, 24, 24);
  NcFile file;
  file.format = NC_CLASSIC_MODEL;
  file.dimensions = {{"longitude", 5}, {"latitude", 5}, {"time", 24}};
  std::vector<double> hours, raw;
  for (int t = 0; t < 24; ++t) hours.push_back(static_cast<double>((UtcSecondsOf(2021, 9, 3, 0) + 2208988800LL) / 3600 + t));
  // 0.01 K a step from 290 K: 18 and 30 degrees Celsius are raw -1000 and 200.
  for (int t = 0; t < 24; ++t) {
    const double celsius = t == 4 ? 18.0 : t == 14 ? 30.0 : 20.0 + 0.1 * t;
    // 18 degrees packs to (291.15 - 290) / 0.01 = 115 and 30 degrees to 1315. Rounding matters
    // because the quotient can fall just below the whole number, and cutting it off would lose a
    // step of 0.01 K.
    for (int i = 0; i < 25; ++i) raw.push_back(std::round((celsius + 273.15 - 290.0) / 0.01));
  }
  file.variables = {
      {"longitude", NC_FLOAT, {"longitude"}, Axis(29.5, 0.25, 5), {{"units", "degrees_east"}}, {}},
      {"latitude", NC_FLOAT, {"latitude"}, Axis(-19.5, -0.25, 5), {{"units", "degrees_north"}}, {}},
      {"time", NC_INT, {"time"}, hours, {{"units", "hours since 1900-01-01 00:00:00.0"}, {"calendar", "gregorian"}}, {}},
      {"t2m", NC_SHORT, {"time", "latitude", "longitude"}, raw, {{"units", "K"}, {"long_name", "2 metre temperature"}},
       {{"scale_factor", 0.01}, {"add_offset", 290.0}, {"_FillValue", -32767}, {"missing_value", -32767}}},
  };
  WriteNetCdf(folder.path + "/t2m.nc", file);
  const ProgramResult result = PreparePetIn(folder.path, {"--method", "hargreaves", "t2m.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  ASSERT_EQ(pet.pet.size(), 24u * 12);
  double day = 0.0;
  for (int hour = 0; hour < 24; ++hour) day += pet.pet[static_cast<std::size_t>(hour) * 12 + 5];
  EXPECT_NEAR(day, 4.3745, 0.0005);
}

// Daily files of the minimum and the maximum, in degrees Celsius: the day's values
// of both files together give its minimum and maximum.
TEST(PetProducts, HargreavesFromDailyMinimumAndMaximumFiles) {
  Folder folder;
  WriteRunFolder(folder.path, 30.0, -19.9, 24, 24);
  // One stamp a day at 00:00, so each file alone gives a single temperature per day and only the
  // two together give a range.
  const std::vector<long long> days = {UtcSecondsOf(2021, 9, 3), UtcSecondsOf(2021, 9, 4)};
  WriteNetCdf(folder.path + "/tmin.nc",
              Era5Newer("tmin", "degC", "minimum temperature", days, -19.5, 29.5, Values(2, [](std::size_t, int) { return 18.0; })));
  WriteNetCdf(folder.path + "/tmax.nc",
              Era5Newer("tmax", "degC", "maximum temperature", days, -19.5, 29.5, Values(2, [](std::size_t, int) { return 30.0; })));
  // The maximum is named before the minimum, so the result cannot rest on the files coming in the
  // order minimum, maximum.
  const ProgramResult result = PreparePetIn(folder.path, {"--method", "hargreaves", "tmax.nc", "tmin.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  ASSERT_EQ(pet.time.size(), 48u);
  for (int d = 0; d < 2; ++d) {
    double sum = 0.0;
    for (int hour = 0; hour < 24; ++hour) sum += pet.pet[static_cast<std::size_t>(d * 24 + hour) * 12 + 5];
    // 3 September is day 243 + 3 = 246 of 2021. The expected value comes from the program's own
    // functions, so this checks the pairing of the files and the spread over the hours; the
    // formula is held to the hand-worked 4.3745 above.
    EXPECT_NEAR(sum, HargreavesEvapotranspiration(18.0, 30.0, ExtraterrestrialRadiation(-20.0, 246 + d)), 1e-5) << d;
  }
}

// With rain in the run folder, the PET takes the rain's days and must lie on its grid.
TEST(PetProducts, FollowsTheRainOfTheRunFolder) {
  Folder folder;
  WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
  // 48 stamps from 01:00 cover 14 and 15 July whole, for the rain and the PET alike.
  const std::vector<long long> stamps = HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 48);
  WriteNetCdf(folder.path + "/tp.nc", Era5Newer("tp", "m", "Total precipitation", stamps, 50.5, 5.5,
                                                Values(48, [](std::size_t, int) { return 1e-3; })));
  // The rain must be in place before the PET is prepared. It keeps 15 July only, and the PET run
  // below gets no --start, so its 24 hours can only come from the rain's period.
  ASSERT_EQ(PrepareRainIn(folder.path, {"--start", "2021-07-15", "tp.nc", "run"}).status, 0);
  // Each step has its own value, 0.1 x (t + 1) mm, so the first value read back tells which step
  // it came from.
  WriteNetCdf(folder.path + "/pev.nc", Era5Newer("pev", "m", "Potential evaporation", stamps, 50.5, 5.5,
                                                 Values(48, [](std::size_t t, int) { return -1e-4 * (t + 1); })));
  const ProgramResult result = PreparePetIn(folder.path, {"pev.nc", "run"});
  ASSERT_EQ(result.status, 0) << result.output;
  const PetFile pet = ReadPet(folder.path + "/run/input/pet.nc");
  ASSERT_EQ(pet.time.size(), 24u);
  EXPECT_EQ(pet.bounds[0], static_cast<int>(UtcSecondsOf(2021, 7, 15, 0) / 3600));
  EXPECT_FLOAT_EQ(pet.pet[0], 2.5f);  // the stamp 2021-07-15 01:00 is step 24: 0.1 x 25 mm
}

// One row of the refusals table: write lays the input files into a folder that already holds the
// run folder, then prepare_pet runs with the arguments and its output must contain message.
struct Refusal {
  const char* name;
  std::function<void(const std::string&)> write;  // the files in the folder
  std::vector<std::string> arguments;
  const char* message;  // a part of the stop's text
};

void WithRain(const std::string& folder, const std::string& start) {
  WriteNetCdf(folder + "/tp.nc", Era5Newer("tp", "m", "Total precipitation", HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 48),
                                           50.5, 5.5, Values(48, [](std::size_t, int) { return 1e-3; })));
  // The file offers two days, but start and end on the same date keep one. A failed ASSERT leaves
  // only this function; the row that called it goes on.
  ASSERT_EQ(PrepareRainIn(folder, {"--start", start, "--end", start, "tp.nc", "run"}).status, 0);
}

// Two days of pev with one value throughout: negative for evaporation, positive for the row that
// expects a refusal. Any step other than 0.25 moves both axes to latitudes from 50.2 and
// longitudes from 5.9, five points each.
void Pev(const std::string& folder, double value, double step = 0.25) {
  NcFile file = Era5Newer("pev", "m", "Potential evaporation", HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 48), 50.5,
                          5.5, Values(48, [&](std::size_t, int) { return value; }));
  // ERA5-Land's 0.1 degrees over the same area.
  if (step != 0.25) file.variables[1].values = Axis(50.2, -step, 5), file.variables[2].values = Axis(5.9, step, 5);
  WriteNetCdf(folder + "/pev.nc", file);
}

TEST(PetProducts, RefusalsNameTheFileAndWhatWasFoundAndWriteNothing) {
  const std::vector<Refusal> refusals = {
      {"another grid than the rain",
       [](const std::string& f) {
         WithRain(f, "2021-07-14");
         // At 0.1 degrees the columns 5.9 to 6.3 are kept, which makes 5. The rows stop at 49.8,
         // where the file ends, so 50.1 to 49.8 makes 4.
         Pev(f, -1e-4, 0.1);
       },
       {"pev.nc", "run"},
       "pev.nc gives a PET grid of 5 x 4 points 0.1 x 0.1 degrees apart from the south-west point 5.9, 49.8, the rain of"},
      {"another period than the rain",
       [](const std::string& f) {
         // Rain of 14 July against PET asked for 15 July: both are one day long and on the same
         // grid, so only the date differs.
         WithRain(f, "2021-07-14");
         Pev(f, -1e-4);
       },
       {"--start", "2021-07-15", "pev.nc", "run"},
       "pev.nc gives 1 days of PET from 2021-07-15, the rain of"},
      {"a negative PET of a product without ECMWF's convention",
       [](const std::string& f) {
         // -2.4 mm a day is -0.1 mm/h. Step 3 is stamped 04:00 and so covers 03:00 to 04:00; point
         // 7 is row 1, column 2, at latitude 50.5 - 0.25 and longitude 5.5 + 0.5.
         WriteNetCdf(f + "/pet.nc", Era5Newer("pet", "mm day-1", "potential evapotranspiration",
                                              HourlyStamps(UtcSecondsOf(2021, 7, 14, 1), 24), 50.5, 5.5,
                                              Values(24, [](std::size_t t, int i) { return t == 3 && i == 7 ? -2.4 : 2.4; })));
       },
       {"pet.nc", "run"},
       "pet.nc: pet holds -0.1 mm/h for 2021-07-14 03:00 to 04:00 UTC at longitude 6, latitude 50.25; "
       "potential evapotranspiration is never negative"},
      {"an ECMWF field without evaporation",
       [](const std::string& f) { Pev(f, 1e-4); },
       {"pev.nc", "run"},
       "pev.nc: pev holds no negative value, which is evaporation in ECMWF's sign convention"},
      {"a day without all its temperatures",
       [](const std::string& f) {
         std::vector<long long> stamps = HourlyStamps(UtcSecondsOf(2021, 9, 3, 0), 72);
         // Index 30 is 24 + 6, the stamp 06:00 of 4 September. The gap is in the middle day, with
         // a complete day on either side, and 71 steps remain for Values.
         stamps.erase(stamps.begin() + 30);
         WriteNetCdf(f + "/t2m.nc", Era5Newer("t2m", "K", "2 metre temperature", stamps, 50.5, 5.5,
                                              Values(71, [](std::size_t, int) { return 290.0; })));
       },
       {"--method", "hargreaves", "t2m.nc", "run"},
       "t2m.nc: 2021-09-04 has 23 of its 24 temperatures; Hargreaves needs each day's minimum and maximum"},
      {"a temperature without data",
       [](const std::string& f) {
         // Step 2 is 02:00, and point 6 is among the points kept for the study area, so its
         // missing value is counted.
         WriteNetCdf(f + "/t2m.nc", Era5Newer("t2m", "K", "2 metre temperature", HourlyStamps(UtcSecondsOf(2021, 9, 3, 0), 24),
                                              50.5, 5.5, Values(24, [](std::size_t t, int i) { return t == 2 && i == 6 ? std::nan("") : 290.0; })));
       },
       {"--method", "hargreaves", "t2m.nc", "run"},
       "t2m.nc: t2m has 1 values without data at 2021-09-03 02:00 over the study area"},
      {"a temperature in units of rain",
       [](const std::string& f) {
         // 290 would be a fair temperature in kelvin, so only the unit can cause the stop. The
         // expected text pins the file and the field, not the wording that follows.
         WriteNetCdf(f + "/t2m.nc", Era5Newer("t2m", "mm", "2 metre temperature", HourlyStamps(UtcSecondsOf(2021, 9, 3, 0), 24),
                                              50.5, 5.5, Values(24, [](std::size_t, int) { return 290.0; })));
       },
       {"--method", "hargreaves", "t2m.nc", "run"},
       "t2m.nc: t2m: "},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // A fresh folder for each row, so that neither rain nor input files of an earlier row can
    // decide the outcome.
    Folder folder;
    WriteRunFolder(folder.path, 6.0, 50.0, 24, 24);
    refusal.write(folder.path);
    std::vector<std::string> arguments = refusal.arguments;
    const ProgramResult result = PreparePetIn(folder.path, arguments);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(Contains(result.output, refusal.message)) << result.output;
    // A refused run must leave neither the finished file nor the partial one behind.
    EXPECT_FALSE(FileExists(folder.path + "/run/input/pet.nc"));
    EXPECT_FALSE(FileExists(folder.path + "/run/input/pet.nc.partial"));
  }
}

TEST(PetProducts, CommandLine) {
  // The last word is the run folder; the words before it are the input files, kept in the order
  // given.
  const PetOptions options = ParsePetArguments(MakeCommandLine({"--method", "hargreaves", "a.nc", "b.nc", "run"}));
  EXPECT_EQ(options.method, PetMethod::Hargreaves);
  EXPECT_EQ(options.paths, (std::vector<std::string>{"a.nc", "b.nc"}));
  EXPECT_EQ(options.runFolder, "run");
  // Each row must be refused with a UsageError whose message contains the text beside it. The last
  // row has a run folder but no input file.
  const struct {
    std::vector<std::string> words;
    const char* message;
  } usages[] = {
      {{"--method", "penman", "a.nc", "run"}, "--method takes product or hargreaves, not \"penman\""},
      {{"--method", "hargreaves", "--deaccumulate", "daily", "a.nc", "run"},
       "--deaccumulate and --disaggregate belong to --method product"},
      {{"--deaccumulate", "forecast", "a.nc", "run"}, "--deaccumulate forecast is not taken"},
      {{"run"}, ""},
  };
  for (const auto& usage : usages) {
    try {
      ParsePetArguments(MakeCommandLine(usage.words));
      // Reached only when parsing threw nothing. An exception of another type is not caught here
      // and fails the test through GoogleTest.
      ADD_FAILURE() << usage.message;
    } catch (const UsageError& error) {
      EXPECT_TRUE(Contains(error.message, usage.message)) << error.message;
    }
  }
}

}  // namespace

}  // namespace runoff
