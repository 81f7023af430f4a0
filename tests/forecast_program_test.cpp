// runoff_ensemble as a program on a generated basin: forecast.nc, the gauge's
// table and plume and the map read back against runoff_simulation's run of the
// same rain, and the refusals that leave nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "finished_run.h"
#include "generated_basin.h"
#include "grid_file_readers.h"
#include "rain_product_files.h"
#include "return_level_files.h"
#include "plot_text.h"
#include "plume_plot.h"
#include "test_support.h"

namespace runoff {

namespace {

// Most tests here compare the ensemble program with the simulator: MakeForecastRun runs the
// simulator once, keeps its hourly discharge and peaks, and writes members and thresholds from
// which the right forecast can be told in advance. RunTool then runs the program, and the tests
// read its files back or check its message and exit status. Names lists the forecast folder before
// and after a refusal to show that it did not change. Each test builds its own scratch folder; the
// plume test alone calls the drawing code directly, without a program run.
const std::string kProgram = RUNOFF_ENSEMBLE;

// The grids are flat: cell i of hour k is hourly[k * cells + i], and gauge is such a 0-based cell
// index, that of the largest peak. WriteThresholds fills level2 and level5 from peak, so hourly,
// cells and peak have to be set before it is called.
struct ForecastRun {
  std::string root, output, members, thresholds;
  std::string forecast;  // output/forecast: the forecasts' own folder
  RunFolder run;
  std::vector<float> hourly;  // runoff_simulation's hourly file of the members' rain
  std::vector<float> peak;    // its largest hourly value of each cell
  std::size_t cells = 0, gauge = 0;
  std::vector<float> level2, level5;
};

// Levels just below the run's peak at every other cell and just above elsewhere.
void WriteThresholds(ForecastRun& f, const std::string& path, const RunParameters& p) {
  ReturnLevelGrids grids;
  grids.periods = {2, 5};
  f.level2.assign(f.cells, -9999.0f);
  f.level5.assign(f.cells, -9999.0f);
  for (std::size_t i = 0; i < f.cells; ++i) {
    if (f.peak[i] < 0) continue;
    // A peak of 10 gets a 2-year level of about 9 at an even index and 11 at an odd one, and a
    // 5-year level of about 12. The 1e-6 matters where the peak is 0: scaling alone would leave
    // the upper levels equal to it, and not above.
    f.level2[i] = i % 2 == 0 ? f.peak[i] * 0.9f - 1e-6f : f.peak[i] * 1.1f + 1e-6f;
    f.level5[i] = f.peak[i] * 1.2f + 1e-6f;
  }
  grids.levels = {f.level2, f.level5};
  grids.location = grids.scale = f.level2;
  AnnualMaxima maxima;
  maxima.years = {{2001, 0, 8760}};
  FinishedRun run;
  // The grid written to the file comes from p and not from f.run, which lets a test write the same
  // levels for another place.
  run.parameters = p;
  WriteReturnLevelNetcdf(path, run, grids, maxima, "test");
}

ForecastRun MakeForecastRun() {
  ForecastRun f;
  f.root = MakeScratchFolder("forecast_program");
  f.output = f.root + "/output";
  f.forecast = f.output + "/forecast";
  f.run.parameters.durationDays = 2;
  f.run.parameters.timeStepSeconds = 300;
  f.run.basin = GenerateBasin(16, 20, BasinOptions{});
  WriteRunFolder(f.root, f.run);
  EXPECT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, f.root).status, 0);
  f.hourly = ReadFloat32File(f.output + "/dischargeHourly.bin");
  f.cells = std::size_t(f.run.parameters.areaRows) * std::size_t(f.run.parameters.areaColumns);
  f.peak.assign(f.cells, -9999.0f);
  // Two days of hourly grids, 48 in all, are reduced to one peak for each cell; -9999 is below any
  // discharge, so the first real value replaces it.
  for (std::size_t k = 0; k < 48; ++k) {
    for (std::size_t i = 0; i < f.cells; ++i) f.peak[i] = std::max(f.peak[i], f.hourly[k * f.cells + i]);
  }
  f.gauge = std::size_t(std::max_element(f.peak.begin(), f.peak.end()) - f.peak.begin());
  f.members = f.root + "/members";
  MakeFolder(f.members);
  const std::string rain = ReadWholeFile(f.root + "/input/rain.dat");
  // Three copies of the rain the simulator has just run. With equal members each exceedance share
  // can only be 0 or 1, and each percentile of the peaks is the single run's peak.
  for (const char* name : {"m01.dat", "m02.dat", "m03.dat"}) WriteTextFile(f.members + "/" + name, rain);
  // The results of the check run are not the forecast's to keep.
  for (const char* name : {"dischargeHourly.bin", "dischargeDaily.bin", "dischargeHourlyMaxInDay.bin"}) {
    std::filesystem::remove(f.output + "/" + name);
  }
  f.thresholds = f.root + "/return_levels.nc";
  // The same corner and size as the run folder, or the program would refuse the thresholds as
  // those of another grid.
  RunParameters p;
  p.areaColumns = f.run.parameters.areaColumns;
  p.areaRows = f.run.parameters.areaRows;
  p.areaSouthWestLongitude = float(f.run.parameters.areaSouthWestLongitude);
  p.areaSouthWestLatitude = float(f.run.parameters.areaSouthWestLatitude);
  WriteThresholds(f, f.thresholds, p);
  return f;
}

// The program counts columns and rows from 1, the stored index from 0: with 20 columns, index 45
// is "6,3".
std::string GaugeText(const ForecastRun& f) {
  const int columns = f.run.parameters.areaColumns;
  return std::to_string(f.gauge % std::size_t(columns) + 1) + "," +
         std::to_string(f.gauge / std::size_t(columns) + 1);
}

ProgramResult RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {kProgram};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The program starts in the root directory, so the paths given to it must not depend on where
  // the tests are run.
  return RunCommand(command, "/");
}

// A folder that does not exist gives an empty list, so a test can take the names before any
// forecast was made and compare them later. Sorting is needed because a directory is listed in no
// fixed order.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The plume as PLplot was told to draw it: each return level's label in the right
// margin at the height of its line, where no line crosses it; the calendar labels
// and the time axis in UTC.
TEST(EnsemblePlume, LevelLabelsBesideTheirLinesAndTheTimeInUtc) {
  std::vector<float> series(2 * 120);
  // Member one climbs from 0 to 119, member two twice as steeply from 0 to 238, so the largest
  // value of the plot is 238.
  for (std::size_t k = 0; k < series.size(); ++k) series[k] = float(k % 120) * (k < 120 ? 1.0f : 2.0f);
  GaugePlume plume;
  plume.title = "gauge";
  plume.members = 2;
  plume.hours = 120;
  plume.series = series.data();
  plume.levels = {{2, 100.0f}, {20, 200.0f}};
  const std::string folder = MakeScratchFolder("plume_texts");
  std::vector<PlotText> texts;
  // The recorder is given the address of a local vector; it is switched off with nullptr before
  // the vector is read and goes out of scope.
  RecordPlotTexts(&texts);
  DrawPlume(folder + "/plume.png", plume, {2020, 7, 3});
  RecordPlotTexts(nullptr);
  const double top = 238 * 1.15;  // the largest value with its headroom
  std::vector<PlotText> levels, below;
  for (const PlotText& t : texts) {
    // PLplot's "rv" is the right margin with text at right angles to the axis, "b" the margin
    // below. The position is a fraction of the side's length, hence the division by top: 100 /
    // 273.7 is about 0.365 and 200 / 273.7 about 0.731.
    if (t.side == "rv") levels.push_back(t);
    if (t.side == "b") below.push_back(t);
  }
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].text, "2-year");
  EXPECT_NEAR(levels[0].position, 100 / top, 1e-6);
  EXPECT_EQ(levels[1].text, "20-year");
  EXPECT_NEAR(levels[1].position, 200 / top, 1e-6);
  ASSERT_GE(below.size(), 3u);
  EXPECT_EQ(below.front().text, "Jul 03");
  EXPECT_EQ(below.back().text, "end of the hour, UTC (day 1 is 2020-07-03)");
  EXPECT_TRUE(FileExists(folder + "/plume.png"));
  // Setting RUNOFF_KEEP_PLUME in the environment keeps the folder, so that the picture can be
  // looked at.
  if (std::getenv("RUNOFF_KEEP_PLUME") == nullptr) RemoveTree(folder);
}

TEST(EnsembleProgram, ForecastOfEqualMembersIsTheSingleRunsExceedances) {
  const ForecastRun f = MakeForecastRun();
  const std::string gauge = GaugeText(f);
  // The files' names carry the gauge with a hyphen for the comma: "6,3" becomes forecast_6-3.
  const std::string name = "forecast_" + gauge.substr(0, gauge.find(',')) + "-" +
                           gauge.substr(gauge.find(',') + 1);
  const ProgramResult result = RunTool({"--thresholds", f.thresholds, "--cell", gauge,
                                        "--min-area", "0", "--threads", "2", f.members, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Ran 3 members over 2 days from 2020-07-01"), std::string::npos)
      << result.output;
  // The map is made for one level only, and with no --map-period given that is the 5-year one, the
  // longer of the two periods.
  EXPECT_EQ(Names(f.forecast), (std::vector<std::string>{
                                 "forecast.nc", name + ".csv", name + ".png",
                                 "forecast_exceedance_rl_5.png", "forecast_exceedance_rl_5.tif",
                                 "runoff_ensemble.run"}));
  Netcdf file(f.forecast + "/forecast.nc");
  const std::vector<float> share2 = file.Values<float>("exceedance_rl_2", f.cells);
  const std::vector<float> share5 = file.Values<float>("exceedance_rl_5", f.cells);
  for (std::size_t i = 0; i < f.cells; ++i) {
    // A cell without a level has no share either: it has to hold the no-data value and not 0,
    // which would read as "no member exceeds it".
    if (f.level2[i] < 0) {
      EXPECT_EQ(share2[i], -9999.0f) << i;
      continue;
    }
    // The comparison is strict: a peak has to lie above the level to count. As the levels are 10
    // percent or more away from the peak, rounding does not decide a case of ordinary flow.
    EXPECT_EQ(share2[i], f.peak[i] > f.level2[i] ? 1.0f : 0.0f) << i;
    EXPECT_EQ(share5[i], 0.0f) << i;
  }
  // Compared without a tolerance: a percentile between equal values must return that very float.
  EXPECT_EQ(file.Values<float>("peak_p10", f.cells), f.peak);
  EXPECT_EQ(file.Values<float>("peak_p50", f.cells), f.peak);
  EXPECT_EQ(file.Values<float>("peak_p90", f.cells), f.peak);
  EXPECT_EQ(file.Number(nullptr, "members"), 3);
  EXPECT_EQ(file.Text(nullptr, "time_coverage_start"), "2020-07-01T00:00:00Z");
  // The horizon as the grids' time coordinate: its end, bounded by its start.
  EXPECT_EQ(file.Text("time", "units"), "hours since 2020-07-01 00:00:00");
  EXPECT_EQ(file.Text("time", "bounds"), "time_bnds");
  // The time is the end of the horizon, 2 days * 24 = 48 hours after the start, and the bounds
  // span it from 0 to 48.
  EXPECT_EQ(file.Values<double>("time", 1), std::vector<double>{48.0});
  EXPECT_EQ(file.Values<double>("time_bnds", 2), (std::vector<double>{0.0, 48.0}));
  EXPECT_EQ(file.Text("peak_p50", "coordinates"), "time");
  EXPECT_EQ(file.Text("exceedance_rl_5", "coordinates"), "time");
  // The table holds each member's series exactly as the simulator's file.
  std::istringstream table(ReadWholeFile(f.forecast + "/" + name + ".csv"));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "hour,end,m01.dat,m02.dat,m03.dat");
  for (std::size_t k = 0; k < 48; ++k) {
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    // Hour, end and three members make five fields; the assertion stops the test before a shorter
    // row could be indexed past its end.
    ASSERT_EQ(fields.size(), 5u) << line;
    EXPECT_EQ(fields[0], std::to_string(k + 1));
    for (std::size_t m = 2; m < 5; ++m) {
      float value = 0;
      std::from_chars(fields[m].data(), fields[m].data() + fields[m].size(), value);
      // Exact equality holds only if the table writes enough digits for the text to read back as
      // the same float.
      EXPECT_EQ(value, f.hourly[k * f.cells + f.gauge]) << line;
    }
  }
  // The variable still holds the last row. Searching from index 3 skips "48," and finds the comma
  // after the time, so the text compared is the hour and its end: 48 hours after July 1 at 00:00
  // is July 3 at 00:00.
  EXPECT_EQ(line.substr(0, line.find(',', 3)), "48,2020-07-03 00:00");
  // The gauge asked for by its point, one cell off: moved back onto it, and told.
  const int column = int(f.gauge % std::size_t(f.run.parameters.areaColumns)) + 1;
  const int row = int(f.gauge / std::size_t(f.run.parameters.areaColumns)) + 1;
  char point[64];
  // A cell's centre lies at 135.25 + (column - 0.5) / 120, so taking off one more column gives the
  // centre of the western neighbour. For column 6 that is 135.25 + 4.5 / 120 = 135.2875, the
  // centre of column 5. The row is the gauge's own.
  std::snprintf(point, sizeof point, "%.6f,%.6f", 135.25 + (column - 1 - 0.5) / 120, 35.5 + (row - 0.5) / 120);
  const ProgramResult byPoint = RunTool({"--thresholds", f.thresholds, "--lonlat", point, "--members", "1",
                                         "--output", f.root + "/by_point", f.members, f.root});
  ASSERT_EQ(byPoint.status, 0) << byPoint.output;
  // A result of 0 from rfind with position 0 means that the output begins with the note, before
  // any other line.
  EXPECT_EQ(byPoint.output.rfind("runoff_ensemble: note: --lonlat ", 0), 0u) << byPoint.output;
  EXPECT_NE(byPoint.output.find(": cell " + gauge +
                                " (1 cell from " + std::to_string(column - 1) + "," + std::to_string(row) +
                                ", which holds the point, the largest flow accumulation near it), draining "),
            std::string::npos)
      << byPoint.output;
  EXPECT_TRUE(FileExists(f.root + "/by_point/" + name + ".csv"));
  GdalFile map(f.forecast + "/forecast_exceedance_rl_5.tif");
  const std::vector<float> band = map.Band<float>(1);
  const int rows = f.run.parameters.areaRows, columns = f.run.parameters.areaColumns;
  for (int line = 0; line < rows; ++line) {
    for (int c = 0; c < columns; ++c) {
      EXPECT_EQ(band[std::size_t(line * columns + c)], share5[std::size_t((rows - 1 - line) * columns + c)]);
    }
  }
  RemoveTree(f.root);
}

// Rain text of the storm with its days' headings moved from July 1 and 2 to days
// first and first + 1.
std::string Redated(const std::string& text, int first) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    for (int day : {1, 2}) {
      // The blank at the end keeps day 1 from matching days 10 to 19.
      const std::string heading = "2020 7 " + std::to_string(day) + " ";
      if (line.rfind(heading, 0) == 0) {
        line = "2020 7 " + std::to_string(first + day - 1) + " " + line.substr(heading.size());
        // A line may be moved once only. With first = 2 the heading of day 1 becomes that of day
        // 2, and without the break the next pass would take it for the old day 2 and move it on to
        // day 3.
        break;
      }
    }
    out += line + "\n";
  }
  return out;
}

TEST(EnsembleProgram, WarmStartedMembersAreTheSimulatorsWarmStartedRuns) {
  ForecastRun f = MakeForecastRun();
  // The spin-up: the folder's storm of July 1 and 2, its state at the end.
  ProgramResult result =
      RunCommand({RUNOFF_SIMULATION_PATH, "--quiet", "--save-state", "end", f.root}, "/");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string state = f.root + "/state_2020-07-02.nc";
  std::filesystem::rename(f.output + "/state_2020-07-02.nc", state);
  // The forecast: a storm again on July 3 and 4, run once by the simulator.
  const std::string storm = Redated(StormRainText(f.run.parameters, 12.0, 3), 3);
  const std::string reference = f.root + "/reference";
  // The reference run gets a folder of its own with the same basin and parameters, so the state
  // fits it and its results do not mix with the forecast's folder.
  RunFolder copy = f.run;
  copy.rainText = storm;
  WriteRunFolder(reference, copy);
  result = RunCommand({RUNOFF_SIMULATION_PATH, "--quiet", "--warm-start", state, reference}, "/");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<float> hourly = ReadFloat32File(reference + "/output/dischargeHourly.bin");
  // The peaks are taken anew from the warm-started run; those in f.peak belong to the storm of
  // July 1 and 2 and do not apply here. The thresholds still come from the earlier peaks, which is
  // enough since this test does not look at the shares.
  std::vector<float> peak(f.cells, -9999.0f);
  for (std::size_t k = 0; k < 48; ++k) {
    for (std::size_t i = 0; i < f.cells; ++i) peak[i] = std::max(peak[i], hourly[k * f.cells + i]);
  }
  const std::string members = f.root + "/warm_members";
  MakeFolder(members);
  WriteTextFile(members + "/a.dat", storm);
  WriteTextFile(members + "/b.dat", storm);
  result = RunTool({"--warm-start", state, "--thresholds", f.thresholds, "--cell", GaugeText(f),
                    "--threads", "3", members, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  Netcdf file(f.forecast + "/forecast.nc");
  EXPECT_EQ(file.Values<float>("peak_p50", f.cells), peak);
  EXPECT_EQ(file.Text(nullptr, "warm_start"), state);
  const std::string gauge = GaugeText(f);
  const std::string table = ReadWholeFile(f.forecast + "/forecast_" + gauge.substr(0, gauge.find(',')) +
                                          "-" + gauge.substr(gauge.find(',') + 1) + ".csv");
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  // The count is tested before the next line is read, so after 48 rows the variable still holds
  // the last of them. A table that ends early stops the loop too, and the check of row 48 below
  // then fails.
  for (std::size_t k = 0; k < 48 && std::getline(lines, line); ++k) {
    // The text after the last comma is the second member's value; its rain is the same as the
    // first's.
    const std::string value = line.substr(line.rfind(',') + 1);
    float member = 0;
    std::from_chars(value.data(), value.data() + value.size(), member);
    EXPECT_EQ(member, hourly[k * f.cells + f.gauge]) << line;
  }
  // Twenty characters are "48," (3), the date and time (16) and the comma after them (1).
  EXPECT_EQ(line.substr(0, 20), "48,2020-07-05 00:00,");

  // Refusals: a forecast of another day, a state of another run folder.
  const std::vector<std::string> before = Names(f.forecast);
  // Both files are moved to July 4, so the members agree with each other and only the gap of a day
  // after the state is left to refuse.
  WriteTextFile(members + "/a.dat", Redated(StormRainText(f.run.parameters, 12.0, 3), 4));
  WriteTextFile(members + "/b.dat", Redated(StormRainText(f.run.parameters, 12.0, 3), 4));
  result = RunTool({"--warm-start", state, "--thresholds", f.thresholds, members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "runoff_ensemble: the forecast starts on 2020-07-04, not on the day "
                           "after the state " + state + " of 2020-07-02 (2020-07-03).\n");
  RunFolder rougher = f.run;
  // One changed parameter is enough for the state to belong to another run. The members still
  // start on July 4 here, yet the message has to name the parameter.
  rougher.parameters.slopeManning = 0.5;
  const std::string other = f.root + "/other";
  WriteRunFolder(other, rougher);
  result = RunTool({"--warm-start", state, "--thresholds", f.thresholds, members, other});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("runoff_ensemble: " + state), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("slopeManning"), std::string::npos) << result.output;
  // The good forecast made earlier in this test must still be there after both refusals.
  EXPECT_EQ(Names(f.forecast), before);
  RemoveTree(f.root);
}

// A forecast file as ensemble products ship it, (time, number, latitude, longitude)
// on a 0.05 degree grid around the study area, latitude descending: the variable's
// value(member, step, row, column) at each stamp (hours since 2020-07-01); without
// members (members 0) a single-member analysis.
void WriteProductFile(const std::string& path, int members, const std::vector<double>& stamps,
                      const std::string& variable, const std::vector<std::pair<std::string, std::string>>& texts,
                      const std::function<double(int, int, int, int)>& value, double firstLongitude = 135.1) {
  const int columns = 8, rows = 7;
  NcFile file;
  file.format = NC_NETCDF4;
  file.dimensions = {{"time", stamps.size()}, {"latitude", std::size_t(rows)}, {"longitude", std::size_t(columns)}};
  // The member dimension goes second, right after time, here and in the variable's own list below.
  // The loops that fill the values nest in the same order, with longitude changing fastest; a
  // different order would still write a valid file, but with the values in the wrong places.
  if (members > 0) file.dimensions.insert(file.dimensions.begin() + 1, {"number", std::size_t(members)});
  file.variables.push_back({"time", NC_INT, {"time"}, stamps,
                            {{"units", "hours since 2020-07-01 00:00:00"}, {"calendar", "gregorian"}}, {}});
  file.variables.push_back({"latitude", NC_DOUBLE, {"latitude"}, Axis(35.67, -0.05, rows),
                            {{"units", "degrees_north"}}, {}});
  file.variables.push_back({"longitude", NC_DOUBLE, {"longitude"}, Axis(firstLongitude, 0.05, columns),
                            {{"units", "degrees_east"}}, {}});
  std::vector<double> values;
  for (int t = 0; t < int(stamps.size()); ++t) {
    // An analysis has no member dimension but still one set of values, so the loop runs once with
    // member 0.
    for (int m = 0; m < std::max(members, 1); ++m) {
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) values.push_back(value(m, t, r, c));
      }
    }
  }
  std::vector<std::string> dimensions = {"time", "latitude", "longitude"};
  if (members > 0) dimensions.insert(dimensions.begin() + 1, "number");
  file.variables.push_back({variable, NC_FLOAT, dimensions, values, texts, {}});
  WriteNetCdf(path, file);
}

// A bell-shaped burst with its peak at hour 8. The place scales it by 1, 1.1 or 1.2 and the member
// by 1, 1.5, 2 and so on: at hour 8, member 1 and row + column = 1 the rate is 20 * 1.1 * 1.5 =
// 33.
double Storm(int hour, int member, int row, int column) {
  return 20.0 * std::exp(-((hour - 8.0) * (hour - 8.0)) / 18.0) * (1 + 0.1 * ((row + column) % 3)) *
         (1.0 + 0.5 * member);
}

// Rain rates in mm/h over 48 hours, members scaled from one storm; members 0 and 1
// only with one member alone for the analysis that prepares the run folder.
void WriteForecastFile(const std::string& path, int members, double firstLongitude) {
  // The stamps run from 1 to 48 while the step index runs from 0, so the storm's hour 0 is stored
  // under stamp 1. Member 0 is the same with or without a member dimension, which is what lets the
  // analysis stand for it.
  WriteProductFile(path, members, Axis(1, 1, 48), "precipitation",
                   {{"units", "mm/h"}, {"standard_name", "lwe_precipitation_rate"}},
                   [](int m, int t, int r, int c) { return Storm(t, m, r, c); }, firstLongitude);
}

TEST(EnsembleProgram, ReadsTheMembersOfAForecastFileAsTheRainProducts) {
  ForecastRun f = MakeForecastRun();
  // The run folder's rain from the product's analysis (member 0 alone).
  const std::string analysis = f.root + "/analysis.nc", forecast = f.root + "/forecast_members.nc";
  WriteForecastFile(analysis, 0, 135.1);
  WriteForecastFile(forecast, 3, 135.1);
  // The rain preparation puts the analysis into the run folder in place of the generated storm.
  // The simulator's run of it is then the reference for member 0 of the forecast file.
  ProgramResult result = RunCommand({PREPARE_RAIN_PROGRAM, analysis, f.root}, "/");
  ASSERT_EQ(result.status, 0) << result.output;
  result = RunCommand({RUNOFF_SIMULATION_PATH, "--quiet", f.root}, "/");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<float> hourly = ReadFloat32File(f.output + "/dischargeHourly.bin");
  for (const char* name : {"dischargeHourly.bin", "dischargeDaily.bin", "dischargeHourlyMaxInDay.bin"}) {
    std::filesystem::remove(f.output + "/" + name);
  }
  const std::string gauge = GaugeText(f);
  // The file holds three members and two are asked for; the table's header below shows that the
  // first two are taken, numbered from 00.
  result = RunTool({"--thresholds", f.thresholds, "--members", "2", "--cell", gauge, forecast, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Ran 2 members over 2 days from 2020-07-01"), std::string::npos)
      << result.output;
  std::istringstream lines(ReadWholeFile(f.forecast + "/forecast_" + gauge.substr(0, gauge.find(',')) +
                                         "-" + gauge.substr(gauge.find(',') + 1) + ".csv"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "hour,end,member_00,member_01");
  double sum0 = 0, sum1 = 0;
  for (std::size_t k = 0; k < 48 && std::getline(lines, line); ++k) {
    // A row is hour, end, first member, second member: the second comma comes before the first
    // member's value and the last comma before the other's.
    const std::size_t second = line.find(',', line.find(',') + 1), third = line.rfind(',');
    float first = 0, next = 0;
    std::from_chars(line.data() + second + 1, line.data() + third, first);
    std::from_chars(line.data() + third + 1, line.data() + line.size(), next);
    EXPECT_EQ(first, hourly[k * f.cells + f.gauge]) << line;
    sum0 += first;
    sum1 += next;
  }
  // Member 1 has 1.5 times the rain of member 0, so its flow summed over the horizon must be
  // larger. Equal sums would mean that both columns were read from the same member.
  EXPECT_GT(sum1, sum0);
  // A file whose points lie half a spacing farther east is on another rain grid.
  WriteForecastFile(forecast, 3, 135.125);
  result = RunTool({"--thresholds", f.thresholds, forecast, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("is not the run folder's"), std::string::npos) << result.output;
  RemoveTree(f.root);
}

// Total precipitation as ensemble forecasts ship it: metres accumulated from the
// base time 2020-06-30 18 UTC through each step, never reset, a step of 6 hours
// before the horizon and hourly steps over it. Whole multiples of 2^-10 m (0.9765625
// mm) keep every difference exact, so that the hours de-accumulated are the very
// rates of a file of rates.
TEST(EnsembleProgram, ReadsAForecastAccumulatedFromItsBaseTime) {
  ForecastRun f = MakeForecastRun();
  const std::string analysis = f.root + "/analysis.nc", rates = f.root + "/rates.nc",
                    accumulated = f.root + "/tp.nc";
  WriteForecastFile(analysis, 0, 135.1);
  ASSERT_EQ(RunCommand({PREPARE_RAIN_PROGRAM, analysis, f.root}, "/").status, 0);
  const double unit = 1000.0 / 1024.0;
  // Rounds a rate to a whole number of units: 20 mm/h is 20.48 units and becomes 20, which is
  // 19.53125 mm/h. Both files are built from these whole numbers.
  auto units = [](int hour, int m, int r, int c) { return std::round(Storm(hour, m, r, c) / (1000.0 / 1024.0)); };
  WriteProductFile(rates, 2, Axis(1, 1, 48), "precipitation", {{"units", "mm/h"}},
                   [&](int m, int t, int r, int c) { return units(t, m, r, c) * unit; });
  // Stamps -6 (the first step, from the base time), 0 (6 hours), then 1 to 48.
  std::vector<double> stamps = {-6, 0};
  for (int h = 1; h <= 48; ++h) stamps.push_back(h);
  WriteProductFile(accumulated, 2, stamps, "tp", {{"units", "m"}, {"long_name", "Total precipitation"}},
                   [&](int m, int t, int r, int c) {
                     // The amount from before the horizon differs by member, 8 units for member 0
                     // and 13 for member 1. It must cancel when neighbouring steps are subtracted;
                     // any of it left in the first hour would change the table.
                     double total = 3 + 5 * (m + 1);  // the steps before the horizon
                     // Step t = 2 is stamp 1, so it adds hour 0 alone, and t = 3 adds hours 0 and
                     // 1. The difference between a step and the one before it is the rain of hour
                     // t - 2.
                     for (int h = 0; h + 2 <= t; ++h) total += units(h, m, r, c);
                     // One unit is 1/1024 of a metre, the same 0.9765625 mm as in the file of
                     // rates. Dividing by a power of two is exact in binary.
                     return total / 1024.0;
                   });
  const std::string gauge = GaugeText(f);
  const std::string table = f.forecast + "/forecast_" + gauge.substr(0, gauge.find(',')) + "-" +
                            gauge.substr(gauge.find(',') + 1) + ".csv";
  ProgramResult result = RunTool({"--thresholds", f.thresholds, "--cell", gauge, rates, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string fromRates = ReadWholeFile(table);
  const std::vector<std::string> before = Names(f.forecast);
  // The 6-hour step before the horizon makes --disaggregate uniform necessary even though the
  // horizon itself is hourly; the second refusal below is this same file without it.
  result = RunTool({"--thresholds", f.thresholds, "--cell", gauge, "--deaccumulate", "forecast",
                    "--disaggregate", "uniform", accumulated, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Ran 2 members over 2 days from 2020-07-01"), std::string::npos) << result.output;
  EXPECT_EQ(ReadWholeFile(table), fromRates);

  struct Refusal {
    std::vector<std::string> options;
    std::string rain;
    int status;
    std::string message;
  };
  // Status 2 is for an option's value that the program does not know, status 1 for an understood
  // command whose input does not suit it.
  const std::vector<Refusal> refusals = {
      {{"--deaccumulate", "forecast"}, rates, 1,
       rates + ": --deaccumulate forecast needs amounts (such as m or kg m-2), not the rate \"mm/h\""},
      {{"--deaccumulate", "forecast"}, accumulated, 1,
       accumulated + " has time steps of 6 hours (2020-06-30 18:00 to 2020-07-01 00:00 UTC); spread each "
       "evenly over its hours with --disaggregate uniform"},
      {{"--deaccumulate", "forecast"}, f.members, 1,
       f.members + " is a folder of members' hourly rain files; --deaccumulate forecast reads a forecast file."},
      {{"--deaccumulate", "weekly"}, accumulated, 2, "--deaccumulate takes daily, forecast or none, not \"weekly\""},
      {{"--disaggregate", "evenly"}, accumulated, 2, "--disaggregate takes uniform, not \"evenly\""},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> arguments = {"--thresholds", f.thresholds};
    arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
    arguments.insert(arguments.end(), {refusal.rain, f.root});
    result = RunTool(arguments);
    EXPECT_EQ(result.status, refusal.status) << refusal.message;
    EXPECT_NE(result.output.find(refusal.message), std::string::npos) << result.output;
    EXPECT_EQ(Names(f.forecast), before);
  }
  RemoveTree(f.root);
}

// A forecast replaces the earlier one whole: yesterday's gauge files do not stay
// beside today's, in output/forecast/ nothing else stays, and in a folder given
// with --output only the earlier forecast's files go.
TEST(EnsembleProgram, ReplacesTheEarlierForecastWhole) {
  ForecastRun f = MakeForecastRun();
  const int columns = f.run.parameters.areaColumns;
  std::vector<float> others = f.peak;
  // With the largest peak blanked out, the next search finds the second largest, which gives a
  // gauge at another cell and so files with other names.
  others[f.gauge] = -9999.0f;
  const std::size_t second = std::size_t(std::max_element(others.begin(), others.end()) - others.begin());
  const std::string first = GaugeText(f);
  const std::string next = std::to_string(second % std::size_t(columns) + 1) + "," +
                           std::to_string(second / std::size_t(columns) + 1);
  const auto name = [](const std::string& gauge) {
    return "forecast_" + gauge.substr(0, gauge.find(',')) + "-" + gauge.substr(gauge.find(',') + 1);
  };
  const auto expected = [&](const std::string& gauge, const std::vector<std::string>& more) {
    std::vector<std::string> names = {"forecast.nc", name(gauge) + ".csv", name(gauge) + ".png",
                                      "forecast_exceedance_rl_5.png", "forecast_exceedance_rl_5.tif",
                                      "runoff_ensemble.run"};
    names.insert(names.end(), more.begin(), more.end());
    // Names returns a sorted list, so the expected one has to be sorted after the extra names are
    // added.
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string own = f.root + "/mine";
  for (const std::string& folder : {f.forecast, own}) {
    SCOPED_TRACE(folder);
    std::vector<std::string> place;
    // An empty list adds no option and leaves the program to its own folder, output/forecast.
    if (folder == own) place = {"--output", own};
    const auto forecast = [&](const std::string& gauge) {
      std::vector<std::string> arguments = {"--thresholds", f.thresholds, "--cell", gauge, "--min-area", "0"};
      arguments.insert(arguments.end(), place.begin(), place.end());
      arguments.insert(arguments.end(), {f.members, f.root});
      const ProgramResult result = RunTool(arguments);
      EXPECT_EQ(result.status, 0) << result.output;
    };
    forecast(first);
    // The note is written between the two forecasts, so it is the second run that has to remove it
    // from the program's own folder and keep it in the user's.
    WriteTextFile(folder + "/notes.txt", "the user's");
    forecast(next);
    EXPECT_EQ(Names(folder), expected(next, folder == own ? std::vector<std::string>{"notes.txt"}
                                                          : std::vector<std::string>{}));
    // The line breaks on both sides make this a match of a whole line of the record, not of a part
    // of a longer name.
    EXPECT_NE(ReadWholeFile(folder + "/runoff_ensemble.run").find("\nfile " + name(next) + ".csv\n"),
              std::string::npos);
  }
  RemoveTree(f.root);
}

TEST(EnsembleProgram, RefusesBadInputWithoutWritingAnything) {
  ForecastRun f = MakeForecastRun();
  // No forecast has been made yet, so the refusals below must leave the folder as empty or absent
  // as it is now.
  const std::vector<std::string> before = Names(f.forecast);
  // The same size farther east.
  RunParameters elsewhere;
  elsewhere.areaColumns = f.run.parameters.areaColumns;
  elsewhere.areaRows = f.run.parameters.areaRows;
  // The corner moves east by 0.25 degrees. The message gives the centre of the corner cell, half a
  // cell of 1/120 degree farther in: 135.5 + 0.004167 = 135.504167.
  elsewhere.areaSouthWestLongitude = 135.5f;
  elsewhere.areaSouthWestLatitude = float(f.run.parameters.areaSouthWestLatitude);
  const std::string other = f.root + "/other_grid.nc";
  WriteThresholds(f, other, elsewhere);
  ProgramResult result = RunTool({"--thresholds", other, f.members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "runoff_ensemble: " + other + ": thresholds of another grid: the "
                           "south-west cell's centre at 135.504167 E, 35.504167 N, the run's at "
                           "135.254167 E, 35.504167 N.\n");
  ParameterValues longer = f.run.parameters;
  longer.durationDays = 3;
  // This fourth member, 3 * 24 = 72 hours long, stays in the folder. Later runs that have to get
  // past the check of lengths therefore ask for --members 3, which takes the first three files
  // only.
  WriteTextFile(f.members + "/m04.dat", StormRainText(longer, 20.0));
  result = RunTool({"--thresholds", f.thresholds, f.members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("members of different lengths: " + f.members + "/m01.dat holds 48 "
                               "hours, " + f.members + "/m04.dat 72."), std::string::npos)
      << result.output;
  result = RunTool({"--thresholds", f.thresholds, "--members", "3", "--map-period", "10",
                    f.members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("--map-period 10: " + f.thresholds + " holds no rl_10 (it holds "
                               "rl_2, rl_5)."), std::string::npos)
      << result.output;
  result = RunTool({"--thresholds", f.thresholds, "--members", "3", "--cell", "1,1", f.members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("--cell 1,1: the cell 1,1"), std::string::npos) << result.output;
  result = RunTool({"--thresholds", f.thresholds, "--members", "3", "--lonlat", "10,10", f.members, f.root});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("--lonlat 10,10: outside the study area (longitude 135.25"), std::string::npos)
      << result.output;
  // The area is given after --river and not right after a --lonlat, which makes it an error of
  // usage with status 2.
  result = RunTool({"--thresholds", f.thresholds, "--members", "3", "--river", "1", "--gauge-area", "5", f.members, f.root});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("--gauge-area belongs to the --lonlat just before it"), std::string::npos)
      << result.output;
  // A run folder without its parameter file, named with it.
  const std::string bare = f.root + "/bare";
  MakeFolder(bare);
  // The members' lengths still differ here, but the output must be this one message and nothing
  // more, so the missing parameter file has to be reported first.
  result = RunTool({"--thresholds", f.thresholds, f.members, bare});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "runoff_ensemble: " + bare + "/param-event.dat cannot be opened.\n");
  result = RunTool({"--members", "3", f.members, f.root});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("--thresholds FILE is needed"), std::string::npos) << result.output;
  EXPECT_EQ(Names(f.forecast), before);
  RemoveTree(f.root);
}

}  // namespace

}  // namespace runoff
