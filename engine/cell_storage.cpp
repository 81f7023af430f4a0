/*
 * Converts between the water stored at a node and its discharge, in both directions, and maps and
 * checks the scheme setting. MakeStorageRelation forms a cell's constants, from which the forward
 * function evaluates the channel power law or the slope layer the depth falls in. The inverse
 * searches for the storage by calling the forward function and its derivative repeatedly.
 */
#include "cell_storage.h"

#include <cmath>

#include "cell_grid.h"
#include "stop.h"

namespace runoff {

const char* SchemeName(int scheme) { return scheme == kConservativeScheme ? "conservative" : "specified"; }

int SchemeOfName(const std::string& name) {
  if (name == "specified") return kSpecifiedScheme;
  if (name == "conservative") return kConservativeScheme;
  return -1;
}

void CheckScheme(const RunParameters& parameters) {
  // The sign test comes first, so the remainder is never taken by 0. A step of 300 passes; 700
  // leaves 100 and stops.
  if (parameters.scheme == kConservativeScheme &&
      (parameters.timeStepSeconds <= 0 || 3600 % parameters.timeStepSeconds != 0)) {
    Stop("param-event.dat: the conservative scheme needs a time step that divides 3600 seconds; timeStepSeconds is " +
         std::to_string(parameters.timeStepSeconds) + ".");
  }
}

namespace {

// x^e, by products where e is a whole number from 0 to 8 (the usual conductivity
// exponents), which costs a fraction of a power.
double WholePower(double x, double e) {
  // The range test precedes the cast, which is undefined for values int cannot hold. A
  // conductivity exponent of 4 arrives as 3 and costs three products.
  if (e >= 0 && e <= 8 && e == double(int(e))) {
    double p = 1;
    for (int i = int(e); i > 0; --i) p *= x;
    return p;
  }
  return std::pow(x, e);
}

}  // namespace

StorageRelation MakeStorageRelation(const LoopCell& cell, const LoopConstants& k) {
  StorageRelation r;
  r.channel = cell.kind == kChannelCell;
  r.m = k.manningExponent;
  r.mMinusOne = r.m - 1;
  r.coefficient = cell.coefficient;
  r.coefficientM = r.coefficient * r.m;
  r.width = cell.flowWidth;
  r.inverseWidth = 1 / cell.flowWidth;
  r.vs = cell.saturatedVelocity;
  r.betaMinusOne = k.conductivityExponent - 1;
  r.dc = k.capillaryDepth;
  r.inverseDc = 1 / k.capillaryDepth;
  r.d = k.soilDepth;
  r.qc = r.vs / k.conductivityExponent * r.dc;
  // At h = 0 the capillary slope vs (h / dc)^(beta - 1) is vs for beta = 1 and 0 for a larger
  // beta.
  r.emptySlope = !r.channel && k.conductivityExponent == 1 ? r.vs : 0;
  return r;
}

double DischargeOfStorage(const StorageRelation& r, double storage, double* derivative) {
  if (!(storage > 0)) {
    // The slope of the relation at an empty node (0 where it starts flat).
    if (derivative) *derivative = r.emptySlope;
    return 0;
  }
  if (r.channel) {
    const double power = std::pow(storage, r.mMinusOne);
    if (derivative) *derivative = r.coefficientM * power;
    return r.coefficient * power * storage;
  }
  const double h = storage * r.inverseWidth;
  double q, slope;
  if (h <= r.dc) {
    const double relative = h * r.inverseDc;
    // With vs = 2, dc = 3 and beta = 3, qc is 2; h = 1.5 then gives ratio 0.25, slope 0.5 and q
    // 0.25. At h = dc the slope reaches vs, matching the next layer.
    const double ratio = WholePower(relative, r.betaMinusOne);
    slope = r.vs * ratio;
    q = r.qc * ratio * relative;
  } else if (h <= r.d) {
    slope = r.vs;
    q = r.qc + r.vs * (h - r.dc);
  } else {
    const double over = std::pow(h - r.d, r.mMinusOne);
    slope = r.vs + r.coefficientM * over;
    q = r.qc + r.vs * (h - r.dc) + r.coefficient * over * (h - r.d);
  }
  // Since Q = W q(A / W), the width cancels in dQ/dA, so only the discharge is multiplied by it.
  if (derivative) *derivative = slope;
  return q * r.width;
}

double DischargeOfStorage(const LoopCell& cell, const LoopConstants& k, double storage, double* derivative) {
  return DischargeOfStorage(MakeStorageRelation(cell, k), storage, derivative);
}

double StorageOfDischarge(const LoopCell& cell, const LoopConstants& k, double discharge) {
  if (!(discharge > 0) || (cell.kind != kChannelCell && cell.kind != kSlopeCell)) return 0;
  // A bracket [low, high] with f(low) <= Q <= f(high), grown from a first guess.
  double high = cell.kind == kChannelCell ? std::pow(discharge / cell.coefficient, 1 / k.manningExponent)
                                          : cell.flowWidth * k.capillaryDepth;
  if (!(high > 0) || !std::isfinite(high)) high = 1;
  double low = 0;
  // Moving low up to each failed high keeps the root bracketed; 2100 doublings span the whole
  // range of double.
  for (int i = 0; i < 2100 && DischargeOfStorage(cell, k, high) < discharge; ++i) {
    low = high;
    high *= 2;
  }
  double a = 0.5 * (low + high);
  if (cell.kind == kChannelCell) a = std::pow(discharge / cell.coefficient, 1 / k.manningExponent);
  if (!(a > low && a < high)) a = 0.5 * (low + high);
  for (int i = 0; i < 200; ++i) {
    double slope = 0;
    const double g = DischargeOfStorage(cell, k, a, &slope) - discharge;
    if (g == 0) return a;
    if (g > 0) high = a; else low = a;
    // A zero slope would divide by zero, so the bracket is halved instead, as it is when Newton's
    // step leaves it.
    double next = slope > 0 ? a - g / slope : 0.5 * (low + high);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (next == a || high - low <= 0) return next;
    // Converged when the step no longer moves the last bits.
    if (std::fabs(next - a) <= 4e-16 * a) return next;
    a = next;
  }
  return a;
}

}  // namespace runoff
