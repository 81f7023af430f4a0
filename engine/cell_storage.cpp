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
  if (e >= 0 && e <= 8 && e == double(int(e))) {
    double p = 1;
    for (int i = int(e); i > 0; --i) p *= x;
    return p;
  }
  return std::pow(x, e);
}

}  // namespace

double DischargeOfStorage(const LoopCell& cell, const LoopConstants& k, double storage, double* derivative) {
  if (!(storage > 0)) {
    if (derivative) {
      // The slope of the relation at an empty node (0 where it starts flat).
      *derivative = cell.kind == kSlopeCell && k.conductivityExponent == 1 ? cell.saturatedVelocity : 0;
    }
    return 0;
  }
  const double m = k.manningExponent;
  if (cell.kind == kChannelCell) {
    const double a = cell.coefficient;
    const double power = std::pow(storage, m - 1);
    if (derivative) *derivative = m * a * power;
    return a * power * storage;
  }
  const double w = cell.flowWidth, vs = cell.saturatedVelocity, beta = k.conductivityExponent;
  const double dc = k.capillaryDepth, d = k.soilDepth, alpha = cell.coefficient;
  const double h = storage / w;
  const double qc = vs / beta * dc;
  double q, slope;
  if (h <= dc) {
    const double ratio = WholePower(h / dc, beta - 1);
    slope = vs * ratio;
    q = qc * ratio * (h / dc);
  } else if (h <= d) {
    slope = vs;
    q = qc + vs * (h - dc);
  } else {
    const double over = std::pow(h - d, m - 1);
    slope = vs + alpha * m * over;
    q = qc + vs * (h - dc) + alpha * over * (h - d);
  }
  if (derivative) *derivative = slope;
  return q * w;
}

double StorageOfDischarge(const LoopCell& cell, const LoopConstants& k, double discharge) {
  if (!(discharge > 0) || (cell.kind != kChannelCell && cell.kind != kSlopeCell)) return 0;
  // A bracket [low, high] with f(low) <= Q <= f(high), grown from a first guess.
  double high = cell.kind == kChannelCell ? std::pow(discharge / cell.coefficient, 1 / k.manningExponent)
                                          : cell.flowWidth * k.capillaryDepth;
  if (!(high > 0) || !std::isfinite(high)) high = 1;
  double low = 0;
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
