// discharge_return_periods on a run folder of four whole years and a partial day
// before them: the levels read back from return_levels.nc and the GeoTIFFs against
// the fit of each cell's maxima, the grid against the export's, the cells left
// without data, and the refusals that leave nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export_geometry.h"
#include "grid_file_readers.h"
#include "gumbel_fit.h"
#include "test_support.h"

namespace runoff {

namespace {

// DISCHARGE_RETURN_PERIODS has to expand to a string, the program that RunTool puts first in each
// command.
const std::string kProgram = DISCHARGE_RETURN_PERIODS;

constexpr int kColumns = 5, kRows = 4;
constexpr int kDays = 1 + 366 + 365 + 365 + 365;  // 2000-12-31, then 2001 to 2004 whole
constexpr std::size_t kCells = kColumns * kRows;

// Slots count along a row first, so slot 13 is row 2, column 3 and lies inside, while slot 14 is
// column 4 and lies on the edge. In the 5 by 4 grid this leaves the six slots of kInterior.
bool Border(std::size_t slot) {
  const std::size_t r = slot / kColumns, c = slot % kColumns;
  return r == 0 || r == kRows - 1 || c == 0 || c == kColumns - 1;
}

// Annual maxima of the interior cells (slots 6, 7, 8, 11, 12, 13) in 2001 to 2004.
const std::vector<std::vector<float>> kMaxima = {
    {87.0f, 143.25f, 96.5f, 120.0f},  // fitted
    {5.0f, 5.0f, 5.0f, 5.0f},         // one distinct maximum: no data
    {5.0f, 7.0f, 5.0f, 7.0f},         // two: no data
    {1.0f, 2.0f, 4.0f, 3.0f},         // fitted
    {10.5f, 10.25f, 10.75f, 11.0f},   // fitted
    {0.0f, 0.0f, 0.0f, 0.0f},         // a cell that never runs: no data
};
// Paired by index with kMaxima: slot kInterior[c] takes the maxima in kMaxima[c], so the two lists
// must keep the same order and length.
const std::size_t kInterior[] = {6, 7, 8, 11, 12, 13};

struct ClimateRun {
  std::string root, output;
};

// Builds a finished run on disk: parameters, rain input and the three discharge files, with known
// maxima planted in the hourly one. The caller removes run.root when done.
ClimateRun MakeClimateRun() {
  ClimateRun run;
  run.root = MakeScratchFolder("return_periods");
  run.output = run.root + "/output";
  MakeFolder(run.output);
  MakeFolder(run.root + "/input");
  // The leading 5 and 4 repeat kColumns and kRows by hand and must change with them. kDays is
  // written in here and also sizes the binary files below, so text and files agree.
  WriteTextFile(run.root + "/param-event.dat",
                "5 4 135.2512345678 35.5054321987 4 3 0.05 0.05 135.27 35.52 " +
                    std::to_string(kDays) + " 60 4 0.6 0.4 0.01 1 0.15 4 0.035 12 0.5\n");
  WriteTextFile(run.root + "/input/rain.dat", "2000 12 31 1 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  // Hour by hour, each frame holding all 20 cells: the value of cell i at hour k sits at k *
  // kCells + i.
  std::vector<float> hourly(std::size_t(kDays) * 24 * kCells);
  for (std::size_t k = 0; k < std::size_t(kDays) * 24; ++k) {
    // Zero in the interior is a result, -9999 on the border is none. That is why the program's
    // summary counts six cells with results, the cell that never runs among them.
    for (std::size_t i = 0; i < kCells; ++i) hourly[k * kCells + i] = Border(i) ? -9999.0f : 0.0f;
  }
  // The day before the whole years floods, and counts for nothing.
  for (std::size_t i : kInterior) hourly[10 * kCells + i] = 1e6f;
  // First hour of each whole year, counted from the start of the run: 24 hours of 2000-12-31, then
  // three years of 8760. The last starts at 26304 and its 8784 hours end at 35088, exactly kDays *
  // 24.
  const std::size_t yearStart[] = {24, 24 + 8760, 24 + 2 * 8760, 24 + 3 * 8760};
  for (std::size_t c = 0; c < 6; ++c) {
    for (std::size_t y = 0; y < 4; ++y) {
      // The maximum at an hour of its own, a smaller value at the year's first and
      // last hours.
      const std::size_t i = kInterior[c];
      const std::size_t length = y == 3 ? 8784 : 8760;  // 2004 is a leap year
      // For c = 0 and y = 1 the hour is 24 + 8760 + 100 + 37 = 8921, where slot 6 gets 143.25.
      // Hour 8784 then gets 71.625 and hour 17543 gets 35.8125, both below the maximum.
      hourly[(yearStart[y] + 100 * (c + 1) + 37 * y) * kCells + i] = kMaxima[c][y];
      hourly[yearStart[y] * kCells + i] = kMaxima[c][y] * 0.5f;
      hourly[(yearStart[y] + length - 1) * kCells + i] = kMaxima[c][y] * 0.25f;
    }
  }
  WriteFloat32File(run.output + "/dischargeHourly.bin", hourly);
  // All zeros, so the nonzero levels expected by the test can come only from the hourly file.
  const std::vector<float> daily(std::size_t(kDays) * kCells, 0.0f);
  WriteFloat32File(run.output + "/dischargeDaily.bin", daily);
  WriteFloat32File(run.output + "/dischargeHourlyMaxInDay.bin", daily);
  return run;
}

std::vector<std::string> OutputNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

ProgramResult RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {kProgram};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, "/");
}

TEST(ReturnPeriodsProgram, WritesTheFitOfEachCellOnTheExportsGrid) {
  const ClimateRun run = MakeClimateRun();
  const ProgramResult result = RunTool({"--periods", "2,10,100", "--years-min", "4", run.root});
  // ASSERT rather than EXPECT, since everything after it reads files that exist only if the
  // program succeeded.
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "Fitted 3 of 6 cells with results over 4 years (2001 to 2004)\n"
                           "Wrote " + run.output + "/return_levels.nc\n"
                           "Wrote " + run.output + "/return_level_2.tif\n"
                           "Wrote " + run.output + "/return_level_10.tif\n"
                           "Wrote " + run.output + "/return_level_100.tif\n");
  // Each cell's expected grids from its maxima.
  const int periods[] = {2, 10, 100};
  // Filled with the no-data value first, so border cells and those skipped below for want of a fit
  // already hold what the file should show.
  std::vector<std::vector<float>> levels(3, std::vector<float>(kCells, -9999.0f));
  std::vector<float> location(kCells, -9999.0f), scale(kCells, -9999.0f);
  for (std::size_t c = 0; c < 6; ++c) {
    // The expected values come from the library's own fit, so this test covers the years, cells
    // and files around it. They are narrowed to float because the grids are compared exactly.
    const GumbelFit fit = FitGumbel(kMaxima[c]);
    if (!fit.fitted) continue;
    location[kInterior[c]] = float(fit.location);
    scale[kInterior[c]] = float(fit.scale);
    for (int t = 0; t < 3; ++t) levels[t][kInterior[c]] = float(GumbelLevel(fit, periods[t]));
  }
  Netcdf file(run.output + "/return_levels.nc");
  ASSERT_EQ(file.Dimension("lat"), std::size_t(kRows));
  ASSERT_EQ(file.Dimension("lon"), std::size_t(kColumns));
  RunParameters p;
  // The digits of param-event.dat, rounded to float by the suffix. The cell centres are compared
  // with EXPECT_EQ, so the corner has to be rounded the same way on both sides.
  p.areaSouthWestLongitude = 135.2512345678f;
  p.areaSouthWestLatitude = 35.5054321987f;
  const std::vector<double> lat = file.Values<double>("lat", kRows);
  const std::vector<double> lon = file.Values<double>("lon", kColumns);
  for (int i = 0; i < kRows; ++i) EXPECT_EQ(lat[std::size_t(i)], CellCentreLatitude(p, i));
  for (int j = 0; j < kColumns; ++j) EXPECT_EQ(lon[std::size_t(j)], CellCentreLongitude(p, j));
  EXPECT_EQ(file.Values<float>("rl_2", kCells), levels[0]);
  EXPECT_EQ(file.Values<float>("rl_10", kCells), levels[1]);
  EXPECT_EQ(file.Values<float>("rl_100", kCells), levels[2]);
  EXPECT_EQ(file.Values<float>("location", kCells), location);
  EXPECT_EQ(file.Values<float>("scale", kCells), scale);
  EXPECT_EQ(file.Text("rl_10", "units"), "m3 s-1");
  EXPECT_EQ(file.Number("rl_10", "return_period"), 10);
  EXPECT_EQ(file.Number("rl_10", "_FillValue"), -9999);
  EXPECT_EQ(file.Text("rl_10", "grid_mapping"), "crs");
  EXPECT_EQ(file.Number(nullptr, "years"), 4);
  EXPECT_EQ(file.Number(nullptr, "first_year"), 2001);
  EXPECT_EQ(file.Text(nullptr, "Conventions"), "CF-1.8");
  // The length of the whole run, 1462 days with the partial day, unlike the years attribute, which
  // counts only whole years.
  EXPECT_EQ(file.Number(nullptr, "durationDays"), kDays);
  // The GeoTIFF is north up: its first line is the northernmost stored row.
  GdalFile picture(run.output + "/return_level_10.tif");
  const std::vector<float> band = picture.Band<float>(1);
  for (int line = 0; line < kRows; ++line) {
    for (int c = 0; c < kColumns; ++c) {
      EXPECT_EQ(band[std::size_t(line * kColumns + c)],
                levels[1][std::size_t((kRows - 1 - line) * kColumns + c)]);
    }
  }
  EXPECT_EQ(picture.Authority(), "EPSG:4326");
  RemoveTree(run.root);
}

TEST(ReturnPeriodsProgram, RefusesWithoutWritingAnything) {
  const ClimateRun run = MakeClimateRun();
  const std::vector<std::string> inputs = OutputNames(run.output);
  // Ten whole years by default; the run holds four.
  ProgramResult result = RunTool({run.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "discharge_return_periods: " + run.root + ": the run of " +
                               std::to_string(kDays) + " days from 2000-12-31 holds 4 whole "
                               "calendar years (2001 to 2004), fewer than the 10 that "
                               "--years-min asks for.\n");
  EXPECT_EQ(OutputNames(run.output), inputs);
  // From 2001-01-02 on, 2001 is no longer whole.
  result = RunTool({"--years-min", "4", "--start", "2001-01-02", run.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("holds 3 whole calendar years (2002 to 2004)"), std::string::npos)
      << result.output;
  EXPECT_EQ(OutputNames(run.output), inputs);
  struct Usage {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Usage usages[] = {
      {{"--periods", "2,5,2", run.root}, "--periods: 2 is given twice"},
      {{"--periods", "1", run.root}, "--periods"},
      {{"--years-min", "0", run.root}, "--years-min"},
      // Two years could only give levels without data.
      {{"--years-min", "2", run.root}, "--years-min needs a whole number of at least 3, not \"2\""},
      {{}, "no RUN_FOLDER"},
  };
  for (const Usage& usage : usages) {
    result = RunTool(usage.arguments);
    EXPECT_EQ(result.status, 2) << usage.message;
    EXPECT_NE(result.output.find(usage.message), std::string::npos) << result.output;
  }
  EXPECT_EQ(OutputNames(run.output), inputs);
  RemoveTree(run.root);
}

}  // namespace

}  // namespace runoff
