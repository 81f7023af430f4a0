#include "calibration.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <set>

#include "calibration_pictures.h"
#include "candidate_run.h"
#include "cell_lookup.h"
#include "number_text.h"
#include "run_dates.h"
#include "run_folder_input.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The observations of the hours in [from, to), NaN elsewhere.
std::vector<double> HoursOf(const std::vector<double>& observed, std::int64_t from, std::int64_t to) {
  std::vector<double> part(observed.size(), kNaN);
  for (std::int64_t k = from; k < to && k < std::int64_t(observed.size()); ++k) {
    part[std::size_t(k)] = observed[std::size_t(k)];
  }
  return part;
}

// The hours with a value; stops when there is none, or when they hold no two
// different values (every measure divides by the spread of the observations).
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
    Stop(what + " holds only equal observed values; the fit needs two different ones.");
  }
  return hours;
}

std::vector<double> Widened(const std::vector<float>& series) {
  return std::vector<double>(series.begin(), series.end());
}

// The observations as the calibration uses them: every hour for the pictures, the
// hours before the split for the objective, the hours from it on for the validation.
struct Observations {
  ObservedSeries series;
  std::vector<double> calibration;
  std::vector<double> validation;
  std::int64_t calibrationHours = 0;
};

Observations ReadObservations(const CalibrationOptions& options, std::int64_t hours,
                              const CivilDate& start) {
  Observations observed;
  observed.series = ReadObservedSeries(options.observed, options.observedColumn, hours, start);
  if (options.splitHour > hours) {
    Stop("--split-sample " + std::to_string(options.splitHour) + ": the run has " +
         std::to_string(hours) + " hours.");
  }
  const std::int64_t split = options.splitHour > 0 ? options.splitHour - 1 : hours;
  observed.calibration = HoursOf(observed.series.values, 0, split);
  observed.validation = HoursOf(observed.series.values, split, hours);
  CheckedHours(observed.series.values,
               options.observed + " within the run's hours 1 to " + std::to_string(hours));
  observed.calibrationHours = CheckedHours(
      observed.calibration, options.observed + " before hour " + std::to_string(split + 1));
  if (options.splitHour > 0) {
    CheckedHours(observed.validation,
                 options.observed + " from hour " + std::to_string(split + 1) + " on");
  }
  return observed;
}

// The file's values where they lie in their boxes, else the nearest bound.
std::vector<double> StartingValues(const CalibrationOptions& options, const RunParameters& parameters) {
  std::vector<double> values;
  for (const CalibratedValue& value : options.values) {
    const double own = ValueOf(parameters, value);
    values.push_back(own >= value.low && own <= value.high ? own
                                                           : FromUnit(value, ToUnit(value, own)));
  }
  return values;
}

// One simulation of the search: its values, its run and its fit over the hours
// calibrated on.
Evaluation EvaluateCandidate(CandidateModel& model, const CalibrationOptions& options,
                             const std::vector<double>& values, const Observations& observed,
                             std::vector<float>& series, double& simulationSeconds) {
  Evaluation evaluation;
  evaluation.values = values;
  RunParameters candidate = model.parameters;
  for (std::size_t k = 0; k < values.size(); ++k) SetValue(candidate, options.values[k], values[k]);
  const Clock::time_point begin = Clock::now();
  CandidateRun run = SimulateCandidate(model, candidate);
  simulationSeconds += SecondsSince(begin);
  evaluation.objective = kNaN;
  evaluation.fit = CompareSeries({}, {});
  if (run.ran) {
    const std::vector<double> simulated = Widened(run.series);
    evaluation.objective = ObjectiveValue(options.objective, simulated, observed.calibration);
    evaluation.fit = CompareSeries(simulated, observed.calibration);
    if (!std::isfinite(evaluation.objective)) evaluation.note = "the objective is not a number";
  } else {
    evaluation.note = run.stop;
  }
  series = std::move(run.series);
  return evaluation;
}

void WriteTables(const CalibrationOptions& options, CalibrationResult& result) {
  const Evaluation& best = result.evaluations[result.bestIndex];
  const std::string parameterPath = result.folder + "/" + kParameterFileName;
  WriteCalibrationFile(parameterPath,
                       BestParameterText(InRunFolder(options.runFolder, kParameterFileName),
                                         options.values, best.values));
  const std::string tablePath = result.folder + "/evaluations.csv";
  WriteCalibrationFile(tablePath, EvaluationTable(options.values, result.evaluations));
  const std::string convergencePath = result.folder + "/convergence.png";
  result.written = {parameterPath, tablePath};
  if (DrawConvergence(convergencePath, result.evaluations,
                      1 + (options.search.localMethod.empty() ? 0 : result.globalSimulations),
                      ObjectiveName(options.objective))) {
    result.written.push_back(convergencePath);
  }
}

// The hydrograph of a series as discharge_hydrograph draws it, observed on every hour.
CellHydrograph DrawSeries(BasinModel& basin, const GaugeCell& target, const std::vector<float>& series,
                          const Observations& observed, const std::string& observedPath,
                          const CivilDate& start, const std::string& path) {
  CellHydrograph cell = HydrographOfSeries(basin, target, Widened(series));
  cell.hasObserved = true;
  cell.observedPath = observedPath;
  cell.observed = observed.series;
  cell.fit = CompareSeries(cell.simulated, observed.series.values);
  cell.picturePath = path;
  if (!DrawCalibrationHydrograph(cell, start)) cell.picturePath.clear();
  return cell;
}

}  // namespace

CalibrationResult Calibrate(const CalibrationOptions& options, const CalibrationProgress& progress) {
  const Clock::time_point begin = Clock::now();
  CalibrationResult result;
  BasinModel basin = LoadBasinModel(options.runFolder);
  const std::int64_t hours = std::int64_t{basin.parameters.durationDays} * 24;
  if (hours == 0) Stop("the run has no hours (durationDays is 0).");
  result.target = ResolveCell(basin, options.cell);
  if (!IsSimulated(CellAt(basin, result.target), basin.rivers)) {
    Stop("cell " + CellLabel(result.target) + " is no simulated cell of a listed river.");
  }
  const CivilDate start = RunStartDate(options.runFolder, options.start);
  const Observations observed = ReadObservations(options, hours, start);
  result.calibrationHours = observed.calibrationHours;

  LoadBasinRain(basin, options.runFolder);
  CandidateModel model;
  PrepareCandidateModel(model, basin, result.target, options.threads);
  result.folder = MakeCalibrationFolder(options.runFolder);

  const std::vector<double> startValues = StartingValues(options, basin.parameters);
  std::vector<double> startUnit;
  for (std::size_t k = 0; k < startValues.size(); ++k) {
    startUnit.push_back(ToUnit(options.values[k], startValues[k]));
  }
  std::vector<float> startSeries, bestSeries, series;
  double bestScore = 0;
  const ScoreFunction score = [&](const std::vector<double>& unit, SearchPhase phase) {
    // The starting values as the file holds them, not as they come back from the box.
    std::vector<double> values = startValues;
    if (phase != SearchPhase::Start) {
      for (std::size_t k = 0; k < unit.size(); ++k) values[k] = FromUnit(options.values[k], unit[k]);
    }
    Evaluation evaluation =
        EvaluateCandidate(model, options, values, observed, series, result.simulationSeconds);
    evaluation.simulation = int(result.evaluations.size()) + 1;
    evaluation.phase = phase;
    const double value = ScoreOf(evaluation.objective);
    if (phase == SearchPhase::Start) startSeries = series;
    if (result.evaluations.empty() || value > bestScore) {
      bestScore = value;
      result.bestIndex = result.evaluations.size();
      bestSeries.swap(series);
    }
    result.evaluations.push_back(std::move(evaluation));
    if (progress) progress(result.evaluations.back(), result.evaluations[result.bestIndex]);
    return value;
  };
  const SearchOutcome outcome = RunSearch(startUnit, options.search, score);
  result.globalSimulations = outcome.globalSimulations;
  result.searchNotes = outcome.notes;

  WriteTables(options, result);
  const std::string label = std::to_string(result.target.column) + "-" + std::to_string(result.target.row);
  const std::string picture = result.folder + "/hydrograph_" + label;
  if (!bestSeries.empty()) {
    result.best = DrawSeries(basin, result.target, bestSeries, observed, options.observed, start,
                             picture + ".png");
    if (!result.best.picturePath.empty()) result.written.push_back(result.best.picturePath);
    result.calibrationFit = CompareSeries(result.best.simulated, observed.calibration);
    if (options.splitHour > 0) {
      result.validated = true;
      result.validationFit = CompareSeries(result.best.simulated, observed.validation);
      result.validationObjective =
          ObjectiveValue(options.objective, result.best.simulated, observed.validation);
    }
  }
  if (!startSeries.empty()) {
    result.starting = DrawSeries(basin, result.target, startSeries, observed, options.observed,
                                 start, picture + "_start.png");
    if (!result.starting.picturePath.empty()) {
      result.written.push_back(result.starting.picturePath);
    }
  }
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
  if (result.best.simulated.empty()) {
    text += "  no candidate ran: " + best.note + "\n";
  } else {
    text += "  calibration: " + std::string(objective) + " " + Fixed(best.objective, 4) + "; " +
            measures(result.calibrationFit) + "\n";
  }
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

int RunCalibrationTool(const CalibrationOptions& options, std::ostream& out, bool showProgress) {
  CalibrationProgress progress;
  if (showProgress) {
    progress = [&](const Evaluation& latest, const Evaluation& best) {
      std::fprintf(stderr, "\r%s: simulation %d of %d (%s), best %s %.4f   ",
                   CalibrationProgram().name, latest.simulation,
                   options.search.budget, PhaseName(latest.phase), ObjectiveName(options.objective),
                   best.objective);
      std::fflush(stderr);
    };
  }
  const CalibrationResult result = Calibrate(options, progress);
  if (showProgress) std::fprintf(stderr, "\r%79s\r", "");
  out << FormatCalibrationReport(options, result);
  out.flush();
  return 0;
}

}  // namespace runoff
