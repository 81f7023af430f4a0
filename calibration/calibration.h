// runoff_calibrate: the values of a run folder's parameter file that make the
// simulated discharge of one cell fit an observed series best. The inputs are read
// once; every candidate is simulated in this process (candidate_run.h) and scored
// over the hours calibrated on; NLopt searches the box of the calibrated values
// (search.h). Times in seconds, discharge in m3/s.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "calibration_options.h"
#include "calibration_outputs.h"
#include "hydrograph.h"

namespace runoff {

struct CalibrationResult {
  GaugeCell target;
  CellHydrograph best;         // the best run's hydrograph, observed on every hour
  CellHydrograph starting;     // the same for the values of the parameter file
  std::vector<Evaluation> evaluations;
  std::size_t bestIndex = 0;   // into evaluations
  FitMetrics calibrationFit;   // of the best run, over the hours calibrated on
  bool validated = false;
  FitMetrics validationFit;    // from the split hour on
  double validationObjective = 0;
  std::int64_t calibrationHours = 0;  // hours calibrated on that hold an observation
  int globalSimulations = 0;
  std::string searchNotes;
  std::string folder;          // RUN_FOLDER/calibration
  std::vector<std::string> written;
  double seconds = 0;          // the whole calibration
  double simulationSeconds = 0;  // inside the candidates' simulations
};

// Called after every simulation with it and the best so far.
using CalibrationProgress = std::function<void(const Evaluation& latest, const Evaluation& best)>;

// Reads the inputs, checks the observations (stops before any simulation when the
// file cannot be read or holds no value the objective can use), runs the search and
// writes the outputs.
CalibrationResult Calibrate(const CalibrationOptions& options,
                            const CalibrationProgress& progress = {});

// The report: target, search, best values, their fit (and the validation) and time.
std::string FormatCalibrationReport(const CalibrationOptions& options,
                                    const CalibrationResult& result);

// The program after its options, the report on out and, with showProgress, a line
// of progress on standard error while it runs; gives the exit status.
int RunCalibrationTool(const CalibrationOptions& options, std::ostream& out,
                       bool showProgress = false);

}  // namespace runoff
