/*
 * Turns a simulated and an observed series into one number to maximise. ObjectiveValue scores one
 * gauge, CombinedObjective merges several gauges, and ScoreOf makes the result finite for the
 * search. Until that last step NaN stands for an objective that cannot be formed.
 */
#include "objective.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "arguments.h"

namespace runoff {

// The names must stay the same as those ObjectiveName gives back.
Objective ParseObjective(const std::string& name) {
  if (name == "kge") return Objective::Kge;
  if (name == "nse") return Objective::Nse;
  if (name == "nse-log") return Objective::NseLog;
  FailUsage("--objective: '" + name + "' is none of kge, nse, nse-log.");
}

const char* ObjectiveName(Objective objective) {
  switch (objective) {
    case Objective::Kge: return "kge";
    case Objective::Nse: return "nse";
    case Objective::NseLog: return "nse-log";
  }
  return "";
}

namespace {

// A NaN stays NaN through the logarithm, so missing steps are still missing in the comparison.
std::vector<double> LogOf(const std::vector<double>& values, double offset) {
  std::vector<double> logs(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) logs[k] = std::log(values[k] + offset);
  return logs;
}

}  // namespace

double ObjectiveValue(Objective objective, const std::vector<double>& simulated,
                      const std::vector<double>& observed) {
  switch (objective) {
    case Objective::Kge: return CompareSeries(simulated, observed).kge;
    case Objective::Nse: return CompareSeries(simulated, observed).nse;
    case Objective::NseLog: {
      double sum = 0;
      std::int64_t count = 0;
      for (std::size_t k = 0; k < observed.size() && k < simulated.size(); ++k) {
        if (std::isnan(observed[k]) || std::isnan(simulated[k])) continue;
        sum += observed[k];
        ++count;
      }
      if (count == 0) return std::numeric_limits<double>::quiet_NaN();
      // A mean observation of 5 m3/s gives an offset of 0.05. The floor of 1e-9 keeps the
      // logarithm of a zero flow finite when every observation is zero.
      const double offset = std::max(sum / double(count) / 100, 1e-9);
      return CompareSeries(LogOf(simulated, offset), LogOf(observed, offset)).nse;
    }
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Objectives 0.8 and 0.4 with weights 300 and 100 give (240 + 40) / 400 = 0.7. Weights must hold
// an entry for each objective when there are several; no objectives, or a total weight of zero,
// give NaN.
double CombinedObjective(const std::vector<double>& objectives, const std::vector<double>& weights) {
  if (objectives.size() == 1) return objectives[0];  // as it is: w x o / w need not be o
  double sum = 0, total = 0;
  for (std::size_t k = 0; k < objectives.size(); ++k) {
    if (std::isnan(objectives[k])) return std::numeric_limits<double>::quiet_NaN();
    sum += weights[k] * objectives[k];
    total += weights[k];
  }
  return total > 0 ? sum / total : std::numeric_limits<double>::quiet_NaN();
}

// NaN and both infinities become kWorstScore, and a finite objective below it is raised to it.
double ScoreOf(double objective) {
  return std::isfinite(objective) ? std::max(objective, kWorstScore) : kWorstScore;
}

}  // namespace runoff
