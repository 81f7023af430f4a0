// The calibration: a candidate simulated in memory against runoff_simulation's
// result bytes, a synthetic truth recovered from other starting values and repeated
// exactly with the same seed, and the stops (bad options, a missing observed file,
// observations outside the run) that come before any simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calibration.h"
#include "calibration_pictures.h"
#include "candidate_run.h"
#include "generated_basin.h"
#include "parameter_file.h"
#include "result_frames.h"
#include "search.h"
#include "simulation.h"
#include "stop.h"
#include "test_support.h"
#include "option_mode.h"

namespace runoff {

namespace {

const std::string kCalibrate = RUNOFF_CALIBRATE;

RunFolder SmallRun(int days) {
  RunFolder run;
  run.parameters.durationDays = days;
  run.basin = GenerateBasin(run.parameters.areaRows, run.parameters.areaColumns, BasinOptions{});
  return run;
}

// The values the synthetic gauge is made with; the generated folders start from
// ParameterValues' own.
void SetTruth(ParameterValues& values) {
  values.slopeManning = 0.25;
  values.channelManning = 0.05;
  values.hydraulicConductivity = 0.003;
  values.soilDepth = 0.8;
  values.conductivityExponent = 3.0;
}

void SetTruth(RunParameters& parameters) {
  ParameterValues values;
  SetTruth(values);
  parameters.slopeManning = values.slopeManning;
  parameters.channelManning = values.channelManning;
  parameters.hydraulicConductivity = values.hydraulicConductivity;
  parameters.soilDepth = values.soilDepth;
  parameters.conductivityExponent = values.conductivityExponent;
}

struct LoadedModel {
  BasinModel basin;
  GaugeCell target;
  CandidateModel model;
};

void LoadModel(LoadedModel& loaded, const std::string& folder, const CellRequest& request) {
  loaded.basin = LoadBasinModel(folder);
  LoadBasinRain(loaded.basin, folder);
  loaded.target = ResolveCell(loaded.basin, request);
  PrepareCandidateModel(loaded.model, loaded.basin, loaded.target);
}

// A simulated cell in the middle of a basin: the one whose accumulation is nearest
// half the largest.
CellRequest InnerCell(const std::string& folder) {
  const BasinModel basin = LoadBasinModel(folder);
  GaugeCell largest;
  EXPECT_TRUE(LargestSimulatedCell(basin, -1, largest));
  const int half = CellAt(basin, largest).flowAccumulation / 2;
  CellRequest request{CellPick::Cell};
  int bestDistance = 1 << 30;
  for (int row = 1; row <= basin.grid.rows; ++row) {
    for (int column = 1; column <= basin.grid.columns; ++column) {
      const GridCell& cell = CellAt(basin, {column, row});
      if (!IsSimulated(cell, basin.rivers) || cell.upstreamCount < 2) continue;
      if (std::abs(cell.flowAccumulation - half) < bestDistance) {
        bestDistance = std::abs(cell.flowAccumulation - half);
        request.column = column;
        request.row = row;
      }
    }
  }
  return request;
}

std::string ObservedText(const std::vector<float>& series) {
  std::string text = "hour,discharge\n";
  for (std::size_t k = 0; k < series.size(); ++k) {
    text += std::to_string(k + 1) + "," + ShortestText(double(series[k])) + "\n";  // read back as it is
  }
  return text;
}

// ---------------------------------------------------------------------------
// A candidate's series is the one runoff_simulation writes for a folder holding its
// values, bit for bit, whether the target is the outlet (all but the other basin
// left out) or a cell inside the basin (most of it left out), over two days (two
// rain windows).

struct CandidateCase {
  const char* name;
  bool innerCell;
  bool truthValues;
};

TEST(CandidateRun, SeriesIsTheSimulatorsResultForThatCell) {
  const CandidateCase cases[] = {
      {"outlet, the folder's values", false, false},
      {"outlet, other values", false, true},
      {"inner cell, other values", true, true},
  };
  const std::string folder = MakeScratchFolder("calibration_candidate");
  const std::string truthFolder = folder + "/truth";
  RunFolder run = SmallRun(2);
  ParameterValues oneDay = run.parameters;
  oneDay.durationDays = 1;
  run.rainText = StormRainText(oneDay, 20.0, 7) + StormRainText(oneDay, 15.0, 8);  // rain in both windows
  WriteRunFolder(folder, run);
  RunFolder truth = run;
  SetTruth(truth.parameters);
  WriteRunFolder(truthFolder, truth);
  for (const std::string& f : {folder, truthFolder}) {
    ASSERT_EQ(RunInFolder(f, [] { return RunSimulation(); }).status, 0);
  }
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CellRequest request = c.innerCell ? InnerCell(folder) : CellRequest{};
    LoadedModel loaded;
    LoadModel(loaded, folder, request);
    RunParameters parameters = loaded.model.parameters;
    if (c.truthValues) SetTruth(parameters);
    const CandidateRun candidate = SimulateCandidate(loaded.model, parameters);
    ASSERT_TRUE(candidate.ran) << candidate.stop;

    const std::string results = (c.truthValues ? truthFolder : folder) + "/output/dischargeHourly.bin";
    std::vector<float> expected;
    ASSERT_TRUE(ReadCellSeries(results, parameters.areaRows, parameters.areaColumns,
                               loaded.target.row, loaded.target.column, 0, 48, expected));
    ASSERT_EQ(candidate.series.size(), expected.size());
    EXPECT_EQ(std::memcmp(candidate.series.data(), expected.data(), expected.size() * sizeof(float)), 0);
    EXPECT_GT(expected[30], 0.0f);
  }
  RemoveTree(folder);
}

// A value that the model cannot run with is not run; the search scores such a
// candidate worst and goes on through its budget.
TEST(CandidateRun, ValueOutsideTheRangeRulesStopsOnlyThatCandidate) {
  const std::string folder = MakeScratchFolder("calibration_range");
  WriteRunFolder(folder, SmallRun(1));
  LoadedModel loaded;
  LoadModel(loaded, folder, CellRequest{});
  RunParameters parameters = loaded.model.parameters;
  parameters.slopeManning = -1;
  const CandidateRun stopped = SimulateCandidate(loaded.model, parameters);
  EXPECT_FALSE(stopped.ran);
  EXPECT_EQ(stopped.stop, "param-event.dat: slopeManning must be greater than 0.");
  EXPECT_TRUE(SimulateCandidate(loaded.model, loaded.model.parameters).ran);

  // Candidates with a first value above 0.6 stop: the search still takes its budget
  // and finds the best among those that run.
  SearchSettings settings;
  settings.budget = 60;
  int stops = 0;
  const SearchOutcome outcome = RunSearch({0.9, 0.9}, settings, [&](const std::vector<double>& x, SearchPhase) {
    if (x[0] > 0.6) {
      ++stops;
      return ScoreOf(std::nan(""));
    }
    return -(x[0] - 0.3) * (x[0] - 0.3) - (x[1] - 0.7) * (x[1] - 0.7);
  });
  EXPECT_LE(outcome.simulations, 60);
  EXPECT_GT(outcome.simulations, stops);
  EXPECT_GT(stops, 1);
  EXPECT_NEAR(outcome.best[0], 0.3, 0.02);
  EXPECT_NEAR(outcome.best[1], 0.7, 0.02);
  RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// Synthetic truth: the gauge is the simulation with known values, the folder holds
// others; the calibration finds values that fit it, and the same seed repeats it.

TEST(Calibration, RecoversSyntheticTruthSplitsSamplesAndRepeatsWithTheSameSeed) {
  const std::string folder = MakeScratchFolder("calibration_truth");
  // Coarse steps keep the default budget of 200 simulations quick.
  RunFolder run = SmallRun(1);
  run.parameters.timeStepSeconds = 300;
  run.parameters.spaceStep = 2;
  WriteRunFolder(folder, run);
  std::vector<float> gauge;
  {
    LoadedModel loaded;
    LoadModel(loaded, folder, CellRequest{});
    RunParameters truth = loaded.model.parameters;
    SetTruth(truth);
    gauge = SimulateCandidate(loaded.model, truth).series;
  }
  WriteTextFile(folder + "/observed.csv", ObservedText(gauge));
  const std::string sourceParameters = ReadWholeFile(folder + "/param-event.dat");

  const std::vector<std::string> words = {"--observed", folder + "/observed.csv", "--seed", "7",
                                          folder};
  const CalibrationOptions options = ParseCalibrationOptions(MakeCommandLine(words));
  const CalibrationResult first = Calibrate(options);
  EXPECT_EQ(first.evaluations.size(), 200u);
  EXPECT_LT(first.evaluations.front().objective, 0.9);  // the folder's values fit poorly
  EXPECT_GT(first.calibrationFit.kge, 0.99);
  EXPECT_FALSE(first.validated);
  const std::string table = ReadWholeFile(folder + "/calibration/evaluations.csv");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 201);

  // The parameter file: the best values, every other word as the folder wrote it.
  std::vector<std::string> source, written;
  ASSERT_TRUE(ReadParameterWords(folder + "/param-event.dat", source));
  ASSERT_TRUE(ReadParameterWords(folder + "/calibration/param-event.dat", written));
  ASSERT_EQ(source.size(), written.size());
  const Evaluation& best = first.evaluations[first.bestIndex];
  for (std::size_t k = 0; k < source.size(); ++k) {
    std::size_t calibrated = options.values.size();
    for (std::size_t v = 0; v < options.values.size(); ++v) {
      if (std::size_t(options.values[v].number - 1) == k) calibrated = v;
    }
    if (calibrated == options.values.size()) {
      EXPECT_EQ(written[k], source[k]) << "value " << k + 1;
    } else {
      EXPECT_EQ(std::stod(written[k]), best.values[calibrated]) << "value " << k + 1;
    }
  }
  EXPECT_EQ(ReadWholeFile(folder + "/param-event.dat"), sourceParameters);
  // Without PLplot the tables are written and no picture; the report names what is.
  const bool pictures = CalibrationDrawsPictures();
  EXPECT_EQ(FileExists(folder + "/calibration/convergence.png"), pictures);
  EXPECT_EQ(first.written.size(), pictures ? 5u : 2u);
  if (pictures) {
    EXPECT_TRUE(FileExists(first.best.picturePath));
    EXPECT_TRUE(FileExists(first.starting.picturePath));
  }

  // A split sample: the objective over the hours before the split only, and the
  // best values measured on the hours from it on. Run twice with the same seed, it
  // asks for the same candidates (global and local ones) and writes the same table.
  std::vector<std::string> split = words;
  split.insert(split.begin(), {"--budget", "12", "--split-sample", "16"});
  const CalibrationResult parts = Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  const std::string splitTable = ReadWholeFile(folder + "/calibration/evaluations.csv");
  EXPECT_NE(splitTable.find(",local,"), std::string::npos);
  EXPECT_EQ(parts.calibrationHours, 15);
  EXPECT_EQ(parts.calibrationFit.hours, 15);
  EXPECT_EQ(parts.calibrationFit.kge, parts.evaluations[parts.bestIndex].objective);
  ASSERT_TRUE(parts.validated);
  std::vector<double> late(gauge.begin(), gauge.end());
  std::fill(late.begin(), late.begin() + 15, std::nan(""));
  const FitMetrics validation = CompareSeries(parts.best.simulated, late);
  EXPECT_EQ(parts.validationFit.hours, 9);
  EXPECT_EQ(parts.validationFit.kge, validation.kge);
  EXPECT_EQ(parts.validationFit.nse, validation.nse);

  const CalibrationResult again = Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  EXPECT_EQ(ReadWholeFile(folder + "/calibration/evaluations.csv"), splitTable);
  EXPECT_EQ(again.bestIndex, parts.bestIndex);
  split[split.size() - 2] = "8";  // another seed, other candidates
  Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  EXPECT_NE(ReadWholeFile(folder + "/calibration/evaluations.csv"), splitTable);
  if (!HasFailure()) RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// Stops: each with its message, status 1 and before any simulation (no
// calibration/ folder).

// The convergence picture's scale: every simulation inside the frame unless the
// poorest would squeeze the best-so-far curve under a quarter of the height; then
// the frame starts at the curve and the picture counts those below it.
TEST(Calibration, ConvergenceFrameShowsEverySimulationOrCountsThoseBelow) {
  const double nan = std::nan("");
  struct FrameCase {
    const char* name;
    std::vector<double> objectives;
    double low, high;
    int below;
    double lowest;
  };
  const FrameCase cases[] = {
      // Curve 0.5 to 0.9 (span 0.4); 0.3 lies 0.6 below the top: shown, margin 0.03.
      {"poorer candidates within reach", {0.5, 0.3, 0.9, nan}, 0.27, 0.93, 0, 0},
      // 0.2 lies 2.2 below the top of a curve of 0.4: two below the frame from 0.5.
      {"far poorer candidates counted", {0.5, -1.3, 0.9, 0.2, 0.7}, 0.48, 0.92, 2, -1.3},
      // A flat curve counts as 0.05 high: 0.75 (0.15 below) is shown, margin 0.01.
      {"flat curve", {0.9, 0.75, 0.9}, 0.74, 0.91, 0, 0},
      {"no finite objective", {nan, nan}, -0.05, 1.05, 0, 0},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Evaluation> evaluations;
    for (double objective : c.objectives) {
      evaluations.emplace_back();
      evaluations.back().objective = objective;
    }
    const ConvergenceFrame frame = ConvergenceFrameOf(evaluations);
    EXPECT_NEAR(frame.low, c.low, 1e-12);
    EXPECT_NEAR(frame.high, c.high, 1e-12);
    EXPECT_EQ(frame.belowFrame, c.below);
    if (c.below > 0) {
      EXPECT_EQ(frame.lowest, c.lowest);
    }
  }
}

struct StopCase {
  const char* name;
  std::vector<std::string> words;  // before the run folder
  const char* message;
  int status;  // 2: a usage error (UsageError), 1: a stop (RunStop)
};

TEST(Calibration, StopsBeforeAnySimulation) {
  const std::string folder = MakeScratchFolder("calibration_stops");
  WriteRunFolder(folder, SmallRun(1));
  WriteTextFile(folder + "/late.csv", "hour,discharge\n30,1.5\n31,2.5\n");
  WriteTextFile(folder + "/flat.csv", "hour,discharge\n3,1.5\n4,1.5\n");
  WriteTextFile(folder + "/good.csv", "hour,discharge\n3,1.5\n4,2.5\n");
  const std::string good = folder + "/good.csv";
  const StopCase cases[] = {
      {"unknown option", {"--bogus"}, "unknown option --bogus", 2},
      {"no observed file given", {}, "--observed FILE is needed.", 2},
      {"observed file missing", {"--observed", folder + "/missing.csv"}, "the observed series cannot be opened", 1},
      {"no overlap", {"--observed", folder + "/late.csv"}, "holds no observed value", 1},
      {"constant observation", {"--observed", folder + "/flat.csv"}, "holds only equal observed values", 1},
      {"value not calibratable", {"--observed", good, "--parameters", "spaceStep"}, "'spaceStep' is no value that can be calibrated", 2},
      {"bound breaks a range rule", {"--observed", good, "--bounds", "channelManning=0:0.1"}, "channelManning must be greater than 0.", 2},
      {"bounds reversed", {"--observed", good, "--bounds", "soilDepth=2:1"}, "LOW must be below HIGH.", 2},
      {"bound of an uncalibrated value", {"--observed", good, "--bounds", "capillaryDepth=0.1:0.2"}, "NAME=LOW:HIGH of a calibrated value", 2},
      {"gradient method", {"--observed", good, "--algorithm", "LD_MMA"}, "--algorithm: 'LD_MMA'", 2},
      {"objective", {"--observed", good, "--objective", "rmse"}, "--objective: 'rmse' is none of", 2},
      {"budget", {"--observed", good, "--budget", "0"}, "--budget needs a whole number of at least 1, not \"0\"", 2},
      {"split beyond the run", {"--observed", good, "--split-sample", "25"}, "the run has 24 hours.", 1},
      {"nothing before the split", {"--observed", good, "--split-sample", "3"}, "before hour 3 holds no observed value.", 1},
      {"two targets", {"--observed", good, "--river", "1", "--cell", "3,3"}, "one target cell is calibrated", 2},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = c.words;
    words.push_back(folder);
    std::ostringstream out;
    int status = 0;
    std::string message;
    try {
      RunCalibrationTool(ParseCalibrationOptions(MakeCommandLine(words)), out);
    } catch (const UsageError& error) {
      status = 2;
      message = error.message;
    } catch (const RunStop& stop) {
      status = 1;
      message = stop.text;
    }
    EXPECT_EQ(status, c.status);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(FileExists(folder + "/calibration"));
  }

  // The program: the usage error on standard error with status 2, the help with status 0.
  const ProgramResult bad = RunCommand({kCalibrate, "--budget", "x", folder}, folder);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output.rfind("runoff_calibrate: --budget needs a whole number of at least 1, not \"x\"\n"
                             "Usage: runoff_calibrate ", 0), 0u) << bad.output;
  const ProgramResult help = RunCommand({kCalibrate, "--help"}, folder);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: runoff_calibrate [options] --observed FILE RUN_FOLDER\n", 0), 0u);
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
