// runoff_ensemble as a program on a generated basin: forecast.nc, the gauge's
// table and plume and the map read back against runoff_simulation's run of the
// same rain, and the refusals that leave nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "finished_run.h"
#include "generated_basin.h"
#include "grid_file_readers.h"
#include "return_level_files.h"
#include "test_support.h"

namespace runoff {

namespace {

const std::string kProgram = RUNOFF_ENSEMBLE;

struct ForecastRun {
  std::string root, output, members, thresholds;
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
    f.level2[i] = i % 2 == 0 ? f.peak[i] * 0.9f - 1e-6f : f.peak[i] * 1.1f + 1e-6f;
    f.level5[i] = f.peak[i] * 1.2f + 1e-6f;
  }
  grids.levels = {f.level2, f.level5};
  grids.location = grids.scale = f.level2;
  AnnualMaxima maxima;
  maxima.years = {{2001, 0, 8760}};
  FinishedRun run;
  run.parameters = p;
  WriteReturnLevelNetcdf(path, run, grids, maxima, "test");
}

ForecastRun MakeForecastRun() {
  ForecastRun f;
  f.root = MakeScratchFolder("forecast_program");
  f.output = f.root + "/output";
  f.run.parameters.durationDays = 2;
  f.run.parameters.timeStepSeconds = 300;
  f.run.basin = GenerateBasin(16, 20, BasinOptions{});
  WriteRunFolder(f.root, f.run);
  EXPECT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, f.root).status, 0);
  f.hourly = ReadFloat32File(f.output + "/dischargeHourly.bin");
  f.cells = std::size_t(f.run.parameters.areaRows) * std::size_t(f.run.parameters.areaColumns);
  f.peak.assign(f.cells, -9999.0f);
  for (std::size_t k = 0; k < 48; ++k) {
    for (std::size_t i = 0; i < f.cells; ++i) f.peak[i] = std::max(f.peak[i], f.hourly[k * f.cells + i]);
  }
  f.gauge = std::size_t(std::max_element(f.peak.begin(), f.peak.end()) - f.peak.begin());
  f.members = f.root + "/members";
  MakeFolder(f.members);
  const std::string rain = ReadWholeFile(f.root + "/input/rain.dat");
  for (const char* name : {"m01.dat", "m02.dat", "m03.dat"}) WriteTextFile(f.members + "/" + name, rain);
  // The results of the check run are not the forecast's to keep.
  for (const char* name : {"dischargeHourly.bin", "dischargeDaily.bin", "dischargeHourlyMaxInDay.bin"}) {
    std::filesystem::remove(f.output + "/" + name);
  }
  f.thresholds = f.root + "/return_levels.nc";
  RunParameters p;
  p.areaColumns = f.run.parameters.areaColumns;
  p.areaRows = f.run.parameters.areaRows;
  p.areaSouthWestLongitude = float(f.run.parameters.areaSouthWestLongitude);
  p.areaSouthWestLatitude = float(f.run.parameters.areaSouthWestLatitude);
  WriteThresholds(f, f.thresholds, p);
  return f;
}

std::string GaugeText(const ForecastRun& f) {
  const int columns = f.run.parameters.areaColumns;
  return std::to_string(f.gauge % std::size_t(columns) + 1) + "," +
         std::to_string(f.gauge / std::size_t(columns) + 1);
}

ProgramResult RunTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {kProgram};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunCommand(command, "/");
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EnsembleProgram, ForecastOfEqualMembersIsTheSingleRunsExceedances) {
  const ForecastRun f = MakeForecastRun();
  const std::string gauge = GaugeText(f);
  const std::string name = "forecast_" + gauge.substr(0, gauge.find(',')) + "-" +
                           gauge.substr(gauge.find(',') + 1);
  const ProgramResult result = RunTool({"--thresholds", f.thresholds, "--cell", gauge,
                                        "--min-area", "0", "--threads", "2", f.members, f.root});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Ran 3 members over 2 days from 2020-07-01"), std::string::npos)
      << result.output;
  EXPECT_EQ(Names(f.output), (std::vector<std::string>{
                                 "forecast.nc", name + ".csv", name + ".png",
                                 "forecast_exceedance_rl_5.png", "forecast_exceedance_rl_5.tif"}));
  Netcdf file(f.output + "/forecast.nc");
  const std::vector<float> share2 = file.Values<float>("exceedance_rl_2", f.cells);
  const std::vector<float> share5 = file.Values<float>("exceedance_rl_5", f.cells);
  for (std::size_t i = 0; i < f.cells; ++i) {
    if (f.level2[i] < 0) {
      EXPECT_EQ(share2[i], -9999.0f) << i;
      continue;
    }
    EXPECT_EQ(share2[i], f.peak[i] > f.level2[i] ? 1.0f : 0.0f) << i;
    EXPECT_EQ(share5[i], 0.0f) << i;
  }
  EXPECT_EQ(file.Values<float>("peak_p10", f.cells), f.peak);
  EXPECT_EQ(file.Values<float>("peak_p50", f.cells), f.peak);
  EXPECT_EQ(file.Values<float>("peak_p90", f.cells), f.peak);
  EXPECT_EQ(file.Number(nullptr, "members"), 3);
  EXPECT_EQ(file.Text(nullptr, "time_coverage_start"), "2020-07-01T00:00:00Z");
  // The table holds each member's series exactly as the simulator's file.
  std::istringstream table(ReadWholeFile(f.output + "/" + name + ".csv"));
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, "hour,end,m01.dat,m02.dat,m03.dat");
  for (std::size_t k = 0; k < 48; ++k) {
    ASSERT_TRUE(std::getline(table, line));
    std::vector<std::string> fields;
    std::stringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u) << line;
    EXPECT_EQ(fields[0], std::to_string(k + 1));
    for (std::size_t m = 2; m < 5; ++m) {
      float value = 0;
      std::from_chars(fields[m].data(), fields[m].data() + fields[m].size(), value);
      EXPECT_EQ(value, f.hourly[k * f.cells + f.gauge]) << line;
    }
  }
  EXPECT_EQ(line.substr(0, line.find(',', 3)), "48,2020-07-03 00:00");
  GdalFile map(f.output + "/forecast_exceedance_rl_5.tif");
  const std::vector<float> band = map.Band<float>(1);
  const int rows = f.run.parameters.areaRows, columns = f.run.parameters.areaColumns;
  for (int line = 0; line < rows; ++line) {
    for (int c = 0; c < columns; ++c) {
      EXPECT_EQ(band[std::size_t(line * columns + c)], share5[std::size_t((rows - 1 - line) * columns + c)]);
    }
  }
  RemoveTree(f.root);
}

TEST(EnsembleProgram, RefusesBadInputWithoutWritingAnything) {
  ForecastRun f = MakeForecastRun();
  const std::vector<std::string> before = Names(f.output);
  // The same size farther east.
  RunParameters elsewhere;
  elsewhere.areaColumns = f.run.parameters.areaColumns;
  elsewhere.areaRows = f.run.parameters.areaRows;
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
  result = RunTool({"--members", "3", f.members, f.root});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("--thresholds FILE is needed"), std::string::npos) << result.output;
  EXPECT_EQ(Names(f.output), before);
  RemoveTree(f.root);
}

}  // namespace

}  // namespace runoff
