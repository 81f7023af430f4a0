// discharge_export: every output read back with GDAL and the netCDF library and
// compared with the raw result files value by value, the geometry, times and
// attributes, the command line, bad inputs that must fail cleanly, and a run on the
// example basin.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gdal.h>
#include <netcdf.h>
#include <ogr_srs_api.h>

#include "runoff_version.h"
#include "discharge_export.h"
#include "export_geometry.h"
#include "finished_run.h"
#include "grid_file_readers.h"
#include "netcdf_export.h"
#include "peak_discharge.h"
#include "test_support.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

// The tests run the built discharge_export program as a child process on small run folders made up
// from formulas, then read its files back and compare them with the values those formulas gave.
// MakeRun writes a folder and keeps the same numbers in memory; Export or ExportSplit starts the
// program; NorthUp turns stored values into GDAL's line order. The DischargeExport fixture
// remembers the folders and removes them after a test that passed. Later tests hold an export at a
// named pipe to signal it, change the results behind an export, and call the library's functions
// directly. Stored rows run from south to north, which decides most index sums below.
const std::string kExport = DISCHARGE_EXPORT;

// The two sides differ, so columns and rows taken for each other change the dimensions and the
// place of the values, and the comparisons fail.
constexpr int kColumns = 7;
constexpr int kRows = 5;
// Two days are the least that show a second daily frame and an hourly series that runs over
// midnight; they give 48 hourly frames.
constexpr int kDays = 2;
constexpr int kHours = kDays * 24;
// More digits than single precision holds: the grid must stand where the simulator
// puts it, at the single-precision corner.
constexpr const char* kLongitudeText = "135.2512345678";
constexpr const char* kLatitudeText = "35.5054321987";

// Gives the 22 parameters in the order the program reads them: columns first, the south-west
// corner third and fourth, inputCellSizeX seventh and the days eleventh. The 4 and 3 agree with
// the three lines of four values in MakeRun's rain block. Some tests pass 0 or 1 day to get a
// refused or a shorter run.
std::string ParameterLine(int columns, int rows, int days) {
  return std::to_string(columns) + " " + std::to_string(rows) + " " + kLongitudeText + " " +
         kLatitudeText + " 4 3 0.05 0.05 135.27 35.52 " + std::to_string(days) +
         " 60 4 0.6 0.4 0.01 1 0.15 4 0.035 12 0.5\n";
}

// Rows and columns count from 1. Of the 35 cells, rows 2 to 4 and columns 2 to 6 hold values, 15
// cells; the other 20 are no data.
bool Border(int r, int c) { return r == 1 || r == kRows || c == 1 || c == kColumns; }

// Hourly value of hour k at stored row r, column c (all from 1): a peak of
// 100 + 10 r + c at a cell's own hour, and one cell that holds the same value
// throughout, so that its peak is its first hour.
float HourlyValue(int k, int r, int c) {
  // The no-data test comes first, so a border cell holds -9999 in every hour and has no peak at
  // all.
  if (Border(r, c)) return -9999.0f;
  // This cell ties with itself in all 48 hours, which tells the first largest hour from the last
  // one.
  if (r == 2 && c == 2) return 5.5f;
  // Row 3, column 4 gives (21 + 12) % 48 + 1 = hour 34, where the value is 134.125; hours 33 and
  // 35 hold 133.125. Inside the border the sums run from 23 to 46 and no two cells share one, so a
  // peak hour read from the wrong cell shows.
  const int peakHour = (r * 7 + c * 3) % kHours + 1;
  // The added 0.125 is exact in binary, so the values can be compared bit by bit, and a conversion
  // to whole numbers on the way would be noticed.
  return static_cast<float>(100 + 10 * r + c - std::abs(k - peakHour)) + 0.125f;
}
// The kind (1 for the daily mean, 2 for the daily maximum), the day and the cell can be read from
// the number: kind 2, day 1, row 3, column 4 is 2134.375. Since 10 r + c stays below 100, values
// of different days or kinds do not coincide inside the border.
float DailyValue(int kind, int d, int r, int c) {
  if (Border(r, c)) return -9999.0f;
  return static_cast<float>(kind * 1000 + d * 100 + 10 * r + c) + 0.375f;
}

// Lays values out as the raw result files do: frame by frame, rows from the south, columns
// fastest. The value for (k, r, c), all from 1, lands at ((k - 1) * 5 + r - 1) * 7 + c - 1.
template <typename Value>
std::vector<float> FramesOf(int frames, Value value) {
  std::vector<float> values;
  for (int k = 1; k <= frames; ++k)
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) values.push_back(value(k, r, c));
  return values;
}

// A run folder holding param-event.dat, input/rain.dat with a dated first block, and
// the three result files.
struct ExportFixture {
  std::string root;
  std::string output;
  // What MakeRun wrote, kept for the comparisons. A test that rewrites or shortens a result file
  // does not change these vectors, so they can also serve to restore it.
  std::vector<float> hourly, dailyMean, dailyMax;
};

// The heading is the first line of rain.dat, from which the export takes its start date unless an
// option gives one; an empty heading leaves a blank first line. The caller has to see to the
// folder's removal, which the fixture's Run does.
ExportFixture MakeRun(const std::string& rainHeading = "2003 7 14 1 0 0") {
  ExportFixture run;
  run.root = MakeScratchFolder("export");
  run.output = run.root + "/output";
  MakeFolder(run.output);
  MakeFolder(run.root + "/input");
  WriteTextFile(run.root + "/param-event.dat", ParameterLine(kColumns, kRows, kDays));
  WriteTextFile(run.root + "/input/rain.dat", rainHeading + "\n0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  run.hourly = FramesOf(kHours, HourlyValue);
  run.dailyMean = FramesOf(kDays, [](int d, int r, int c) { return DailyValue(1, d, r, c); });
  run.dailyMax = FramesOf(kDays, [](int d, int r, int c) { return DailyValue(2, d, r, c); });
  WriteFloat32File(run.output + "/dischargeHourly.bin", run.hourly);
  WriteFloat32File(run.output + "/dischargeDaily.bin", run.dailyMean);
  WriteFloat32File(run.output + "/dischargeHourlyMaxInDay.bin", run.dailyMax);
  return run;
}

// The order matters in one place: AFailedExportLeavesTheEarlierOneInPlace puts a folder where the
// last entry should go and compares the entries before it, so dischargeHourlyMaxInDay.vrt must
// stay last.
const std::vector<std::string> kExportFiles = {
    "discharge.nc",        "discharge_peak.tif",  "discharge_peak_hour.tif",
    "dischargeDaily.vrt", "dischargeHourly.vrt", "dischargeHourlyMaxInDay.vrt"};

// The program starts in the root folder, so it must find everything through the run folder's path
// and not through the working directory.
ProgramResult Export(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {kExport};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, "/");
}

// Standard output and standard error apart.
struct SplitResult {
  int status = -1;
  std::string out, err;
};
// The streams are separated by shell redirection into two files in the scratch folder, which must
// exist when the shell starts. Words are put in single quotes, so spaces survive, but a word must
// not hold a single quote itself. The status is that of the export, the shell's last command.
SplitResult ExportSplit(const std::vector<std::string>& arguments, const std::string& scratch) {
  std::string line = "'" + kExport + "'";
  for (const std::string& word : arguments) line += " '" + word + "'";
  const std::string out = scratch + "/stdout.txt", err = scratch + "/stderr.txt";
  ProgramResult result =
      RunCommand({"/bin/sh", "-c", line + " >'" + out + "' 2>'" + err + "'"}, "/");
  SplitResult split{result.status, ReadWholeFile(out), ReadWholeFile(err)};
  // Both files go once they are read, so the scratch folder can be a run's own root without
  // keeping traces of the call.
  fs::remove(out);
  fs::remove(err);
  return split;
}

// Names without their folder, and not those of subfolders' contents. Names that begin with a dot
// are included, so a temporary file left behind shows up. They are sorted because a directory
// iterator gives no fixed order.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Compares bytes and not numbers: equal NaN patterns match, while 0 and -0 differ. For vectors of
// float this overload is preferred to the template below, and gives the same answer.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), 4 * a.size()) == 0;
}

// A north-up picture of frame k (from 0) of stored values: line y is stored row
// rows - 1 - y.
template <typename T>
std::vector<T> NorthUp(const std::vector<T>& stored, std::size_t frame) {
  std::vector<T> picture;
  const std::size_t cells = kRows * kColumns;
  for (int line = 0; line < kRows; ++line) {
    const std::size_t row = static_cast<std::size_t>(kRows - 1 - line);
    for (int c = 0; c < kColumns; ++c) picture.push_back(stored[frame * cells + row * kColumns + c]);
  }
  return picture;
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0;
}

// Reads the text in single precision and only then widens it, so the digits that a float cannot
// hold are already gone. The expected edges and cell centres start from here.
double CornerLongitude() { return static_cast<double>(std::stof(kLongitudeText)); }
double CornerLatitude() { return static_cast<double>(std::stof(kLatitudeText)); }

// Shared by the tests that need run folders. Run and Exported register what they make, and tests
// add other folders themselves.
class DischargeExport : public ::testing::Test {
 protected:
  void TearDown() override {
    // After a failure the folders stay on disk, so the files that failed a check can be looked at.
    if (!HasFailure()) {
      for (const auto& folder : folders_) RemoveTree(folder);
    }
  }
  ExportFixture Run(const std::string& rainHeading = "2003 7 14 1 0 0") {
    ExportFixture run = MakeRun(rainHeading);
    folders_.push_back(run.root);
    return run;
  }
  // Makes a run and exports it, with the options before the folder. The status is checked with
  // EXPECT because gtest's ASSERT macros need a function that returns nothing; after a failed
  // export the caller still goes on with the run.
  ExportFixture Exported(const std::vector<std::string>& options = {}) {
    ExportFixture run = Run();
    std::vector<std::string> arguments = options;
    arguments.push_back(run.root);
    const ProgramResult result = Export(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    return run;
  }
  std::vector<std::string> folders_;
};

TEST_F(DischargeExport, WritesEveryFileBesideTheResultsAndNothingElse) {
  // A plain Run and not Exported, because the streams are wanted apart: standard output must name
  // each written file by its full path and standard error must stay empty.
  const ExportFixture run = Run();
  const SplitResult result = ExportSplit({run.root}, run.root);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const std::string& name : kExportFiles) {
    EXPECT_NE(result.out.find(run.output + "/" + name), std::string::npos) << result.out;
  }
  // The six exports, the three raw files and the run record make ten names. The comparison is for
  // equality, so a file too many fails just as a missing one does.
  std::vector<std::string> expected = kExportFiles;
  expected.insert(expected.end(), {"dischargeDaily.bin", "dischargeHourly.bin",
                                   "dischargeHourlyMaxInDay.bin", "discharge_export.run"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(run.output), expected);
}

TEST_F(DischargeExport, NetcdfHoldsTheRawValuesOnTheirCellsAndTimes) {
  const ExportFixture run = Exported();
  Netcdf nc(run.output + "/discharge.nc");
  EXPECT_EQ(nc.Dimension("time"), std::size_t{kHours});
  EXPECT_EQ(nc.Dimension("day"), std::size_t{kDays});
  EXPECT_EQ(nc.Dimension("lat"), std::size_t{kRows});
  EXPECT_EQ(nc.Dimension("lon"), std::size_t{kColumns});
  // Stored order is lat ascending from the south, so every variable is the raw file.
  EXPECT_TRUE(SameBits(nc.Values<float>("discharge", run.hourly.size()), run.hourly));
  EXPECT_TRUE(SameBits(nc.Values<float>("discharge_daily_mean", run.dailyMean.size()), run.dailyMean));
  EXPECT_TRUE(SameBits(nc.Values<float>("discharge_daily_max", run.dailyMax.size()), run.dailyMax));

  // The centres and edges are compared exactly, so they must come from the index divided by 120
  // and added to the corner. Adding up a rounded step of 1/120 could end in other last digits.
  const auto lat = nc.Values<double>("lat", kRows);
  const auto latBounds = nc.Values<double>("lat_bnds", 2 * kRows);
  for (int i = 0; i < kRows; ++i) {
    EXPECT_EQ(lat[i], CornerLatitude() + (i + 0.5) / 120.0) << i;
    EXPECT_EQ(latBounds[2 * i], CornerLatitude() + i / 120.0);
    EXPECT_EQ(latBounds[2 * i + 1], CornerLatitude() + (i + 1) / 120.0);
  }
  const auto lon = nc.Values<double>("lon", kColumns);
  const auto lonBounds = nc.Values<double>("lon_bnds", 2 * kColumns);
  for (int j = 0; j < kColumns; ++j) {
    EXPECT_EQ(lon[j], CornerLongitude() + (j + 0.5) / 120.0) << j;
    EXPECT_EQ(lonBounds[2 * j + 1], CornerLongitude() + (j + 1) / 120.0);
  }
  // Shows that the chosen corner tells the two precisions apart. If its text fitted a float, the
  // checks above would pass for a corner read in double too.
  EXPECT_NE(lat[0], std::stod(kLatitudeText) + 0.5 / 120.0) << "corner read in double";
  // An hour is stamped with its end: the first has time 1 and bounds 0 to 1. Days are stamped with
  // their start, so the two days are 0 and 1 with bounds 0 to 1 and 1 to 2.
  const auto time = nc.Values<double>("time", kHours);
  const auto timeBounds = nc.Values<double>("time_bnds", 2 * kHours);
  for (int k = 0; k < kHours; ++k) {
    EXPECT_EQ(time[k], k + 1.0);
    EXPECT_EQ(timeBounds[2 * k], k + 0.0);
    EXPECT_EQ(timeBounds[2 * k + 1], k + 1.0);
  }
  EXPECT_EQ(nc.Values<double>("day", kDays), (std::vector<double>{0, 1}));
  EXPECT_EQ(nc.Values<double>("day_bnds", 2 * kDays), (std::vector<double>{0, 1, 1, 2}));
}

TEST_F(DischargeExport, NetcdfFollowsTheConventions) {
  const ExportFixture run = Exported();
  Netcdf nc(run.output + "/discharge.nc");
  EXPECT_EQ(nc.Text(nullptr, "Conventions"), "CF-1.8");
  EXPECT_NE(nc.Text(nullptr, "title"), "<missing>");
  EXPECT_EQ(nc.Text(nullptr, "source"),
            std::string("runoff_simulation results, exported by discharge_export ") + RunoffVersion());
  // The history is the command line as it was given: the program's path, then the run folder.
  EXPECT_EQ(nc.Text(nullptr, "history"), kExport + " " + run.root);
  EXPECT_EQ(nc.Text("time", "units"), "hours since 2003-07-14 00:00:00");
  EXPECT_EQ(nc.Text("time", "bounds"), "time_bnds");
  EXPECT_EQ(nc.Text("time", "calendar"), "standard");
  EXPECT_EQ(nc.Text("day", "units"), "days since 2003-07-14 00:00:00");
  EXPECT_EQ(nc.Text("day", "bounds"), "day_bnds");
  EXPECT_EQ(nc.Text("lat", "units"), "degrees_north");
  EXPECT_EQ(nc.Text("lat", "standard_name"), "latitude");
  EXPECT_EQ(nc.Text("lat", "bounds"), "lat_bnds");
  EXPECT_EQ(nc.Text("lon", "units"), "degrees_east");
  EXPECT_EQ(nc.Text("lon", "bounds"), "lon_bnds");
  EXPECT_EQ(nc.Text("crs", "grid_mapping_name"), "latitude_longitude");
  // These two numbers are the WGS 84 ellipsoid, in keeping with the EPSG:4326 that GDAL reports
  // for the same file.
  EXPECT_EQ(nc.Number("crs", "semi_major_axis"), 6378137.0);
  EXPECT_EQ(nc.Number("crs", "inverse_flattening"), 298.257223563);
  struct Expected {
    const char* name;
    const char* methods;
  };
  // The daily maximum is the one variable whose cell method is a maximum; the hourly values count
  // as means over their hour.
  for (const Expected& v : {Expected{"discharge", "time: mean"},
                            Expected{"discharge_daily_mean", "time: mean"},
                            Expected{"discharge_daily_max", "time: maximum"}}) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(nc.Text(v.name, "units"), "m3 s-1");
    EXPECT_EQ(nc.Text(v.name, "standard_name"), "water_volume_transport_in_river_channel");
    EXPECT_NE(nc.Text(v.name, "long_name"), "<missing>");
    EXPECT_EQ(nc.Text(v.name, "cell_methods"), v.methods);
    EXPECT_EQ(nc.Text(v.name, "grid_mapping"), "crs");
    // The fill value is the number the raw files hold in cells without data, so the values need no
    // change on their way into the file.
    float fill = 0;
    EXPECT_EQ(nc_get_att_float(nc.id, nc.Variable(v.name), "_FillValue", &fill), NC_NOERR);
    EXPECT_EQ(fill, -9999.0f);
    // Exported passed no options here, so these are the defaults: the shuffle filter on and
    // deflate at level 1.
    int shuffle = 0, deflate = 0, level = 0;
    nc_inq_var_deflate(nc.id, nc.Variable(v.name), &shuffle, &deflate, &level);
    EXPECT_EQ(shuffle, 1);
    EXPECT_EQ(deflate, 1);
    EXPECT_EQ(level, 1);
  }
  // The run's 22 parameters, each in the type the simulator reads it in.
  EXPECT_EQ(nc.Number(nullptr, "areaColumns"), kColumns);
  EXPECT_EQ(nc.AttributeType("areaColumns"), NC_INT);
  // Latitude is stored as a float and compares equal to the widened corner. inputCellSizeX equals
  // 0.05 exactly, which holds for a double but not for a widened float.
  EXPECT_EQ(nc.Number(nullptr, "areaSouthWestLatitude"), CornerLatitude());
  EXPECT_EQ(nc.AttributeType("areaSouthWestLatitude"), NC_FLOAT);
  EXPECT_EQ(nc.Number(nullptr, "inputCellSizeX"), 0.05);
  EXPECT_EQ(nc.Number(nullptr, "durationDays"), kDays);
  EXPECT_EQ(nc.Number(nullptr, "channelManning"), 0.035);
  EXPECT_EQ(nc.Number(nullptr, "initialRunoffHeight"), 0.5);
  int globals = 0;
  nc_inq_natts(nc.id, &globals);
  // The 22 parameters and six others, five of which this test reads by name. A new global
  // attribute in the export has to be counted here.
  EXPECT_EQ(globals, 6 + 22);
  // rfind with position 0 can match at the very start alone, so a result of 0 means that the text
  // begins with these words. The tests below use the same form for messages.
  EXPECT_EQ(nc.Text(nullptr, "run_identity").rfind("param-event.dat: 7 5 ", 0), 0u);
}

TEST_F(DischargeExport, NetcdfOpensInGdalOnTheSameGrid) {
  const ExportFixture run = Exported();
  // The NETCDF:"file":variable form opens one variable as a raster, with one band for each hour.
  GdalFile nc("NETCDF:\"" + run.output + "/discharge.nc\":discharge");
  ASSERT_NE(nc.dataset, nullptr);
  EXPECT_EQ(GDALGetRasterCount(nc.dataset), kHours);
  const std::vector<double> transform = nc.Transform();
  // A small tolerance is allowed, unlike in the VRT test, since GDAL works this transform out from
  // the file's coordinates. Entry 3 is the northern edge, five rows of 1/120 degree above the
  // corner, and entry 5 is negative because lines run southwards.
  EXPECT_NEAR(transform[0], CornerLongitude(), 1e-9);
  EXPECT_NEAR(transform[3], CornerLatitude() + kRows / 120.0, 1e-9);
  EXPECT_NEAR(transform[1], 1 / 120.0, 1e-12);
  EXPECT_NEAR(transform[5], -1 / 120.0, 1e-12);
  EXPECT_EQ(nc.Authority(), "EPSG:4326");
  // The first, an inner and the last hour. Bands count from 1 and NorthUp's frames from 0, hence k
  // - 1.
  for (int k : {1, 17, kHours}) {
    EXPECT_TRUE(SameBits(nc.Band<float>(k), NorthUp(run.hourly, k - 1))) << "hour " << k;
  }
}

TEST_F(DischargeExport, VrtsShowTheRawFilesNorthUpBandByBand) {
  const ExportFixture run = Exported();
  struct Case {
    const char* vrt;
    // Points into the run above, which outlives the loop, so the vectors are not copied.
    const std::vector<float>* raw;
    int frames;
    const char* first;
    const char* last;
  };
  for (const Case& c :
       {Case{"dischargeHourly.vrt", &run.hourly, kHours, "2003-07-14T00:00:00/2003-07-14T01:00:00",
             "2003-07-15T23:00:00/2003-07-16T00:00:00"},
        Case{"dischargeDaily.vrt", &run.dailyMean, kDays, "2003-07-14", "2003-07-15"},
        Case{"dischargeHourlyMaxInDay.vrt", &run.dailyMax, kDays, "2003-07-14", "2003-07-15"}}) {
    SCOPED_TRACE(c.vrt);
    GdalFile vrt(run.output + "/" + c.vrt);
    ASSERT_NE(vrt.dataset, nullptr);
    EXPECT_EQ(GDALGetRasterXSize(vrt.dataset), kColumns);
    EXPECT_EQ(GDALGetRasterYSize(vrt.dataset), kRows);
    ASSERT_EQ(GDALGetRasterCount(vrt.dataset), c.frames);
    // Equality without tolerance: the numbers in the VRT's text must have enough digits to give
    // the same doubles back.
    EXPECT_EQ(vrt.Transform(), (std::vector<double>{CornerLongitude(), 1 / 120.0, 0,
                                                    CornerLatitude() + kRows / 120.0, 0,
                                                    -1 / 120.0}));
    EXPECT_EQ(vrt.Authority(), "EPSG:4326");
    for (int k = 1; k <= c.frames; ++k) {
      GDALRasterBandH band = GDALGetRasterBand(vrt.dataset, k);
      int hasNoData = 0;
      EXPECT_EQ(GDALGetRasterNoDataValue(band, &hasNoData), -9999.0);
      EXPECT_TRUE(hasNoData);
      EXPECT_STREQ(GDALGetRasterUnitType(band), "m3/s") << "band " << k;
      EXPECT_TRUE(SameBits(vrt.Band<float>(k), NorthUp(*c.raw, static_cast<std::size_t>(k - 1))))
          << "band " << k;
    }
    // Hourly bands are described by the interval they cover and daily bands by their date. The
    // last hour of a run from 14 to 15 July therefore ends at midnight on the 16th.
    EXPECT_STREQ(GDALGetDescription(GDALGetRasterBand(vrt.dataset, 1)), c.first);
    EXPECT_STREQ(GDALGetDescription(GDALGetRasterBand(vrt.dataset, c.frames)), c.last);
  }
  // The raw file is named relative to the VRT, so the run folder can move.
  const std::string xml = ReadWholeFile(run.output + "/dischargeHourly.vrt");
  EXPECT_NE(xml.find("<SourceFilename relativeToVRT=\"1\">dischargeHourly.bin<"), std::string::npos);
  // One stored line is 4 * 7 = 28 bytes. The negative offset lets GDAL walk back through the file
  // from its northern row, which is stored last, so the raw file is shown north-up without being
  // rewritten.
  EXPECT_NE(xml.find("<LineOffset>-" + std::to_string(4 * kColumns) + "<"), std::string::npos);
  const std::string moved = run.root + "-moved";
  fs::rename(run.root, moved);
  {
    // The block closes the data set before the folder gets its old name back.
    GdalFile vrt(moved + "/output/dischargeHourly.vrt");
    EXPECT_TRUE(SameBits(vrt.Band<float>(kHours), NorthUp(run.hourly, kHours - 1)));
  }
  // The fixture knows the folder by its first name, so without this step TearDown would leave the
  // moved one behind.
  fs::rename(moved, run.root);
}

TEST_F(DischargeExport, PeakGeotiffsHoldEachCellsLargestHourAndItsFirstHour) {
  const ExportFixture run = Exported();
  // The expected peaks are worked out anew from HourlyValue by a plain search, in stored order, so
  // they share no code with the export. Both grids start at -9999, which is what cells without
  // data must keep.
  std::vector<float> peak(kRows * kColumns, -9999.0f);
  std::vector<std::int32_t> hour(kRows * kColumns, -9999);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * kColumns + c - 1);
      // The border test sits in the loop's condition, so the loop body does not run for border
      // cells.
      for (int k = 1; k <= kHours && !Border(r, c); ++k) {
        // An hour of -9999 means that nothing has been taken yet, so hour 1 is accepted whatever
        // its value. After that a value must be strictly larger, which keeps the first of equal
        // hours.
        if (hour[i] == -9999 || HourlyValue(k, r, c) > peak[i]) {
          peak[i] = HourlyValue(k, r, c);
          hour[i] = k;
        }
      }
    }
  }
  // Index 7 + 1 = 8 is row 2, column 2, the cell that holds 5.5 throughout.
  EXPECT_EQ(hour[kColumns + 1], 1) << "a series that never changes peaks in its first hour";
  struct Case {
    const char* file;
    GDALDataType type;
    // In TIFF, predictor 3 is the one for floating-point samples and 2 the differencing of whole
    // numbers, so it has to follow the band's type.
    const char* predictor;
  };
  for (const Case& c : {Case{"discharge_peak.tif", GDT_Float32, "3"},
                        Case{"discharge_peak_hour.tif", GDT_Int32, "2"}}) {
    SCOPED_TRACE(c.file);
    GdalFile tif(run.output + "/" + c.file);
    ASSERT_NE(tif.dataset, nullptr);
    EXPECT_STREQ(GDALGetMetadataItem(tif.dataset, "LAYOUT", "IMAGE_STRUCTURE"), "COG");
    EXPECT_STREQ(GDALGetMetadataItem(tif.dataset, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
    EXPECT_STREQ(GDALGetMetadataItem(tif.dataset, "PREDICTOR", "IMAGE_STRUCTURE"), c.predictor);
    EXPECT_EQ(tif.Transform(), (std::vector<double>{CornerLongitude(), 1 / 120.0, 0,
                                                    CornerLatitude() + kRows / 120.0, 0,
                                                    -1 / 120.0}));
    EXPECT_EQ(tif.Authority(), "EPSG:4326");
    GDALRasterBandH band = GDALGetRasterBand(tif.dataset, 1);
    EXPECT_EQ(GDALGetRasterDataType(band), c.type);
    int hasNoData = 0;
    EXPECT_EQ(GDALGetRasterNoDataValue(band, &hasNoData), -9999.0);
    EXPECT_TRUE(hasNoData);
  }
  EXPECT_TRUE(SameBits(GdalFile(run.output + "/discharge_peak.tif").Band<float>(1), NorthUp(peak, 0)));
  EXPECT_EQ(GdalFile(run.output + "/discharge_peak_hour.tif").Band<std::int32_t>(1), NorthUp(hour, 0));
}

TEST_F(DischargeExport, StartsFromTheOptionElseTheRainHeadingElse2000) {
  struct Case {
    const char* heading;
    std::vector<std::string> options;
    const char* units;
    // Whether the time variable's comment must say that 2000-01-01 was assumed.
    bool noted;
  };
  // An option wins over a valid heading, and a heading that is no date, such as 30 February or all
  // zeros, counts as none. Both spellings of the option are covered: the date as a word of its own
  // and after an equals sign.
  for (const Case& c : {Case{"2003 7 14 1 0 0", {"--start", "1999-12-31"}, "hours since 1999-12-31 00:00:00", false},
                        Case{"2003 7 14 1 0 0", {}, "hours since 2003-07-14 00:00:00", false},
                        Case{"2003 2 30 1 0 0", {}, "hours since 2000-01-01 00:00:00", true},
                        Case{"0 0 0 0 0 0", {}, "hours since 2000-01-01 00:00:00", true},
                        Case{"", {"--start=2024-02-29"}, "hours since 2024-02-29 00:00:00", false}}) {
    SCOPED_TRACE(std::string(c.heading) + " " + (c.options.empty() ? "" : c.options[0]));
    const ExportFixture run = Run(c.heading);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(run.root);
    const ProgramResult result = Export(arguments);
    ASSERT_EQ(result.status, 0) << result.output;
    Netcdf nc(run.output + "/discharge.nc");
    EXPECT_EQ(nc.Text("time", "units"), c.units);
    // Checked in both directions: a start date that was really given must not carry the remark.
    const std::string comment = nc.Text("time", "comment");
    EXPECT_EQ(comment.find("2000-01-01 is taken") != std::string::npos, c.noted) << comment;
  }
  // No rain file at all: the default too.
  const ExportFixture run = Run();
  fs::remove(run.root + "/input/rain.dat");
  ASSERT_EQ(Export({run.root}).status, 0);
  // The day axis is read this time, to show that the default reaches both time axes.
  EXPECT_EQ(Netcdf(run.output + "/discharge.nc").Text("day", "units"), "days since 2000-01-01 00:00:00");
}

TEST_F(DischargeExport, DeflateLevelAndOutputFolderFromTheCommandLine) {
  for (int level : {0, 9}) {
    const ExportFixture run = Run();
    // Neither of the two folders exists yet, so the export has to create the whole path.
    const std::string elsewhere = run.root + "/elsewhere/deeper";
    ASSERT_EQ(Export({"--deflate", std::to_string(level), "--output", elsewhere, run.root}).status, 0);
    EXPECT_FALSE(FileExists(run.output + "/discharge.nc"));
    Netcdf nc(elsewhere + "/discharge.nc");
    int shuffle = -1, deflate = -1, deflateLevel = -1;
    nc_inq_var_deflate(nc.id, nc.Variable("discharge"), &shuffle, &deflate, &deflateLevel);
    // At level 0 there is no deflate filter on the variable, so the level is compared for 9 alone.
    EXPECT_EQ(deflate, level > 0 ? 1 : 0);
    if (level > 0) {
      EXPECT_EQ(deflateLevel, level);
    }
    EXPECT_TRUE(SameBits(nc.Values<float>("discharge", run.hourly.size()), run.hourly));
    // The VRTs find the raw files from the other folder.
    GdalFile vrt(elsewhere + "/dischargeDaily.vrt");
    EXPECT_TRUE(SameBits(vrt.Band<float>(2), NorthUp(run.dailyMean, 1)));
    // From elsewhere/deeper the way to the raw file goes up two folders and down into output.
    EXPECT_NE(ReadWholeFile(elsewhere + "/dischargeDaily.vrt").find("../../output/dischargeDaily.bin"),
              std::string::npos);
  }
}

TEST_F(DischargeExport, HelpVersionAndBadArguments) {
  const ProgramResult help = Export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: discharge_export [options] RUN_FOLDER\n", 0), 0u) << help.output;
  const ProgramResult version = Export({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("discharge_export ") + RunoffVersion() + "\n");
  // Mistakes on the command line end with status 2 and print the usage after the message. Inputs
  // that cannot be exported end with status 1, as the next test shows.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  for (const Case& c : {Case{{"--deflate", "10", "x"}, "--deflate needs a whole number from 0 to 9, not \"10\""},
                        Case{{"--deflate"}, "--deflate needs a value"},
                        Case{{"--start", "2001-02-29", "x"}, "--start needs a date YYYY-MM-DD"},
                        Case{{"--colour", "x"}, "unknown option --colour"},
                        Case{{}, "expected RUN_FOLDER, got 0 operands"},
                        Case{{"a", "b"}, "expected RUN_FOLDER, got 2 operands"}}) {
    const ProgramResult result = Export(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.output.rfind(std::string("discharge_export: ") + c.message, 0), 0u) << result.output;
    EXPECT_NE(result.output.find("\nUsage: discharge_export [options] RUN_FOLDER\n"), std::string::npos);
  }
}

// Each bad input: status 1, a message on standard error naming the file, nothing on
// standard output, and no file under an export's name nor a temporary one left.
TEST_F(DischargeExport, BadInputsFailCleanlyNamingTheFile) {
  struct Case {
    const char* label;
    // Both functions take the run because its folder's name is known only once it is made: spoil
    // does the damage, and named gives the beginning of the message expected for it.
    std::function<void(const ExportFixture&)> spoil;
    std::function<std::string(const ExportFixture&)> named;
    std::vector<std::string> options;
  };
  // The inner function copies the name and the difference, since it is called after the outer one
  // has returned. The size is added up as a signed number so that a negative difference shortens
  // the file.
  const auto resizeTo = [](const char* name, std::int64_t delta) {
    return [=](const ExportFixture& run) {
      const std::string path = run.output + "/" + name;
      fs::resize_file(path, static_cast<std::uintmax_t>(static_cast<std::int64_t>(fs::file_size(path)) + delta));
    };
  };
  // One frame is 4 * 5 * 7 = 140 bytes. The cases cut off a single value or a whole day, and add
  // half a value or a whole day, so sizes that are no multiple of a frame or even of a value are
  // met too.
  const std::int64_t frame = 4 * kRows * kColumns;
  const std::vector<Case> cases = {
      {"missing run folder", [](const ExportFixture& run) { RemoveTree(run.root); },
       [](const ExportFixture& run) { return run.root + " is no run folder"; }, {}},
      {"missing parameters", [](const ExportFixture& run) { fs::remove(run.root + "/param-event.dat"); },
       [](const ExportFixture& run) { return run.root + "/param-event.dat cannot be opened."; }, {}},
      {"parameters end early",
       [](const ExportFixture& run) { WriteTextFile(run.root + "/param-event.dat", "7 5 135 35 4 3\n"); },
       [](const ExportFixture& run) { return run.root + "/param-event.dat: value 7 (inputCellSizeX)"; }, {}},
      {"no days",
       [](const ExportFixture& run) { WriteTextFile(run.root + "/param-event.dat", ParameterLine(kColumns, kRows, 0)); },
       [](const ExportFixture& run) { return run.root + "/param-event.dat: durationDays is 0"; }, {}},
      {"missing hourly", [](const ExportFixture& run) { fs::remove(run.output + "/dischargeHourly.bin"); },
       [](const ExportFixture& run) { return run.output + "/dischargeHourly.bin cannot be opened."; }, {}},
      {"short hourly", resizeTo("dischargeHourly.bin", -4),
       [](const ExportFixture& run) { return run.output + "/dischargeHourly.bin is shorter than the 48 hourly frames of 7 x 5 cells"; }, {}},
      {"long hourly", resizeTo("dischargeHourly.bin", 2),
       [](const ExportFixture& run) { return run.output + "/dischargeHourly.bin is longer"; }, {}},
      {"short daily mean", resizeTo("dischargeDaily.bin", -frame),
       [](const ExportFixture& run) { return run.output + "/dischargeDaily.bin is shorter than the 2 daily frames"; }, {}},
      {"long daily max", resizeTo("dischargeHourlyMaxInDay.bin", frame),
       [](const ExportFixture& run) { return run.output + "/dischargeHourlyMaxInDay.bin is longer"; }, {}},
      {"output is a file", [](const ExportFixture& run) { WriteTextFile(run.root + "/file", "x"); },
       [](const ExportFixture& run) { return run.root + "/file cannot be written: it is no folder."; },
       {"--output", "FILE"}},
      {"output below a file", [](const ExportFixture& run) { WriteTextFile(run.root + "/file", "x"); },
       [](const ExportFixture& run) { return run.root + "/file/sub cannot be created"; },
       {"--output", "FILE/sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ExportFixture run = Run();
    // The captured streams need a folder of their own, because the first case removes the run
    // folder altogether.
    const std::string scratch = MakeScratchFolder("export_bad");
    folders_.push_back(scratch);
    std::vector<std::string> arguments;
    for (const std::string& option : c.options) {
      // FILE stands for a path in the run folder that the table cannot know: "FILE/sub" becomes
      // the run's root followed by "/file/sub".
      arguments.push_back(option.rfind("FILE", 0) == 0 ? run.root + "/file" + option.substr(4) : option);
    }
    arguments.push_back(run.root);
    // The damage comes after the run is complete and before the program starts, so it is the one
    // thing wrong with the run.
    c.spoil(run);
    const SplitResult result = ExportSplit(arguments, scratch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("discharge_export: " + c.named(run), 0), 0u) << result.err;
    // Exactly one line: one message, with no usage text and no second error after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The output folder is gone in the case of the missing run folder, and listing it would throw.
    if (fs::is_directory(run.output)) {
      // The names are searched and not compared, so a temporary name built around an export's name
      // is found as well.
      for (const std::string& name : Listing(run.output)) {
        EXPECT_EQ(name.find("discharge.nc"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tif"), std::string::npos) << name;
        EXPECT_EQ(name.find(".vrt"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
      }
    }
  }
}

TEST_F(DischargeExport, AFailedExportLeavesTheEarlierOneInPlace) {
  const ExportFixture run = Exported();
  std::vector<std::string> before;
  // The files are compared as whole byte strings, so even a rewrite that changed no more than a
  // recorded time would show.
  for (const std::string& name : kExportFiles) before.push_back(ReadWholeFile(run.output + "/" + name));
  const auto unchanged = [&] {
    for (std::size_t i = 0; i < kExportFiles.size(); ++i) {
      EXPECT_EQ(ReadWholeFile(run.output + "/" + kExportFiles[i]), before[i]) << kExportFiles[i];
    }
  };
  // New results, but one of them too short: refused before anything is written.
  WriteFloat32File(run.output + "/dischargeHourly.bin", std::vector<float>(run.hourly.size(), 1.0f));
  fs::resize_file(run.output + "/dischargeHourlyMaxInDay.bin", 4);
  EXPECT_EQ(Export({run.root}).status, 1);
  unchanged();
  // Six exports, three raw files and the run record, ten names; a temporary file would make
  // eleven.
  EXPECT_EQ(Listing(run.output).size(), kExportFiles.size() + 4);

  // Refused after everything was written, when one final name is taken by a folder:
  // none of the others is replaced either, and no temporary file stays.
  WriteFloat32File(run.output + "/dischargeHourlyMaxInDay.bin", run.dailyMax);
  // A file cannot be renamed over a folder, and this one is not empty either. That makes the very
  // last replacement impossible while the others could still succeed.
  fs::remove(run.output + "/dischargeHourlyMaxInDay.vrt");
  MakeFolder(run.output + "/dischargeHourlyMaxInDay.vrt/taken");
  const ProgramResult result = Export({run.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find(run.output + "/dischargeHourlyMaxInDay.vrt cannot be written"),
            std::string::npos)
      << result.output;
  // Leaves out the last name, where the folder now stands.
  for (std::size_t i = 0; i + 1 < kExportFiles.size(); ++i) {
    EXPECT_EQ(ReadWholeFile(run.output + "/" + kExportFiles[i]), before[i]) << kExportFiles[i];
  }
  // Still ten, as the folder took the place of the removed VRT.
  EXPECT_EQ(Listing(run.output).size(), kExportFiles.size() + 4);
}

// An export stopped by a signal once the NetCDF and the GeoTIFFs are written under
// their temporary names and the first VRT is being opened (a named pipe that no one
// reads holds it there): SIGINT and SIGTERM remove every temporary file, say so and
// end by the signal, leaving the earlier export as it was; after SIGKILL, which
// nothing can catch, the next export removes what the killed one left.
ChildProgram ExportHeldAtTheFirstVrt(const std::string& root) {
  // The temporary's name holds the process number, so the pipe's path can be worked out only when
  // the child has one; that is why a function is passed and not a path. Opening a pipe to write
  // waits until someone opens it to read, which stops the export at a known point.
  return StartChildWithFifo({kExport, root}, "/", [&](int pid) {
    return root + "/output/.dischargeHourly.vrt." + std::to_string(pid) + ".tmp";
  });
}

bool HeldAtTheFirstVrt(const std::string& output, int pid) {
  // Temporary names are a dot, the final name, the process number and ".tmp".
  const std::string tag = "." + std::to_string(pid) + ".tmp";
  for (const char* name : {"discharge.nc", "discharge_peak.tif", "discharge_peak_hour.tif"}) {
    if (!FileExists(output + "/." + name + tag)) return false;
  }
  // Both conditions are needed. The three files show how far the export has come, and the sleep in
  // open shows that it has reached the pipe; a signal sent earlier would find less to clean up.
  return SleepsInOpen(pid);
}

// The parameter is the number of the signal to send.
class InterruptedExport : public DischargeExport, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedExport, RemovesItsTemporariesAndKeepsTheEarlierExport) {
  const ExportFixture run = Exported();
  std::vector<std::string> before;
  for (const std::string& name : kExportFiles) before.push_back(ReadWholeFile(run.output + "/" + name));
  // Taken before the child starts, since the pipe itself adds a name to the folder.
  const std::vector<std::string> listing = Listing(run.output);
  ChildProgram child = ExportHeldAtTheFirstVrt(run.root);
  const int pid = child.pid;
  const SignalledProgram result =
      SignalWhen(child, [&] { return HeldAtTheFirstVrt(run.output, pid); }, GetParam());
  ASSERT_FALSE(result.ended) << result.output;
  // The process must really die of the signal. A handler that cleaned up and then called exit
  // would give an ordinary status, and a calling shell could not tell that the export was
  // interrupted.
  EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == GetParam()) << result.status;
  EXPECT_EQ(result.output, "discharge_export: interrupted\n");
  // The pipe has to be gone as well, because it stands under one of the export's own temporary
  // names.
  EXPECT_EQ(Listing(run.output), listing);
  for (std::size_t i = 0; i < kExportFiles.size(); ++i) {
    EXPECT_EQ(ReadWholeFile(run.output + "/" + kExportFiles[i]), before[i]) << kExportFiles[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedExport, ::testing::Values(SIGINT, SIGTERM));

TEST_F(DischargeExport, TheNextExportRemovesWhatAKilledOneLeft) {
  // There is no earlier export here, so the files found at the end come from the second one.
  const ExportFixture run = Run();
  ChildProgram child = ExportHeldAtTheFirstVrt(run.root);
  const int pid = child.pid;
  const SignalledProgram killed =
      SignalWhen(child, [&] { return HeldAtTheFirstVrt(run.output, pid); }, SIGKILL);
  ASSERT_FALSE(killed.ended) << killed.output;
  // The finished NetCDF, the two GeoTIFFs and the pipe at the first VRT's temporary name.
  EXPECT_EQ(TemporariesIn(run.output).size(), 4u);
  const SplitResult again = ExportSplit({run.root}, run.root);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(TemporariesIn(run.output), std::vector<std::string>{});
  // The usual ten names, so the second export is complete and has not kept the pipe either.
  EXPECT_EQ(Listing(run.output).size(), kExportFiles.size() + 4);
}

// Every file of an export records the run it came from; once a new simulation has
// rewritten the results (fewer days, or the same length at a later time), the
// earlier export's NetCDF and VRTs are refused until the run is exported again.
TEST_F(DischargeExport, FilesRecordTheirRunAndAreRefusedOnceTheRunChanged) {
  const ExportFixture run = Exported();
  const std::vector<std::string> checked = {"discharge.nc", "dischargeHourly.vrt", "dischargeDaily.vrt",
                                            "dischargeHourlyMaxInDay.vrt", "discharge_peak.tif"};
  // Reads the run afresh on each call and gathers the refusals of the five checked files, one line
  // for each; an empty text means that all five belong to the run as it now stands.
  const auto refusals = [&] {
    const FinishedRun now = LoadFinishedRun(run.root, std::nullopt);
    std::string texts;
    for (const std::string& name : checked) {
      texts += StopText([&] { CheckExportOfRun(run.output + "/" + name, now); });
    }
    return texts;
  };
  EXPECT_EQ(refusals(), "");
  const std::string identity = RecordedRunIdentity(run.output + "/dischargeHourly.vrt");
  EXPECT_EQ(identity.rfind("param-event.dat: 7 5 135.2512345678 ", 0), 0u) << identity;
  // Here 48 frames of 35 cells make 1680 values, so the identity must give 6720 bytes.
  EXPECT_NE(identity.find("; output/dischargeHourly.bin: " + std::to_string(4 * run.hourly.size()) +
                          " bytes, changed "),
            std::string::npos)
      << identity;
  // The record is the identity on one line and then one line for each file. The order is part of
  // the comparison and differs from a sorted listing.
  std::string record = "run " + identity + "\n";
  for (const std::string& name : {"discharge.nc", "discharge_peak.tif", "discharge_peak_hour.tif",
                                  "dischargeHourly.vrt", "dischargeDaily.vrt", "dischargeHourlyMaxInDay.vrt"}) {
    record += "file " + std::string(name) + "\n";
  }
  EXPECT_EQ(ReadWholeFile(run.output + "/discharge_export.run"), record);

  // The same results, rewritten later: the lengths stay, the times do not.
  const std::string hourly = run.output + "/dischargeHourly.bin";
  // The time is set two seconds ahead explicitly, so the change does not depend on how fast the
  // test runs or how finely the file system keeps time.
  fs::last_write_time(hourly, fs::last_write_time(hourly) + std::chrono::seconds(2));
  std::string refused = refusals();
  EXPECT_NE(refused.find(run.output + "/dischargeHourly.vrt was written from another run of " + run.root +
                         " (its results have changed since); export the run again."),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find(run.output + "/discharge.nc was written from another run"), std::string::npos);

  // A second run for one day: the 48-hour VRT is refused, not read as zeros past the
  // 24 hours; exported again, every file is the new run's.
  WriteTextFile(run.root + "/param-event.dat", ParameterLine(kColumns, kRows, 1));
  // The first 24 * 35 = 840 values make an hourly file of the right length for one day, and the
  // two daily files below shrink to one frame of 35, so the new run is valid in itself.
  WriteFloat32File(hourly, std::vector<float>(run.hourly.begin(), run.hourly.begin() + 24 * kRows * kColumns));
  for (const char* name : {"/dischargeDaily.bin", "/dischargeHourlyMaxInDay.bin"}) {
    WriteFloat32File(run.output + name, std::vector<float>(kRows * kColumns, 1.0f));
  }
  refused = refusals();
  // One line for each of the five checked files, so none of them slipped through.
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 5) << refused;
  ASSERT_EQ(Export({run.root}).status, 0);
  EXPECT_EQ(refusals(), "");
  EXPECT_NE(RecordedRunIdentity(run.output + "/discharge.nc"), identity);
  // A file that records no run at all is refused too.
  const std::string vrt = ReadWholeFile(run.output + "/dischargeDaily.vrt");
  // Cuts out the one line that holds the identity and leaves the rest of the VRT intact. The
  // search text must match that line as it is written, indentation included.
  const std::size_t begin = vrt.find("    <MDI key=\"RUN_IDENTITY\">");
  WriteTextFile(run.output + "/other.vrt", vrt.substr(0, begin) + vrt.substr(vrt.find('\n', begin) + 1));
  EXPECT_NE(StopText([&] { CheckExportOfRun(run.output + "/other.vrt", LoadFinishedRun(run.root, std::nullopt)); })
                .find("other.vrt records no run"),
            std::string::npos);
}

TEST(DischargeExportExample, ExportsTheExampleBasinRun) {
  const std::string root = MakeScratchFolder("export_example");
  // The simulation and the export both write into the run folder, so they work on a copy and leave
  // the source tree alone.
  CopyTree(std::string(RUNOFF_SOURCE_DIR) + "/examples/luxembourg", root);
  ASSERT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, root).status, 0);
  const ProgramResult result = RunCommand({kExport, root}, root);
  ASSERT_EQ(result.status, 0) << result.output;

  const std::vector<float> hourly = ReadFloat32File(root + "/output/dischargeHourly.bin");
  Netcdf nc(root + "/output/discharge.nc");
  EXPECT_TRUE(SameBits(nc.Values<float>("discharge", hourly.size()), hourly));
  // No start option is given and the date is not the default of 2000, so it comes from the
  // example's own rain file.
  EXPECT_EQ(nc.Text("time", "units"), "hours since 2020-07-01 00:00:00");
  EXPECT_EQ(nc.Number(nullptr, "areaColumns"), 95);
  EXPECT_EQ(nc.Number(nullptr, "areaRows"), 90);
  const auto lon = nc.Values<double>("lon", 95);
  EXPECT_EQ(lon[0], static_cast<double>(5.741667f) + 0.5 / 120.0);

  // The peak of the main outlet, the largest discharge of the basin.
  GdalFile peak(root + "/output/discharge_peak.tif");
  GdalFile hour(root + "/output/discharge_peak_hour.tif");
  const std::vector<float> peaks = peak.Band<float>(1);
  const std::vector<std::int32_t> hours = hour.Band<std::int32_t>(1);
  const std::size_t cells = 95 * 90;
  std::size_t largest = 0;
  // Finds the largest peak in the north-up picture. Cells without data hold -9999 and lose to any
  // discharge.
  for (std::size_t i = 0; i < cells; ++i) largest = peaks[i] > peaks[largest] ? i : largest;
  const std::size_t line = largest / 95, column = largest % 95;
  const std::size_t stored = (89 - line) * 95 + column;
  float best = -1;
  int bestHour = 0;
  // Searches the raw series of that one cell. The strict comparison keeps the first of equal
  // hours, and k + 1 turns the index into an hour counted from 1, as in the GeoTIFF.
  for (int k = 0; k < 48; ++k) {
    if (hourly[k * cells + stored] > best) {
      best = hourly[k * cells + stored];
      bestHour = k + 1;
    }
  }
  EXPECT_EQ(peaks[largest], best);
  EXPECT_EQ(hours[largest], bestHour);
  RemoveTree(root);
}

// The library's pieces where a fault would hide in the files.
TEST(PeakDischarge, TakesTheFirstHourOfTheLargestValueAndSkipsNoDataAndNan) {
  PeakGrid grid = MakePeakGrid(4);
  const float nan = std::nanf("");
  // Three hours of four cells, one hour to a line; the empty comment marks keep the formatter from
  // joining the lines.
  const std::vector<float> frames = {-9999, 2, nan, -3,   //
                                     -9999, 5, 1, -1,     //
                                     -9999, 5, nan, -2};
  // The hours arrive in two parts, as when a long file is read piece by piece: two frames from
  // hour 1, then one frame from hour 3, which begins 2 * 4 = 8 values on. The peaks must carry
  // over between the calls.
  UpdatePeaks(grid, frames.data(), 2, 1);
  UpdatePeaks(grid, frames.data() + 8, 1, 3);
  // The first cell has no data and stays -9999. The second reaches 5 in hour 2, and the equal
  // value in hour 3 does not move it. The third has a number in hour 2 alone, between two NaNs.
  // The fourth shows that negative values count: -1 is the largest of -3, -1 and -2.
  EXPECT_EQ(grid.peak, (std::vector<float>{-9999, 5, 1, -1}));
  EXPECT_EQ(grid.hour, (std::vector<std::int32_t>{-9999, 2, 2, 2}));
}

TEST(ExportChunks, ADayOfHoursAndASideThatBalancesMapsAndSeries) {
  struct Case {
    std::int64_t frames;
    int rows, columns;
    // A side of 0 marks the grids where the expected side is 16 or the grid's own side if that is
    // smaller: 5 by 7 cells for the small grid, 16 by 16 for 1000 by 40.
    std::size_t time, side;
  };
  for (const Case& c : {Case{72, 300, 300, 24, 16}, Case{48, 90, 95, 24, 16},
                        Case{8760, 3000, 3000, 24, 158}, Case{2, 5, 7, 2, 0}, Case{10, 1000, 40, 10, 0}}) {
    const ChunkShape shape = ChooseChunks(c.frames, c.rows, c.columns);
    // A chunk spans 24 frames, or the whole series if it is shorter, as with 2 and 10 frames.
    EXPECT_EQ(shape.frames, c.time);
    if (c.side > 0) {
      EXPECT_EQ(shape.rows, c.side);
      EXPECT_EQ(shape.columns, c.side);
    } else {
      EXPECT_EQ(shape.rows, std::min<std::size_t>(16, c.rows));
      EXPECT_EQ(shape.columns, std::min<std::size_t>(16, c.columns));
    }
  }
}

TEST(ExportGeometry, PeriodsOfHoursAndDays) {
  // Starts on the last day of a year before a leap year, so hour 24 ends in the new year and hour
  // 25 begins there. Hours and days count from 1: day 2 is 1 January, day 33 is 1 February and day
  // 61 is 29 February.
  const CivilDate start{2023, 12, 31};
  EXPECT_EQ(HourPeriod(start, 1), "2023-12-31T00:00:00/2023-12-31T01:00:00");
  EXPECT_EQ(HourPeriod(start, 24), "2023-12-31T23:00:00/2024-01-01T00:00:00");
  EXPECT_EQ(HourPeriod(start, 25), "2024-01-01T00:00:00/2024-01-01T01:00:00");
  EXPECT_EQ(DayPeriod(start, 61), "2024-02-29");
}

}  // namespace

}  // namespace runoff
