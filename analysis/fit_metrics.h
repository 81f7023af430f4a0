// How well a simulated discharge series fits an observed one, in double precision
// over the steps (hours, or the days of a daily record) that hold both values (a NaN
// in either series leaves the step out). Steps count from 1.
//
// NSE (Nash and Sutcliffe 1970): 1 - sum (s - o)^2 / sum (o - mean o)^2.
// KGE (Gupta, Kling, Yilmaz and Martinez 2009): 1 - sqrt((r - 1)^2 + (alpha - 1)^2 +
// (beta - 1)^2), r the linear correlation, alpha = sd s / sd o with population
// standard deviations, beta = mean s / mean o.
// PBIAS: 100 x sum (s - o) / sum o (positive when the simulation is too high).
// A measure whose denominator is 0 (a constant observation, no hours) is NaN.
#pragma once

#include <cstdint>
#include <vector>

namespace runoff {

struct SeriesPeak {
  double value = 0;       // NaN when the series holds no value
  std::int64_t hour = 0;  // first hour of the largest value; 0 when there is none
};

// The largest value that is not NaN and the first hour it occurs.
SeriesPeak FindPeak(const std::vector<double>& values);

struct FitMetrics {
  std::int64_t steps = 0;  // steps with both values: hours, or days of a daily record
  std::int64_t hours = 0;  // hours with both values (the hours those steps cover)
  double nse = 0;
  double kge = 0;
  double correlation = 0;
  double variability = 0;  // alpha
  double bias = 0;         // beta
  double pbiasPercent = 0;
  double rmse = 0;  // m3/s
  SeriesPeak observedPeak;
  SeriesPeak simulatedPeak;  // over the same hours
  double peakErrorPercent = 0;        // 100 x (simulated - observed) / observed peak
  std::int64_t peakTimingHours = 0;   // simulated minus observed peak hour
};

FitMetrics CompareSeries(const std::vector<double>& simulated, const std::vector<double>& observed);

}  // namespace runoff
