// What a calibration maximises: the fit of the simulated discharge to the observed
// one over the steps that hold both (fit_metrics.h), and with several gauges the
// mean of their objectives weighted by their upstream areas or equally. nse-log is the NSE of
// log(Q + e) with e a hundredth of the mean observation, which weighs the low flows
// as much as the floods and keeps hours without flow finite.
#pragma once

#include <string>
#include <vector>

#include "fit_metrics.h"

namespace runoff {

enum class Objective { Kge, Nse, NseLog };

// "kge", "nse" or "nse-log"; a usage error (UsageError) on any other name.
Objective ParseObjective(const std::string& name);
const char* ObjectiveName(Objective objective);

// The objective of a simulated series; NaN when it cannot be formed.
double ObjectiveValue(Objective objective, const std::vector<double>& simulated,
                      const std::vector<double>& observed);

enum class GaugeWeights { Area, Equal };

// sum of weight x objective over sum of weight, in the gauges' order (one gauge's
// objective as it is); NaN when any objective is NaN.
double CombinedObjective(const std::vector<double>& objectives, const std::vector<double>& weights);

// The score the search maximises: the objective, or kWorstScore for a candidate that
// did not run or whose objective is not a number. Finite, so that the local methods'
// models of the objective stay finite.
inline constexpr double kWorstScore = -1e9;
double ScoreOf(double objective);

}  // namespace runoff
