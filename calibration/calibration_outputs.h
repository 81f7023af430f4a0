// What a calibration leaves in RUN_FOLDER/output/calibration/ besides its pictures
// (calibration_pictures.h): the parameter file of the best values and the table of
// every simulation.
#pragma once

#include <string>
#include <vector>

#include "fit_metrics.h"
#include "search.h"
#include "search_space.h"

namespace runoff {

struct Evaluation {
  int simulation = 0;  // from 1
  SearchPhase phase = SearchPhase::Start;
  std::vector<double> values;  // of the calibrated values, in their order
  double objective = 0;        // NaN when it could not be formed; of all gauges together
  FitMetrics fit;              // of the first gauge, over the steps calibrated on
  std::vector<double> gaugeObjectives;  // per gauge
  std::vector<FitMetrics> gaugeFits;
  std::string note;            // why the candidate did not run, or why it scores worst
};

inline constexpr const char* kCalibrationFolder = "output/calibration";

// RUN_FOLDER/output/calibration, created when it is missing; stops when it cannot be.
std::string MakeCalibrationFolder(const std::string& runFolder);

// The words of the parameter file at sourcePath with the calibrated values replaced
// by the shortest texts that read back as them; every other word kept as written.
std::string BestParameterText(const std::string& sourcePath,
                              const std::vector<CalibratedValue>& calibrated,
                              const std::vector<double>& values);

// A header line, then one line per simulation: simulation, phase, the values, the
// objective, NSE, KGE, PBIAS (percent) and the note. With several gauges (named by
// their cells, "COLUMN-ROW") the objective of all is followed by each gauge's
// objective, NSE, KGE and PBIAS.
std::string EvaluationTable(const std::vector<CalibratedValue>& calibrated,
                            const std::vector<Evaluation>& evaluations,
                            const std::vector<std::string>& gaugeNames = {});

// The objective range the convergence picture shows. It holds every simulation's
// objective unless the poorest lie so far below the best-so-far curve that the
// curve would shrink under a quarter of the height; the frame then starts at the
// curve, and belowFrame counts the simulations under it (lowest: the poorest).
struct ConvergenceFrame {
  double low = 0;
  double high = 1;
  int belowFrame = 0;
  double lowest = 0;
};
ConvergenceFrame ConvergenceFrameOf(const std::vector<Evaluation>& evaluations);


}  // namespace runoff
