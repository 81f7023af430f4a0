/*
 * Advances the discharge of one cell by one time step, node by node downstream. Both step
 * functions average the lateral inflow, put the upstream outflow at node 0, find a celerity for
 * each node and solve it with NodeUpdate; FinishStep then records the outflow and makes the new
 * state the old one. Steps must therefore run in time order, and upstream cells must have finished
 * the step first.
 */
#include "kinematic_wave.h"

#include <cmath>
#include <cstdio>

namespace runoff {

namespace {

// Summed outflow of the upstream cells at (day, hour, step), in double, slot order.
double UpstreamInflow(const GridCell& cell, std::size_t seriesIndex) {
  double sum = 0;
  for (int k = 0; k < cell.upstreamCount; ++k) {
    const std::vector<float>& series = cell.upstream[k]->outflowSeries;
    // The index is built from this cell's steps per hour, so upstream series must share that
    // layout.
    if (!series.empty()) sum += series[seriesIndex];  // a cell never run holds zeros
  }
  return sum;
}

std::size_t SeriesIndex(const GridCell& cell, int day, int hour, int step) {
  // With 4 steps per hour, day 2, hour 3, step 1 gives (24 + 2) * 4 + 1 = 105.
  return (std::size_t(day - 1) * 24 + std::size_t(hour - 1)) * std::size_t(cell.stepsPerHour) +
         std::size_t(step);
}

// The weighted implicit update of node j for celerity c.
double NodeUpdate(const GridCell& cell, int j, double c, double lateral) {
  const std::vector<double>& q0 = cell.dischargeOld;
  const std::vector<double>& q1 = cell.dischargeNew;
  const double dt = cell.timeStepSeconds;
  const double dx = cell.spaceStepLength;
  const double theta = cell.differenceWeight;
  // The unknown enters linearly, so one division solves it. With theta 1, c 1, dt = dx, no lateral
  // inflow, q0[j] = 2 and q1[j - 1] = 4, the result is (2 + 4) / 2 = 3.
  const double numerator =
      q0[j] + c * (theta * (dt / dx * q1[j - 1] + lateral * dt) -
                   (1 - theta) * dt * ((q0[j] - q0[j - 1]) / dx - lateral));
  const double denominator = 1 + c * dt * theta / dx;
  double q = numerator / denominator;
  // The explicit part can overshoot on a steep fall. A negative discharge would give NaN in the
  // fractional powers of the next celerity.
  if (q < 0) q = 0;
  return q;
}

// Outflow, shift of the new state into the old one, and the lateral-inflow hand-over.
void FinishStep(GridCell& cell, std::size_t seriesIndex) {
  const int n = cell.spaceSteps;
  cell.outflowSeries[seriesIndex] = static_cast<float>(cell.dischargeNew[n]);
  for (int i = 0; i <= n; ++i) cell.dischargeOld[i] = cell.dischargeNew[i];
  // Until the caller sets a new lateralInflowNow, later steps average two equal values.
  cell.lateralInflowPrev = cell.lateralInflowNow;
}

}  // namespace

Celerity PropagationSpeed(const GridCell& cell, double qm) {
  const double vs = cell.saturatedVelocity;
  const double beta = cell.conductivityExponent;
  const double dc = cell.capillaryDepth;
  const double d = cell.soilDepth;
  const double alpha = cell.surfaceCoefficient;
  const double m = cell.manningExponent;
  const double qc = vs / beta * dc;  // discharge of the full capillary layer
  if (qc > qm) {
    // Inverts q = vs * dc / beta * (h / dc)^beta. The slope reaches vs at h = dc, so the celerity
    // joins the next regime without a jump.
    const double h = dc * std::pow(qm * beta / (vs * dc), 1 / beta);
    return {vs * std::pow(h / dc, beta - 1), true};
  }
  if (qc + (d - dc) * vs > qm) return {vs, true};

  // Overland flow: solve q(h) = qm for h > D by Newton's method.
  double h = d + std::pow((qm - qc - (d - dc) * vs) / alpha, 1 / m);
  // The start counts all excess as surface flow, so q begins at or above qm, by (h - d) * vs.
  double b = std::pow(h - d, m - 1);
  double q = qc + (h - dc) * vs + alpha * (h - d) * b;
  const double tolerance = kNewtonToleranceFactor * cell.spaceStepLength;
  bool converged = false;
  for (int k = 0;; ++k) {
    h = h - (q - qm) / (vs + alpha * m * b);
    b = std::pow(h - d, m - 1);
    const double qn = alpha * b * (h - d) + qc + (h - dc) * vs;
    // Convergence is judged by the change in q between iterations, not by its distance from qm.
    if (std::fabs(qn - q) < tolerance) {
      converged = true;
      break;
    }
    q = qn;
    // A NaN fails every tolerance comparison, so it also ends here, unconverged.
    if (k > kNewtonStepLimit) break;
  }
  return {vs + alpha * m * b, converged};
}

void AppendPropagationWarning(std::string& warnings, double previousCelerity) {
  char number[64];
  std::snprintf(number, sizeof number, "%.3g", previousCelerity);
  warnings += "Warning at PropagationSpeed.\n\nC : ";
  warnings += number;
  warnings += '\n';
}

void ChannelKinematicStep(GridCell& cell, int day, int hour, int step) {
  const std::size_t index = SeriesIndex(cell, day, hour, step);
  const double lateral = (cell.lateralInflowPrev + cell.lateralInflowNow) * 0.5;
  cell.dischargeNew[0] = UpstreamInflow(cell, index);
  const double m = cell.manningExponent;
  const double e = (m - 1) / m;
  const double dx = cell.spaceStepLength;
  const std::vector<double>& q0 = cell.dischargeOld;
  const std::vector<double>& q1 = cell.dischargeNew;
  for (int j = 1; j <= cell.spaceSteps; ++j) {
    // dQ/dA of Q = a A^m, averaged over the old upstream discharge and an estimate
    // of the new one here.
    const double p0 = std::pow(q0[j - 1], e);
    // q1[j - 1] was solved just before. The lateral term lets a dry channel start: without it c
    // would be 0 and NodeUpdate would return the old 0.
    const double estimate = lateral * dx + (q0[j - 1] + q1[j - 1]) * 0.5;
    const double p1 = std::pow(q0[j] > estimate ? q0[j] : estimate, e);
    // From Q = a A^m follows dQ/dA = m a^(1/m) Q^e. With m = 5/3, a = 1 and Q = 32 at both ends, c
    // = 5/3 * 4, about 6.67.
    const double c = (p0 + p1) * m * std::pow(cell.channelCoefficient, 1 / m) * 0.5;
    cell.dischargeNew[j] = NodeUpdate(cell, j, c, lateral);
  }
  FinishStep(cell, index);
}

void SlopeKinematicStep(GridCell& cell, int day, int hour, int step, std::string& warnings) {
  const std::size_t index = SeriesIndex(cell, day, hour, step);
  const double lateral = (cell.lateralInflowPrev + cell.lateralInflowNow) * 0.5;
  cell.dischargeNew[0] = UpstreamInflow(cell, index);
  const std::vector<double>& q0 = cell.dischargeOld;
  double previousCelerity = 0;
  for (int j = 1; j <= cell.spaceSteps; ++j) {
    // Only old values enter here, unlike in the channel step.
    const double qm = (q0[j] + q0[j - 1]) * 0.5 / cell.flowWidth;
    Celerity celerity = PropagationSpeed(cell, qm);
    if (!celerity.converged) AppendPropagationWarning(warnings, previousCelerity);
    double c = celerity.value;
    // At celerity 0 NodeUpdate returns the old discharge, so a dry slope would never respond to
    // lateral inflow.
    if (c < kMinimumSlopeCelerity) c = kMinimumSlopeCelerity;
    cell.dischargeNew[j] = NodeUpdate(cell, j, c, lateral);
    previousCelerity = c;
  }
  FinishStep(cell, index);
}

}  // namespace runoff
