/*
 * Looks for the parameter values with which a run's simulated discharge best fits the observations
 * of one or more gauges. Calibrate loads the finished run, splits the observations into hours to
 * calibrate and to validate on, and hands RunSearch a score function. Each call of that function
 * adds one evaluation, simulated or taken back from the table of a calibration being resumed.
 * After the search the starting and the best series are drawn and compared, and the files written
 * are recorded. Gauges, weights, observations and simulated series share one index, the order in
 * which the gauges were resolved. RunCalibrationTool adds the progress line and prints the report.
 */
#include "calibration.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>
#include <set>

#include "calibration_pictures.h"
#include "candidate_run.h"
#include "cell_lookup.h"
#include "evaluation_log.h"
#include "number_text.h"
#include "option_mode.h"
#include "run_dates.h"
#include "finished_run.h"
#include "interruption.h"
#include "output_file.h"
#include "output_set.h"
#include "run_identity.h"
#include "rain_cover.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, which a change of the system's time does not disturb.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The steps with a value; stops when there is none, or when they hold no two
// different values (every measure divides by the spread of the observations).
std::int64_t CheckedSteps(const ObservedSeries& observed, const std::string& what) {
  std::int64_t steps = 0;
  std::set<double> distinct;
  for (double value : ObservedSteps(observed)) {
    if (std::isnan(value)) continue;
    ++steps;
    // Two different values settle the question, so the set stops growing there while the count
    // goes on. 3.0, NaN, 3.0, 4.5 gives 3 steps and passes.
    if (distinct.size() < 2) distinct.insert(value);
  }
  if (steps == 0) Stop(what + " holds no observed value.");
  if (distinct.size() < 2) {
    Stop(what + " holds only equal observed values; the fit needs two different ones.");
  }
  return steps;
}

std::vector<double> Widened(const std::vector<float>& series) {
  return std::vector<double>(series.begin(), series.end());
}

// A gauge's observations as the calibration uses them: every step for the
// pictures, the steps before the split for the objective, the steps from it on for
// the validation.
struct Observations {
  // The three vectors hold one entry per gauge, in the order of the gauges given to
  // SplitObservations.
  std::vector<double> weights;
  std::vector<ObservedSeries> calibration;
  std::vector<ObservedSeries> validation;
};

Observations SplitObservations(const CalibrationOptions& options, std::vector<GaugeOutcome>& gauges,
                               std::int64_t hours) {
  if (options.splitHour > hours) {
    Stop("--split-sample " + std::to_string(options.splitHour) + ": the run has " +
         std::to_string(hours) + " hours.");
  }
  // splitHour counts from 1 and is the first hour of the validation; split is the number of hours
  // before it. Split hour 241 gives 240: hours 1 to 240 calibrate, 241 and later validate. Without
  // a split the calibration takes all hours.
  const std::int64_t split = options.splitHour > 0 ? options.splitHour - 1 : hours;
  Observations observed;
  for (GaugeOutcome& outcome : gauges) {
    const ObservedSeries& series = outcome.gauge.observed;
    const std::string& path = outcome.gauge.path;
    observed.weights.push_back(outcome.weight);
    observed.calibration.push_back(ObservedWithin(series, 0, split));
    observed.validation.push_back(ObservedWithin(series, split, hours));
    // The whole record is checked before its parts, so a gauge without usable values is reported
    // for the run and not for one side of the split.
    CheckedSteps(series, path + " within the run's hours 1 to " + std::to_string(hours));
    outcome.calibrationSteps =
        CheckedSteps(observed.calibration.back(), path + " before hour " + std::to_string(split + 1));
    // Without a split there are no hours to validate on, and this check would stop every such
    // calibration.
    if (options.splitHour > 0) {
      CheckedSteps(observed.validation.back(), path + " from hour " + std::to_string(split + 1) + " on");
    }
  }
  return observed;
}

// The file's values where they lie in their boxes, else the nearest bound.
std::vector<double> StartingValues(const CalibrationOptions& options, const RunParameters& parameters) {
  std::vector<double> values;
  for (const CalibratedValue& value : options.values) {
    const double own = ValueOf(parameters, value);
    // A value inside its box is taken as it is: the way to the unit scale and back could change
    // its last digits.
    values.push_back(own >= value.low && own <= value.high ? own
                                                           : FromUnit(value, ToUnit(value, own)));
  }
  return values;
}

// Both series are brought to the steps of the observations before the measure is taken, so hourly
// and other records go the same way.
double GaugeObjective(Objective objective, const std::vector<double>& simulated,
                      const ObservedSeries& observed) {
  return ObjectiveValue(objective, SimulatedSteps(observed, simulated), ObservedSteps(observed));
}

// One simulation of the search: its values, its run for all gauges and their fit
// over the steps calibrated on.
Evaluation EvaluateCandidate(CandidateModel& model, const CalibrationOptions& options,
                             const std::vector<double>& values, const Observations& observed,
                             std::vector<std::vector<float>>& series, double& simulationSeconds) {
  Evaluation evaluation;
  evaluation.values = values;
  // The values go into a copy, so the model's parameters are not changed here and one candidate's
  // values do not carry over to the next.
  RunParameters candidate = model.parameters;
  for (std::size_t k = 0; k < values.size(); ++k) SetValue(candidate, options.values[k], values[k]);
  // The clock covers the simulation alone; the comparison with the observations falls under the
  // time outside the simulations in the report.
  const Clock::time_point begin = Clock::now();
  CandidateRun run = SimulateCandidate(model, candidate);
  simulationSeconds += SecondsSince(begin);
  // What a candidate keeps when its run stops: an objective of NaN and the fit of two empty
  // series. The reason goes into the note, and the search goes on.
  evaluation.objective = kNaN;
  evaluation.fit = CompareSeries({}, {});
  if (run.ran) {
    for (std::size_t g = 0; g < run.series.size(); ++g) {
      const std::vector<double> simulated = Widened(run.series[g]);
      evaluation.gaugeObjectives.push_back(
          GaugeObjective(options.objective, simulated, observed.calibration[g]));
      evaluation.gaugeFits.push_back(CompareWithObserved(simulated, observed.calibration[g]));
    }
    evaluation.objective = CombinedObjective(evaluation.gaugeObjectives, observed.weights);
    // The evaluation's own fit is that of the first gauge; the fits of all gauges stand in
    // gaugeFits. At least one gauge is needed here.
    evaluation.fit = evaluation.gaugeFits.front();
    // A run can reach its end and still have no usable objective, so this note is set apart from
    // that of a stopped run.
    if (!std::isfinite(evaluation.objective)) evaluation.note = "the objective is not a number";
  } else {
    evaluation.note = run.stop;
  }
  // Moved out last, as the loop above still reads it. The caller's series is replaced after a
  // stopped run too.
  series = std::move(run.series);
  return evaluation;
}

// Column 12, row 34 gives "12-34", which names the gauge in the evaluations table and in the
// picture files.
std::string GaugeName(const GaugeCell& cell) {
  return std::to_string(cell.column) + "-" + std::to_string(cell.row);
}

// The run a calibration simulates: its parameters and the inputs it reads.
std::string CalibrationIdentity(const std::string& runFolder) {
  return RunIdentity(runFolder, {"topoData/riverNumList.dat", "topoData/modDem.bin", "topoData/flowDir.bin",
                                 "topoData/flowAcc.bin", "topoData/riverNum.bin", "input/rain.dat"});
}

// What decides the simulations a search asks for and their scores (not the cores).
std::string CalibrationSettings(const CalibrationOptions& options, const std::vector<GaugeOutcome>& gauges) {
  // On --resume this text is compared as a whole with the recorded one, so a change in its wording
  // or order makes earlier calibrations impossible to resume.
  std::string text = std::string("objective ") + ObjectiveName(options.objective) + ";";
  for (const CalibratedValue& value : options.values) {
    text += " " + value.name + "=" + ShortestText(value.low) + ":" + ShortestText(value.high);
  }
  text += "; budget " + std::to_string(options.search.budget) + "; algorithm " +
          options.search.globalMethod + "," + options.search.localMethod + "; seed " +
          std::to_string(options.search.seed) + "; split " + std::to_string(options.splitHour) +
          "; weights " + (options.weights == GaugeWeights::Area ? "area" : "equal") + "; start " +
          options.start.value_or("-");
  for (const GaugeOutcome& g : gauges) {
    // The stamp stands beside the path because a file of observations can change while its name
    // stays.
    text += "; gauge " + GaugeName(g.gauge.cell) + " " + g.gauge.path + " (" + FileStamp(g.gauge.path) + ")";
  }
  return text;
}

// A new calibration empties the folder of an earlier one (the table grows in it
// from the first simulation on); a resumed one goes on only with the table of the
// same run and settings.
void StartCalibrationFolder(const CalibrationOptions& options, const std::string& folder,
                            const OutputSet& set) {
  const std::string recordPath = OutputSetPath(folder, CalibrationProgram().name);
  std::error_code error;
  // --resume in a folder without a table is no error: it falls through and begins a new
  // calibration. The error code keeps the check itself from throwing.
  if (options.resume && std::filesystem::exists(folder + "/evaluations.csv", error)) {
    OutputSet earlier;
    if (!ReadOutputSet(recordPath, earlier)) {
      Stop("--resume: " + recordPath + " is missing; the calibration cannot be resumed.");
    }
    // The run is compared before the settings, so when both differ the message names the run.
    if (earlier.identity != set.identity) {
      Stop("--resume: the run in " + options.runFolder +
           " has changed since the calibration began (" + recordPath + ").");
    }
    if (earlier.settings != set.settings) {
      Stop("--resume: the calibration in " + folder + " was begun with other options or observations (" +
           recordPath + ").");
    }
    // The table and its record stay as they are, and the search goes on from them.
    return;
  }
  // Recorded before the first simulation, so that a search broken off midway leaves behind the
  // record that --resume asks for.
  RecordOutputSet(folder, CalibrationProgram().name, set, SetReplacement::Whole);
}

void WriteTables(const CalibrationOptions& options, CalibrationResult& result) {
  // bestIndex must lie within the evaluations, so at least one candidate must have been scored
  // before.
  const Evaluation& best = result.evaluations[result.bestIndex];
  const std::string parameterPath = result.folder + "/" + kParameterFileName;
  // The run's own parameter file serves as the source of the text; the file with the best values
  // goes into the calibration's folder.
  WriteOutputFile(parameterPath,
                       BestParameterText(InRunFolder(options.runFolder, kParameterFileName),
                                         options.values, best.values));
  // evaluations.csv has grown line by line while the search ran.
  const std::string tablePath = result.folder + "/evaluations.csv";
  const std::string convergencePath = result.folder + "/convergence.png";
  result.written = {parameterPath, tablePath};
  // The third argument counts the simulations before the local search: the starting one and the
  // global ones, so 1 + 200 = 201. Without a local method it is 1. A picture that was not drawn is
  // left out of the list.
  if (DrawConvergence(convergencePath, result.evaluations,
                      1 + (options.search.localMethod.empty() ? 0 : result.globalSimulations),
                      ObjectiveName(options.objective))) {
    result.written.push_back(convergencePath);
  }
}

// The hydrograph of a series as discharge_hydrograph draws it, observed on every step.
CellHydrograph DrawSeries(BasinModel& basin, const ObservedGauge& gauge,
                          const std::vector<float>& series, const CivilDate& start,
                          const std::string& path) {
  CellHydrograph cell = HydrographOfSeries(basin, gauge.cell, Widened(series));
  cell.hasObserved = true;
  cell.observedPath = gauge.path;
  cell.observed = gauge.observed;
  // Over every observed step, on both sides of a split. The fits for calibration and validation
  // are computed apart in Calibrate.
  cell.fit = CompareWithObserved(cell.simulated, gauge.observed);
  cell.picturePath = path;
  // An empty path says that there is no picture, and Calibrate then leaves it out of the files
  // written.
  if (!DrawCalibrationHydrograph(cell, start)) cell.picturePath.clear();
  return cell;
}

}  // namespace

CalibrationResult Calibrate(const CalibrationOptions& options, const CalibrationProgress& progress,
                            const std::function<void(const std::string&)>& notes) {
  const Clock::time_point begin = Clock::now();
  CalibrationResult result;
  const FinishedRun finished = LoadFinishedRun(options.runFolder, StartDateOption(options.start));
  const std::string cover = RainCoverProblem(finished.parameters);
  // Reported as a warning; the calibration goes on.
  if (!cover.empty() && notes) notes("warning: " + cover + ".");
  BasinModel basin = LoadBasinModel(finished);
  // Widened before the multiplication. 365 days give 8760 hours.
  const std::int64_t hours = std::int64_t{basin.parameters.durationDays} * 24;
  const CivilDate start = finished.start;
  std::vector<GaugeCell> targets;
  for (ObservedGauge& gauge : ResolveGauges(basin, options.gauges, hours, start)) {
    // The checks of the gauges and their observations come before StartCalibrationFolder, so a
    // wrong cell or an empty record stops the program while the files of an earlier calibration
    // still stand.
    if (!IsSimulated(CellAt(basin, gauge.cell), basin.rivers)) {
      Stop("cell " + CellLabel(gauge.cell) + " is no simulated cell of a listed river.");
    }
    // The candidate model gives back its series in the order of the targets, so targets and
    // result.gauges must grow together.
    targets.push_back(gauge.cell);
    if (notes) {
      for (const std::string& message : gauge.messages) notes(message);
    }
    GaugeOutcome outcome;
    outcome.weight = options.weights == GaugeWeights::Area ? UpstreamAreaKm2(basin, gauge.cell) : 1;
    // Moved after the weight is set, since the weight still reads the gauge's cell.
    outcome.gauge = std::move(gauge);
    result.gauges.push_back(std::move(outcome));
  }
  const Observations observed = SplitObservations(options, result.gauges, hours);

  LoadBasinRain(basin, options.runFolder);
  CandidateModel model;
  PrepareCandidateModel(model, options.runFolder, basin, targets, options.threads);
  result.folder = MakeCalibrationFolder(options.runFolder);
  // The table is the one file listed for now; the record is written again with the full list at
  // the end.
  OutputSet set{CalibrationIdentity(options.runFolder), CalibrationSettings(options, result.gauges),
                {"evaluations.csv"}};
  StartCalibrationFolder(options, result.folder, set);

  const std::vector<double> startValues = StartingValues(options, basin.parameters);
  std::vector<double> startUnit;
  // The search works on the unit scale of each value. The start enters it through ToUnit, and the
  // score function turns every later point back with FromUnit.
  for (std::size_t k = 0; k < startValues.size(); ++k) {
    startUnit.push_back(ToUnit(options.values[k], startValues[k]));
  }
  std::vector<std::string> gaugeNames;
  for (const GaugeOutcome& g : result.gauges) gaugeNames.push_back(GaugeName(g.gauge.cell));
  EvaluationLog log;
  // Must follow StartCalibrationFolder, which empties the folder for a new calibration and would
  // take the fresh table with it.
  OpenEvaluationLog(log, result.folder + "/evaluations.csv", options.values, gaugeNames,
                    options.resume);
  // startSeries and bestSeries are kept for the pictures, while series belongs to the simulation
  // at hand. Empty means that there is no series, as for a simulation taken back from the table.
  std::vector<std::vector<float>> startSeries, bestSeries, series;
  bool bestRecorded = false;  // the best so far was taken back from the log, without its series
  double bestScore = 0;
  const ScoreFunction score = [&](const std::vector<double>& unit, SearchPhase phase) {
    // The starting values as the file holds them, not as they come back from the box.
    std::vector<double> values = startValues;
    if (phase != SearchPhase::Start) {
      for (std::size_t k = 0; k < unit.size(); ++k) values[k] = FromUnit(options.values[k], unit[k]);
    }
    const int simulation = int(result.evaluations.size()) + 1;
    Evaluation evaluation;
    // On --resume the search is replayed from its beginning. Where the table holds this simulation
    // with the same phase and values, its scores are used and nothing is simulated.
    const Evaluation* recorded = RecordedSimulation(log, simulation, phase, values);
    if (recorded != nullptr) {
      evaluation = *recorded;
      // The exact values asked for replace those that came with the recorded row.
      evaluation.values = values;
      series.clear();
    } else {
      evaluation = EvaluateCandidate(model, options, values, observed, series, result.simulationSeconds);
    }
    evaluation.simulation = simulation;
    evaluation.phase = phase;
    // From here on larger is better, whichever objective was chosen.
    const double value = ScoreOf(evaluation.objective);
    // Copied before the swap below, which takes the series away: the first evaluation is at once
    // the best so far.
    if (phase == SearchPhase::Start) startSeries = series;
    // The first evaluation becomes the best whatever its score, so the 0 in bestScore plays no
    // part and bestIndex is valid from then on. On a tie the earlier one stays.
    if (result.evaluations.empty() || value > bestScore) {
      bestScore = value;
      result.bestIndex = result.evaluations.size();
      bestRecorded = recorded != nullptr;
      // A swap instead of a copy: the series of the former best goes back into series, to be
      // overwritten by the next simulation.
      bestSeries.swap(series);
    }
    // Written before the next simulation begins, so a search broken off can be resumed from here.
    // A recorded evaluation stands in the table already.
    if (recorded == nullptr) AppendEvaluation(log, options.values, evaluation);
    result.evaluations.push_back(std::move(evaluation));
    // Both references point into a vector that grows with the next simulation, so the callback
    // must not keep them.
    if (progress) progress(result.evaluations.back(), result.evaluations[result.bestIndex]);
    return value;
  };
  const SearchOutcome outcome = RunSearch(startUnit, options.search, score);
  result.globalSimulations = outcome.globalSimulations;
  result.searchNotes = outcome.notes;
  // A resumed calibration simulates again the start and the best where it took them
  // back from the table: the same values give the same series.
  if (!log.recorded.empty()) {
    // The evaluation returned is dropped. The scores are known, and the call is made for the
    // series, which the table does not give back.
    EvaluateCandidate(model, options, result.evaluations.front().values, observed, startSeries,
                      result.simulationSeconds);
  }
  if (bestRecorded) {
    EvaluateCandidate(model, options, result.evaluations[result.bestIndex].values, observed,
                      bestSeries, result.simulationSeconds);
  }

  WriteTables(options, result);
  std::vector<double> validationObjectives;
  for (std::size_t g = 0; g < result.gauges.size(); ++g) {
    GaugeOutcome& gauge = result.gauges[g];
    const std::string picture = result.folder + "/hydrograph_" + GaugeName(gauge.gauge.cell);
    // Without a series there is nothing to draw, and gauge.best stays empty, which the report
    // takes as the sign that no candidate ran.
    if (!bestSeries.empty()) {
      gauge.best = DrawSeries(basin, gauge.gauge, bestSeries[g], start, picture + ".png");
      if (!gauge.best.picturePath.empty()) result.written.push_back(gauge.best.picturePath);
      gauge.calibrationFit = CompareWithObserved(gauge.best.simulated, observed.calibration[g]);
      gauge.calibrationObjective =
          GaugeObjective(options.objective, gauge.best.simulated, observed.calibration[g]);
      if (options.splitHour > 0) {
        result.validated = true;
        gauge.validationFit = CompareWithObserved(gauge.best.simulated, observed.validation[g]);
        gauge.validationObjective =
            GaugeObjective(options.objective, gauge.best.simulated, observed.validation[g]);
        // Gathered in the order of the gauges, so that the weights of the calibration match them
        // one to one below.
        validationObjectives.push_back(gauge.validationObjective);
      }
    }
    if (!startSeries.empty()) {
      gauge.starting = DrawSeries(basin, gauge.gauge, startSeries[g], start, picture + "_start.png");
      if (!gauge.starting.picturePath.empty()) result.written.push_back(gauge.starting.picturePath);
    }
  }
  if (result.validated) {
    result.validationObjective = CombinedObjective(validationObjectives, observed.weights);
  }
  set.files.clear();
  // Names without the folder, in the same form as the table's name in the first record.
  for (const std::string& path : result.written) set.files.push_back(std::filesystem::path(path).filename().string());
  RecordOutputSet(result.folder, CalibrationProgram().name, set, SetReplacement::Whole);
  result.seconds = SecondsSince(begin);
  return result;
}

namespace {

std::string Measures(const FitMetrics& fit) {
  return "NSE " + Fixed(fit.nse, 4) + ", KGE " + Fixed(fit.kge, 4) + ", PBIAS " +
         Fixed(fit.pbiasPercent, 2) + " %, RMSE " + General(fit.rmse) + " m3/s";
}

std::string TargetLines(const CalibrationOptions& options, const CalibrationResult& result,
                        const GaugeOutcome& g) {
  const bool several = result.gauges.size() > 1;
  std::string text = "Target cell " + CellLabel(g.gauge.cell);
  // Position and area come from the hydrograph of the best series, so they are missing when no
  // candidate ran.
  if (!g.best.simulated.empty()) {
    text += " (" + Fixed(g.best.longitude, 4) + " E, " + Fixed(g.best.latitude, 4) +
            " N): " + std::to_string(g.best.upstreamCells) + " upstream cells, " +
            Fixed(g.best.areaKm2, 3) + " km2";
  }
  if (several) {
    double total = 0;
    for (const GaugeOutcome& other : result.gauges) total += other.weight;
    // Shown as a share of the total: weights of 30 and 10 print as 0.750 and 0.250.
    text += ", weight " + Fixed(g.weight / total, 3);
  }
  text += "\n";
  const ObservedSeries& observed = g.gauge.observed;
  if (g.gauge.hasStationArea) {
    text += "Station " + PlacementText(observed.record, g.gauge.placement, g.gauge.placed) + "\n";
  }
  text += "Observed " + g.gauge.path + ": " + StepCountText(observed, g.calibrationSteps) +
          " calibrated on" +
          (options.splitHour > 0 ? " (before hour " + std::to_string(options.splitHour) + ")" : "");
  if (observed.record.step != RecordStep::Hourly) text += ", " + ComparisonText(observed);
  return text + "\n";
}

}  // namespace

std::string FormatCalibrationReport(const CalibrationOptions& options,
                                    const CalibrationResult& result) {
  const char* objective = ObjectiveName(options.objective);
  const Evaluation& best = result.evaluations[result.bestIndex];
  // The starting values are scored first, so this evaluation supplies the old value beside each
  // best one.
  const Evaluation& first = result.evaluations.front();
  const int simulations = int(result.evaluations.size());
  const bool several = result.gauges.size() > 1;
  std::string text;
  for (const GaugeOutcome& g : result.gauges) text += TargetLines(options, result, g);
  if (several) {
    text += "Gauges weighted " +
            std::string(options.weights == GaugeWeights::Area ? "by their upstream areas" : "equally") +
            ", simulated together\n";
  }
  text += "Search: " + std::string(objective) + ", " + std::to_string(simulations) +
          " simulations (starting values";
  if (!options.search.globalMethod.empty()) {
    text += ", " + options.search.globalMethod + " " + std::to_string(result.globalSimulations);
  }
  if (!options.search.localMethod.empty()) {
    // The local method gets what remains: of 260 simulations, 1 for the start and 200 global ones
    // leave 59.
    text += ", " + options.search.localMethod + " " +
            std::to_string(simulations - 1 - result.globalSimulations);
  }
  text += "), seed " + std::to_string(options.search.seed) + "\n";
  text += result.searchNotes;
  text += "Starting values: " + std::string(objective) + " " + Fixed(first.objective, 4) + (first.note.empty() ? "" : " (" + first.note + ")") + "\n";
  text += "Best values (simulation " + std::to_string(best.simulation) + ", " + PhaseName(best.phase) +
          "):\n";
  for (std::size_t k = 0; k < options.values.size(); ++k) {
    std::string name = "  " + options.values[k].name;
    // Pads the name so that the values line up. With its two leading blanks, a name of up to 24
    // characters fits; a longer one is cut.
    name.resize(26, ' ');
    text += name + ShortestText(best.values[k]) + "  (was " + ShortestText(first.values[k]) + ")\n";
  }
  // The first gauge answers for all, since the best series are drawn for every gauge or for none.
  if (result.gauges.front().best.simulated.empty()) {
    text += "  no candidate ran: " + best.note + "\n";
  } else if (!several) {
    const GaugeOutcome& g = result.gauges.front();
    text += "  calibration: " + std::string(objective) + " " + Fixed(best.objective, 4) + "; " +
            Measures(g.calibrationFit) + "\n";
    if (result.validated) {
      text += "  validation (from hour " + std::to_string(options.splitHour) + "): " + objective +
              " " + Fixed(g.validationObjective, 4) + "; " + Measures(g.validationFit) + "\n";
    }
  } else {
    text += "  calibration: " + std::string(objective) + " " + Fixed(best.objective, 4) +
            " (the weighted mean)\n";
    for (const GaugeOutcome& g : result.gauges) {
      text += "    cell " + CellLabel(g.gauge.cell) + ": " + objective + " " +
              Fixed(g.calibrationObjective, 4) + "; " + Measures(g.calibrationFit) + "\n";
    }
    if (result.validated) {
      text += "  validation (from hour " + std::to_string(options.splitHour) + "): " + objective +
              " " + Fixed(result.validationObjective, 4) + " (the weighted mean)\n";
      for (const GaugeOutcome& g : result.gauges) {
        text += "    cell " + CellLabel(g.gauge.cell) + ": " + objective + " " +
                Fixed(g.validationObjective, 4) + "; " + Measures(g.validationFit) + "\n";
      }
    }
  }
  text += "Wrote";
  for (const std::string& path : result.written) text += " " + path;
  text += "\n";
  // 20 s in all with 18 s in simulations gives 10 % outside them. A total of 0 would divide by
  // zero and is shown as 0 %.
  const double outside = result.seconds > 0 ? 100 * (result.seconds - result.simulationSeconds) /
                                                  result.seconds
                                            : 0;
  // The lower bound of 1e-9 s keeps the rate finite when no simulation time was measured.
  text += "Time " + Fixed(result.seconds, 2) + " s: " + Fixed(result.simulationSeconds, 2) +
          " s in the simulations (" + Fixed(simulations / std::max(result.simulationSeconds, 1e-9), 1) +
          " per second), " + Fixed(outside, 1) + " % outside them\n";
  return text;
}

int RunCalibrationTool(const CalibrationOptions& options, std::ostream& out, bool showProgress) {
  CalibrationProgress progress;
  if (showProgress) {
    progress = [&](const Evaluation& latest, const Evaluation& best) {
      // The carriage return writes each message over the one before, and the blanks at the end
      // cover what a longer one left. It goes to stderr, so that out receives the report alone.
      std::fprintf(stderr, "\r%s: simulation %d of %d (%s), best %s %.4f   ",
                   CalibrationProgram().name, latest.simulation,
                   options.search.budget, PhaseName(latest.phase), ObjectiveName(options.objective),
                   best.objective);
      std::fflush(stderr);
      SetProgressLineOpen(true);
    };
  }
  const auto notes = [](const std::string& message) {
    std::fputs(ProgramMessage(CalibrationProgram().name, message).c_str(), stderr);
    std::fflush(stderr);
  };
  const CalibrationResult result = Calibrate(options, progress, notes);
  if (showProgress) {
    // Prints 79 blanks between two carriage returns, which wipes the progress line before the
    // report follows.
    std::fprintf(stderr, "\r%79s\r", "");
    SetProgressLineOpen(false);
  }
  out << FormatCalibrationReport(options, result);
  out.flush();
  return 0;
}

}  // namespace runoff
