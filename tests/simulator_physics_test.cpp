// Physical sanity of whole runs on a generated basin of 320 cells: a rain equal to
// the initial runoff keeps every cell at its steady discharge, and the water of a
// storm leaves through the outlets in about the amount that fell. The scheme in
// discharge form does not conserve water exactly, so the bounds are wide: they are
// there for gross faults (units, a lost upstream inflow, rain on the wrong points).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "d8_codes.h"
#include "generated_basin.h"
#include "model_geometry.h"
#include "test_support.h"

namespace runoff {

namespace {

constexpr int kRows = 18, kColumns = 22;  // 16 x 20 interior cells

RunFolder Basin(int days, double initialRunoffHeight) {
  RunFolder run;
  ParameterValues& p = run.parameters;
  p.areaRows = kRows;
  p.areaColumns = kColumns;
  p.durationDays = days;
  p.timeStepSeconds = 120;
  p.initialRunoffHeight = initialRunoffHeight;
  run.basin = GenerateBasin(kRows, kColumns, BasinOptions{2, 3, 3.0, 0});
  return run;
}

// Hour blocks of rain(day, hour) mm/h at every point.
template <typename Rain>
std::string RainText(const ParameterValues& p, Rain rain) {
  std::ostringstream text;
  text.precision(9);
  for (int day = 1; day <= p.durationDays; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      text << "2021 5 " << day << ' ' << hour << " 0 0\n";
      for (int j = p.inputRows - 1; j >= 0; --j) {
        for (int i = 0; i < p.inputColumns; ++i) text << rain(day, hour, j) << ' ';
        text << '\n';
      }
    }
  }
  return text.str();
}

// East-west width of the cells of row r (north first), in metres.
double RowWidth(const ParameterValues& p, int r) {
  const float latitude =
      float(p.areaSouthWestLatitude) * 3600 + 15 + float((p.areaRows - 1 - r) * 30);
  return ModelCellWidth(latitude);
}

std::vector<float> HourlyResult(const RunFolder& run, const std::string& label, std::string& folder) {
  folder = MakeScratchFolder(label);
  WriteRunFolder(folder, run);
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.find("Warning"), std::string::npos);
  return ReadFloat32File(folder + "/output/dischargeHourly.bin");
}

TEST(PhysicsSteadyRain, KeepsEveryCellAtItsInitialDischarge) {
  const double height = 0.5;  // mm/h, as rain and as initial runoff
  RunFolder run = Basin(3, height);
  run.rainText = RainText(run.parameters, [&](int, int, int) { return height; });
  std::string folder;
  const std::vector<float> hourly = HourlyResult(run, "steady", folder);
  const std::size_t frame = std::size_t(kRows) * kColumns;
  ASSERT_EQ(hourly.size(), 72 * frame);

  const BasinRasters& b = run.basin;
  const double runoff = 0.001 * height / 3600 * kCellLengthMetres;  // m3/s per metre of width and cell
  int cells = 0;
  double worst = 0, worstLastDay = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (b.riverNumber[b.Index(r, c)] < 0) continue;
      ++cells;
      // The steady outflow: the runoff of the cell and of everything above it.
      const double initial = runoff * b.flowAccumulation[b.Index(r, c)] * RowWidth(run.parameters, r);
      const std::size_t at = std::size_t(kRows - 1 - r) * kColumns + c;
      for (int k = 0; k < 72; ++k) {
        const double deviation = std::fabs(hourly[k * frame + at] / initial - 1);
        worst = std::max(worst, deviation);
        if (k >= 48) worstLastDay = std::max(worstLastDay, deviation);
      }
    }
  }
  EXPECT_EQ(cells, 320);
  // The first step sees only half the rain: the day before the run is dry.
  EXPECT_LT(worst, 0.02);
  EXPECT_LT(worstLastDay, 0.002);
  if (!HasFailure()) RemoveTree(folder);
}

// Cumulative outflow through the outlets, day by day, in m3.
std::vector<double> OutletVolumes(const RunFolder& run, const std::vector<float>& hourly) {
  const BasinRasters& b = run.basin;
  std::vector<std::size_t> outlets;  // cells that drain off the rivers, in file order
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int code = b.flowDirection[b.Index(r, c)];
      if (b.riverNumber[b.Index(r, c)] >= 0 &&
          b.riverNumber[b.Index(r + kRowStep[code], c + kColumnStep[code])] < 0) {
        outlets.push_back(std::size_t(kRows - 1 - r) * kColumns + c);
      }
    }
  }
  EXPECT_EQ(outlets.size(), 2u);
  const std::size_t frame = std::size_t(kRows) * kColumns;
  std::vector<double> volumes;
  double volume = 0;
  for (std::size_t k = 0; k < hourly.size() / frame; ++k) {
    for (std::size_t at : outlets) volume += hourly[k * frame + at] * 3600.0;
    if (k % 24 == 23) volumes.push_back(volume);
  }
  return volumes;
}

TEST(PhysicsStorm, DrainsThroughTheOutletsAboutTheRainThatFell) {
  // Two rain points: the northern one in the middle of the basin, nearest to every
  // cell, the southern one far away. Rain rows are listed north first, so rain read
  // in the wrong row order would miss the basin. A storm on day 1, then four dry
  // days. The basin starts from the steady flow of 0.5 mm/h, which recedes slowly
  // (a dry slope cell hardly moves water at all), so the water of the storm is the
  // difference to the same run without rain.
  const int days = 5;
  auto storm = [](int day, int hour, int row) {
    if (row == 0 || day > 1) return 0.0;
    return hour <= 3 ? 2.0 * hour : hour <= 8 ? 6.0 : 0.0;
  };
  std::vector<double> volumes[2];
  RunFolder run = Basin(days, 0.5);
  ParameterValues& p = run.parameters;
  p.inputColumns = 1;
  p.inputRows = 2;
  p.inputSouthWestLongitude = p.areaSouthWestLongitude + kColumns / 240.0;
  p.inputSouthWestLatitude = p.areaSouthWestLatitude - 0.3;
  p.inputCellSizeY = 0.3 + kRows / 240.0;
  for (int wet = 0; wet < 2; ++wet) {
    run.rainText = RainText(p, [&](int d, int h, int j) { return wet ? storm(d, h, j) : 0.0; });
    std::string folder;
    const std::vector<float> hourly = HourlyResult(run, wet ? "storm" : "dry", folder);
    ASSERT_EQ(hourly.size(), std::size_t(days) * 24 * kRows * kColumns);
    volumes[wet] = OutletVolumes(run, hourly);
    if (!HasFailure()) RemoveTree(folder);
  }

  // Rain volume over the selected cells: mm/h over one hour on 926.6 m x width.
  double rainDepth = 0;  // metres
  for (int hour = 1; hour <= 24; ++hour) rainDepth += storm(1, hour, 1) * 0.001;
  double rainVolume = 0;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (run.basin.riverNumber[run.basin.Index(r, c)] >= 0) {
        rainVolume += rainDepth * kCellLengthMetres * RowWidth(p, r);
      }
    }
  }
  double previous = 0;
  for (int day = 0; day < days; ++day) {
    const double fromStorm = volumes[1][day] - volumes[0][day];
    EXPECT_GT(fromStorm, previous) << "day " << day + 1;
    previous = fromStorm;
  }
  EXPECT_LT(previous, 1.4 * rainVolume);
  EXPECT_GT(previous, 0.6 * rainVolume);
}

}  // namespace

}  // namespace runoff
