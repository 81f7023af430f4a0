#include "cell_solver.h"

#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <new>

#include "kinematic_wave.h"
#include "rain_grid.h"
#include "stop.h"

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

NodeConstants MakeNodeConstants(const GridCell& cell) {
  NodeConstants k;
  k.dt = cell.timeStepSeconds;
  k.dx = cell.spaceStepLength;
  k.theta = cell.differenceWeight;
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

SlopeConstants MakeSlopeConstants(const GridCell& cell) {
  SlopeConstants k;
  k.vs = cell.saturatedVelocity;
  k.beta = cell.conductivityExponent;
  k.dc = cell.capillaryDepth;
  k.d = cell.soilDepth;
  k.alpha = cell.surfaceCoefficient;
  k.m = cell.manningExponent;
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

// Everything a run of the cell carries from step to step.
struct CellState {
  // The cell's discharge arrays, moved here for the run: swapping them inside the
  // cell would write to the cell array, which other threads read around it.
  std::vector<double> q0;
  std::vector<double> q1;
  std::vector<Remembered> remembered;  // per node
  std::vector<double> oldPower;        // channel: q0[j]^e of this step
  std::vector<double> mean;            // slope: mean discharge per width of node j
  std::vector<int> changed;            // slope: nodes whose mean changed this step
  SlopeWorkspace slope;                // slope: nodes by regime
  int n;
};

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
void SlopeStep(const GridCell& cell, CellState& s, const NodeConstants& k,
               const SlopeConstants& sl, double lateral, std::string& warnings,
               long long& powCalls) {
  std::vector<double>& q0 = s.q0;
  std::vector<double>& q1 = s.q1;
  s.changed.clear();
  for (int j = 1; j <= s.n; ++j) {
    const double qm = (q0[j] + q0[j - 1]) * 0.5 / cell.flowWidth;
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

}  // namespace

// A cell's run in progress: its constants, its state and where it stands.
struct CellRun {
  GridCell& cell;
  const RunParameters& parameters;
  std::vector<const float*> upstreamSeries;
  CellState state;
  NodeConstants node{};
  ChannelConstants channel{};
  SlopeConstants slope{};
  bool isChannel = false;
  bool runs = false;        // kinds other than slope and channel do nothing
  float* outflow = nullptr;
  int nextHour = 0;         // hours of the period done so far
  std::size_t index = 0;    // step index over the whole period
  long long powCalls = 0;

  CellRun(GridCell& c, const RunParameters& p, std::vector<const float*> upstream)
      : cell(c),
        parameters(p),
        upstreamSeries(std::move(upstream)),
        state{std::move(c.dischargeOld), std::move(c.dischargeNew), {}, {}, {}, {}, {},
              c.spaceSteps} {}
};

void CellRunDeleter::operator()(CellRun* run) const { delete run; }

CellRunPointer StartCellRun(GridCell& cell, const RunParameters& parameters,
                            std::vector<const float*> upstreamSeries, bool keepOutflow) {
  const std::size_t hours = std::size_t(parameters.durationDays) * 24;
  try {
    cell.hourlyMeans.assign(hours, 0.0f);
    if (keepOutflow) {
      cell.outflowSeries.assign(hours * std::size_t(parameters.stepsPerHour), 0.0f);
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  }
  CellRunPointer run(new CellRun(cell, parameters, std::move(upstreamSeries)));
  run->runs = cell.kind == kChannelCell || cell.kind == kSlopeCell;
  run->outflow = keepOutflow ? cell.outflowSeries.data() : nullptr;
  CellState& s = run->state;
  s.remembered.resize(std::size_t(s.n) + 1);
  s.oldPower.resize(std::size_t(s.n) + 1);
  s.mean.resize(std::size_t(s.n) + 1);
  run->node = MakeNodeConstants(cell);
  run->isChannel = cell.kind == kChannelCell;
  if (run->isChannel) {
    ChannelConstants& ch = run->channel;
    ch.m = cell.manningExponent;
    ch.e = (ch.m - 1) / ch.m;
    ch.coefficientPower = std::pow(cell.channelCoefficient, 1 / ch.m);
  } else {
    run->slope = MakeSlopeConstants(cell);
  }
  return run;
}

void ContinueCellRun(CellRun& run, int hourCount, std::string& warnings) {
  GridCell& cell = run.cell;
  CellState& s = run.state;
  const int stepsPerHour = run.parameters.stepsPerHour;
  const int lastHour = std::min(run.nextHour + hourCount, run.parameters.durationDays * 24);
  if (!run.runs) {
    run.nextHour = lastHour;
    return;
  }
  for (; run.nextHour < lastHour; ++run.nextHour) {
    UpdateLateralInflow(cell, run.nextHour / 24 + 1, run.nextHour % 24 + 1);
    // Kept in locals within the hour: the cells of the grid lie side by side and
    // other threads work on the neighbours.
    double lateralPrevious = cell.lateralInflowPrev;
    const double lateralNow = cell.lateralInflowNow;
    float hourSum = 0;
    for (int step = 0; step < stepsPerHour; ++step, ++run.index) {
      const double lateral = (lateralPrevious + lateralNow) * 0.5;
      double inflow = 0;
      for (const float* series : run.upstreamSeries) inflow += series[run.index];
      s.q1[0] = inflow;
      if (run.isChannel) {
        ChannelStep(s, run.node, run.channel, lateral, run.powCalls);
      } else {
        SlopeStep(cell, s, run.node, run.slope, lateral, warnings, run.powCalls);
      }
      const float out = static_cast<float>(s.q1[s.n]);
      if (run.outflow) run.outflow[run.index] = out;
      hourSum += out;
      s.q0.swap(s.q1);  // the new state becomes the old one; q1 is rewritten next step
      lateralPrevious = lateralNow;
    }
    cell.lateralInflowPrev = lateralPrevious;
    cell.hourlyMeans[std::size_t(run.nextHour)] = hourSum / static_cast<float>(stepsPerHour);
  }
}

void FinishCellRun(CellRunPointer run, CellRunCounters* counters) {
  // Both arrays hold the final state, as after the plain step's copy.
  run->cell.dischargeNew = run->state.q0;
  run->cell.dischargeOld = std::move(run->state.q0);
  if (counters) {
    counters->nodeUpdates += (long long)run->index * run->state.n;
    counters->powCalls += run->powCalls;
  }
}
