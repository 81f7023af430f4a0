// The hydraulic setup of a cell: flow length, slope, slope and channel coefficients,
// storage, and the initial steady state, against the model's worked numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cell_grid.h"
#include "cell_hydraulics.h"
#include "run_parameters.h"

namespace {

RunParameters Parameters() {
  RunParameters p;
  p.durationDays = 2;
  p.timeStepSeconds = 60;
  p.stepsPerHour = 60;
  p.spaceStep = 4;
  p.differenceWeight = 0.6;
  p.slopeManning = 0.4;
  p.hydraulicConductivity = 0.01;
  p.soilDepth = 1.0;
  p.capillaryDepth = 0.15;
  p.conductivityExponent = 4.0;
  p.channelManning = 0.035;
  p.channelAreaThreshold = 12;
  p.initialRunoffHeight = 1.0;
  return p;
}

const double kDiagonal900 = std::sqrt(900.0 * 900.0 + 858587.56);

TEST(FlowLength, FollowsTheDirection) {
  EXPECT_NEAR(kDiagonal900, 1291.738, 0.0005);
  const float width = 759.19f;
  for (int code : {1, 5}) EXPECT_EQ(FlowLength(code, width), 926.6) << code;
  for (int code : {3, 7}) EXPECT_EQ(FlowLength(code, width), double(width)) << code;
  for (int code : {2, 4, 6, 8, 0}) {
    EXPECT_EQ(FlowLength(code, 900.0f), kDiagonal900) << code;  // 0: taken as diagonal
  }
}

TEST(SlopeSine, TowardTheDownstreamCell) {
  GridCell downstream;
  downstream.elevation = 100.0f;
  const double bound = std::sin(std::atan(0.00001));
  EXPECT_NEAR(bound, 9.9999999995e-6, 1e-17);
  struct Case {
    float elevation;
    double expected;
  };
  const Case cases[] = {
      {105.0f, std::sin(std::atan(std::tan(5 / 926.6)))},  // 5 m higher
      {99.0f, bound},                                       // lower than downstream
      {100.0f, bound},                                      // level
      {100.001f, bound},                                    // a drop below the bound
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlopeSine(c.elevation, &downstream, 926.6), c.expected) << c.elevation;
  }
  // No downstream cell: the fixed term 0.001 in single precision.
  EXPECT_EQ(SlopeSine(100.0f, nullptr, 926.6), std::sin(std::atan(double(0.001f))));
  EXPECT_NEAR(SlopeSine(100.0f, nullptr, 926.6), 0.000999999547, 1e-12);
}

TEST(SlopeSine, DropIsFormedInSinglePrecision) {
  GridCell downstream;
  downstream.elevation = 0.05f;
  const float drop = 3000.1f - 0.05f;
  const double viaFloat = std::sin(std::atan(std::tan(double(drop) / 926.6)));
  const double viaDouble = std::sin(std::atan(std::tan((double(3000.1f) - double(0.05f)) / 926.6)));
  ASSERT_NE(viaFloat, viaDouble);
  EXPECT_EQ(SlopeSine(3000.1f, &downstream, 926.6), viaFloat);
}

struct SetUpCell {
  GridCell downstream;
  GridCell cell;
  SetUpCell(int code, int accumulation, float width, float drop) {
    downstream.elevation = 50.0f;
    cell.flowDirection = code;
    cell.flowAccumulation = accumulation;
    cell.width = width;
    cell.elevation = 50.0f + drop;
    cell.downstream = &downstream;
  }
};

TEST(InitHydraulics, SlopeCell) {
  const RunParameters p = Parameters();
  SetUpCell s(2, 12, 900.0f, 10.0f);  // at the threshold: still a slope cell
  GridCell& cell = s.cell;
  InitHydraulics(cell, p);
  EXPECT_EQ(cell.flowLength, kDiagonal900);
  EXPECT_NEAR(cell.flowWidth, 645.595, 0.0005);
  EXPECT_EQ(cell.flowWidth, 926.6 * 900.0 / kDiagonal900);
  EXPECT_EQ(cell.slopeSine, SlopeSine(60.0f, &s.downstream, kDiagonal900));
  EXPECT_EQ(cell.spaceSteps, 4);
  EXPECT_EQ(cell.spaceStepLength, kDiagonal900 / 4);
  EXPECT_EQ(cell.manningExponent, 1.666667);
  EXPECT_EQ(cell.saturatedVelocity, 0.01 * cell.slopeSine);
  EXPECT_EQ(cell.surfaceCoefficient, std::sqrt(cell.slopeSine) / 0.4);
  EXPECT_EQ(cell.channelCoefficient, 0.0);  // left unset
  EXPECT_EQ(cell.dischargeOld.size(), 5u);
  EXPECT_EQ(cell.dischargeNew.size(), 5u);
  EXPECT_EQ(cell.outflowSeries, std::vector<float>(2 * 24 * 60, 0.0f));
}

TEST(InitHydraulics, ChannelCell) {
  const RunParameters p = Parameters();
  SetUpCell s(5, 13, 900.0f, 2.0f);  // one above the threshold
  GridCell& cell = s.cell;
  InitHydraulics(cell, p);
  EXPECT_EQ(cell.flowLength, 926.6);
  // Accumulation 12 and width 900 give 10.00728 km2 and a width of 5.14409 m.
  const double area = ((926.6 * 12) / 1000 * 900.0) / 1000;
  EXPECT_NEAR(area, 10.00728, 1e-9);
  EXPECT_NEAR(std::pow(area, 0.685081138) * 1.061722301, 5.14409, 5e-6);
  const double width13 = std::pow(((926.6 * 13) / 1000 * 900.0) / 1000, 0.685081138) * 1.061722301;
  EXPECT_EQ(cell.flowWidth, width13);
  EXPECT_EQ(cell.inverseFlowWidth, 1 / width13);
  EXPECT_EQ(cell.channelManning, 0.035);
  EXPECT_EQ(cell.surfaceCoefficient, 0.0);  // left unset
  EXPECT_EQ(cell.manningExponent - 1, 0.6666669999999999);
}

TEST(InitHydraulics, ChannelCoefficientIsFormedLeftToRight) {
  // (1 / W)^(m - 1) / n x sqrt(S); the other orders differ in the last bits for
  // some of these cells, so the table shows the order matters.
  RunParameters p = Parameters();
  p.channelAreaThreshold = 0;
  int orderMatters = 0;
  for (int accumulation = 1; accumulation <= 40; ++accumulation) {
    for (double manning : {0.035, 0.041}) {
      p.channelManning = manning;
      SetUpCell s(3, accumulation, 812.5f, float(accumulation) / 7);
      InitHydraulics(s.cell, p);
      const double W = s.cell.flowWidth, S = s.cell.slopeSine;
      const double expected = std::pow(1 / W, 1.666667 - 1) / manning * std::sqrt(S);
      EXPECT_EQ(s.cell.channelCoefficient, expected) << accumulation << ", " << manning;
      if (expected != std::pow(1 / W, 1.666667 - 1) * std::sqrt(S) / manning ||
          expected != std::sqrt(S) / manning * std::pow(1 / W, 1.666667 - 1)) {
        ++orderMatters;
      }
    }
  }
  EXPECT_GT(orderMatters, 10);
}

TEST(InitHydraulics, OutflowSeriesCanBeLeftForLater) {
  SetUpCell s(1, 3, 900.0f, 1.0f);
  InitHydraulics(s.cell, Parameters(), false);
  EXPECT_TRUE(s.cell.outflowSeries.empty());
  EXPECT_EQ(s.cell.dischargeOld.size(), 5u);
}

TEST(InitFlowState, SteadyProfileOfTheInitialRunoff) {
  RunParameters p = Parameters();
  p.spaceStep = 2;
  struct Case {
    int accumulation;
    double h0;
    std::vector<double> discharge;
  };
  const Case cases[] = {
      {3, 1.0, {0.4633, 0.579125, 0.69495}},
      {1, 1.0, {0.0, 0.115825, 0.23165}},
      {3, 0.0, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SetUpCell s(1, c.accumulation, 900.0f, 1.0f);
    InitHydraulics(s.cell, p);
    InitFlowState(s.cell, c.h0);
    ASSERT_EQ(s.cell.dischargeOld.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(s.cell.dischargeOld[i], c.discharge[i], 1e-12) << c.accumulation << ", node " << i;
    }
    EXPECT_EQ(s.cell.dischargeNew, s.cell.dischargeOld);
    if (c.accumulation == 1) {
      EXPECT_EQ(s.cell.dischargeOld[0], 0.0);  // exactly: nothing enters a headwater cell
    }
    // 1 mm/h over 926.6 m x 900 m per metre of a 926.6 m path: 0.00025 m2/s.
    EXPECT_DOUBLE_EQ(s.cell.lateralInflowNow, c.h0 * 0.00025);
    EXPECT_EQ(s.cell.lateralInflowPrev, s.cell.lateralInflowNow);
  }
}

}  // namespace
