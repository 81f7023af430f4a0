#include "water_balance.h"

#include <charconv>
#include <cstdio>

namespace runoff {

double DayRainVolume(const RunPlan& plan, const double* rain) {
  double volume = 0;
  for (int p = 0; p < plan.Count(); ++p) volume += rain[p];
  return volume;
}

double DayOutflowVolume(const RunPlan& plan, const double* outflow) {
  double volume = 0;
  for (int p = 0; p < plan.Count(); ++p) {
    if (plan.reader[std::size_t(p)] < 0) volume += outflow[p];
  }
  return volume;
}

double HeldVolume(const double* held, int count) {
  double sum = 0;
  for (int p = 0; p < count; ++p) sum += held[p];
  return sum;
}

namespace {

// ",residual,share" of rain, outflow and the change of the water held.
std::string Residual(double rain, double outflow, double change) {
  const double residual = rain - outflow - change;
  char text[80];
  if (rain != 0) {
    std::snprintf(text, sizeof text, ",%.17g,%.17g", residual, residual / rain);
  } else {
    std::snprintf(text, sizeof text, ",%.17g,", residual);
  }
  return text;
}

}  // namespace

std::string WaterBalanceLine(int day, double rain, double outflow, double held, double heldBefore,
                             BalanceTotals& totals) {
  totals.rain += rain;
  totals.outflow += outflow;
  char text[96];
  std::snprintf(text, sizeof text, "%d,%.17g,%.17g,%.17g", day, rain, outflow, held);
  std::string line = text;
  line += Residual(rain, outflow, held - heldBefore);
  std::snprintf(text, sizeof text, ",%.17g,%.17g", totals.rain, totals.outflow);
  line += text;
  line += Residual(totals.rain, totals.outflow, held - totals.heldAtStart);
  return line + "\n";
}

std::string BalanceTotalsText(const BalanceTotals& totals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g", totals.rain, totals.outflow, totals.heldAtStart);
  return text;
}

bool ReadBalanceTotals(const std::string& text, BalanceTotals& totals) {
  double values[3];
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (double& value : values) {
    while (at < end && *at == ' ') ++at;
    const auto read = std::from_chars(at, end, value);
    if (read.ec != std::errc()) return false;
    at = read.ptr;
  }
  totals = {values[0], values[1], values[2]};
  return true;
}

}  // namespace runoff
