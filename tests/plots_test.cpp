// The plotting tools: the water balance of the basin above a cell on a small
// generated basin worked out here by hand, the two programs with their pictures
// read back through GDAL, and their stops.
#include <gtest/gtest.h>

#include <gdal.h>
#include <plplot.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "d8_codes.h"
#include "discharge_map.h"
#include "generated_basin.h"
#include "hydrograph_report.h"
#include "hydrograph_tool.h"
#include "map_options.h"
#include "map_overlay.h"
#include "map_plot.h"
#include "parameter_file.h"
#include "plot_text.h"
#include "time_axis.h"
#include "hydrograph_plot.h"
#include "plot_page.h"
#include "result_frames.h"
#include "run_dates.h"
#include "stop.h"
#include "test_support.h"
#include "program_version.h"

namespace runoff {

namespace {

// The first day of the runs made here. Hour k of a run is named by its end, so hour 1 is stamped
// 2020-07-01 01:00 and hour 24 is stamped 2020-07-02 00:00.
const CivilDate kJuly1{2020, 7, 1};
// The two programs under test, taken from macros and passed as the first word of a command. Some
// tests also compare that word with kMap to decide which program name the output must carry.
const std::string kHydrograph = DISCHARGE_HYDROGRAPH;
const std::string kMap = DISCHARGE_MAP;

// ---------------------------------------------------------------------------
// A small generated basin with synthetic results: the water balance by hand.

constexpr int kRows = 12, kColumns = 14;
// These two rates must agree with the "2 6" that SetUp writes for each hour, west value first,
// since the rain worked out by hand uses the constants and the tool reads the text.
constexpr float kWestRain = 2, kEastRain = 6;  // mm/h, every hour
const double kWestPoint = 135.27, kEastPoint = 135.33;

// The result value of a selected cell in hour k (from 1).
float HourlyValue(int k) { return 0.5f + 0.01f * static_cast<float>(k); }

// Fixture that writes a finished one-day run to a scratch folder, so the tools can be tested
// without running the simulation. Its helpers work with memory indices: row 0 is the northernmost
// and both indices start at 0. The tools count cells from 1 starting in the south-west, so memory
// cell (r, c) is column c + 1, row kRows - r.
class SmallBasin : public testing::Test {
 protected:
  // The parameters, the basin and the rain text must be complete before WriteRunFolder writes
  // them, and WriteResults comes last because it needs the basin and puts its files in the output
  // folder of that run.
  void SetUp() override {
    folder = MakeScratchFolder("hydrograph");
    run.parameters.areaRows = kRows;
    run.parameters.areaColumns = kColumns;
    run.parameters.inputRows = 1;
    run.parameters.inputColumns = 2;
    // The spacing of the two rain points, 0.06 degrees, is the cell size of the rain grid, which
    // has one row and two columns.
    run.parameters.inputCellSizeX = kEastPoint - kWestPoint;
    run.parameters.inputSouthWestLongitude = kWestPoint;
    run.parameters.inputSouthWestLatitude = 35.55;
    run.parameters.durationDays = 1;
    run.basin = GenerateBasin(kRows, kColumns, BasinOptions{});
    for (int hour = 1; hour <= 24; ++hour) {
      // One record for each hour: a line with the time, then the single grid row with the west and
      // the east rate.
      run.rainText += "2020 7 1 " + std::to_string(hour) + " 0 0\n2 6\n";
    }
    WriteRunFolder(folder, run);
    WriteResults();
  }
  void TearDown() override {
    // The folder of a failed test is kept so that its files can be looked at.
    if (!HasFailure()) RemoveTree(folder);
  }

  // A cell has results when it belongs to a river, marked by a number of 0 or more, and does not
  // lie on the outer ring of the grid. The ring is tested first, so an index outside the grid
  // returns false before the raster is read.
  bool Selected(int r, int c) const {
    const BasinRasters& b = run.basin;
    return r > 0 && r < kRows - 1 && c > 0 && c < kColumns - 1 && b.riverNumber[b.Index(r, c)] >= 0;
  }
  // A simulated cell also needs a positive flow accumulation. A selected cell without it has
  // values in the result files but is not counted in a basin by Reaches, nor chosen by Largest.
  bool Simulated(int r, int c) const {
    return Selected(r, c) && run.basin.flowAccumulation[run.basin.Index(r, c)] > 0;
  }
  // Whether the chain of directions from (r, c) reaches (gr, gc) over simulated cells.
  bool Reaches(int r, int c, int gr, int gc) const {
    // A chain that does not repeat itself visits at most kRows x kColumns = 168 cells, so this
    // bound ends the walk when directions form a loop, and the answer is then false.
    for (int steps = 0; steps <= kRows * kColumns; ++steps) {
      if (!Simulated(r, c)) return false;
      // The goal is tested before the direction is read, so the gauge counts as part of its own
      // basin and its own outflow direction does not matter.
      if (r == gr && c == gc) return true;
      const int code = run.basin.flowDirection[run.basin.Index(r, c)];
      // Only codes 1 to 8 name a neighbour. The check has to come before the code is used as an
      // index into the step tables.
      if (code < 1 || code > 8) return false;
      r += kRowStep[code];
      c += kColumnStep[code];
      if (r < 0 || r >= kRows || c < 0 || c >= kColumns) return false;
    }
    return false;
  }

  // Hourly frames: HourlyValue for the selected cells, the no-data value elsewhere;
  // the daily files consistent with them.
  void WriteResults() {
    std::vector<float> hourly, mean, largest;
    for (int k = 1; k <= 24; ++k) {
      // The result files hold their rows from south to north, while the basin rasters start in the
      // north. File row rs is therefore memory row kRows - 1 - rs: file row 0 is memory row 11.
      for (int rs = 0; rs < kRows; ++rs) {
        for (int c = 0; c < kColumns; ++c) {
          // The three nested loops give the file layout: hour outermost, then row, then column,
          // one 32-bit float for each cell. One frame is 12 x 14 = 168 values.
          hourly.push_back(Selected(kRows - 1 - rs, c) ? HourlyValue(k) : kNoData);
        }
      }
    }
    for (int rs = 0; rs < kRows; ++rs) {
      for (int c = 0; c < kColumns; ++c) {
        const bool selected = Selected(kRows - 1 - rs, c);
        // The mean comes from the same 24 values as the hourly file, so the daily map and the
        // hourly series cannot disagree. The largest value is simply that of hour 24, because
        // HourlyValue rises all day.
        float sum = 0;
        for (int k = 1; k <= 24; ++k) sum += HourlyValue(k);
        mean.push_back(selected ? sum / 24 : kNoData);
        largest.push_back(selected ? HourlyValue(24) : kNoData);
      }
    }
    WriteFloat32File(folder + "/output/dischargeHourly.bin", hourly);
    WriteFloat32File(folder + "/output/dischargeDaily.bin", mean);
    WriteFloat32File(folder + "/output/dischargeHourlyMaxInDay.bin", largest);
  }

  // The gauge: the simulated cell with the largest accumulation (memory row, column).
  void Largest(int& gr, int& gc) const {
    int best = -1;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const int a = run.basin.flowAccumulation[run.basin.Index(r, c)];
        if (Simulated(r, c) && a > best) {
          best = a;
          gr = r;
          gc = c;
        }
      }
    }
  }

  // Goes through the same parser as the command line, with the run folder added last as the
  // operand, so a test can state its options just as a user would type them.
  HydrographOptions Options(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> words = extra;
    words.push_back(folder);
    return ParseHydrographOptions(MakeCommandLine(words));
  }

  RunFolder run;
  std::string folder;
};

// Works out the water balance a second time, following directions downstream from each cell, and
// compares it with the tool's figures for its default gauge. No option names a cell here, so the
// test also fixes that default: the simulated cell with the largest accumulation.
TEST_F(SmallBasin, AreaRainOutflowAndRunoffCoefficientByHand) {
  int gr = 0, gc = 0;
  Largest(gr, gc);
  // By hand: every simulated cell whose directions lead to the gauge; its area is
  // 926.6 m by 926.6 m x cos(latitude) with 3.14 for pi; its rain that of the
  // nearer of the two rain points, which share one latitude.
  std::int64_t cells = 0, westCells = 0;
  double area = 0, rain = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (!Reaches(r, c, gr, gc)) continue;
      // Centre of the cell, in degrees. The area's south-west corner is at 135.25 E, 35.5 N and a
      // cell is 1/120 degree wide. Memory row 11, the southernmost, gives 35.5 + 0.5 / 120.
      const double latitude = 35.5 + (kRows - 1 - r + 0.5) / 120;
      const double longitude = 135.25 + (c + 0.5) / 120;
      // The cosine narrows the cell from west to east with latitude. The factor 3.14 has to stay:
      // with a more exact pi the areas would no longer match the tool's within the relative
      // tolerance of one in a million used below.
      const double cellArea = 926.6 * 926.6 * std::cos(latitude / 180 * 3.14);
      const bool west = std::fabs(longitude - kWestPoint) < std::fabs(longitude - kEastPoint);
      ++cells;
      westCells += west;
      area += cellArea;
      // Millimetres become metres by the factor 0.001, and 24 equal hours make the day, so the sum
      // is in cubic metres.
      rain += cellArea * (west ? kWestRain : kEastRain) * 0.001 * 24;
    }
  }
  // Guards against a generated basin so small, or so one-sided, that the comparison below would
  // pass without testing the choice of rain point.
  ASSERT_GT(cells, 20);
  ASSERT_TRUE(westCells > 0 && westCells < cells);  // both rain points feed the basin
  double outflow = 0;
  // Each hourly value in m3/s holds for 3600 s. The values add up to 15, so the outflow is about
  // 54000 m3. They are widened to double before adding, and the sum is compared to within 1e-6 m3.
  for (int k = 1; k <= 24; ++k) outflow += double(HourlyValue(k)) * 3600;

  const HydrographRun result = AnalyseHydrographs(Options());
  ASSERT_EQ(result.cells.size(), 1u);
  const CellHydrograph& cell = result.cells[0];
  EXPECT_EQ(cell.gauge.column, gc + 1);
  EXPECT_EQ(cell.gauge.row, kRows - gr);
  EXPECT_EQ(cell.upstreamCells, cells);
  // EXPECT_NEAR takes an absolute tolerance, so the relative one is multiplied by the expected
  // value. The same form is used for the rain and the coefficient.
  EXPECT_NEAR(cell.areaKm2, area / 1e6, area / 1e6 * 1e-6);
  EXPECT_NEAR(cell.rainCubicMetres, rain, rain * 1e-6);
  EXPECT_NEAR(cell.outflowCubicMetres, outflow, 1e-6);
  EXPECT_NEAR(cell.runoffCoefficient, outflow / rain, outflow / rain * 1e-6);
  // Index 5 is hour 6; any hour would do, since the rain is the same all day. Rain volume divided
  // by area is a depth in metres, and the factor 1000 turns it into mm/h, a value between 2 and 6.
  EXPECT_NEAR(cell.meanRain[5], rain / 24 / area * 1000, 1e-6);
  EXPECT_EQ(cell.peak.hour, 24);
  EXPECT_EQ(FormatDate(result.start), "2020-07-01");
}

// Names one headwater cell by a point and the outlet twice, once by its river and once by its
// cell. The result must hold three entries in that order, so a cell asked for twice is also
// reported twice.
TEST_F(SmallBasin, CellsInTheOrderGivenHoweverNamed) {
  int gr = 0, gc = 0;
  Largest(gr, gc);
  int hr = -1, hc = -1;  // the first cell of river 1 with accumulation 1
  for (int k = 0; k < kRows * kColumns && hr < 0; ++k) {
    // One index k runs over the whole grid row by row, and the search ends at the first hit
    // because hr is then no longer negative. A cell with accumulation 1 has only itself in its
    // basin, which the upstream count of 1 confirms below.
    if (Simulated(k / kColumns, k % kColumns) && run.basin.flowAccumulation[std::size_t(k)] == 1) {
      hr = k / kColumns;
      hc = k % kColumns;
    }
  }
  ASSERT_GE(hr, 0);
  char point[64];
  // Six decimals are much finer than the cell width of about 0.0083 degrees, so the rounded centre
  // still lies in the same cell.
  std::snprintf(point, sizeof point, "%.6f,%.6f", 135.25 + (hc + 0.5) / 120,
                35.5 + (kRows - 1 - hr + 0.5) / 120);
  const std::string river = std::to_string(run.basin.riverNumber[run.basin.Index(gr, gc)]);
  const std::string cell = std::to_string(gc + 1) + "," + std::to_string(kRows - gr);
  // A search radius of 0 keeps the point in its own cell. Otherwise a headwater point near the
  // river would be moved to a neighbour with a larger accumulation.
  const HydrographRun result =
      AnalyseHydrographs(Options({"--gauge-search", "0", "--lonlat", point, "--river", river, "--cell", cell}));
  ASSERT_EQ(result.cells.size(), 3u);
  EXPECT_EQ(result.cells[0].gauge.column, hc + 1);
  EXPECT_EQ(result.cells[0].gauge.row, kRows - hr);
  EXPECT_EQ(result.cells[0].upstreamCells, 1);
  for (int k : {1, 2}) {
    EXPECT_EQ(result.cells[std::size_t(k)].gauge.column, gc + 1);
    EXPECT_EQ(result.cells[std::size_t(k)].gauge.row, kRows - gr);
  }
  // The default picture name carries column and row as the tool counts them, so several cells of
  // one run get different files.
  EXPECT_EQ(result.cells[0].picturePath, folder + "/output/hydrograph_" + std::to_string(hc + 1) +
                                             "-" + std::to_string(kRows - hr) + ".png");
}

// With an observation of exactly half the simulation, the measures are known beforehand: the ratio
// of the means is 2, and the errors of volume and peak are both 100 percent. Both peaks fall in
// hour 24, so the timing error is 0.
TEST_F(SmallBasin, JsonCsvAndPictureWithAnObservedSeries) {
  // Observed: half the simulated values, hour 3 missing, one row after the run.
  std::string observed = "time,flow\n";
  for (int k = 1; k <= 24; ++k) {
    char value[32];
    // Seventeen significant digits bring a double back unchanged from text. With fewer, the ratio
    // could be printed as something close to 2, and the exact text comparisons below would fail.
    std::snprintf(value, sizeof value, "%.17g", 0.5 * double(HourlyValue(k)));  // exactly half
    observed += HourEndStamp(kJuly1, k) + "," + (k == 3 ? "" : value) + "\n";
  }
  // This row names its time by an hour number where the others use a stamp. Hour 25 lies past the
  // 24 hours of the run and must not count: with hour 3 empty, 23 hours are left.
  observed += "25,1\n";
  WriteTextFile(folder + "/observed.csv", observed);
  const std::string picture = folder + "/outlet.png";
  const std::string table = folder + "/outlet.csv";

  ChildProgram child = StartChild({kHydrograph, "--json", "--observed", folder + "/observed.csv",
                                   "--png", picture, "--csv", table, folder},
                                  folder);
  // Nothing is sent to the program, so its input is closed before the output is collected.
  close(child.input);
  const ProgramResult result = CollectOutput(child.pid, child.output);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> keys = {
      "column", "row", "longitude", "latitude", "upstream_cells", "area_km2", "rain_m3",
      "outflow_m3", "runoff_coefficient", "peak_m3s", "peak_hour", "time_step", "observed_hours",
      "nse", "kge", "r", "alpha", "beta", "pbias_percent", "rmse_m3s", "observed_peak_m3s",
      "observed_peak_hour", "peak_error_percent", "peak_timing_error_hours"};
  // Each search starts where the previous key was found, so a key that is missing or out of order
  // stops the test by name.
  std::size_t at = 0;
  for (const std::string& key : keys) {  // every key, in this order, once
    const std::size_t found = result.output.find("\"" + key + "\": ", at);
    ASSERT_NE(found, std::string::npos) << key << "\n" << result.output;
    at = found;
  }
  // Counting quotation marks shows that nothing else is quoted. The 24 keys, the outer key "cells"
  // and the one text value "hourly" make 26 quoted words, so 52 marks.
  std::size_t quoted = 0;
  for (char ch : result.output) quoted += ch == '"';
  EXPECT_EQ(quoted, 2 * (keys.size() + 2)) << result.output;  // no other key, one text value
  EXPECT_NE(result.output.find("\"time_step\": \"hourly\","), std::string::npos);
  EXPECT_NE(result.output.find("\"beta\": 2,"), std::string::npos);
  EXPECT_EQ(result.output.rfind("{\"cells\": [\n  {\n    \"column\": ", 0), 0u);
  EXPECT_NE(result.output.find("\"observed_hours\": 23,"), std::string::npos);
  EXPECT_NE(result.output.find("\"pbias_percent\": 100,"), std::string::npos);
  EXPECT_NE(result.output.find("\"peak_error_percent\": 100,"), std::string::npos);
  // The line break straight after the 0 shows that this is the last key of the object, with no
  // comma behind it.
  EXPECT_NE(result.output.find("\"peak_timing_error_hours\": 0\n"), std::string::npos);

  const std::string csv = ReadWholeFile(table);
  EXPECT_EQ(csv.rfind("hour,end_of_hour,rain_mm_h,simulated_m3s,observed_m3s\n1,2020-07-01 01:00,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\n3,2020-07-01 03:00,"), std::string::npos);
  // A line that ends in a comma has an empty last field: the missing hour keeps its row, with its
  // simulated value but no observed one.
  EXPECT_NE(csv.find(",\n4,2020-07-01 04:00,"), std::string::npos);  // hour 3 observed nothing
  EXPECT_NE(csv.find("\n24,2020-07-02 00:00,"), std::string::npos);
  EXPECT_TRUE(FileExists(picture));
}

// The size of a PNG and its distinct colours, through GDAL.
struct PngSummary {
  int width = 0;
  int height = 0;
  std::size_t colours = 0;
  double nonWhiteShare = 0;
};

PngSummary ReadPng(const std::string& path) {
  GDALAllRegister();
  PngSummary summary;
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (dataset == nullptr) return summary;
  summary.width = GDALGetRasterXSize(dataset);
  summary.height = GDALGetRasterYSize(dataset);
  // A fourth band, such as transparency, is left out. A picture with fewer than three bands leaves
  // the remaining planes at 0.
  const int bands = std::min(GDALGetRasterCount(dataset), 3);
  const std::size_t pixels = std::size_t(summary.width) * std::size_t(summary.height);
  std::vector<std::vector<unsigned char>> planes(3, std::vector<unsigned char>(pixels, 0));
  for (int b = 0; b < bands; ++b) {
    if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, 0, summary.width,
                     summary.height, planes[std::size_t(b)].data(), summary.width,
                     summary.height, GDT_Byte, 0, 0) != CE_None) {
      GDALClose(dataset);
      return {};
    }
  }
  GDALClose(dataset);
  std::set<unsigned> colours;
  std::size_t nonWhite = 0;
  for (std::size_t k = 0; k < pixels; ++k) {
    // Packs the three colour bytes into one number so that a set can count distinct colours. White
    // is 0xFFFFFF.
    const unsigned rgb = unsigned(planes[0][k]) << 16 | unsigned(planes[1][k]) << 8 | planes[2][k];
    colours.insert(rgb);
    nonWhite += rgb != 0xFFFFFF;
  }
  summary.colours = colours.size();
  // Avoids a division of 0 by 0 for an empty picture.
  summary.nonWhiteShare = pixels ? double(nonWhite) / double(pixels) : 0;
  return summary;
}

// Checks a picture without comparing pixels, so small changes of font or layout do not break the
// tests. The size must be exact; the colours and the share of drawn pixels only have to exceed a
// low limit.
void ExpectDrawn(const std::string& path, int width, int height) {
  SCOPED_TRACE(path);
  const PngSummary png = ReadPng(path);
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  EXPECT_GT(png.colours, 20u);        // lines, bars, text, ramps: far more than a few
  EXPECT_GT(png.nonWhiteShare, 0.02);  // not blank
}

// A GRDC station a cell off the river: the gauge goes to the simulated cell nearby
// whose upstream area is closest to the stated one; a station outside the study
// area or without a cell of about its area stops the tool naming it.
TEST_F(SmallBasin, GaugePlacedByTheStationsPositionAndArea) {
  int gr = 0, gc = 0;
  Largest(gr, gc);
  const GaugeCell outlet{gc + 1, kRows - gr};
  BasinModel model = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
  const double area = UpstreamAreaKm2(model, outlet);
  // The area of a cell is reached in two ways, by UpstreamAreaKm2 and by collecting the basin of
  // that cell. They must agree for the whole grid, including the outer ring and cells with no
  // results.
  for (int row = 1; row <= kRows; ++row) {  // up the links, as the basins are found
    for (int column = 1; column <= kColumns; ++column) {
      const UpstreamBasin basin = FindUpstreamBasin(model, {column, row});
      EXPECT_NEAR(UpstreamAreaKm2(model, {column, row}), basin.areaSquareMetres / 1e6, 1e-9)
          << column << "," << row;
    }
  }
  // The header states the area with two decimals, so the tool compares with that rounded number.
  // The expected difference has to start from the same rounding.
  auto Decimals2 = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return std::string(text);
  };
  // Writes a GRDC daily file with one value and returns its path. Every call overwrites the same
  // station.txt, so a call must be used by the tool before the next one. The arguments are
  // longitude first, but the header prints latitude first.
  auto grdc = [&](double longitude, double latitude, double stated) {
    char header[400];
    // The bytes \xB2 and \xB3 are the raised 2 and 3 in Latin-1, so the header is deliberately not
    // valid UTF-8.
    std::snprintf(header, sizeof header,
                  "# Title:                 GRDC STATION DATA FILE\r\n"
                  "# GRDC-No.:              1234500\r\n"
                  "# River:                 KAMO\r\n"
                  "# Station:               DEMACHI\r\n"
                  "# Latitude (DD):       %.4f\r\n"
                  "# Longitude (DD):      %.4f\r\n"
                  "# Catchment area (km\xB2):      %.2f\r\n"
                  "# Unit of measure:                  m\xB3/s\r\n"
                  "YYYY-MM-DD;hh:mm; Value\r\n"
                  "2020-07-01;--:--;      0.600\r\n",
                  latitude, longitude, stated);
    WriteTextFile(folder + "/station.txt", header);
    return folder + "/station.txt";
  };
  const double longitude = 135.25 + (gc - 1 + 0.5) / 120;  // a cell west of the outlet
  const double latitude = 35.5 + (kRows - 1 - gr + 0.5) / 120;
  const HydrographRun placed =
      AnalyseHydrographs(Options({"--observed", grdc(longitude, latitude, area * 1.02)}));
  ASSERT_EQ(placed.cells.size(), 1u);
  const CellHydrograph& cell = placed.cells[0];
  EXPECT_EQ(cell.gauge.column, outlet.column);
  EXPECT_EQ(cell.gauge.row, outlet.row);
  ASSERT_TRUE(cell.placed);
  EXPECT_EQ(cell.placement.distanceCells, 1);
  const double stated = std::stod(Decimals2(area * 1.02));  // as the header writes it
  EXPECT_NEAR(cell.placement.areaDifferencePercent, 100 * (area - stated) / stated, 1e-9);
  EXPECT_EQ(cell.observed.step, CompareStep::Daily);
  // A daily comparison still counts in hours, 24 for each day, while the report speaks of days.
  // The JSON checked further down gives 24 as well.
  EXPECT_EQ(cell.fit.hours, 24);  // the one day of the run
  EXPECT_NEAR(cell.fit.simulatedPeak.value, (0.5 + 0.01 * 12.5), 1e-6);  // the day's mean
  const std::string report = FormatReport(placed);
  EXPECT_NE(report.find("1 days with both values"), std::string::npos) << report;
  EXPECT_NE(report.find("  record GRDC in m3/s, daily means against the simulated daily means, "
                        "days in UTC+00:00\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  station GRDC 1234500 DEMACHI (KAMO) at "), std::string::npos) << report;
  EXPECT_NE(report.find("(-2.0 %), found by its area 1 cell from the station's cell\n"), std::string::npos) << report;
  const std::string json = FormatJson(placed);
  EXPECT_NE(json.find("\"time_step\": \"daily\",\n    \"observed_hours\": 24,"), std::string::npos) << json;

  struct Case {
    const char* name;
    double longitude, latitude, area;
    const char* message;
  };
  // The second case asks for 2.5 times the outlet's area. The outlet has the largest accumulation,
  // so no nearby cell comes close, and the message also shows that the default search radius is 3
  // cells.
  const std::vector<Case> cases = {
      {"outside", 10, 10, area, "GRDC 1234500 DEMACHI (KAMO) at 10 N, 10 E lies outside the study area (longitude 135.25"},
      {"no cell of its area", longitude, latitude, area * 2.5, "GRDC 1234500 DEMACHI (KAMO): no simulated cell within 3 cells of cell "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        StopText([&] { AnalyseHydrographs(Options({"--observed", grdc(c.longitude, c.latitude, c.area)})); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  // With a radius of 0 only the station's own cell may be taken. That is the cell west of the
  // outlet, so even the exact area of the outlet finds no match.
  EXPECT_NE(StopText([&] {
              AnalyseHydrographs(Options({"--gauge-search", "0", "--observed", grdc(longitude, latitude, area)}));
            }).find("no simulated cell within 0 cells"),
            std::string::npos);
}

// A --lonlat is moved onto its river and the cell taken is told on standard error;
// the report is that of the cell taken.
TEST_F(SmallBasin, LonLatIsMovedOntoItsRiverAndTold) {
  int gr = 0, gc = 0;
  Largest(gr, gc);
  const GaugeCell outlet{gc + 1, kRows - gr};
  char point[64];
  // Two cells west and one north of the outlet.
  std::snprintf(point, sizeof point, "%.6f,%.6f", 135.25 + (outlet.column - 2 - 0.5) / 120,
                35.5 + (outlet.row + 1 - 0.5) / 120);
  // The note and the JSON are both looked for in the one collected output, so the test covers what
  // the user is told and what is then reported.
  const ProgramResult run = RunCommand({kHydrograph, "--lonlat", point, "--json", folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("discharge_hydrograph: note: --lonlat "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(": cell " + CellLabel(outlet) + " (2 cells from " +
                            CellLabel({outlet.column - 2, outlet.row + 1}) +
                            ", which holds the point, the largest flow accumulation near it), draining "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\"column\": " + std::to_string(outlet.column) + ","), std::string::npos)
      << run.output;
}

// USGS daily values name no zone: read as days of UTC, with a warning on standard
// error that --observed-timezone gives the site's days.
TEST_F(SmallBasin, UsgsDailyValuesWithoutAZoneAreWarnedAbout) {
  const std::string daily = folder + "/dv.rdb";
  WriteTextFile(daily, "agency_cd\tsite_no\tdatetime\t149291_00060_00003\t149291_00060_00003_cd\n"
                       "5s\t15s\t20d\t14n\t10s\n"
                       "USGS\t01646500\t2020-07-01\t35\tA\n");
  ProgramResult run = RunCommand({kHydrograph, "--observed", daily, "--png", folder + "/h.png", folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("discharge_hydrograph: warning: " + daily +
                            ": USGS daily values are days of the site's local time"),
            std::string::npos)
      << run.output;
  // An offset of +00:00 reads the same days as before, but now the user has said so, and the
  // warning must be gone.
  run = RunCommand({kHydrograph, "--observed", daily, "--observed-utc-offset", "+00:00", "--png",
                    folder + "/h.png", folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;
}

TEST_F(SmallBasin, HydrographAndMapPicturesReadBack) {
  const std::string observed = folder + "/observed.csv";
  // Three observed hours with a gap between 2 and 5. Only those three may be counted as having
  // both values.
  WriteTextFile(observed, "hour,q\n1,0.4\n2,0.6\n5,0.7\n");
  const std::string picture = folder + "/h.png";
  ProgramResult run = RunCommand({kHydrograph, "--observed", observed, "--png", picture, folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("3 hours with both values"), std::string::npos) << run.output;
  ExpectDrawn(picture, 1000, 560);

  run = RunCommand({kMap, folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  // The expected size is asked of MapPictureSize with the grid and its southern edge, so the test
  // does not repeat the layout. The peak map and the daily map must come out at the same size.
  MapPicture shape;
  shape.rows = kRows;
  shape.columns = kColumns;
  shape.south = 35.5;
  int width = 0, height = 0;
  MapPictureSize(shape, width, height);
  ExpectDrawn(folder + "/output/map_peak.png", width, height);

  run = RunCommand({kMap, "--day", "1", "--daily-max", "--log", "--png", folder + "/d.png", folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectDrawn(folder + "/d.png", width, height);
}

TEST_F(SmallBasin, FramesShareOneScale) {
  MakeFolder(folder + "/frames");
  const ProgramResult run =
      RunCommand({kMap, "--frames", "--png", folder + "/frames/f.png", folder}, folder);
  ASSERT_EQ(run.status, 0) << run.output;
  // The upper end of the scale, 0.74, is the value of hour 24, while the first frame holds only
  // 0.51. The scale is thus taken from the whole run and not from each frame.
  EXPECT_NE(run.output.find("24 maps " + folder + "/frames/f_0001.png to " + folder +
                            "/frames/f_0024.png (square-root scale 0 to 0.74 m3/s)"),
            std::string::npos)
      << run.output;
  std::size_t pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/frames")) {
    pictures += entry.path().extension() == ".png";
  }
  EXPECT_EQ(pictures, 24u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/frames"),
                          std::filesystem::directory_iterator()),
            25);  // no temporary left beside them, only the record of the set
  EXPECT_TRUE(FileExists(folder + "/frames/discharge_map.run"));
}

// The pictures of one program in a folder are of one run: a new set removes what the
// earlier set of another run leaves (the frames past the end of a shorter run, a
// map of the earlier results), and keeps the pictures of the same run.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SmallBasin, PicturesOfAnotherRunGoThoseOfTheSameRunStay) {
  const std::string output = folder + "/output", frames = folder + "/frames";
  MakeFolder(frames);
  // Turns the run into one of another length. Going to 2 days writes each result file twice over;
  // going to 1 day keeps its first half. The calls must therefore alternate, starting from the
  // one-day run: two calls with 1 in a row would leave half a day.
  const auto setDays = [&](int days) {
    std::vector<std::string> words;
    ASSERT_TRUE(ReadParameterWords(folder + "/param-event.dat", words));
    // Word 10 of the parameter file, counted from 0, is the length of the run in days.
    words[10] = std::to_string(days);
    WriteTextFile(folder + "/param-event.dat", FormatParameterFile(words));
    for (const char* name : {"dischargeHourly.bin", "dischargeDaily.bin", "dischargeHourlyMaxInDay.bin"}) {
      const std::string path = output + "/" + name;
      const std::string text = ReadWholeFile(path);
      WriteTextFile(path, days == 2 ? text + text : text.substr(0, text.size() / 2));
    }
  };
  const auto map = [&](const std::vector<std::string>& view) {
    std::vector<std::string> command = {kMap};
    command.insert(command.end(), view.begin(), view.end());
    command.push_back(folder);
    const ProgramResult result = RunCommand(command, folder);
    EXPECT_EQ(result.status, 0) << result.output;
  };
  const auto frameNames = [](int count) {
    std::vector<std::string> names = {"discharge_map.run"};
    // Builds the four-digit number by hand, f_0007 or f_0048 for example; this works for counts up
    // to 99.
    for (int k = 1; k <= count; ++k) names.push_back("f_00" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".png");
    std::sort(names.begin(), names.end());
    return names;
  };
  map({"--peak"});
  EXPECT_TRUE(FileExists(output + "/map_peak.png"));

  setDays(2);  // a second run, of two days
  map({"--frames", "--png", frames + "/f.png"});
  // The peak map in the output folder is not affected by this set, because the pictures of an
  // earlier run are removed only in the folder being written to.
  EXPECT_EQ(NamesIn(frames), frameNames(48));
  setDays(1);  // and a third, of one day again
  map({"--frames", "--png", frames + "/f.png"});
  // The third run has 24 frames, so f_0025.png to f_0048.png of the second must be gone.
  EXPECT_EQ(NamesIn(frames), frameNames(24));
  const std::string record = ReadWholeFile(frames + "/discharge_map.run");
  EXPECT_EQ(record.rfind("run param-event.dat: ", 0), 0u) << record;
  EXPECT_NE(record.find("\nfile f_0024.png\n"), std::string::npos);
  EXPECT_EQ(record.find("f_0025.png"), std::string::npos);

  map({"--hour", "2"});  // the peak map of the first run goes
  EXPECT_FALSE(FileExists(output + "/map_peak.png"));
  EXPECT_TRUE(FileExists(output + "/map_hour_2.png"));
  map({"--peak"});  // the same run's hour map stays
  EXPECT_TRUE(FileExists(output + "/map_hour_2.png"));
  EXPECT_TRUE(FileExists(output + "/map_peak.png"));
  // The record lists the pictures of both calls: a second call on the same run adds to it and does
  // not start it afresh.
  const std::string both = ReadWholeFile(output + "/discharge_map.run");
  EXPECT_NE(both.find("\nfile map_peak.png\n"), std::string::npos) << both;
  EXPECT_NE(both.find("\nfile map_hour_2.png\n"), std::string::npos) << both;

  // discharge_hydrograph alike: the picture and table of another run go.
  const std::string table = output + "/gauge.csv";
  ASSERT_EQ(RunCommand({kHydrograph, "--csv", table, folder}, folder).status, 0);
  EXPECT_TRUE(FileExists(table));
  const std::string hourly = output + "/dischargeHourly.bin";  // the results rewritten later
  // The contents stay the same and only the time of the file moves on by two seconds. That alone
  // must make it count as another run.
  std::filesystem::last_write_time(hourly, std::filesystem::last_write_time(hourly) + std::chrono::seconds(2));
  // This call asks for no table, yet the table of the earlier run must go. The program keeps a
  // record of its own next to that of discharge_map.
  const ProgramResult second = RunCommand({kHydrograph, folder}, folder);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_FALSE(FileExists(table));
  EXPECT_TRUE(FileExists(output + "/discharge_hydrograph.run"));
}

// --frames stopped by a signal while the third frame is being opened (a named pipe
// that no one reads holds it there): the two frames before it stay, no temporary is
// left, and the program says so and ends by the signal.
class InterruptedFrames : public SmallBasin, public testing::WithParamInterface<int> {};

TEST_P(InterruptedFrames, KeepTheFramesEndedAndNoTemporary) {
  const std::string frames = folder + "/frames";
  MakeFolder(frames);
  // The name of the temporary contains the process number, which is known only once the child
  // exists. The path of the pipe is therefore given as a function of that number.
  ChildProgram child = StartChildWithFifo({kMap, "--frames", "--png", frames + "/f.png", folder},
                                          folder, [&](int pid) {
                                            return frames + "/.f_0003.png." + std::to_string(pid) + ".tmp";
                                          });
  const int pid = child.pid;
  // The signal waits for two conditions. The second frame must be in place, and the process must
  // be asleep opening the pipe; without the second, the signal might arrive while frame 2 is still
  // being completed.
  const SignalledProgram result = SignalWhen(
      child, [&] { return FileExists(frames + "/f_0002.png") && SleepsInOpen(pid); }, GetParam());
  ASSERT_FALSE(result.ended) << result.output;
  // The program must end by the signal itself and not by an exit status, so that a calling shell
  // can see that it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == GetParam()) << result.status;
  EXPECT_EQ(result.output, "discharge_map: interrupted\n");
  std::vector<std::string> names;
  // The listing includes names that start with a dot, so a temporary left behind would show up
  // here.
  for (const auto& entry : std::filesystem::directory_iterator(frames)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"discharge_map.run", "f_0001.png", "f_0002.png"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedFrames, testing::Values(SIGINT, SIGTERM));

TEST_F(SmallBasin, EarlierPictureStandsUntilTheNewOneIsWhole) {
  const std::string picture = folder + "/p.png";
  WriteTextFile(picture, "earlier");
  // Draws in this process and not through a program, so that the file can be looked at between the
  // first and the last step of a page.
  BeginPngPage(picture, 320, 200);
  plcol0(kBlack);
  plvpor(0.1, 0.9, 0.1, 0.9);
  plwind(0, 1, 0, 1);
  plbox("bcnst", 0, 0, "bcnst", 0, 0);
  pllab("hour", "discharge", "a page drawn in two steps");
  // Everything has been drawn by now, yet the old contents must still be there. Only EndPngPage
  // may put the new picture in their place.
  EXPECT_EQ(ReadWholeFile(picture), "earlier");
  EndPngPage();
  ExpectDrawn(picture, 320, 200);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

// The labels a picture hands to PLplot, kept while the recorder lives.
struct RecordedTexts {
  std::vector<PlotText> texts;
  RecordedTexts() { RecordPlotTexts(&texts); }
  ~RecordedTexts() { RecordPlotTexts(nullptr); }
  // Returns the texts of one side of the picture, "b" being the one below the frame, in the order
  // in which they were drawn.
  std::vector<std::string> On(const std::string& side) const {
    std::vector<std::string> found;
    for (const PlotText& t : texts) {
      if (t.side == side) found.push_back(t.text);
    }
    return found;
  }
};

// Calendar ticks by the span, from a day to a century: what a tick marks, the first
// labels, and never more labels than fit under a picture of 1000 pixels.
TEST(TimeAxis, TicksOfHoursDaysMonthsOrYearsByTheSpan) {
  struct Case {
    CivilDate start;
    std::int64_t hours;
    std::string unit;
    std::vector<std::string> first;  // the first labels
  };
  // The steps grow with the span: 3 hours for one day, 6 for two, 12 for five, then days, months
  // and years. Ticks fall on round calendar points and not on the start, so a run from 15 July
  // 2020 begins with Aug 2020, and one of 60 years from 1991 with 1995.
  const Case cases[] = {
      {kJuly1, 24, "hours", {"Jul 01", "03:00", "06:00"}},
      {kJuly1, 48, "hours", {"Jul 01", "06:00", "12:00"}},
      {kJuly1, 5 * 24, "hours", {"Jul 01", "12:00", "Jul 02"}},
      {kJuly1, 10 * 24, "days", {"Jul 01", "Jul 02"}},
      {kJuly1, 30 * 24, "days", {"Jul 01", "Jul 04"}},
      {kJuly1, 90 * 24, "days", {"Jul 01", "Jul 08"}},
      {{2020, 7, 15}, 365 * 24, "months", {"Aug 2020", "Sep", "Oct", "Nov", "Dec", "Jan 2021"}},
      {{1991, 1, 1}, 2 * 365 * 24, "months", {"Jan 1991", "Apr 1991"}},
      {{1991, 1, 1}, 5 * 365 * 24, "months", {"Jan 1991", "Jul 1991"}},
      {{1991, 1, 1}, 10 * 365 * 24, "years", {"1991", "1992"}},
      {{1991, 1, 1}, 10958 * 24, "years", {"1992", "1994"}},
      {{1991, 3, 1}, 60 * 365 * 24, "years", {"1995", "2000"}},
      {{1901, 1, 1}, 100 * 365 * 24, "years", {"1910", "1920"}},
  };
  for (const Case& c : cases) {
    const TimeAxis axis = CalendarTimeAxis(c.start, c.hours);
    SCOPED_TRACE(std::to_string(c.hours) + " hours");
    EXPECT_EQ(axis.unit, c.unit);
    // Has to stop the case here, since the next line indexes as many ticks as there are expected
    // labels.
    ASSERT_GE(axis.ticks.size(), c.first.size());
    for (std::size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(axis.ticks[k].label, c.first[k]);
    EXPECT_NE(axis.title.find("UTC"), std::string::npos);
  }
  // Every span from a day to a century: ticks inside the run, in order, and labels
  // that fit side by side (about 130 characters under the frame).
  for (std::int64_t hours = 24; hours <= 100 * 8766; hours = hours * 5 / 4) {
    const TimeAxis axis = CalendarTimeAxis(kJuly1, hours);
    std::size_t widest = 0;
    for (std::size_t k = 0; k < axis.ticks.size(); ++k) {
      // Two characters are added as a gap between neighbouring labels. The number of labels times
      // the widest one then estimates the line they fill.
      widest = std::max(widest, axis.ticks[k].label.size() + 2);
      EXPECT_GE(axis.ticks[k].seconds, HourEndSeconds(kJuly1, 0)) << hours;
      EXPECT_LE(axis.ticks[k].seconds, HourEndSeconds(kJuly1, hours)) << hours;
      if (k > 0) EXPECT_GT(axis.ticks[k].seconds, axis.ticks[k - 1].seconds) << hours;
    }
    EXPECT_GE(axis.ticks.size(), 2u) << hours;
    EXPECT_LE(axis.ticks.size() * widest, 130u) << hours << " hours: " << axis.ticks.size() << " labels";
  }
}

// The hydrograph as PLplot was told to draw it: the calendar labels under the time
// axis and its title in UTC; against a daily record, the simulated daily means.
TEST_F(SmallBasin, HydrographSaysItsDatesInUtcAndDrawsTheDailyMeansItCompares) {
  // A daily GRDC record at the outlet's own cell.
  int gr = 0, gc = 0;
  Largest(gr, gc);
  char header[400];
  std::snprintf(header, sizeof header,
                "# GRDC-No.:              1234500\r\n"
                "# Latitude (DD):       %.4f\r\n"
                "# Longitude (DD):      %.4f\r\n"
                "# Unit of measure:                  m\xB3/s\r\n"
                "YYYY-MM-DD;hh:mm; Value\r\n"
                "2020-07-01;--:--;      0.600\r\n",
                35.5 + (kRows - 1 - gr + 0.5) / 120, 135.25 + (gc + 0.5) / 120);
  const std::string observed = folder + "/daily.txt";
  WriteTextFile(observed, header);
  const std::string at = std::to_string(gc + 1) + "," + std::to_string(kRows - gr);
  // The recorder must exist before the tool runs, or no label would be kept.
  RecordedTexts recorded;
  std::ostringstream out, notes;
  // Stays -1 if the tool stops before returning, so the assertion below fails and prints the text
  // of the stop.
  int status = -1;
  const std::string stop = StopText([&] { status = RunHydrographTool(Options({"--observed", observed, "--cell", at}), out, notes); });
  ASSERT_EQ(status, 0) << stop << out.str();
  const std::vector<std::string> below = recorded.On("b");
  ASSERT_FALSE(below.empty());
  EXPECT_EQ(below.front(), "Jul 01");
  EXPECT_EQ(below[1], "03:00");
  // The axis title is drawn after the tick labels, so it is the last text on this side.
  EXPECT_EQ(below.back(), "end of the hour, UTC (day 1 is 2020-07-01)");

  const HydrographRun analysed = AnalyseHydrographs(Options({"--observed", observed, "--cell", at}));
  ASSERT_EQ(analysed.cells.size(), 1u);
  const CellHydrograph& cell = analysed.cells[0];
  ASSERT_EQ(cell.observed.step, CompareStep::Daily);
  // Against a daily record the simulated curve becomes a step: the same mean at hour 0 and at hour
  // 24, here 0.625, so that the picture shows the values the measures were computed from.
  const std::vector<PlotLine> lines = SimulatedLines(cell, analysed.start);
  ASSERT_EQ(lines.size(), 1u);
  double sum = 0;
  for (double q : cell.simulated) sum += q;
  // One step over the day, at the day's mean.
  EXPECT_EQ(lines[0].x, (std::vector<double>{HourEndSeconds(kJuly1, 0), HourEndSeconds(kJuly1, 24)}));
  ASSERT_EQ(lines[0].y.size(), 2u);
  EXPECT_NEAR(lines[0].y[0], sum / 24, 1e-12);
  EXPECT_EQ(lines[0].y[1], lines[0].y[0]);
  // Without the record, the hourly series itself.
  const HydrographRun plain = AnalyseHydrographs(Options({"--cell", at}));
  EXPECT_EQ(SimulatedLines(plain.cells[0], plain.start)[0].y, plain.cells[0].simulated);
}

// The maps of a run show its basin: the outline of the listed rivers' cells, the
// river cells to their downstream cells, and the gauges of the river list.
TEST_F(SmallBasin, MapsShowTheBasinOutlineRiverCellsAndGauges) {
  RunParameters p;
  p.areaRows = kRows;
  p.areaColumns = kColumns;
  p.areaSouthWestLongitude = float(run.parameters.areaSouthWestLongitude);
  p.areaSouthWestLatitude = float(run.parameters.areaSouthWestLatitude);
  p.channelAreaThreshold = run.parameters.channelAreaThreshold;
  const BasinRasters& b = run.basin;
  // The river list with the first river's gauge at the outlet.
  int gr = 0, gc = 0;
  Largest(gr, gc);
  std::string list;
  for (int number : b.riverNumbers) {
    const bool gauged = number == b.riverNumber[b.Index(gr, gc)];
    // Only the river of the outlet gets a gauge cell. The others have 0 0 in its place, which must
    // count as no gauge, so that exactly one is drawn.
    list += std::to_string(number) + " " + std::to_string(gauged ? gc + 1 : 0) + " " +
            std::to_string(gauged ? kRows - gr : 0) + " 1 1 1 1.0 1.0\n";
  }
  WriteTextFile(folder + "/topoData/riverNumList.dat", list);
  const MapOverlay overlay = ReadMapOverlay(folder, p);
  std::size_t channels = 0, edges = 0;
  // Unlike Selected, this includes the outer ring of the grid, and anything beyond the grid counts
  // as not listed. A river cell on the border therefore has an outline there.
  auto listed = [&](int r, int c) {
    return r >= 0 && r < kRows && c >= 0 && c < kColumns && b.riverNumber[b.Index(r, c)] >= 0;
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (!listed(r, c)) continue;
      // Adds one for each of the four sides without a listed neighbour. A single cell has 4 such
      // sides, two cells side by side have 6, since the side they share is not drawn.
      edges += !listed(r - 1, c) + !listed(r + 1, c) + !listed(r, c - 1) + !listed(r, c + 1);
      const int code = b.flowDirection[b.Index(r, c)];
      // A river segment needs an accumulation above the threshold, a valid direction and a
      // downstream cell inside the grid. A cell that drains out of the grid has nothing to be
      // joined to.
      channels += b.flowAccumulation[b.Index(r, c)] > p.channelAreaThreshold && code >= 1 && code <= 8 &&
                  NeighbourIndex(r, c, code, kRows, kColumns) >= 0;
    }
  }
  EXPECT_GT(edges, 0u);
  EXPECT_GT(channels, 0u);
  EXPECT_EQ(overlay.outline.size(), edges);
  EXPECT_EQ(overlay.rivers.size(), channels);
  for (const MapSegment& s : overlay.rivers) {
    // A segment joins two neighbouring cells, so it spans at most one cell, 1/120 degree, in
    // either direction. The small addition allows for rounding.
    EXPECT_LE(std::fabs(s.x1 - s.x0), 1.0 / 120 + 1e-9);
    EXPECT_LE(std::fabs(s.y1 - s.y0), 1.0 / 120 + 1e-9);
  }
  ASSERT_EQ(overlay.gauges.size(), 1u);
  EXPECT_NEAR(overlay.gauges[0].x, 135.25 + (gc + 0.5) / 120, 1e-9);
  EXPECT_NEAR(overlay.gauges[0].y, 35.5 + (kRows - 1 - gr + 0.5) / 120, 1e-9);
  // The peak map says what its axes are.
  RecordedTexts recorded;
  std::ostringstream out;
  ASSERT_EQ(RunMapTool(ParseMapOptions(MakeCommandLine({folder})), out), 0);
  EXPECT_EQ(recorded.On("b"), (std::vector<std::string>{"longitude (degrees east)"}));
}

TEST(MapScale, SquareRootAndLogarithmicPositions) {
  // Linear fractions of the discharge would crowd small values together, so positions are square
  // roots, or base-10 logarithms with the flag set. On this scale 25 lies at 5 and the maximum 100
  // at 10.
  const ColourScale root{false, 0, 100};
  EXPECT_DOUBLE_EQ(ScalePosition(root, 25), 5);
  EXPECT_DOUBLE_EQ(ScalePosition(root, 400), 10);  // held at the maximum
  EXPECT_DOUBLE_EQ(ScaleDischarge(root, 5), 25);
  const ColourScale log{true, 0.01, 100};
  EXPECT_DOUBLE_EQ(ScalePosition(log, 0), -2);  // held at the minimum
  EXPECT_DOUBLE_EQ(ScaleDischarge(log, 1), 10);
  // With logarithms the minimum has to be above 0, so the no-data value and the 0 are passed over
  // and 0.5 is the smallest value left.
  const ColourScale automatic = AutomaticScale({kNoData, 0, 0.5f, 8}, true);
  EXPECT_DOUBLE_EQ(automatic.minimum, 0.5);
  EXPECT_DOUBLE_EQ(automatic.maximum, 8);
  EXPECT_EQ(FramePicturePath("out/map.png", 7), "out/map_0007.png");
  // Numbers are padded to four digits but never cut, and the dot in a folder name is not taken for
  // the start of an extension.
  EXPECT_EQ(FramePicturePath("a.b/map", 12345), "a.b/map_12345");
}

TEST_F(SmallBasin, StopsWithAClearMessage) {
  const std::string observed = folder + "/bad.csv";
  WriteTextFile(observed, "hour,q\n1,2\n2,x\n");
  const std::string good = folder + "/good.csv";
  WriteTextFile(good, "hour,q\n1,2\n2,3\n");
  struct Case {
    const char* name;
    std::vector<std::string> command;
    const char* message;
    int status;  // 2: a usage error, with the usage; 1: a stop
  };
  // One column past the eastern edge: column 15 of 14.
  const std::string cellOutside = std::to_string(kColumns + 1) + ",3";
  const std::vector<Case> cases = {
      {"outside the area", {kHydrograph, "--cell", cellOutside, folder}, "outside the study area", 1},
      {"point outside", {kHydrograph, "--lonlat", "10,10", folder}, "--lonlat 10,10: outside", 1},
      {"border cell", {kHydrograph, "--cell", "1,1", folder}, "cell 1,1 has no results", 1},
      {"no such river", {kHydrograph, "--river", "99", folder}, "--river 99: the river has no", 1},
      {"bad csv", {kHydrograph, "--observed", observed, folder}, "bad.csv: line 3: 'x'", 1},
      {"missing csv", {kHydrograph, "--observed", folder + "/none.csv", folder}, "none.csv: the observed series cannot be opened", 1},
      {"a second csv without a cell", {kHydrograph, "--observed", good, "--observed", good, folder}, "good.csv gives no station position", 1},
      {"two csvs for a cell", {kHydrograph, "--cell", "3,3", "--observed", good, "--cell", "3,3", "--observed", good, folder}, "good.csv are both set against cell 3,3; one observed file per cell.", 1},
      {"utc offset", {kHydrograph, "--observed-utc-offset", "2", folder}, "--observed-utc-offset needs +HH:MM or -HH:MM", 2},
      {"gauge search", {kHydrograph, "--gauge-search", "-1", folder}, "--gauge-search needs a whole number", 2},
      {"bad option", {kHydrograph, "--colour", folder}, "unknown option --colour", 2},
      {"value of a switch", {kHydrograph, "--json=1", folder}, "--json takes no value", 2},
      {"bad pair", {kHydrograph, "--cell", "3;4", folder}, "--cell needs two whole numbers A,B, not \"3;4\"", 2},
      {"no folder", {kHydrograph}, "expected RUN_FOLDER, got 0 operands", 2},
      {"not a run folder", {kHydrograph, folder + "/output"}, "param-event.dat cannot be opened", 1},
      {"hour outside", {kMap, "--hour", "25", folder}, "--hour 25: the run has hours 1 to 24", 1},
      {"daily max alone", {kMap, "--daily-max", folder}, "--daily-max goes with --day D", 2},
      {"two views", {kMap, "--hour", "2", "--peak", folder}, "exclude each other", 2},
      {"bad range", {kMap, "--range", "5,1", folder}, "--range takes MIN,MAX, the smaller first: \"5,1\" puts MIN 5 above MAX 1; give 1,5", 2},
      {"negative range", {kMap, "--range=-1,5", folder}, "--range: MIN must be at least 0.", 2},
      {"log from 0", {kMap, "--log", "--range", "0,1", folder}, "MIN must be above 0 with --log", 2},
      {"unwritable picture", {kMap, "--png", folder + "/none/m.png", folder}, "none/m.png cannot be written", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = RunCommand(c.command, folder);
    const std::string name = c.command[0] == kMap ? "discharge_map" : "discharge_hydrograph";
    EXPECT_EQ(result.status, c.status);
    // The message must be the very first output and start with the program's name, so nothing may
    // be printed before a stop.
    EXPECT_EQ(result.output.rfind(name + ": ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // Compares two truth values: the usage text must appear with status 2 and must not appear with
    // status 1.
    EXPECT_EQ(result.output.find("\nUsage: " + name) != std::string::npos, c.status == 2) << result.output;
  }

  // Result files that are short or missing.
  const std::string hourly = folder + "/output/dischargeHourly.bin";
  // Takes away 4 bytes, a single value out of 24 x 168. Even this smallest shortage must be
  // noticed and must not be read as a complete run.
  std::filesystem::resize_file(hourly, std::filesystem::file_size(hourly) - 4);
  ProgramResult result = RunCommand({kHydrograph, folder}, folder);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("dischargeHourly.bin is shorter than the 24 hourly frames of 14 x 12 "
                               "cells that a run of 1 days writes."),
            std::string::npos)
      << result.output;
  std::filesystem::remove(folder + "/output/dischargeHourlyMaxInDay.bin");
  // The map without options shows the peak and reads the file of hourly maxima, so it is the
  // missing file that is named here and not the shortened hourly one.
  result = RunCommand({kMap, folder}, folder);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("dischargeHourlyMaxInDay.bin cannot be opened"), std::string::npos)
      << result.output;
}

TEST(PlotTools, HelpListsEveryOptionAndVersion) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
      {kHydrograph,
       {"--cell", "--lonlat", "--river", "--observed", "--observed-column", "--observed-format",
        "--observed-units", "--observed-utc-offset", "--observed-timezone", "--gauge-search", "--gauge-area", "--png", "--csv",
        "--start", "--json", "--help", "--version"}},
      {kMap,
       {"--peak", "--hour", "--day", "--daily-max", "--frames", "--log", "--range", "--png",
        "--start", "--help", "--version"}},
  };
  for (const auto& [tool, options] : tools) {
    SCOPED_TRACE(tool);
    // Started in the root folder with no run folder given, so help and version must work without
    // one.
    const ProgramResult help = RunCommand({tool, "--help"}, "/");
    EXPECT_EQ(help.status, 0);
    for (const std::string& option : options) {
      // The blanks on both sides make the match exact: without them --observed would already be
      // found inside --observed-column.
      EXPECT_NE(help.output.find(" " + option + " "), std::string::npos) << option;
    }
    const ProgramResult version = RunCommand({tool, "--version"}, "/");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, ProgramVersionLine(tool == kMap ? "discharge_map" : "discharge_hydrograph") + "\n");
  }
}

// The worked example of docs/discharge_hydrograph.md on the example basin: a run, a
// synthetic observation (the outlet's series x 0.9, two hours late), the report and
// the map.
TEST(ExampleBasin, OutletAgainstAScaledAndShiftedSeries) {
  const std::string folder = MakeScratchFolder("hydrograph-example");
  CopyTree(RUNOFF_EXAMPLE_DIR, folder + "/luxembourg");
  const std::string run = folder + "/luxembourg";
  // The simulation itself has to run first, because the copied example is analysed from the
  // results it writes.
  ASSERT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, run).status, 0);

  HydrographOptions options = ParseHydrographOptions(MakeCommandLine({run}));
  const HydrographRun plain = AnalyseHydrographs(options);
  ASSERT_EQ(plain.cells.size(), 1u);
  const CellHydrograph& outlet = plain.cells[0];
  EXPECT_EQ(outlet.gauge.column, 64);  // river 1's gauge cell in riverNumList.dat
  EXPECT_EQ(outlet.gauge.row, 52);
  EXPECT_EQ(outlet.upstreamCells, 2443);
  std::string observed = "time,discharge\n";
  // The series starts at hour 3 with the simulated value of hour 1, index 0. It ends at hour 48
  // with that of hour 46, which gives the 46 pairs expected below.
  for (std::int64_t k = 3; k <= 48; ++k) {
    observed += HourEndStamp(plain.start, k) + "," +
                std::to_string(0.9 * outlet.simulated[std::size_t(k - 3)]) + "\n";
  }
  WriteTextFile(folder + "/observed.csv", observed);
  // The parsed options are used again with only the observed file added, so both analyses concern
  // the same cell.
  options.gauges.observed = {folder + "/observed.csv"};
  const HydrographRun fitted = AnalyseHydrographs(options);
  const FitMetrics& fit = fitted.cells[0].fit;
  EXPECT_EQ(fit.hours, 46);
  // Negative means that the simulated peak comes first, here by the two hours of the shift.
  EXPECT_EQ(fit.peakTimingHours, -2);
  EXPECT_GT(fit.nse, 0.5);
  EXPECT_LT(fit.nse, 1);
  // A factor of 0.9 alone would give 100 x (1 / 0.9 - 1) = 11.1 percent. The shift pairs slightly
  // different hours, so only a lower limit is checked.
  EXPECT_GT(fit.pbiasPercent, 10);  // the simulation is the larger
  // Reached unless a fatal assertion has ended the test before this line; in that case the folder
  // stays.
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
