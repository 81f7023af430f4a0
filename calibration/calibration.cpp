#include "calibration.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <set>

#include "candidate_run.h"
#include "hydrograph_plot.h"
#include "hydrograph_report.h"
#include "run_dates.h"
#include "run_folder_input.h"
#include "stop.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string General(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The observations of the hours in [from, to), NaN elsewhere.
std::vector<double> HoursOf(const std::vector<double>& observed, std::int64_t from, std::int64_t to) {
  std::vector<double> part(observed.size(), kNaN);
  for (std::int64_t k = from; k < to && k < std::int64_t(observed.size()); ++k) {
    part[std::size_t(k)] = observed[std::size_t(k)];
  }
  return part;
}

// Hours with a value, and whether they hold two different values (the measures need
// a spread of the observations).
std::int64_t CheckedHours(const std::vector<double>& observed, const std::string& what) {
  std::int64_t hours = 0;
  std::set<double> distinct;
  for (double value : observed) {
    if (std::isnan(value)) continue;
    ++hours;
    if (distinct.size() < 2) distinct.insert(value);
  }
  if (hours == 0) Stop(what + " holds no observed value.");
  if (distinct.size() < 2) {
    Stop(what + " holds only one observed value; the fit needs two different ones.");
  }
  return hours;
}

std::vector<double> Widened(const std::vector<float>& series) {
  return std::vector<double>(series.begin(), series.end());
}

void NoteFailures(Evaluation& evaluation) {
  if (evaluation.note.empty() && !std::isfinite(evaluation.objective)) {
    evaluation.note = "the objective is not a number";
  }
}

}  // namespace

CalibrationResult Calibrate(const CalibrationOptions& options) {
  const Clock::time_point begin = Clock::now();
  CalibrationResult result;
  BasinModel basin = LoadBasinModel(options.runFolder);
  const RunParameters& parameters = basin.parameters;
  const std::int64_t hours = std::int64_t{parameters.durationDays} * 24;
  if (hours == 0) Stop("the run has no hours (durationDays is 0).");
  const GaugeCell target = ResolveCell(basin, options.cell);
  if (!IsSimulated(CellAt(basin, target), basin.rivers)) {
    Stop("cell " + CellLabel(target) + " is no simulated cell of a listed river.");
  }
  result.target = target;
  const CivilDate start = RunStartDate(options.runFolder, options.start);
  const ObservedSeries observed =
      ReadObservedSeries(options.observed, options.observedColumn, hours, start);
  if (options.splitHour > hours) {
    Stop("--split-sample " + std::to_string(options.splitHour) + ": the run has " +
         std::to_string(hours) + " hours.");
  }
  const std::int64_t split = options.splitHour > 0 ? options.splitHour - 1 : hours;
  const std::vector<double> calibrationObserved = HoursOf(observed.values, 0, split);
  const std::vector<double> validationObserved = HoursOf(observed.values, split, hours);
  CheckedHours(observed.values, options.observed + " within the run's hours 1 to " +
                                    std::to_string(hours));
  result.calibrationHours = CheckedHours(
      calibrationObserved, options.observed + " before hour " + std::to_string(split + 1));
  if (options.splitHour > 0) {
    CheckedHours(validationObserved,
                 options.observed + " from hour " + std::to_string(split + 1) + " on");
  }

  LoadBasinRain(basin, options.runFolder);
  CandidateModel model;
  PrepareCandidateModel(model, basin, target, options.threads);
  result.folder = MakeCalibrationFolder(options.runFolder);

  const std::vector<CalibratedValue>& calibrated = options.values;
  std::vector<double> startValues, startUnit;
  for (const CalibratedValue& value : calibrated) {
    const double own = ValueOf(parameters, value);
    startUnit.push_back(ToUnit(value, own));
    // A value outside the box starts at the nearest bound.
    startValues.push_back(own >= value.low && own <= value.high ? own
                                                                : FromUnit(value, startUnit.back()));
  }
  std::vector<float> startSeries, bestSeries;
  double bestScore = 0;
  const ScoreFunction score = [&](const std::vector<double>& unit, SearchPhase phase) {
    Evaluation evaluation;
    evaluation.simulation = int(result.evaluations.size()) + 1;
    evaluation.phase = phase;
    RunParameters candidate = parameters;
    for (std::size_t k = 0; k < calibrated.size(); ++k) {
      // The starting values as the file holds them, not as they come back from the box.
      const double value = phase == SearchPhase::Start ? startValues[k] : FromUnit(calibrated[k], unit[k]);
      SetValue(candidate, calibrated[k], value);
      evaluation.values.push_back(value);
    }
    const Clock::time_point simulationBegin = Clock::now();
    CandidateRun run = SimulateCandidate(model, candidate);
    result.simulationSeconds += SecondsSince(simulationBegin);
    evaluation.objective = kNaN;
    evaluation.fit = CompareSeries({}, {});
    if (run.ran) {
      const std::vector<double> simulated = Widened(run.series);
      evaluation.objective = ObjectiveValue(options.objective, simulated, calibrationObserved);
      evaluation.fit = CompareSeries(simulated, calibrationObserved);
    } else {
      evaluation.note = run.stop;
    }
    NoteFailures(evaluation);
    const double value = ScoreOf(evaluation.objective);
    if (phase == SearchPhase::Start) startSeries = run.series;
    if (result.evaluations.empty() || value > bestScore) {
      bestScore = value;
      result.bestIndex = result.evaluations.size();
      bestSeries = std::move(run.series);
    }
    result.evaluations.push_back(std::move(evaluation));
    return value;
  };
  const SearchOutcome outcome = RunSearch(startUnit, options.search, score);
  result.globalSimulations = outcome.globalSimulations;
  result.searchNotes = outcome.notes;

  // The best run, measured on every hour for its picture, on both parts for the report.
  const Evaluation& best = result.evaluations[result.bestIndex];
  std::string parameterText = BestParameterText(
      InRunFolder(options.runFolder, kParameterFileName), calibrated, best.values);
  const std::string parameterPath = result.folder + "/" + kParameterFileName;
  WriteCalibrationFile(parameterPath, parameterText);
  const std::string tablePath = result.folder + "/evaluations.csv";
  WriteCalibrationFile(tablePath, EvaluationTable(calibrated, result.evaluations));
  const std::string convergencePath = result.folder + "/convergence.png";
  DrawConvergence(convergencePath, result.evaluations,
                  1 + (options.search.localMethod.empty() ? 0 : result.globalSimulations),
                  ObjectiveName(options.objective));
  result.written = {parameterPath, tablePath, convergencePath};

  auto picture = [&](CellHydrograph& cell, const std::vector<float>& series, const std::string& name) {
    cell = HydrographOfSeries(basin, target, Widened(series));
    cell.hasObserved = true;
    cell.observedPath = options.observed;
    cell.observed = observed;
    cell.fit = CompareSeries(cell.simulated, observed.values);
    cell.picturePath = result.folder + "/" + name;
    DrawHydrograph(cell.picturePath, cell, start);
    result.written.push_back(cell.picturePath);
  };
  const std::string label = std::to_string(target.column) + "-" + std::to_string(target.row);
  if (!bestSeries.empty()) {
    picture(result.best, bestSeries, "hydrograph_" + label + ".png");
    result.calibrationFit = CompareSeries(result.best.simulated, calibrationObserved);
    if (options.splitHour > 0) {
      result.validated = true;
      result.validationFit = CompareSeries(result.best.simulated, validationObserved);
      result.validationObjective =
          ObjectiveValue(options.objective, result.best.simulated, validationObserved);
    }
  }
  if (!startSeries.empty()) picture(result.starting, startSeries, "hydrograph_" + label + "_start.png");
  result.seconds = SecondsSince(begin);
  return result;
}

std::string FormatCalibrationReport(const CalibrationOptions& options,
                                    const CalibrationResult& result) {
  const char* objective = ObjectiveName(options.objective);
  const Evaluation& best = result.evaluations[result.bestIndex];
  const Evaluation& first = result.evaluations.front();
  const int simulations = int(result.evaluations.size());
  std::string text = "Target cell " + CellLabel(result.target);
  if (!result.best.simulated.empty()) {
    text += " (" + Fixed(result.best.longitude, 4) + " E, " + Fixed(result.best.latitude, 4) +
            " N): " + std::to_string(result.best.upstreamCells) + " upstream cells, " +
            Fixed(result.best.areaKm2, 3) + " km2";
  }
  text += "\nObserved " + options.observed + ": " + std::to_string(result.calibrationHours) +
          " hours calibrated on" +
          (options.splitHour > 0 ? " (before hour " + std::to_string(options.splitHour) + ")" : "") +
          "\n";
  text += "Search: " + std::string(objective) + ", " + std::to_string(simulations) +
          " simulations (starting values";
  if (!options.search.globalMethod.empty()) {
    text += ", " + options.search.globalMethod + " " + std::to_string(result.globalSimulations);
  }
  if (!options.search.localMethod.empty()) {
    text += ", " + options.search.localMethod + " " +
            std::to_string(simulations - 1 - result.globalSimulations);
  }
  text += "), seed " + std::to_string(options.search.seed) + "\n";
  text += result.searchNotes;
  auto measures = [&](const FitMetrics& fit) {
    return "NSE " + Fixed(fit.nse, 4) + ", KGE " + Fixed(fit.kge, 4) + ", PBIAS " +
           Fixed(fit.pbiasPercent, 2) + " %, RMSE " + General(fit.rmse) + " m3/s";
  };
  text += "Starting values: " + std::string(objective) + " " + Fixed(first.objective, 4) + (first.note.empty() ? "" : " (" + first.note + ")") + "\n";
  text += "Best values (simulation " + std::to_string(best.simulation) + ", " + PhaseName(best.phase) +
          "):\n";
  for (std::size_t k = 0; k < options.values.size(); ++k) {
    std::string name = "  " + options.values[k].name;
    name.resize(26, ' ');
    text += name + ShortestText(best.values[k]) + "  (was " + ShortestText(first.values[k]) + ")\n";
  }
  text += "  calibration: " + std::string(objective) + " " + Fixed(best.objective, 4) + "; " +
          measures(result.calibrationFit) + "\n";
  if (result.validated) {
    text += "  validation (from hour " + std::to_string(options.splitHour) + "): " + objective +
            " " + Fixed(result.validationObjective, 4) + "; " + measures(result.validationFit) +
            "\n";
  }
  text += "Wrote";
  for (const std::string& path : result.written) text += " " + path;
  text += "\n";
  const double outside = result.seconds > 0 ? 100 * (result.seconds - result.simulationSeconds) /
                                                  result.seconds
                                            : 0;
  text += "Time " + Fixed(result.seconds, 2) + " s: " + Fixed(result.simulationSeconds, 2) +
          " s in the simulations (" + Fixed(simulations / std::max(result.simulationSeconds, 1e-9), 1) +
          " per second), " + Fixed(outside, 1) + " % outside them\n";
  return text;
}

int RunCalibrationTool(const CalibrationOptions& options, std::ostream& out) {
  const CalibrationResult result = Calibrate(options);
  out << FormatCalibrationReport(options, result);
  out.flush();
  return 0;
}
