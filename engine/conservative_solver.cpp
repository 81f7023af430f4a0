#include "conservative_solver.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cell_storage.h"
#include "rain_grid.h"

namespace runoff {

namespace {

struct NodeSolve {
  double storage;  // A1
  double flux;     // F_j
};

// The discharge and dQ/dA at a storage, carried from step to step so that a node's
// iteration starts from the values of its old storage.
struct NodeValue {
  double discharge = 0, slope = 0;
};

// Solves dx (A - a0) + dt w f(A) = dt r for A in [0, a0 + dt r / dx], where g(0) <= 0
// and g of the upper end >= 0 (f >= 0). Newton's steps from a0 stay inside a
// shrinking bracket (halving it where a step would leave it) until a step moves A
// by less than 1e-6 of it; the storage is then formed from the fluxes, so the water
// balances whatever the iteration leaves.
double SolveStorage(const StorageRelation& cell, double dx, double dt, double w, double a0,
                    NodeValue old, double r, NodeValue& value, long long& evaluations) {
  double low = 0;
  double high = a0 + dt * r / dx;
  if (!(high > 0)) {
    value = {0, 0};
    return 0;
  }
  // Newton's first step starts from the old storage, whose discharge and slope are
  // known, even where it lies above the bracket (a node that drains).
  double a = a0;
  NodeValue at = old;
  for (int i = 0; i < 100; ++i) {
    const double g = dx * (a - a0) + dt * w * at.discharge - dt * r;
    if (g == 0 && a <= high) break;
    if (g > 0) high = std::min(high, a); else low = std::max(low, a);
    double next = a - g / (dx + dt * w * at.slope);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    // A step below 1e-6 of A is the last: the discharge there is the tangent's to
    // about 1e-12 of it (the error of Newton's method is of second order), far below
    // the single precision of the outflow.
    if (std::fabs(next - a) <= 1e-6 * a) {
      at.discharge += at.slope * (next - a);
      a = next;
      break;
    }
    a = next;
    at.discharge = DischargeOfStorage(cell, a, &at.slope);
    ++evaluations;
  }
  value = at;
  return a;
}

NodeSolve SolveNode(const StorageRelation& cell, double theta, double dx, double dt, double lateralDx,
                    double fluxAbove, double a0, NodeValue& value, long long& evaluations) {
  const double inflow = lateralDx + fluxAbove;  // what enters the node, per second
  const double f0 = value.discharge, oldSlope = value.slope;
  double w = theta;
  double r = inflow - (1 - theta) * f0;
  if (dx * a0 + dt * r < 0) {  // the explicit part would drain more than the node holds
    w = 1;
    r = inflow;
  }
  NodeSolve out;
  if (w == 0) {
    out.storage = a0 + dt * r / dx;
  } else {
    out.storage = SolveStorage(cell, dx, dt, w, a0, value, r, value, evaluations);
  }
  out.flux = w == 0 ? f0 : w == theta ? w * value.discharge + (1 - w) * f0 : value.discharge;
  // The storage from the fluxes, so that the node's water balances to rounding.
  out.storage = a0 + dt * (inflow - out.flux) / dx;
  if (out.storage < 0) {  // only with negative rain: the node empties, the rest flows on
    out.storage = 0;
    out.flux = inflow + dx * a0 / dt;
  }
  // The next step starts from the relation at the storage kept, so that a run
  // depends on the storages alone (the same bytes however the hours are blocked).
  if (out.storage != a0) {
    value.discharge = DischargeOfStorage(cell, out.storage, &value.slope);
    ++evaluations;
  } else {
    value = {f0, oldSlope};
  }
  return out;
}

struct ConservativeState {
  std::vector<double> storage;    // A at nodes 1..n
  std::vector<NodeValue> value;   // f(A) and dQ/dA at nodes 1..n
};

}  // namespace

void RunConservativeCellBlock(const CellBlock& block, const LoopConstants& run, const RainWindows& rain,
                              CellRunCounters& counters) {
  const LoopCell& cell = *block.cell;
  const StorageRelation relation = MakeStorageRelation(cell, run);
  const int n = run.spaceSteps;
  thread_local ConservativeState s;
  s.storage.assign(block.nodeState, block.nodeState + n + 1);
  s.value.resize(std::size_t(n) + 1);
  long long evaluations = 0;
  for (int j = 1; j <= n; ++j) {
    NodeValue& v = s.value[std::size_t(j)];
    v.discharge = DischargeOfStorage(relation, s.storage[std::size_t(j)], &v.slope);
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
    double lateral = LateralInflow(rainNow, cell.width, cell.flowLength);
    // Another model's runoff routed by this one enters as the rain does.
    if (block.addedLateralInflow && *block.addedLateralInflow != 0.0) lateral += *block.addedLateralInflow;
    const double lateralDx = lateral * dx;
    float hourSum = 0;
    for (int step = 0; step < stepsPerHour; ++step, ++index) {
      inflow = 0;
      for (int k = 0; k < block.inflowCount; ++k) inflow += block.inflows[k][index];
      double fluxAbove = inflow;
      for (int j = 1; j <= n; ++j) {
        const NodeSolve node = SolveNode(relation, run.differenceWeight, dx, dt, lateralDx, fluxAbove,
                                         s.storage[std::size_t(j)], s.value[std::size_t(j)], evaluations);
        s.storage[std::size_t(j)] = node.storage;
        fluxAbove = node.flux;
        rainApplied += dt * lateralDx;
      }
      // The outflow as the cell below reads it; the last node books that value.
      const float out = static_cast<float>(fluxAbove);
      const double booked = s.storage[std::size_t(n)] + dt * (fluxAbove - double(out)) / dx;
      if (booked != s.storage[std::size_t(n)]) {
        s.storage[std::size_t(n)] = std::max(booked, 0.0);
        NodeValue& v = s.value[std::size_t(n)];
        v.discharge = DischargeOfStorage(relation, s.storage[std::size_t(n)], &v.slope);
        ++evaluations;
      }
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
