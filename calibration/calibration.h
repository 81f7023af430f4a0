// runoff_calibrate: the values of a run folder's parameter file that make the
// simulated discharge of one or more gauged cells fit their observed records best.
// The inputs are read once; every candidate is simulated once for all gauges in this
// process (candidate_run.h) and scored over the steps calibrated on (hours, or days
// of a daily record), several gauges by the weighted mean of their objectives;
// NLopt searches the box of the calibrated values (search.h). Times in seconds,
// discharge in m3/s.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "calibration_options.h"
#include "calibration_outputs.h"
#include "hydrograph.h"
#include "observed_gauges.h"

namespace runoff {

// One gauge of a calibration: its cell and record, and the best and the starting
// values' hydrographs and fit there.
struct GaugeOutcome {
  ObservedGauge gauge;         // the cell, the record matched to the run, the placement
  double weight = 1;           // upstream area in km2 (--gauge-weights area) or 1
  CellHydrograph best;         // the best run's hydrograph, observed on every step
  CellHydrograph starting;     // the same for the values of the parameter file
  FitMetrics calibrationFit;   // of the best run, over the steps calibrated on
  double calibrationObjective = 0;
  FitMetrics validationFit;    // from the split hour on
  double validationObjective = 0;
  std::int64_t calibrationSteps = 0;  // steps calibrated on that hold an observation
};

struct CalibrationResult {
  std::vector<GaugeOutcome> gauges;  // in the order of the observed files
  std::vector<Evaluation> evaluations;
  std::size_t bestIndex = 0;   // into evaluations
  bool validated = false;
  double validationObjective = 0;  // of all gauges together
  int globalSimulations = 0;
  std::string searchNotes;
  std::string folder;          // RUN_FOLDER/calibration
  std::vector<std::string> written;
  double seconds = 0;          // the whole calibration
  double simulationSeconds = 0;  // inside the candidates' simulations
};

// Called after every simulation with it and the best so far.
using CalibrationProgress = std::function<void(const Evaluation& latest, const Evaluation& best)>;

// Reads the inputs, checks the observations (stops before any simulation when a
// file cannot be read or placed, or holds no value the objective can use), runs the
// search and writes the outputs.
// notes is given the notes and warnings about the gauges ("note: ..."), before the
// search starts.
CalibrationResult Calibrate(const CalibrationOptions& options,
                            const CalibrationProgress& progress = {},
                            const std::function<void(const std::string&)>& notes = {});

// The report: targets, search, best values, their fit (and the validation) and time.
std::string FormatCalibrationReport(const CalibrationOptions& options,
                                    const CalibrationResult& result);

// The program after its options, the report on out and, with showProgress, a line
// of progress on standard error while it runs; gives the exit status.
int RunCalibrationTool(const CalibrationOptions& options, std::ostream& out,
                       bool showProgress = false);

}  // namespace runoff
