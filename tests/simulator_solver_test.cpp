// The kinematic wave step of one cell, on hand-built cells with round numbers: the
// upstream boundary, the weighting between the time levels, the celerity of both
// kinds of cell, the regimes of the slope relation, the hourly lateral inflow and
// the warning of an iteration that gives up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cell_hydraulics.h"
#include "kinematic_wave.h"

namespace runoff {

namespace {

constexpr int kDays = 2;

// A cell of n space steps with dx = 10 m and dt = 10 s (so dt / dx = 1). Its slope
// relation has vs = 1 m/s, beta = 2, Dc = 0.5 m, D = 2.5 m, alpha = 0.5 and a flow
// width of 1 m, so that qc = 0.25 and the non-capillary layer is full at 2.25 m2/s;
// as a channel it has a = 2.
GridCell MakeCell(CellKind kind, int n, double theta = 0.5) {
  GridCell cell;
  cell.kind = kind;
  cell.spaceSteps = n;
  cell.spaceStepLength = 10;
  cell.timeStepSeconds = 10;
  cell.stepsPerHour = 360;
  cell.differenceWeight = theta;
  cell.manningExponent = kManningExponent;
  cell.flowWidth = 1;
  cell.saturatedVelocity = 1;
  cell.conductivityExponent = 2;
  cell.capillaryDepth = 0.5;
  cell.soilDepth = 2.5;
  cell.surfaceCoefficient = 0.5;
  cell.channelCoefficient = 2;
  cell.dischargeOld.assign(std::size_t(n) + 1, 0.0);
  cell.dischargeNew.assign(std::size_t(n) + 1, 0.0);
  cell.outflowSeries.assign(std::size_t(kDays) * 24 * cell.stepsPerHour, 0.0f);
  return cell;
}

void SetState(GridCell& cell, const std::vector<double>& discharge) {
  cell.dischargeOld = discharge;
  cell.dischargeNew = discharge;
}

std::size_t SeriesIndex(const GridCell& cell, int day, int hour, int step) {
  return (std::size_t(day - 1) * 24 + std::size_t(hour - 1)) * cell.stepsPerHour + step;
}

// An upstream cell whose outflow is value at every step.
GridCell Feeder(float value) {
  GridCell cell = MakeCell(kSlopeCell, 1);
  cell.outflowSeries.assign(cell.outflowSeries.size(), value);
  return cell;
}

void Step(GridCell& cell, int day = 1, int hour = 1, int step = 0) {
  if (cell.kind == kChannelCell) {
    ChannelKinematicStep(cell, day, hour, step);
  } else {
    std::string warnings;
    SlopeKinematicStep(cell, day, hour, step, warnings);
    EXPECT_EQ(warnings, "");
  }
}

// Discharge per unit width of the slope relation at depth h (the physics, written
// independently of the solver).
double SlopeDischarge(const GridCell& cell, double h) {
  const double vs = cell.saturatedVelocity, beta = cell.conductivityExponent;
  const double dc = cell.capillaryDepth, d = cell.soilDepth;
  const double qc = vs / beta * dc;
  if (h <= dc) return qc * std::pow(h / dc, beta);
  if (h <= d) return qc + vs * (h - dc);
  return qc + vs * (h - dc) + cell.surfaceCoefficient * std::pow(h - d, cell.manningExponent);
}

// In the overland regime c = vs + alpha m (h - D)^(m - 1): the depth that a celerity
// stands for, so that q(h) can be checked against the mean discharge it came from.
double OverlandDepth(const GridCell& cell, double c) {
  const double m = cell.manningExponent;
  return cell.soilDepth +
         std::pow((c - cell.saturatedVelocity) / (cell.surfaceCoefficient * m), 1 / (m - 1));
}

// A discharge of the node below one of discharge above for which the iteration at
// the node gives up: the rounding noise of such a huge discharge (about 1e12 m2/s
// per metre of width) exceeds the absolute tolerance.
double UnconvergedNeighbour(const GridCell& cell, double above) {
  for (int k = 0; k < 200; ++k) {
    const double q = 2e12 * (1 + k * 1e-3);
    if (!PropagationSpeed(cell, (q + above) * 0.5 / cell.flowWidth).converged) return q;
  }
  ADD_FAILURE() << "no unconverged discharge below " << above;
  return 0;
}

TEST(SolverUpstreamBoundary, IsTheSumOfTheUpstreamOutflowsAtTheSameStep) {
  // Outflow of the dry cell after one step with 0.3 m3/s entering at node 0: the slope
  // cell's celerity is its lower bound 1e-6 m/s at both nodes, so little gets through
  // (7.49999e-14 m3/s); the channel's celerity at node 1 is the mean of Manning's at
  // 0 and at the estimate 0.15 m3/s.
  struct KindCase {
    CellKind kind;
    float outflow;
  };
  for (const KindCase& k : {KindCase{kSlopeCell, 0x1.51c508p-44f},      // 7.49999292e-14
                            KindCase{kChannelCell, 0x1.3bab3cp-7f}}) {  // 0.00963344984
    const CellKind kind = k.kind;
    GridCell a = Feeder(99), b = Feeder(99), idle = Feeder(0);
    const int day = 2, hour = 3, step = 1;
    GridCell cell = MakeCell(kind, 2);
    const std::size_t index = SeriesIndex(cell, day, hour, step);
    a.outflowSeries[index] = 0.1f;
    b.outflowSeries[index] = 0.2f;
    cell.upstream[0] = &a;
    cell.upstream[1] = &idle;  // set up but never run: contributes 0
    cell.upstream[2] = &b;
    cell.upstreamCount = 3;
    Step(cell, day, hour, step);
    // 0.1f + 0.2f summed in double: 0.30000000447034836 (a float sum would give
    // 0.300000012).
    EXPECT_EQ(cell.dischargeNew[0], 0.30000000447034836);
    EXPECT_EQ(cell.dischargeOld, cell.dischargeNew);
    // The step writes its own slot of the outflow series and no other.
    for (std::size_t i = 0; i < cell.outflowSeries.size(); ++i) {
      const float expected = i == index ? static_cast<float>(cell.dischargeNew[2]) : 0.0f;
      ASSERT_EQ(cell.outflowSeries[i], expected) << "slot " << i;
    }
    EXPECT_EQ(cell.outflowSeries[index], k.outflow) << "kind " << kind;
  }
}

TEST(SolverUpstreamBoundary, IsZeroWithoutUpstreamCells) {
  for (CellKind kind : {kSlopeCell, kChannelCell}) {
    GridCell cell = MakeCell(kind, 3);
    SetState(cell, {5, 5, 5, 5});
    for (int step = 0; step < 3; ++step) {
      Step(cell, 1, 1, step);
      EXPECT_EQ(cell.dischargeNew[0], 0.0);
      EXPECT_EQ(cell.dischargeOld[0], 0.0);
    }
  }
}

TEST(SolverZeroState, StaysZeroWithoutInflowAndWithNegativeLateralInflow) {
  for (CellKind kind : {kSlopeCell, kChannelCell}) {
    for (double lateral : {0.0, -0.01}) {
      GridCell cell = MakeCell(kind, 4);
      for (int step = 0; step < 5; ++step) {
        cell.lateralInflowPrev = cell.lateralInflowNow = lateral;
        Step(cell, 1, 1, step);
        EXPECT_EQ(cell.dischargeNew, std::vector<double>(5, 0.0))
            << "kind " << kind << ", lateral " << lateral << ", step " << step;
        EXPECT_EQ(cell.outflowSeries[step], 0.0f);
      }
    }
  }
}

// Node 1 of a slope cell in the non-capillary regime (c = vs = 1, dt / dx = 1), old
// discharges Q0 = [q0Above, 2], lateral inflow 0.1 m2/s, new upstream value
// upstream. With theta 0 the update is explicit and ignores the new upstream value;
// with theta 1 the old space difference drops out.
struct WeightCase {
  double theta;
  double q0Above;
  float upstream;
  double expected;
};

class SolverWeight : public testing::TestWithParam<WeightCase> {};

TEST_P(SolverWeight, WeighsTheTwoTimeLevels) {
  const WeightCase& c = GetParam();
  GridCell feeder = Feeder(c.upstream);
  GridCell cell = MakeCell(kSlopeCell, 1, c.theta);
  SetState(cell, {c.q0Above, 2});
  cell.lateralInflowPrev = cell.lateralInflowNow = 0.1;
  cell.upstream[0] = &feeder;
  cell.upstreamCount = 1;
  ASSERT_EQ(PropagationSpeed(cell, (2 + c.q0Above) * 0.5).value, 1.0);
  Step(cell);
  EXPECT_EQ(cell.dischargeNew[1], c.expected);  // round figures, exact in double
  // With one space step the only node is the outflow.
  EXPECT_EQ(cell.outflowSeries[0], static_cast<float>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverWeight,
                         testing::Values(WeightCase{0, 1, 4, 2},    // 2 - 10 (0.1 - 0.1)
                                         WeightCase{0, 1, 100, 2},  // same: explicit
                                         WeightCase{0.5, 1, 4, 3},  // (2 + 2.5) / 1.5
                                         WeightCase{1, 1, 4, 3.5},  // (2 + 4 + 1) / 2
                                         WeightCase{1, 1.2, 4, 3.5}));

TEST(SolverSteadyState, KeepsTheLinearProfileOfAConstantLateralInflow) {
  // Q(x) = Q(0) + q_l x is the steady state of both kinds whatever the celerity, the
  // weight or the space step: every term of the update must balance.
  for (CellKind kind : {kSlopeCell, kChannelCell}) {
    for (double theta : {0.0, 0.6, 1.0}) {
      for (int n : {1, 4}) {
        GridCell cell = MakeCell(kind, n, theta);
        const double lateral = 0.05, top = 3;
        // Q(x) = 3 + 0.05 x at x = 0, 10, 20, 30, 40 m.
        const std::vector<double> profile =
            n == 1 ? std::vector<double>{3, 3.5} : std::vector<double>{3, 3.5, 4, 4.5, 5};
        SetState(cell, profile);
        GridCell feeder = Feeder(static_cast<float>(top));
        ASSERT_EQ(double(static_cast<float>(top)), top);
        cell.upstream[0] = &feeder;
        cell.upstreamCount = 1;
        for (int step = 0; step < 20; ++step) {
          cell.lateralInflowPrev = cell.lateralInflowNow = lateral;
          Step(cell, 1, 1, step);
        }
        for (int i = 0; i <= n; ++i) {
          EXPECT_NEAR(cell.dischargeNew[i], profile[i], 1e-12)
              << "kind " << kind << ", theta " << theta << ", n " << n << ", node " << i;
        }
      }
    }
  }
}

TEST(SolverChannelCelerity, IsTheMeanSlopeOfManningsLawOverTheTwoDischarges) {
  // Q = a A^m gives dQ/dA = m a^(1/m) Q^((m-1)/m). With theta 1, dt / dx 1 and no
  // lateral inflow the node gives Q1 = (Q0 + c Qup) / (1 + c), so c can be read back.
  // The derivative is averaged over the old discharge above and the larger of the old
  // discharge here and the estimate (Q0 above + Qup) / 2. With a = 2 and m = 1.666667,
  // m a^(1/m) Q^((m - 1) / m) is 5.8036725482 at Q = 8 and 6.3455156237 at Q = 10.
  struct Case {
    float upstream;
    double expected;
  };
  for (const Case& c : {Case{4, 5.8036725482},     // estimate 6 < 8: both at 8
                        Case{12, 6.0745940859}}) {  // estimate 10: mean of 8 and 10
    GridCell feeder = Feeder(c.upstream);
    GridCell cell = MakeCell(kChannelCell, 1, 1.0);
    SetState(cell, {8, 8});
    cell.upstream[0] = &feeder;
    cell.upstreamCount = 1;
    Step(cell);
    const double q1 = cell.dischargeNew[1];
    const double celerity = (8 - q1) / (q1 - c.upstream);
    EXPECT_NEAR(celerity, c.expected, 1e-9 * c.expected) << "upstream " << c.upstream;
  }
}

// PropagationSpeed across the regimes of the slope relation of MakeCell.
struct RegimeCase {
  const char* name;
  double qm;
  double expected;  // the celerity, or NAN where q(h) = qm is checked instead
  double overland = NAN;  // the overland celerity, to the iteration's accuracy
};

class SolverSlopeRegime : public testing::TestWithParam<RegimeCase> {};

TEST_P(SolverSlopeRegime, GivesTheSlopeOfTheStageDischargeRelation) {
  const RegimeCase& c = GetParam();
  GridCell cell = MakeCell(kSlopeCell, 1);
  const Celerity celerity = PropagationSpeed(cell, c.qm);
  EXPECT_TRUE(celerity.converged);
  if (!std::isnan(c.expected)) {
    EXPECT_NEAR(celerity.value, c.expected, 1e-12);
  } else {
    EXPECT_GT(celerity.value, cell.saturatedVelocity);
    const double h = OverlandDepth(cell, celerity.value);
    EXPECT_NEAR(SlopeDischarge(cell, h), c.qm, 1e-9 * c.qm);
    if (!std::isnan(c.overland)) {
      EXPECT_NEAR(celerity.value, c.overland, 1e-9);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolverSlopeRegime,
    testing::Values(
        // capillary layer: c = vs (qm / qc)^((beta - 1) / beta), 0 for an empty one
        RegimeCase{"empty", 0.0, 0.0},
        RegimeCase{"capillary", 0.0625, 0.5},
        RegimeCase{"justBelowQc", std::nextafter(0.25, 0.0), 1.0},
        // exactly qc: the non-capillary layer flows (c = vs) since D > Dc
        RegimeCase{"atQc", 0.25, 1.0},
        RegimeCase{"nonCapillary", 1.0, 1.0},
        RegimeCase{"justBelowFull", std::nextafter(2.25, 0.0), 1.0},
        // exactly full: the iteration starts at h = D, converges at once, c = vs
        RegimeCase{"full", 2.25, 1.0},
        RegimeCase{"overlandLow", 2.2500001, NAN},
        // q(h) = 3 at h = 3.0598519 (h - D = 0.5598519): c = 1 + 0.5 m 0.5598519^0.666667
        RegimeCase{"overland", 3.0, NAN, 1.5660666231},
        // q(h) = 1000 at h = 92.7261517: c = 17.7638763460
        RegimeCase{"overlandHigh", 1000.0, NAN, 17.763876346}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SolverSlopeCelerity, AtTheTopOfTheCapillaryLayerIsTheNonCapillaryOne) {
  // Here the capillary formula at qm = qc rounds to vs - 1.4e-20: only the
  // non-capillary rule gives vs itself.
  GridCell cell = MakeCell(kSlopeCell, 1);
  cell.saturatedVelocity = 3.1e-5;
  cell.conductivityExponent = 3;
  cell.capillaryDepth = 0.15;
  cell.soilDepth = 1;
  // qc = vs / beta x Dc = 3.1e-5 / 3 x 0.15, which lands on the double 1.55e-6.
  const double qc = 1.55e-6;
  EXPECT_EQ(PropagationSpeed(cell, qc).value, 3.1e-5);
}

TEST(SolverSlopeCelerity, IsRaisedToItsLowerBound) {
  // An empty capillary layer has c = 0; raised to 1e-6, the node takes up
  // 1e-6 q_l dt (theta 1, dt / dx 1) where it would otherwise stay dry:
  // 1e-6 x 10 / (1 + 1e-6 x 10 x 1 / 10) = 9.99999000001e-6 in the step's order (the
  // expression 1e-5 / (1 + 1e-6) rounds one unit in the last place higher).
  GridCell cell = MakeCell(kSlopeCell, 1, 1.0);
  cell.lateralInflowPrev = cell.lateralInflowNow = 1.0;
  Step(cell);
  EXPECT_EQ(cell.dischargeNew[1], 9.9999900000100002e-06);
}

TEST(SolverLateralInflow, StepZeroOfAnHourTakesTheMeanAndLaterStepsTheCurrentValue) {
  for (CellKind kind : {kSlopeCell, kChannelCell}) {
    GridCell feeder = Feeder(1);
    GridCell changing = MakeCell(kind, 2);
    SetState(changing, {1, 1.2, 1.4});
    changing.upstream[0] = &feeder;
    changing.upstreamCount = 1;
    GridCell mean = changing, current = changing;
    changing.lateralInflowPrev = 0.0;  // the previous hour was dry
    changing.lateralInflowNow = 0.02;
    mean.lateralInflowPrev = mean.lateralInflowNow = 0.01;
    Step(changing, 1, 5, 0);
    Step(mean, 1, 5, 0);
    EXPECT_EQ(changing.dischargeNew, mean.dischargeNew) << "kind " << kind;
    EXPECT_EQ(changing.lateralInflowPrev, 0.02);
    current = changing;
    for (int step = 1; step < 4; ++step) {
      Step(changing, 1, 5, step);
      current.lateralInflowPrev = current.lateralInflowNow = 0.02;
      Step(current, 1, 5, step);
      EXPECT_EQ(changing.dischargeNew, current.dischargeNew) << "kind " << kind;
      Step(mean, 1, 5, step);
      EXPECT_NE(changing.dischargeNew, mean.dischargeNew) << "kind " << kind;
    }
  }
}

TEST(SolverWarning, HasItsTextAndThreeSignificantDigits) {
  struct Case {
    double celerity;
    const char* printed;
  };
  for (const Case& c : {Case{0, "0"}, Case{1e-6, "1e-06"}, Case{0.0123456, "0.0123"},
                        Case{100, "100"}, Case{1234.5, "1.23e+03"}}) {
    std::string warnings = "before\n";
    AppendPropagationWarning(warnings, c.celerity);
    EXPECT_EQ(warnings, std::string("before\nWarning at PropagationSpeed.\n\nC : ") + c.printed + "\n");
  }
}

TEST(SolverWarning, NamesTheCelerityUsedAtThePreviousNodeOfTheStep) {
  // The last node gets a huge discharge and gives up. Before it: nothing (node 1,
  // printed as 0), a node 1 whose celerity 0 was raised to 1e-6, or a capillary
  // node 1 with c = vs (0.01 / 0.25)^(1/2) = 0.2.
  struct Case {
    std::vector<double> nodesAbove;
    const char* printed;
  };
  for (const Case& c : {Case{{0}, "0"}, Case{{0, 0}, "1e-06"}, Case{{0.01, 0.01}, "0.2"}}) {
    const int n = int(c.nodesAbove.size());
    GridCell cell = MakeCell(kSlopeCell, n);
    std::vector<double> discharge = c.nodesAbove;
    discharge.push_back(UnconvergedNeighbour(cell, c.nodesAbove.back()));
    SetState(cell, discharge);
    std::string warnings;
    SlopeKinematicStep(cell, 1, 1, 0, warnings);
    EXPECT_EQ(warnings, std::string("Warning at PropagationSpeed.\n\nC : ") + c.printed + "\n")
        << "n " << n;
    EXPECT_TRUE(std::isfinite(cell.dischargeNew[n]));
  }
}

TEST(SolverWarning, AnUnconvergedIterationStillGivesTheCelerityOfItsLastIterate) {
  GridCell cell = MakeCell(kSlopeCell, 1);
  const double qm = UnconvergedNeighbour(cell, 0) * 0.5;
  const Celerity celerity = PropagationSpeed(cell, qm);
  ASSERT_FALSE(celerity.converged);
  const double h = OverlandDepth(cell, celerity.value);
  EXPECT_NEAR(SlopeDischarge(cell, h), qm, 1e-9 * qm);
}

}  // namespace

}  // namespace runoff
