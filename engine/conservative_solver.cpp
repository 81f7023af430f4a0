#include "conservative_solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cell_storage.h"
#include "rain_grid.h"

namespace runoff {

namespace {

struct NodeSolve {
  double storage;    // A1
  double discharge;  // f(A1)
  double flux;       // F_j
};

// Solves dx (A - a0) + dt w f(A) = dt r for A in [0, high] with f(0) = 0 and g(0) <= 0.
double SolveStorage(const LoopCell& cell, const LoopConstants& k, double dx, double dt, double w,
                    double a0, double r, double& discharge, long long& evaluations) {
  double low = 0;
  double high = a0 + dt * r / dx;
  if (!(high > 0)) {
    discharge = 0;
    return 0;
  }
  double a = std::clamp(a0, low, high);
  if (!(a > low && a < high)) a = 0.5 * (low + high);
  double f = 0;
  for (int i = 0; i < 200; ++i) {
    double slope = 0;
    f = DischargeOfStorage(cell, k, a, &slope);
    ++evaluations;
    const double g = dx * (a - a0) + dt * w * f - dt * r;
    if (g == 0) break;
    if (g > 0) high = a; else low = a;
    const double dg = dx + dt * w * slope;
    double next = a - g / dg;
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (next == a || std::fabs(next - a) <= 4e-16 * a) {
      a = next;
      f = DischargeOfStorage(cell, k, a);
      ++evaluations;
      break;
    }
    a = next;
  }
  discharge = f;
  return a;
}

NodeSolve SolveNode(const LoopCell& cell, const LoopConstants& k, double dx, double dt, double lateralDx,
                    double fluxAbove, double a0, double f0, long long& evaluations) {
  const double theta = k.differenceWeight;
  const double inflow = lateralDx + fluxAbove;  // what enters the node, per second
  double w = theta;
  double r = inflow - (1 - theta) * f0;
  if (dx * a0 + dt * r < 0) {  // the explicit part would drain more than the node holds
    w = 1;
    r = inflow;
  }
  NodeSolve out;
  if (w == 0) {
    out.storage = a0 + dt * r / dx;
    out.discharge = DischargeOfStorage(cell, k, std::max(out.storage, 0.0));
    ++evaluations;
  } else {
    out.storage = SolveStorage(cell, k, dx, dt, w, a0, r, out.discharge, evaluations);
  }
  out.flux = w * out.discharge + (1 - w) * (w == theta ? f0 : 0.0);
  // The storage from the fluxes, so that the node's water balances to rounding.
  out.storage = a0 + dt * (inflow - out.flux) / dx;
  if (out.storage < 0) {  // only with negative rain: the node empties, the rest flows on
    out.storage = 0;
    out.flux = inflow + dx * a0 / dt;
  }
  return out;
}

struct ConservativeState {
  std::vector<double> storage;    // A at nodes 1..n
  std::vector<double> discharge;  // f(A) at nodes 1..n
};

}  // namespace

void RunConservativeCellBlock(const CellBlock& block, const LoopConstants& run, const RainWindows& rain,
                              CellRunCounters& counters) {
  const LoopCell& cell = *block.cell;
  const int n = run.spaceSteps;
  thread_local ConservativeState s;
  s.storage.assign(block.nodeState, block.nodeState + n + 1);
  s.discharge.resize(std::size_t(n) + 1);
  long long evaluations = 0;
  for (int j = 1; j <= n; ++j) {
    s.discharge[std::size_t(j)] = DischargeOfStorage(cell, run, s.storage[std::size_t(j)]);
    ++evaluations;
  }
  const double dt = run.timeStepSeconds;
  const double dx = cell.spaceStepLength;
  const int stepsPerHour = run.stepsPerHour;
  double rainApplied = 0, outflowVolume = 0;
  double inflow = s.storage[0];
  std::size_t index = 0;
  for (int h = 0; h < block.hourCount; ++h) {
    const float rainNow =
        cell.rainPoint >= 0 ? WindowRain(rain, block.window, block.firstHour + h, cell.rainPoint) : 0.0f;
    const double lateral = LateralInflow(rainNow, cell.width, cell.flowLength);
    const double lateralDx = lateral * dx;
    float hourSum = 0;
    for (int step = 0; step < stepsPerHour; ++step, ++index) {
      inflow = 0;
      for (int k = 0; k < block.inflowCount; ++k) inflow += block.inflows[k][index];
      double fluxAbove = inflow;
      for (int j = 1; j <= n; ++j) {
        const NodeSolve node = SolveNode(cell, run, dx, dt, lateralDx, fluxAbove,
                                         s.storage[std::size_t(j)], s.discharge[std::size_t(j)], evaluations);
        s.storage[std::size_t(j)] = node.storage;
        s.discharge[std::size_t(j)] = node.discharge;
        fluxAbove = node.flux;
        rainApplied += dt * lateralDx;
      }
      // The outflow as the cell below reads it; the last node books that value.
      const float out = static_cast<float>(fluxAbove);
      const double booked = s.storage[std::size_t(n)] + dt * (fluxAbove - double(out)) / dx;
      s.storage[std::size_t(n)] = std::max(booked, 0.0);
      outflowVolume += double(out) * dt;
      if (block.outflow) block.outflow[index] = out;
      hourSum += out;
    }
    block.hourlyMeans[h] = hourSum / static_cast<float>(stepsPerHour);
  }
  s.storage[0] = inflow;
  std::copy(s.storage.begin(), s.storage.end(), block.nodeState);
  if (block.rainApplied) *block.rainApplied += rainApplied;
  if (block.outflowVolume) *block.outflowVolume += outflowVolume;
  counters.nodeUpdates += (long long)index * n;
  counters.powCalls += evaluations;
}

}  // namespace runoff
