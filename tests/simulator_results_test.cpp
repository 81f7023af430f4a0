// The discharge statistics and the three result files: hourly means over the steps
// in single precision, daily means and maxima, the frame layout and the no-data
// value, and the stops when a file cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "generated_basin.h"
#include "result_files.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

const char* const kResultFiles[3] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin",
                                     "dischargeHourly.bin"};

GridCell CellWithSteps(int days, int stepsPerHour) {
  GridCell cell;
  cell.stepsPerHour = stepsPerHour;
  cell.outflowSeries.assign(std::size_t(days) * 24 * stepsPerHour, 0.0f);
  return cell;
}

struct HourCase {
  const char* name;
  std::vector<float> steps;
  float mean;
};

class ResultsHourlyMean : public testing::TestWithParam<HourCase> {};

TEST_P(ResultsHourlyMean, IsTheSinglePrecisionSumOfTheStepsInOrderOverTheirCount) {
  const HourCase& c = GetParam();
  const int steps = int(c.steps.size());
  GridCell cell = CellWithSteps(2, steps);
  // Hour index 5 of day index 1; its neighbours hold other values.
  for (float& value : cell.outflowSeries) value = 1000;
  std::copy(c.steps.begin(), c.steps.end(), cell.outflowSeries.begin() + (24 + 5) * steps);
  EXPECT_EQ(HourlyMeanDischarge(cell, 1, 5, steps), c.mean);
  EXPECT_EQ(HourlyMeans(cell, 2, steps)[24 + 5], c.mean);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsHourlyMean,
    testing::Values(HourCase{"fourSteps", {1, 2, 3, 6}, 3},
                    HourCase{"oneStep", {7.25f}, 7.25f},
                    // in order: 1e8 - 1e8 + 1 + 1 = 2 (added the other way round: 0)
                    HourCase{"stepOrder", {1e8f, -1e8f, 1, 1}, 0.5f},
                    // each 1 is lost against 1e8 in single precision (double: 0.5)
                    HourCase{"singlePrecision", {1e8f, 1, 1, 1, 1, -1e8f, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsHourlyMeans, RunDayByDayAndHourByHour) {
  GridCell cell = CellWithSteps(3, 2);
  for (std::size_t i = 0; i < cell.outflowSeries.size(); ++i) cell.outflowSeries[i] = float(i / 2);
  const std::vector<float> means = HourlyMeans(cell, 3, 2);
  ASSERT_EQ(means.size(), 72u);
  for (int k = 0; k < 72; ++k) EXPECT_EQ(means[k], float(k));
  EXPECT_EQ(HourlyMeanDischarge(cell, 1, 0, 2), 24.0f);  // frame 25: hour 1 of day 2
}

struct DayCase {
  const char* name;
  std::vector<float> hours;  // 24 hourly means
  float mean;
  float maximum;
};

std::vector<float> Hours(float all, int special = -1, float value = 0) {
  std::vector<float> hours(24, all);
  if (special >= 0) hours[special] = value;
  return hours;
}

class ResultsDay : public testing::TestWithParam<DayCase> {};

TEST_P(ResultsDay, HasTheMeanAndTheMaximumOfItsHourlyMeans) {
  const DayCase& c = GetParam();
  if (std::isnan(c.mean)) {
    EXPECT_TRUE(std::isnan(DailyMeanDischarge(c.hours.data())));
  } else {
    EXPECT_EQ(DailyMeanDischarge(c.hours.data()), c.mean);
  }
  EXPECT_EQ(DailyMaxDischarge(c.hours.data()), c.maximum);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultsDay,
    testing::Values(DayCase{"oneHigherHour", Hours(3, 17, 27), 4, 27},
                    // (23 x -2 - 5) / 24 = -51 / 24
                    DayCase{"allNegative", Hours(-2, 3, -5), -2.125f, 0},
                    DayCase{"notANumberNeverTheMaximum",
                            Hours(1, 23, std::numeric_limits<float>::quiet_NaN()),
                            std::numeric_limits<float>::quiet_NaN(), 1},
                    // hour by hour in single precision: 1e8 swallows the later ones;
                    // 1e8 / 24 = 4166666.67 rounds to the float 4166666.75 (an exact
                    // sum would give 100000023 / 24 = 4166667.6)
                    DayCase{"hourOrder", Hours(1, 0, 1e8f), 4166666.75f, 1e8f}),
    [](const auto& info) { return std::string(info.param.name); });

// The files as WriteResultFiles writes them for a 4 x 4 grid of 2 days whose four
// interior cells are: (1, 1) selected and run, (1, 2) selected but never run,
// (2, 1) of a river that is not listed, (2, 2) of no river.
class ResultsFiles : public testing::Test {
 protected:
  void SetUp() override {
    folder = MakeScratchFolder("results") + "/";
    parameters.areaRows = 4;
    parameters.areaColumns = 4;
    parameters.durationDays = 2;
    parameters.stepsPerHour = 3;
    grid = CreateCellGrid(4, 4);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        GridCell& cell = grid.At(r, c);
        cell.isBorder = r == 0 || r == 3 || c == 0 || c == 3;
        cell.riverNumber = cell.isBorder ? -1 : 5;
      }
    }
    grid.At(2, 1).riverNumber = 6;
    grid.At(2, 2).riverNumber = -1;
    rivers.riverNumbers = {5, 5};
    rivers.sortedNumbers = {5};
    GridCell& run = grid.At(1, 1);
    run.stepsPerHour = 3;
    run.outflowSeries.assign(2 * 24 * 3, 0.0f);
    for (int k = 0; k < 48; ++k) {
      // steps k, k + 1, k + 5: hourly mean k + 2; hour 7 of each day is negative
      const float base = (k % 24 == 7) ? -100.0f - k : float(k);
      run.outflowSeries[k * 3 + 0] = base;
      run.outflowSeries[k * 3 + 1] = base + 1;
      run.outflowSeries[k * 3 + 2] = base + 5;
    }
    run.hourlyMeans = HourlyMeans(run, 2, 3);
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder);
  }

  // Value of cell (r, c) in frame k of a file (frames: southern row first).
  static float At(const std::vector<float>& file, int frame, int r, int c) {
    return file[std::size_t(frame) * 16 + std::size_t(3 - r) * 4 + c];
  }

  std::string folder;
  RunParameters parameters;
  CellGrid grid;
  RiverList rivers;
};

TEST_F(ResultsFiles, HoldFramesOfTheSelectedCellsAndNoDataElsewhere) {
  // An older, longer file is cut to the new length.
  WriteTextFile(folder + "dischargeHourly.bin", std::string(100000, 'x'));
  testing::internal::CaptureStdout();
  WriteResultFiles(grid, rivers, parameters, folder, folder, {}, StandardOutputLog());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Write " + folder + "dischargeDaily.bin\nWrite " + folder +
                "dischargeHourlyMaxInDay.bin\nWrite " + folder + "dischargeHourly.bin\n");

  const std::vector<float> daily = ReadFloat32File(folder + kResultFiles[0]);
  const std::vector<float> maximum = ReadFloat32File(folder + kResultFiles[1]);
  const std::vector<float> hourly = ReadFloat32File(folder + kResultFiles[2]);
  ASSERT_EQ(daily.size(), 2u * 16);
  ASSERT_EQ(maximum.size(), 2u * 16);
  ASSERT_EQ(hourly.size(), 48u * 16);
  EXPECT_EQ(std::filesystem::file_size(folder + kResultFiles[2]), 48u * 16 * 4);

  // Day 1: hourly means 2 to 25 but -105 at hour index 7, summing to 210; day 2: 26
  // to 49 but -129, summing to 738. Means 210 / 24 and 738 / 24, maxima 25 and 49.
  const float dailyMean[2] = {8.75f, 30.75f};
  const float dailyMax[2] = {25, 49};
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(At(daily, d, 1, 1), dailyMean[d]);
    EXPECT_EQ(At(maximum, d, 1, 1), dailyMax[d]);
    EXPECT_EQ(At(daily, d, 1, 2), 0.0f);
    EXPECT_EQ(At(maximum, d, 1, 2), 0.0f);
  }
  for (int k = 0; k < 48; ++k) {
    const float expected = (k % 24 == 7) ? float(-100 - k) + 2 : float(k + 2);
    EXPECT_EQ(At(hourly, k, 1, 1), expected) << "frame " << k;
    EXPECT_EQ(At(hourly, k, 1, 2), 0.0f) << "frame " << k;
  }
  // Everything else is no data, in every frame of every file.
  for (const std::vector<float>* file : {&daily, &maximum, &hourly}) {
    for (std::size_t i = 0; i < file->size(); ++i) {
      const std::size_t cell = i % 16;  // file order: (r, c) = (3 - cell / 4, cell % 4)
      if (cell == 2 * 4 + 1 || cell == 2 * 4 + 2) continue;
      ASSERT_EQ((*file)[i], -9999.0f) << "value " << i;
    }
  }
  const std::string bytes = ReadWholeFile(folder + kResultFiles[0]);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x3C\x1C\xC6", 4));
}

TEST_F(ResultsFiles, OfNoDaysAreEmpty) {
  parameters.durationDays = 0;
  for (const char* name : kResultFiles) WriteTextFile(folder + name, "old");
  testing::internal::CaptureStdout();
  WriteResultFiles(grid, rivers, parameters, folder, folder, {}, StandardOutputLog());
  testing::internal::GetCapturedStdout();
  for (const char* name : kResultFiles) {
    EXPECT_EQ(std::filesystem::file_size(folder + name), 0u) << name;
  }
}

// The program on a grid of 3 rows and 5 columns whose three interior cells drain
// east in a row: (1, 1) and (1, 2) of river 3, listed; (1, 3) of river 4, not
// listed. (1, 2) has the accumulation 0, so no level runs it.
RunFolder SmallRun() {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaColumns = 5;
  p.areaRows = 3;
  p.inputColumns = 1;
  p.inputRows = 1;
  p.durationDays = 2;
  p.timeStepSeconds = 600;
  p.spaceStep = 2;
  BasinRasters& b = run.basin;
  b.rows = 3;
  b.columns = 5;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) {
      const bool interior = r == 1 && c >= 1 && c <= 3;
      b.elevation.push_back(float(100 - 3 * c));
      b.flowDirection.push_back(interior ? 3 : 0);
      b.flowAccumulation.push_back(interior ? c : 0);
      b.riverNumber.push_back(interior ? 3 : -1);
    }
  }
  b.flowAccumulation[b.Index(1, 2)] = 0;
  b.riverNumber[b.Index(1, 3)] = 4;
  run.riverList = {3};
  run.stormPeak = 10;
  return run;
}

std::string ResultLines() {
  return "Write ./output/dischargeDaily.bin\nWrite ./output/dischargeHourlyMaxInDay.bin\n"
         "Write ./output/dischargeHourly.bin\n";
}

TEST(ResultsProgram, WritesTheSelectedCellsAndCutsOldFiles) {
  const std::string folder = MakeScratchFolder("results_program");
  WriteRunFolder(folder, SmallRun());
  for (const char* name : kResultFiles) {
    WriteTextFile(folder + "/output/" + name, std::string(50000, 'x'));
  }
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(result.output.ends_with("Runoff simulation ends.\n" + ResultLines()));

  const std::size_t frame = 15;
  const std::size_t frames[3] = {2, 2, 48};
  // The daily values of the cell that ran come from its hourly means: their sum in
  // hour order over 24, and their maximum (never below 0).
  const std::vector<float> daily = ReadFloat32File(folder + "/output/dischargeDaily.bin");
  const std::vector<float> maximum =
      ReadFloat32File(folder + "/output/dischargeHourlyMaxInDay.bin");
  const std::vector<float> hourly = ReadFloat32File(folder + "/output/dischargeHourly.bin");
  ASSERT_EQ(hourly.size(), 48 * frame);
  for (int d = 0; d < 2 && daily.size() == 2 * frame && maximum.size() == 2 * frame; ++d) {
    float sum = 0, largest = 0;
    for (int h = 0; h < 24; ++h) {
      const float mean = hourly[(d * 24 + h) * frame + 6];
      sum += mean;
      if (mean > largest) largest = mean;
    }
    EXPECT_EQ(daily[d * frame + 6], sum / 24) << "day " << d + 1;
    EXPECT_EQ(maximum[d * frame + 6], largest) << "day " << d + 1;
  }
  for (int f = 0; f < 3; ++f) {
    const std::vector<float> values = ReadFloat32File(folder + "/output/" + kResultFiles[f]);
    ASSERT_EQ(values.size(), frame * frames[f]) << kResultFiles[f];
    for (std::size_t k = 0; k < frames[f]; ++k) {
      const float* v = values.data() + k * frame + 5;  // the middle row, west to east
      EXPECT_GT(v[1], 0.0f) << kResultFiles[f] << " frame " << k;  // run
      EXPECT_EQ(v[2], 0.0f) << kResultFiles[f] << " frame " << k;  // never run
      EXPECT_EQ(v[3], -9999.0f) << kResultFiles[f] << " frame " << k;  // not listed
      for (int c : {0, 4}) EXPECT_EQ(v[c], -9999.0f);
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(values[k * frame + i], -9999.0f);       // southern border row
        EXPECT_EQ(values[k * frame + 10 + i], -9999.0f);  // northern border row
      }
    }
  }
  if (!testing::Test::HasFailure()) RemoveTree(folder);
}

// A result file that cannot be created (a folder in its place, or a link, which is
// not followed, here to a full device) stops the run at its opening, naming the file
// as its "Write " line does.
struct FailureCase {
  const char* name;
  int file;
  bool fullDevice;
};

class ResultsFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ResultsFailure, StopsNamingTheFile) {
  const FailureCase& c = GetParam();
  if (c.fullDevice && !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string folder = MakeScratchFolder("results_failure");
  WriteRunFolder(folder, SmallRun());
  const std::string path = std::string("./output/") + kResultFiles[c.file];
  if (c.fullDevice) {
    std::filesystem::create_symlink("/dev/full", folder + "/" + path);
  } else {
    MakeFolder(folder + "/" + path);
  }
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 1);
  std::string expected = "Runoff simulation ends.\n";
  const int lines = c.file + 1;  // a file not created stops at once
  for (int f = 0; f < lines; ++f) expected += std::string("Write ./output/") + kResultFiles[f] + "\n";
  expected += path + " cannot be written.\n";
  EXPECT_TRUE(result.output.ends_with(expected)) << result.output;
  if (!HasFailure()) RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResultsFailure,
                         testing::Values(FailureCase{"dailyIsAFolder", 0, false},
                                         FailureCase{"maximumIsAFolder", 1, false},
                                         FailureCase{"hourlyIsAFolder", 2, false},
                                         FailureCase{"dailyOnAFullDevice", 0, true},
                                         FailureCase{"hourlyOnAFullDevice", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace runoff
