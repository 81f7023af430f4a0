// The hydraulic setup of a cell: flow length, slope, slope and channel coefficients,
// storage, and the initial steady state, against the model's worked numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cell_grid.h"
#include "cell_hydraulics.h"
#include "run_parameters.h"

namespace runoff {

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

// sqrt(900 x 900 + 858587.56) = sqrt(1668587.56) = 1291.738...: the diagonal of a
// cell 900 m wide.
constexpr double kDiagonal900 = 1291.7381932884077;

TEST(FlowLength, FollowsTheDirection) {
  EXPECT_NEAR(FlowLength(2, 900.0f), 1291.738, 0.0005);
  const float width = 759.19f;
  for (int code : {1, 5}) EXPECT_EQ(FlowLength(code, width), 926.6) << code;
  for (int code : {3, 7}) {
    EXPECT_EQ(FlowLength(code, width), 759.19000244140625) << code;  // 759.19 as a float
  }
  for (int code : {2, 4, 6, 8, 0}) {
    EXPECT_EQ(FlowLength(code, 900.0f), kDiagonal900) << code;  // 0: taken as diagonal
  }
}

TEST(SlopeSine, TowardTheDownstreamCell) {
  GridCell downstream;
  downstream.elevation = 100.0f;
  // sin(atan(1e-5)) = 1e-5 - 5e-16 + ...: the lower bound of the tangent term.
  const double bound = 9.9999999995000007e-06;
  struct Case {
    float elevation;
    double expected;
  };
  const Case cases[] = {
      {105.0f, 0.0053960454731033104},  // 5 m higher: sin(atan(tan(5 / 926.6)))
      {99.0f, bound},                   // lower than downstream
      {100.0f, bound},                  // level
      {100.001f, bound},                // a drop below the bound
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlopeSine(c.elevation, &downstream, 926.6), c.expected) << c.elevation;
  }
  EXPECT_NEAR(SlopeSine(99.0f, &downstream, 926.6), 9.9999999995e-6, 1e-17);
  // No downstream cell: the fixed term 0.001 in single precision (0.0010000000474974513),
  // sin(atan(...)) = 0.000999999547.
  EXPECT_EQ(SlopeSine(100.0f, nullptr, 926.6), 0.00099999954749775493);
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
  // The float drop is 3000.05005, the double one 3000.0500977: sines 0.0959564866 and
  // 0.0959565391.
  EXPECT_EQ(viaFloat, 0.095956486630537963);
  EXPECT_EQ(viaDouble, 0.095956539082585543);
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
  EXPECT_EQ(cell.flowWidth, 645.59521761682970);  // 926.6 x 900 / 1291.738...
  // 10 m down over 1291.738 m: sin(atan(tan(10 / 1291.738...))) = 0.00774143.
  EXPECT_EQ(cell.slopeSine, 0.0077414294687402968);
  EXPECT_EQ(cell.spaceSteps, 4);
  EXPECT_EQ(cell.spaceStepLength, 322.93454832210193);  // 1291.738... / 4
  EXPECT_EQ(cell.manningExponent, 1.666667);
  EXPECT_EQ(cell.saturatedVelocity, 7.7414294687402967e-05);  // 0.01 m/s x 0.00774143
  EXPECT_EQ(cell.surfaceCoefficient, 0.21996348374134023);    // sqrt(0.00774143) / 0.4
  EXPECT_EQ(cell.channelCoefficient, 0.0);  // left unset
  EXPECT_EQ(cell.dischargeOld.size(), 5u);
  EXPECT_EQ(cell.dischargeNew.size(), 5u);
  EXPECT_EQ(cell.outflowSeries, std::vector<float>(2 * 24 * 60, 0.0f));
}

TEST(InitHydraulics, ChannelCell) {
  // Cells one above the threshold, 2 m above their downstream cell to the south
  // (slopeSine 0.00215843). The drained area is 926.6 x accumulation / 1000 x 900 / 1000
  // km2, the width 1.061722301 A^0.685081138, the coefficient (1 / W)^0.666667 / 0.035
  // x sqrt(0.00215843).
  struct Case {
    int accumulation;
    double flowWidth, inverseFlowWidth, channelCoefficient;
  };
  const Case cases[] = {
      // A = 10.00728 km2: W = 5.14409 m
      {12, 5.1440904752123124, 0.19439782500301511, 0.44544559395548367},
      // A = 10.84122 km2: W = 5.43405 m
      {13, 5.4340478929434743, 0.18402487789969174, 0.42945541592741188},
  };
  for (const Case& c : cases) {
    RunParameters p = Parameters();
    p.channelAreaThreshold = c.accumulation - 1;
    SetUpCell s(5, c.accumulation, 900.0f, 2.0f);
    GridCell& cell = s.cell;
    InitHydraulics(cell, p);
    EXPECT_EQ(cell.flowLength, 926.6);
    EXPECT_EQ(cell.slopeSine, 0.0021584269879799944);
    EXPECT_EQ(cell.flowWidth, c.flowWidth) << c.accumulation;
    EXPECT_EQ(cell.inverseFlowWidth, c.inverseFlowWidth) << c.accumulation;
    EXPECT_EQ(cell.channelCoefficient, c.channelCoefficient) << c.accumulation;
    EXPECT_EQ(cell.channelManning, 0.035);
    EXPECT_EQ(cell.surfaceCoefficient, 0.0);  // left unset
    EXPECT_EQ(cell.manningExponent - 1, 0.6666669999999999);
    if (c.accumulation == 12) {
      EXPECT_NEAR(cell.flowWidth, 5.14409, 5e-6);
    }
  }
}

TEST(InitHydraulics, ChannelCoefficientIsFormedLeftToRight) {
  // (1 / W)^(m - 1) / n x sqrt(S); the other orders differ in the last bits for
  // some of these cells, so the table shows the order matters.
  RunParameters p = Parameters();
  p.channelAreaThreshold = 0;
  {
    // Accumulation 2, n 0.035: A = 1.505725 km2, W = 1.40533913 m, S = 0.000351647
    // (0.2857132 m over 812.5 m); left to right 0.42703611647437240, while
    // (1 / W)^(m - 1) x sqrt(S) / n gives 0.42703611647437234.
    p.channelManning = 0.035;
    SetUpCell s(3, 2, 812.5f, 2.0f / 7);
    InitHydraulics(s.cell, p);
    EXPECT_EQ(s.cell.channelCoefficient, 0.4270361164743724);
  }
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
  // Runoff 1 mm/h over 926.6 m: u = 2.57389e-4 m2/s per metre of width; with width
  // 900 the cell passes 0.23165 m3/s per cell above. The figures are exact doubles of
  // the profile (2 - i) / 2 x Qin + i / 2 x Qout.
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
      EXPECT_EQ(s.cell.dischargeOld[i], c.discharge[i]) << c.accumulation << ", node " << i;
    }
    EXPECT_EQ(s.cell.dischargeNew, s.cell.dischargeOld);
    if (c.accumulation == 1) {
      EXPECT_EQ(s.cell.dischargeOld[0], 0.0);  // exactly: nothing enters a headwater cell
    }
    // 1 mm/h over 926.6 m x 900 m per metre of a 926.6 m path: 0.00025 m2/s, to the bit.
    EXPECT_EQ(s.cell.lateralInflowNow, c.h0 == 0 ? 0.0 : 0.00025);
    EXPECT_EQ(s.cell.lateralInflowPrev, s.cell.lateralInflowNow);
  }
}

}  // namespace

}  // namespace runoff
