/*
 * Scores a simulated series against an observed one. CompareSeries first keeps the steps where
 * both hold a value, then takes the means, then the deviations from them, and derives the measures
 * from those sums. Undefined ratios become NaN and pass on into each measure built from them.
 */
#include "fit_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN denominator also passes the test, and the division then yields NaN.
double Ratio(double numerator, double denominator) {
  return denominator != 0 ? numerator / denominator : kNaN;
}

}  // namespace

SeriesPeak FindPeak(const std::vector<double>& values) {
  SeriesPeak peak{kNaN, 0};
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) continue;
    // Hour 0 marks that nothing has been found yet; without that test the first value would be
    // compared with NaN and never taken. The strict comparison keeps the first of equal peaks:
    // NaN, 2, 5, 5 gives 5 at hour 3.
    if (peak.hour == 0 || values[k] > peak.value) peak = {values[k], std::int64_t(k) + 1};
  }
  return peak;
}

FitMetrics CompareSeries(const std::vector<double>& simulated, const std::vector<double>& observed) {
  const std::size_t count = std::min(simulated.size(), observed.size());
  std::vector<double> s, o;
  // The sums use the compact s and o, but the peaks need these full-length copies: a gap stays as
  // NaN, so the hours still count from the start of the series.
  std::vector<double> pairedSimulated(count, kNaN), pairedObserved(count, kNaN);
  for (std::size_t k = 0; k < count; ++k) {
    if (std::isnan(simulated[k]) || std::isnan(observed[k])) continue;
    s.push_back(simulated[k]);
    o.push_back(observed[k]);
    pairedSimulated[k] = simulated[k];
    pairedObserved[k] = observed[k];
  }
  FitMetrics fit;
  fit.steps = fit.hours = static_cast<std::int64_t>(s.size());
  const double n = static_cast<double>(s.size());
  double sumS = 0, sumO = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    sumS += s[k];
    sumO += o[k];
  }
  const double meanS = Ratio(sumS, n), meanO = Ratio(sumO, n);
  // Deviations from the means in a second pass: a one-pass sum of squares loses the
  // variance of a large base flow to cancellation.
  double sumError = 0, squaredError = 0, spreadS = 0, spreadO = 0, coSpread = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const double error = s[k] - o[k];
    sumError += error;
    squaredError += error * error;
    spreadS += (s[k] - meanS) * (s[k] - meanS);
    spreadO += (o[k] - meanO) * (o[k] - meanO);
    coSpread += (s[k] - meanS) * (o[k] - meanO);
  }
  // With s = 2, 4 and o = 1, 3 the means are 3 and 2, and squaredError and spreadO are both 2, so
  // NSE is 0. Correlation and variability are 1 and bias is 1.5, which gives a KGE of 0.5.
  fit.nse = 1 - Ratio(squaredError, spreadO);
  fit.correlation = Ratio(coSpread, std::sqrt(spreadS * spreadO));
  fit.variability = std::sqrt(Ratio(spreadS, spreadO));  // the 1/n of both cancels
  fit.bias = Ratio(meanS, meanO);
  fit.kge = 1 - std::sqrt((fit.correlation - 1) * (fit.correlation - 1) +
                          (fit.variability - 1) * (fit.variability - 1) +
                          (fit.bias - 1) * (fit.bias - 1));
  fit.pbiasPercent = 100 * Ratio(sumError, sumO);
  fit.rmse = std::sqrt(Ratio(squaredError, n));
  fit.observedPeak = FindPeak(pairedObserved);
  fit.simulatedPeak = FindPeak(pairedSimulated);
  fit.peakErrorPercent =
      100 * Ratio(fit.simulatedPeak.value - fit.observedPeak.value, fit.observedPeak.value);
  fit.peakTimingHours = fit.hours > 0 ? fit.simulatedPeak.hour - fit.observedPeak.hour : 0;
  return fit;
}

}  // namespace runoff
