#include "cell_solver.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <new>

#include "cell_storage.h"
#include "conservative_solver.h"
#include "kinematic_wave.h"
#include "rain_grid.h"

namespace runoff {

namespace {

// A value remembered with the argument it was formed from (compared bit for bit).
struct Remembered {
  std::uint64_t argumentBits = 0x7ff4000000000001ull;  // a pattern no computation yields
  double value = 0;
  bool converged = true;
};

inline std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Constants of the node update, formed as the update forms them.
struct NodeConstants {
  double dt, dx, theta;
  double dtOverDx;            // dt / dx
  double oneMinusThetaDt;     // (1 - theta) * dt
};

NodeConstants MakeNodeConstants(const LoopCell& cell, const LoopConstants& run) {
  NodeConstants k;
  k.dt = run.timeStepSeconds;
  k.dx = cell.spaceStepLength;
  k.theta = run.differenceWeight;
  k.dtOverDx = k.dt / k.dx;
  k.oneMinusThetaDt = (1 - k.theta) * k.dt;
  return k;
}

// Same expression as the plain step: evaluated left to right, do not reorder.
inline double UpdateNode(const NodeConstants& k, double c, double q0j, double q0Above,
                         double q1Above, double lateral, double lateralDt) {
  const double numerator = q0j + c * (k.theta * (k.dtOverDx * q1Above + lateralDt) -
                                      k.oneMinusThetaDt * ((q0j - q0Above) / k.dx - lateral));
  const double denominator = 1 + c * k.dt * k.theta / k.dx;
  const double q = numerator / denominator;
  return q < 0 ? 0 : q;
}

struct ChannelConstants {
  double m, e, coefficientPower;  // e = (m - 1) / m, a^(1/m)
};

struct SlopeConstants {
  double vs, beta, dc, d, alpha, m;
  double qc;                 // vs / beta * dc
  double nonCapillaryTop;    // qc + (d - dc) * vs
  double nonCapillaryFull;   // (d - dc) * vs
  double vsDc;               // vs * dc
  double inverseBeta;        // 1 / beta
  double betaMinusOne;       // beta - 1
  double inverseM;           // 1 / m
  double mMinusOne;          // m - 1
  double alphaM;             // alpha * m
  double tolerance;
};

SlopeConstants MakeSlopeConstants(const LoopCell& cell, const LoopConstants& run) {
  SlopeConstants k;
  k.vs = cell.saturatedVelocity;
  k.beta = run.conductivityExponent;
  k.dc = run.capillaryDepth;
  k.d = run.soilDepth;
  k.alpha = cell.coefficient;
  k.m = run.manningExponent;
  k.qc = k.vs / k.beta * k.dc;
  k.nonCapillaryFull = (k.d - k.dc) * k.vs;
  k.nonCapillaryTop = k.qc + k.nonCapillaryFull;
  k.vsDc = k.vs * k.dc;
  k.inverseBeta = 1 / k.beta;
  k.betaMinusOne = k.beta - 1;
  k.inverseM = 1 / k.m;
  k.mMinusOne = k.m - 1;
  k.alphaM = k.alpha * k.m;
  k.tolerance = kNewtonToleranceFactor * cell.spaceStepLength;
  return k;
}

// The celerities of PropagationSpeed for several nodes at once, with the
// constants hoisted. Each node goes through exactly the operations of the plain
// function, but the nodes advance side by side (all first powers, then all second
// powers, then Newton step by Newton step), so that the processor overlaps the
// independent power calls of different nodes instead of waiting for each.
struct NewtonNode {
  int node;
  double qm, h, b, q;
};

struct SlopeWorkspace {
  std::vector<int> capillary;        // nodes in the capillary regime
  std::vector<double> depth;         // their water depth
  std::vector<NewtonNode> newton;    // nodes in the overland regime
};

void SlopeCelerities(const SlopeConstants& k, const std::vector<int>& nodes,
                     const std::vector<double>& qm, std::vector<Remembered>& out,
                     SlopeWorkspace& work, long long& powCalls) {
  work.capillary.clear();
  work.newton.clear();
  for (int j : nodes) {
    out[j].converged = true;
    if (k.qc > qm[j]) {
      work.capillary.push_back(j);
    } else if (k.nonCapillaryTop > qm[j]) {
      out[j].value = k.vs;
    } else {
      work.newton.push_back({j, qm[j], 0, 0, 0});
    }
  }

  // Capillary layer only: the depth, then the celerity.
  work.depth.resize(work.capillary.size());
  for (std::size_t i = 0; i < work.capillary.size(); ++i) {
    work.depth[i] = k.dc * std::pow(qm[work.capillary[i]] * k.beta / k.vsDc, k.inverseBeta);
  }
  for (std::size_t i = 0; i < work.capillary.size(); ++i) {
    out[work.capillary[i]].value = k.vs * std::pow(work.depth[i] / k.dc, k.betaMinusOne);
  }
  powCalls += 2 * long(work.capillary.size());

  std::vector<NewtonNode>& newton = work.newton;
  if (newton.empty()) return;

  // Overland flow: solve q(h) = qm for h > D by Newton's method.
  for (NewtonNode& w : newton) {
    w.h = k.d + std::pow((w.qm - k.qc - k.nonCapillaryFull) / k.alpha, k.inverseM);
  }
  for (NewtonNode& w : newton) {
    w.b = std::pow(w.h - k.d, k.mMinusOne);
    w.q = k.qc + (w.h - k.dc) * k.vs + k.alpha * (w.h - k.d) * w.b;
  }
  powCalls += 2 * long(newton.size());
  std::size_t active = newton.size();
  for (int step = 0; active > 0; ++step) {
    for (std::size_t i = 0; i < active; ++i) {
      NewtonNode& w = newton[i];
      w.h = w.h - (w.q - w.qm) / (k.vs + k.alphaM * w.b);
      w.b = std::pow(w.h - k.d, k.mMinusOne);
    }
    powCalls += long(active);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active; ++i) {
      NewtonNode& w = newton[i];
      const double qn = k.alpha * w.b * (w.h - k.d) + k.qc + (w.h - k.dc) * k.vs;
      const bool converged = std::fabs(qn - w.q) < k.tolerance;
      w.q = qn;
      if (converged || step > kNewtonStepLimit) {
        Remembered& slot = out[w.node];
        slot.value = k.vs + k.alphaM * w.b;
        slot.converged = converged;
      } else {
        newton[kept++] = w;
      }
    }
    active = kept;
  }
}

inline double RememberedPow(Remembered& slot, double argument, double exponent,
                            long long& powCalls) {
  if (Bits(argument) != slot.argumentBits) {
    slot.argumentBits = Bits(argument);
    slot.value = std::pow(argument, exponent);
    ++powCalls;
  }
  return slot.value;
}

// What a cell carries from step to step within a block, in the working storage of
// the thread that runs it. Between blocks only the node discharges persist (the
// lateral inflow is set afresh every hour); the remembered powers are a cache whose
// loss changes no bit.
struct CellState {
  std::vector<double> q0;
  std::vector<double> q1;
  std::vector<Remembered> remembered;  // per node
  std::vector<double> oldPower;        // channel: q0[j]^e of this step
  std::vector<double> mean;            // slope: mean discharge per width of node j
  std::vector<int> changed;            // slope: nodes whose mean changed this step
  SlopeWorkspace slope;                // slope: nodes by regime
  int n = 0;
};

void PrepareState(CellState& s, int n, const double* nodes) {
  const std::size_t size = std::size_t(n) + 1;
  s.n = n;
  s.q0.assign(nodes, nodes + size);
  s.q1.resize(size);
  s.remembered.assign(size, Remembered{});
  s.oldPower.resize(size);
  s.mean.resize(size);
}

// A channel step. The powers of the old discharges depend on the old state only,
// so they are formed for all nodes first (independent calls that the processor can
// overlap); the sweep from upstream to downstream then needs a power only where the
// estimate of the new discharge exceeds the old one.
void ChannelStep(CellState& s, const NodeConstants& k, const ChannelConstants& ch,
                 double lateral, long long& powCalls) {
  std::vector<double>& q0 = s.q0;
  std::vector<double>& q1 = s.q1;
  for (int j = 0; j <= s.n; ++j) {
    s.oldPower[j] = RememberedPow(s.remembered[j], q0[j], ch.e, powCalls);
  }
  const double lateralDt = lateral * k.dt;
  const double lateralDx = lateral * k.dx;
  for (int j = 1; j <= s.n; ++j) {
    const double estimate = lateralDx + (q0[j - 1] + q1[j - 1]) * 0.5;
    double p1;
    if (q0[j] > estimate) {
      p1 = s.oldPower[j];
    } else {
      p1 = std::pow(estimate, ch.e);
      ++powCalls;
    }
    const double c = (s.oldPower[j - 1] + p1) * ch.m * ch.coefficientPower * 0.5;
    q1[j] = UpdateNode(k, c, q0[j], q0[j - 1], q1[j - 1], lateral, lateralDt);
  }
}

// A slope step. A node's celerity depends on the old discharges only, so all of
// them are formed first (kept from the previous step while the node's mean is the
// same), then the nodes are swept from upstream to downstream.
void SlopeStep(double flowWidth, CellState& s, const NodeConstants& k, const SlopeConstants& sl,
               double lateral, std::string& warnings, long long& powCalls) {
  std::vector<double>& q0 = s.q0;
  std::vector<double>& q1 = s.q1;
  s.changed.clear();
  for (int j = 1; j <= s.n; ++j) {
    const double qm = (q0[j] + q0[j - 1]) * 0.5 / flowWidth;
    Remembered& slot = s.remembered[j];
    if (Bits(qm) != slot.argumentBits) {
      slot.argumentBits = Bits(qm);
      s.mean[j] = qm;
      s.changed.push_back(j);
    }
  }
  if (!s.changed.empty()) SlopeCelerities(sl, s.changed, s.mean, s.remembered, s.slope, powCalls);
  const double lateralDt = lateral * k.dt;
  double previousCelerity = 0;
  for (int j = 1; j <= s.n; ++j) {
    const Remembered& slot = s.remembered[j];
    if (!slot.converged) AppendPropagationWarning(warnings, previousCelerity);
    double c = slot.value;
    if (c < kMinimumSlopeCelerity) c = kMinimumSlopeCelerity;
    q1[j] = UpdateNode(k, c, q0[j], q0[j - 1], q1[j - 1], lateral, lateralDt);
    previousCelerity = c;
  }
}

// Lateral inflow of the previous and of the current hour (UpdateLateralInflow of
// rain_grid.h on the lean record).
struct HourInflow {
  double previous, now;
};

HourInflow HourlyLateralInflow(const LoopCell& cell, const RainWindows& rain, int window, int hour) {
  float now = 0, previous = 0;  // a cell without rain point gets no rain
  if (cell.rainPoint >= 0) {
    now = WindowRain(rain, window, hour, cell.rainPoint);
    previous = WindowRain(rain, window, hour - 1, cell.rainPoint);
  }
  return {LateralInflow(previous, cell.width, cell.flowLength),
          LateralInflow(now, cell.width, cell.flowLength)};
}

}  // namespace

void RunCellBlock(const CellBlock& block, const LoopConstants& run, const RainWindows& rain,
                  std::string& warnings, CellRunCounters& counters) {
  const LoopCell& cell = *block.cell;
  if (cell.kind != kChannelCell && cell.kind != kSlopeCell) {
    // Other kinds do nothing: their means stay 0 and their state as it is.
    std::fill(block.hourlyMeans, block.hourlyMeans + block.hourCount, 0.0f);
    if (block.outflow) {
      std::fill(block.outflow, block.outflow + std::size_t(block.hourCount) * run.stepsPerHour, 0.0f);
    }
    return;
  }
  if (run.scheme == kConservativeScheme) {
    RunConservativeCellBlock(block, run, rain, counters);
    return;
  }
  thread_local CellState s;
  PrepareState(s, run.spaceSteps, block.nodeState);
  const NodeConstants node = MakeNodeConstants(cell, run);
  const bool isChannel = cell.kind == kChannelCell;
  ChannelConstants channel{};
  SlopeConstants slope{};
  if (isChannel) {
    channel.m = run.manningExponent;
    channel.e = (channel.m - 1) / channel.m;
    channel.coefficientPower = std::pow(cell.coefficient, 1 / channel.m);
  } else {
    slope = MakeSlopeConstants(cell, run);
  }
  const int stepsPerHour = run.stepsPerHour;
  long long powCalls = 0;
  double rainApplied = 0, outflowVolume = 0;
  const double dt = run.timeStepSeconds;
  std::size_t index = 0;  // step within the block
  for (int h = 0; h < block.hourCount; ++h) {
    const HourInflow lateralInflow =
        HourlyLateralInflow(cell, rain, block.window, block.firstHour + h);
    double lateralPrevious = lateralInflow.previous;
    if (h == 0 && block.previousLateralInflow) lateralPrevious = *block.previousLateralInflow;
    const double lateralNow = lateralInflow.now;
    float hourSum = 0;
    const double added = block.addedLateralInflow ? *block.addedLateralInflow : 0.0;
    for (int step = 0; step < stepsPerHour; ++step, ++index) {
      double lateral = (lateralPrevious + lateralNow) * 0.5;
      if (added != 0.0) lateral += added;
      double inflow = 0;
      for (int k = 0; k < block.inflowCount; ++k) inflow += block.inflows[k][index];
      s.q1[0] = inflow;
      if (isChannel) {
        ChannelStep(s, node, channel, lateral, powCalls);
      } else {
        SlopeStep(cell.flowWidth, s, node, slope, lateral, warnings, powCalls);
      }
      const float out = static_cast<float>(s.q1[s.n]);
      if (block.rainApplied) {
        const double lateralDx = lateral * node.dx;
        for (int j = 1; j <= s.n; ++j) rainApplied += dt * lateralDx;
        outflowVolume += double(out) * dt;
      }
      if (block.outflow) block.outflow[index] = out;
      hourSum += out;
      s.q0.swap(s.q1);  // the new state becomes the old one; q1 is rewritten next step
      lateralPrevious = lateralNow;
    }
    block.hourlyMeans[h] = hourSum / static_cast<float>(stepsPerHour);
  }
  std::copy(s.q0.begin(), s.q0.end(), block.nodeState);
  if (block.rainApplied) *block.rainApplied += rainApplied;
  if (block.outflowVolume) *block.outflowVolume += outflowVolume;
  counters.nodeUpdates += (long long)index * s.n;
  counters.powCalls += powCalls;
}

}  // namespace runoff
