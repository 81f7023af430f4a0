// The calibration: a candidate simulated in memory against runoff_simulation's
// result bytes, a synthetic truth recovered from other starting values and repeated
// exactly with the same seed, two gauges calibrated together and a daily record on
// daily means, and the stops (bad options, a missing observed file,
// observations outside the run) that come before any simulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calibration.h"
#include "calibration_pictures.h"
#include "candidate_run.h"
#include "generated_basin.h"
#include "output_set.h"
#include "parameter_file.h"
#include "rain_nc_file.h"
#include "result_frames.h"
#include "search.h"
#include "simulation.h"
#include "stop.h"
#include "stamp_clock.h"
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
  std::vector<GaugeCell> targets;
  CandidateModel model;
};

void LoadModel(LoadedModel& loaded, const std::string& folder,
               const std::vector<CellRequest>& requests) {
  loaded.basin = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
  LoadBasinRain(loaded.basin, folder);
  for (const CellRequest& request : requests) loaded.targets.push_back(ResolveCell(loaded.basin, request));
  PrepareCandidateModel(loaded.model, folder, loaded.basin, loaded.targets);
}

// A simulated cell in the middle of a basin: the one whose accumulation is nearest
// half the largest.
CellRequest InnerCell(const std::string& folder) {
  const BasinModel basin = LoadBasinModel(LoadFinishedRun(folder, std::nullopt));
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
// left out) or a cell inside the basin (most of it left out), or both in one run,
// over two days (two rain windows).

struct CandidateCase {
  const char* name;
  bool outlet;
  bool innerCell;
  bool truthValues;
};

TEST(CandidateRun, SeriesIsTheSimulatorsResultForThatCell) {
  const CandidateCase cases[] = {
      {"outlet, the folder's values", true, false, false},
      {"outlet, other values", true, false, true},
      {"inner cell, other values", false, true, true},
      {"inner cell and outlet in one run", true, true, true},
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
    ASSERT_EQ(RunInFolder(f, [] { return RunSimulation({}, StandardOutputLog()); }).status, 0);
  }
  for (const CandidateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CellRequest> requests;
    if (c.innerCell) requests.push_back(InnerCell(folder));
    if (c.outlet) requests.push_back(CellRequest{});
    LoadedModel loaded;
    LoadModel(loaded, folder, requests);
    RunParameters parameters = loaded.model.parameters;
    if (c.truthValues) SetTruth(parameters);
    const CandidateRun candidate = SimulateCandidate(loaded.model, parameters);
    ASSERT_TRUE(candidate.ran) << candidate.stop;
    ASSERT_EQ(candidate.series.size(), requests.size());

    const std::string results = (c.truthValues ? truthFolder : folder) + "/output/dischargeHourly.bin";
    for (std::size_t t = 0; t < requests.size(); ++t) {
      std::vector<float> expected;
      ASSERT_TRUE(ReadCellSeries(results, parameters.areaRows, parameters.areaColumns,
                                 loaded.targets[t].row, loaded.targets[t].column, 0, 48, expected));
      ASSERT_EQ(candidate.series[t].size(), expected.size());
      EXPECT_EQ(std::memcmp(candidate.series[t].data(), expected.data(), expected.size() * sizeof(float)), 0);
      EXPECT_GT(expected[30], 0.0f);
    }
  }
  RemoveTree(folder);
}

// A value that the model cannot run with is not run; the search scores such a
// candidate worst and goes on through its budget.
TEST(CandidateRun, ValueOutsideTheRangeRulesStopsOnlyThatCandidate) {
  const std::string folder = MakeScratchFolder("calibration_range");
  WriteRunFolder(folder, SmallRun(1));
  LoadedModel loaded;
  LoadModel(loaded, folder, {CellRequest{}});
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
    LoadModel(loaded, folder, {CellRequest{}});
    RunParameters truth = loaded.model.parameters;
    SetTruth(truth);
    gauge = SimulateCandidate(loaded.model, truth).series[0];
  }
  WriteTextFile(folder + "/observed.csv", ObservedText(gauge));
  const std::string sourceParameters = ReadWholeFile(folder + "/param-event.dat");

  const std::vector<std::string> words = {"--observed", folder + "/observed.csv", "--seed", "7",
                                          folder};
  const CalibrationOptions options = ParseCalibrationOptions(MakeCommandLine(words));
  const CalibrationResult first = Calibrate(options);
  EXPECT_EQ(first.evaluations.size(), 200u);
  EXPECT_LT(first.evaluations.front().objective, 0.9);  // the folder's values fit poorly
  EXPECT_GT(first.gauges[0].calibrationFit.kge, 0.99);
  EXPECT_FALSE(first.validated);
  const std::string table = ReadWholeFile(folder + "/output/calibration/evaluations.csv");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 201);

  // The parameter file: the best values, every other word as the folder wrote it.
  std::vector<std::string> source, written;
  ASSERT_TRUE(ReadParameterWords(folder + "/param-event.dat", source));
  ASSERT_TRUE(ReadParameterWords(folder + "/output/calibration/param-event.dat", written));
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
  EXPECT_EQ(FileExists(folder + "/output/calibration/convergence.png"), pictures);
  EXPECT_EQ(first.written.size(), pictures ? 5u : 2u);
  if (pictures) {
    EXPECT_TRUE(FileExists(first.gauges[0].best.picturePath));
    EXPECT_TRUE(FileExists(first.gauges[0].starting.picturePath));
  }
  // Only what the report names is there: the pictures were drawn under temporary
  // names that are gone.
  std::vector<std::string> there, named;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/output/calibration")) {
    there.push_back(entry.path().string());
  }
  for (const std::string& path : first.written) named.push_back(std::filesystem::path(path).lexically_normal().string());
  named.push_back(folder + "/output/calibration/runoff_calibrate.run");  // the record of the set
  for (std::string& path : there) path = std::filesystem::path(path).lexically_normal().string();
  std::sort(there.begin(), there.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(there, named);

  // A split sample: the objective over the hours before the split only, and the
  // best values measured on the hours from it on. Run twice with the same seed, it
  // asks for the same candidates (global and local ones) and writes the same table.
  std::vector<std::string> split = words;
  split.insert(split.begin(), {"--budget", "12", "--split-sample", "16"});
  const CalibrationResult parts = Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  const std::string splitTable = ReadWholeFile(folder + "/output/calibration/evaluations.csv");
  EXPECT_NE(splitTable.find(",local,"), std::string::npos);
  const GaugeOutcome& gauged = parts.gauges[0];
  EXPECT_EQ(gauged.calibrationSteps, 15);
  EXPECT_EQ(gauged.calibrationFit.hours, 15);
  EXPECT_EQ(gauged.calibrationFit.kge, parts.evaluations[parts.bestIndex].objective);
  ASSERT_TRUE(parts.validated);
  std::vector<double> late(gauge.begin(), gauge.end());
  std::fill(late.begin(), late.begin() + 15, std::nan(""));
  const FitMetrics validation = CompareSeries(gauged.best.simulated, late);
  EXPECT_EQ(gauged.validationFit.hours, 9);
  EXPECT_EQ(gauged.validationFit.kge, validation.kge);
  EXPECT_EQ(gauged.validationFit.nse, validation.nse);

  const CalibrationResult again = Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  EXPECT_EQ(ReadWholeFile(folder + "/output/calibration/evaluations.csv"), splitTable);
  EXPECT_EQ(again.bestIndex, parts.bestIndex);
  split[split.size() - 2] = "8";  // another seed, other candidates
  Calibrate(ParseCalibrationOptions(MakeCommandLine(split)));
  EXPECT_NE(ReadWholeFile(folder + "/output/calibration/evaluations.csv"), splitTable);
  if (!HasFailure()) RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// Interrupted calibrations: every simulation's line is in evaluations.csv as soon as
// it ends, a signal keeps them and removes nothing else, and --resume goes on from
// them to the result of an uninterrupted calibration.

// A small folder whose gauge is the simulation with the truth values, with coarse
// steps so that simulations are quick.
std::string GaugedFolder(const std::string& label) {
  const std::string folder = MakeScratchFolder(label);
  RunFolder run = SmallRun(1);
  run.parameters.timeStepSeconds = 300;
  run.parameters.spaceStep = 2;
  WriteRunFolder(folder, run);
  LoadedModel loaded;
  LoadModel(loaded, folder, {CellRequest{}});
  RunParameters truth = loaded.model.parameters;
  SetTruth(truth);
  WriteTextFile(folder + "/observed.csv", ObservedText(SimulateCandidate(loaded.model, truth).series[0]));
  return folder;
}

std::size_t LineCount(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

class InterruptedCalibration : public testing::TestWithParam<int> {};

// evaluations.csv a named pipe that the test reads: each simulation's line comes
// through while the calibration runs. Once three have come the test reads no more;
// the pipe, made to hold a page, fills long before the search could end (its global
// method alone starts from sixty points), and the signal ends the calibration.
TEST_P(InterruptedCalibration, WritesEachSimulationsLineAsItEnds) {
  const std::string folder = GaugedFolder("calibration_lines");
  MakeFolder(folder + "/output/calibration");
  const std::string table = folder + "/output/calibration/evaluations.csv";
  ChildProgram child = StartChildWithFifo(
      {kCalibrate, "--observed", folder + "/observed.csv", "--budget", "1000000", "--threads", "1", folder},
      "/", [&](int) { return table; });
  const int pipe = ::open(table.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(pipe, 0);
  ::fcntl(pipe, F_SETPIPE_SZ, 4096);
  std::string lines;
  const SignalledProgram run = SignalWhen(
      child,
      [&] {
        char chunk[512];
        for (ssize_t got; (got = ::read(pipe, chunk, sizeof chunk)) > 0;) lines.append(chunk, std::size_t(got));
        return LineCount(lines) >= 4;
      },
      GetParam());
  ::close(pipe);
  ASSERT_FALSE(run.ended) << run.output;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == GetParam()) << run.status;
  EXPECT_EQ(run.output, "runoff_calibrate: interrupted\n");
  EXPECT_EQ(lines.compare(0, 18, "simulation,phase,s"), 0) << lines;
  EXPECT_NE(lines.find("\n1,start,"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n3,global,"), std::string::npos) << lines;
  if (!HasFailure()) RemoveTree(folder);
}

// Held once the search has ended, at the first picture (a named pipe at its
// temporary name): the signal leaves the table of every simulation and the best
// values, and removes the pictures under way.
TEST_P(InterruptedCalibration, KeepsTheTableAndRemovesThePicturesUnderWay) {
  if (!CalibrationDrawsPictures()) GTEST_SKIP() << "built without pictures";
  const std::string folder = GaugedFolder("calibration_interrupted");
  const std::string calibration = folder + "/output/calibration";
  MakeFolder(calibration);
  ChildProgram child = StartChildWithFifo(
      {kCalibrate, "--observed", folder + "/observed.csv", "--budget", "12", "--threads", "1", folder}, "/",
      [&](int pid) { return calibration + "/.convergence.png." + std::to_string(pid) + ".tmp"; });
  const int pid = child.pid;
  const SignalledProgram run = SignalWhen(
      child, [&] { return FileExists(calibration + "/param-event.dat") && SleepsInOpen(pid); }, GetParam());
  ASSERT_FALSE(run.ended) << run.output;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == GetParam()) << run.status;
  EXPECT_EQ(run.output, "runoff_calibrate: interrupted\n");
  const std::string lines = ReadWholeFile(calibration + "/evaluations.csv");
  EXPECT_EQ(LineCount(lines), 13u) << lines;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(calibration)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"evaluations.csv", "param-event.dat", "runoff_calibrate.run"}));
  if (!HasFailure()) RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCalibration, testing::Values(SIGINT, SIGTERM));

TEST(Calibration, ResumedFromTheTableOfAnInterruptedRunEndsAsTheUninterruptedRun) {
  const std::string folder = GaugedFolder("calibration_resume");
  const std::string table = folder + "/output/calibration/evaluations.csv";
  const std::string best = folder + "/output/calibration/param-event.dat";
  const std::vector<std::string> words = {"--observed", folder + "/observed.csv", "--budget", "14",
                                          "--seed", "3", folder};
  const CalibrationResult whole = Calibrate(ParseCalibrationOptions(MakeCommandLine(words)));
  const std::string wholeTable = ReadWholeFile(table), wholeBest = ReadWholeFile(best);
  ASSERT_EQ(LineCount(wholeTable), 15u);
  std::vector<std::string> resume = words;
  resume.insert(resume.begin(), "--resume");
  // Cut after k whole lines and half of the next, as a kill leaves it (k = 0: the
  // header only; 14: every simulation, none run again).
  for (std::size_t kept : {0u, 1u, 6u, 11u, 14u}) {
    std::size_t end = 0;
    for (std::size_t line = 0; line <= kept; ++line) end = wholeTable.find('\n', end) + 1;
    const std::size_t next = wholeTable.find('\n', end);
    const std::size_t cut = next == std::string::npos ? end : end + (next - end) / 2;
    WriteTextFile(table, wholeTable.substr(0, cut));
    std::filesystem::remove(best);
    const CalibrationResult resumed = Calibrate(ParseCalibrationOptions(MakeCommandLine(resume)));
    EXPECT_EQ(ReadWholeFile(table), wholeTable) << kept;
    EXPECT_EQ(ReadWholeFile(best), wholeBest) << kept;
    EXPECT_EQ(resumed.bestIndex, whole.bestIndex) << kept;
    ASSERT_EQ(resumed.gauges[0].best.simulated, whole.gauges[0].best.simulated) << kept;
    EXPECT_EQ(resumed.gauges[0].calibrationFit.kge, whole.gauges[0].calibrationFit.kge) << kept;
    EXPECT_EQ(resumed.gauges[0].starting.simulated, whole.gauges[0].starting.simulated) << kept;
  }
  // Without a table --resume starts afresh; a table of another search (here another
  // seed) is refused.
  std::filesystem::remove(table);
  Calibrate(ParseCalibrationOptions(MakeCommandLine(resume)));
  EXPECT_EQ(ReadWholeFile(table), wholeTable);
  std::vector<std::string> other = resume;
  other[other.size() - 2] = "4";
  WriteTextFile(table, wholeTable.substr(0, wholeTable.find("\n8,") + 1));
  EXPECT_NE(StopText([&] { Calibrate(ParseCalibrationOptions(MakeCommandLine(other))); })
                .find("was begun with other options or observations"),
            std::string::npos);
  WriteTextFile(table, "simulation,phase,other\n");
  EXPECT_NE(StopText([&] { Calibrate(ParseCalibrationOptions(MakeCommandLine(resume))); })
                .find("is the table of another calibration"),
            std::string::npos);
  // The record beside the table holds the run and the options it was begun with:
  // a resume with another objective, or after the run's rain has changed, is refused.
  WriteTextFile(table, wholeTable.substr(0, wholeTable.find("\n8,") + 1));
  std::vector<std::string> nse = resume;
  nse.insert(nse.begin(), {"--objective", "nse"});
  EXPECT_NE(StopText([&] { Calibrate(ParseCalibrationOptions(MakeCommandLine(nse))); })
                .find("was begun with other options or observations"),
            std::string::npos);
  const std::string rain = folder + "/input/rain.dat";
  std::filesystem::last_write_time(rain, std::filesystem::last_write_time(rain) + std::chrono::seconds(2));
  EXPECT_NE(StopText([&] { Calibrate(ParseCalibrationOptions(MakeCommandLine(resume))); })
                .find("has changed since the calibration began"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(table), wholeTable.substr(0, wholeTable.find("\n8,") + 1));  // left as it was

  // A new calibration replaces the folder whole: nothing of the earlier one stays.
  WriteTextFile(folder + "/output/calibration/hydrograph_86-30.png", "an earlier calibration's");
  const CalibrationResult fresh = Calibrate(ParseCalibrationOptions(MakeCommandLine(words)));
  EXPECT_FALSE(FileExists(folder + "/output/calibration/hydrograph_86-30.png"));
  EXPECT_EQ(LineCount(ReadWholeFile(table)), 15u);
  OutputSet record;
  ASSERT_TRUE(ReadOutputSet(folder + "/output/calibration/runoff_calibrate.run", record));
  EXPECT_EQ(record.files.size(), fresh.written.size());
  EXPECT_NE(record.settings.find("objective kge;"), std::string::npos) << record.settings;
  EXPECT_NE(record.identity.find("; input/rain.dat: "), std::string::npos) << record.identity;
  if (!HasFailure()) RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// Several gauges: one run per candidate for both, the objective their weighted mean,
// the synthetic truth at both recovered; a daily record calibrates on daily means.

TEST(Calibration, TwoGaugesTogetherRecoverTheTruth) {
  const std::string folder = MakeScratchFolder("calibration_two_gauges");
  RunFolder run = SmallRun(1);
  run.parameters.timeStepSeconds = 300;
  run.parameters.spaceStep = 2;
  WriteRunFolder(folder, run);
  const CellRequest inner = InnerCell(folder);
  std::vector<std::vector<float>> truthSeries;
  std::vector<double> areas;
  GaugeCell outlet;
  {
    LoadedModel loaded;
    LoadModel(loaded, folder, {CellRequest{}, inner});
    RunParameters truth = loaded.model.parameters;
    SetTruth(truth);
    truthSeries = SimulateCandidate(loaded.model, truth).series;
    outlet = loaded.targets[0];
    for (const GaugeCell& cell : loaded.targets) areas.push_back(UpstreamAreaKm2(loaded.basin, cell));
  }
  ASSERT_EQ(truthSeries.size(), 2u);
  ASSERT_GT(areas[0], areas[1]);
  WriteTextFile(folder + "/outlet.csv", ObservedText(truthSeries[0]));
  WriteTextFile(folder + "/inner.csv", ObservedText(truthSeries[1]));
  const std::string outletCell = std::to_string(outlet.column) + "," + std::to_string(outlet.row);
  const std::string innerCell = std::to_string(inner.column) + "," + std::to_string(inner.row);
  std::vector<std::string> words = {"--observed", folder + "/outlet.csv", "--cell", outletCell,
                                    "--observed", folder + "/inner.csv", "--cell", innerCell,
                                    "--budget", "140", "--seed", "7", folder};
  const CalibrationOptions options = ParseCalibrationOptions(MakeCommandLine(words));
  const CalibrationResult result = Calibrate(options);
  ASSERT_EQ(result.gauges.size(), 2u);
  EXPECT_LT(result.evaluations.front().objective, 0.9);  // the folder's values fit poorly
  for (const GaugeOutcome& gauge : result.gauges) EXPECT_GT(gauge.calibrationFit.kge, 0.98);
  EXPECT_EQ(result.gauges[1].weight, areas[1]);
  for (const Evaluation& e : result.evaluations) {  // the mean weighted by the areas
    if (e.gaugeObjectives.size() != 2) continue;
    EXPECT_NEAR(e.objective, (areas[0] * e.gaugeObjectives[0] + areas[1] * e.gaugeObjectives[1]) /
                                 (areas[0] + areas[1]), 1e-12);
  }
  const std::string table = ReadWholeFile(folder + "/output/calibration/evaluations.csv");
  const std::string a = std::to_string(outlet.column) + "-" + std::to_string(outlet.row);
  const std::string b = std::to_string(inner.column) + "-" + std::to_string(inner.row);
  EXPECT_NE(table.find(",objective,objective_" + a + ",nse_" + a + ",kge_" + a + ",pbias_percent_" +
                       a + ",objective_" + b + ","), std::string::npos) << table.substr(0, 300);
  const std::string report = FormatCalibrationReport(options, result);
  EXPECT_NE(report.find("Gauges weighted by their upstream areas, simulated together"), std::string::npos) << report;
  EXPECT_NE(report.find("    cell " + innerCell + ": kge "), std::string::npos) << report;

  // Equal weights: the plain mean.
  words.insert(words.begin(), {"--gauge-weights", "equal", "--budget", "4"});
  const CalibrationResult equal = Calibrate(ParseCalibrationOptions(MakeCommandLine(words)));
  const Evaluation& e = equal.evaluations.back();
  EXPECT_NEAR(e.objective, (e.gaugeObjectives[0] + e.gaugeObjectives[1]) / 2, 1e-12);
  if (!HasFailure()) RemoveTree(folder);
}

TEST(Calibration, DailyRecordCalibratesOnDailyMeans) {
  const std::string folder = MakeScratchFolder("calibration_daily");
  RunFolder run = SmallRun(2);
  run.parameters.timeStepSeconds = 300;
  run.parameters.spaceStep = 2;
  ParameterValues oneDay = run.parameters;
  oneDay.durationDays = 1;
  run.rainText = StormRainText(oneDay, 20.0, 7) + StormRainText(oneDay, 5.0, 8);
  WriteRunFolder(folder, run);
  std::vector<float> truth;
  {
    LoadedModel loaded;
    LoadModel(loaded, folder, {CellRequest{}});
    RunParameters parameters = loaded.model.parameters;
    SetTruth(parameters);
    truth = SimulateCandidate(loaded.model, parameters).series[0];
  }
  // A GRDC file of the two days' means (the rain file dates the run from 2020-07-01).
  std::string grdc = "# GRDC-No.: 1\r\n# Unit of measure: m\xB3/s\r\nYYYY-MM-DD;hh:mm; Value\r\n";
  for (int day = 0; day < 2; ++day) {
    double sum = 0;
    for (int h = 0; h < 24; ++h) sum += truth[std::size_t(day * 24 + h)];
    grdc += "2020-07-0" + std::to_string(day + 1) + ";--:--;" + ShortestText(sum / 24) + "\r\n";
  }
  WriteTextFile(folder + "/daily.txt", grdc);
  const CalibrationOptions options = ParseCalibrationOptions(
      MakeCommandLine({"--observed", folder + "/daily.txt", "--budget", "3", folder}));
  const CalibrationResult result = Calibrate(options);
  const GaugeOutcome& gauge = result.gauges[0];
  EXPECT_EQ(gauge.calibrationSteps, 2);
  EXPECT_EQ(gauge.calibrationFit.steps, 2);
  EXPECT_EQ(gauge.calibrationFit.kge,
            CompareSeries(SimulatedSteps(gauge.gauge.observed, gauge.best.simulated),
                          ObservedSteps(gauge.gauge.observed)).kge);
  EXPECT_EQ(result.evaluations[result.bestIndex].objective, gauge.calibrationFit.kge);
  const std::string report = FormatCalibrationReport(options, result);
  EXPECT_NE(report.find("daily.txt: 2 days calibrated on, daily means against the simulated daily means"),
            std::string::npos) << report;
  if (!HasFailure()) RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// Stops: each with its message, status 1 and before any simulation (no
// output/calibration/ folder).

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
  std::string message;
  int status;  // 2: a usage error (UsageError), 1: a stop (RunStop)
};

// The basin's rain is read alike from rain.nc, and a folder with both rain files is
// a usage error before anything is read.
TEST(CandidateRun, BasinRainFromRainNcIsThatOfRainDat) {
  if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
  const std::string folder = MakeScratchFolder("calibration_rain_nc");
  const RunFolder run = SmallRun(2);
  WriteRunFolder(folder + "/dat", run);
  ASSERT_EQ(RunInFolder(folder + "/dat", [] { return RunSimulation({}, StandardOutputLog()); }).status, 0);
  CopyTree(folder + "/dat", folder + "/nc");
  ASSERT_TRUE(RewriteRainAsNc(folder + "/nc", run.parameters));
  LoadedModel text, binary;
  LoadModel(text, folder + "/dat", {InnerCell(folder + "/dat")});
  LoadModel(binary, folder + "/nc", {InnerCell(folder + "/nc")});
  ASSERT_EQ(text.basin.rainGrid.points.size(), binary.basin.rainGrid.points.size());
  for (std::size_t p = 0; p < text.basin.rainGrid.points.size(); ++p) {
    const std::vector<float>& a = text.basin.rainGrid.points[p].hourlyRain;
    const std::vector<float>& b = binary.basin.rainGrid.points[p].hourlyRain;
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "point " << p;
  }
  std::filesystem::copy_file(folder + "/dat/input/rain.dat", folder + "/nc/input/rain.dat");
  try {
    ParseCalibrationOptions(MakeCommandLine({"--observed", "x.csv", folder + "/nc"}));
    ADD_FAILURE() << "a folder with both rain files was taken";
  } catch (const UsageError& error) {
    EXPECT_NE(error.message.find("the run folder holds both"), std::string::npos) << error.message;
  }
  if (!HasFailure()) RemoveTree(folder);
}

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
      {"two files for one cell", {"--observed", good, "--cell", "3,3", "--observed", good, "--cell", "3,3"}, "good.csv and " + good + " are both set against cell 3,3", 1},
      {"a file beyond the cells without a station", {"--observed", good, "--observed", good}, "good.csv gives no station position", 1},
      {"unknown unit", {"--observed", good, "--observed-units", "bananas"}, "good.csv: the unit 'bananas'", 1},
      {"gauge weights", {"--observed", good, "--gauge-weights", "flow"}, "--gauge-weights needs area or equal, not \"flow\"", 2},
      {"UTC offset", {"--observed", good, "--observed-utc-offset", "+1"}, "--observed-utc-offset needs +HH:MM", 2},
      {"format", {"--observed", good, "--observed-format", "xls"}, "--observed-format needs grdc, usgs or csv", 2},
      {"gauge area without a point", {"--observed", good, "--cell", "3,3", "--gauge-area", "5"}, "--gauge-area belongs to the --lonlat just before it", 2},
      {"point outside", {"--observed", good, "--lonlat", "10,10"}, "--lonlat 10,10: outside the study area", 1},
      {"zone and offset", {"--observed", good, "--observed-utc-offset", "+01:00", "--observed-timezone", "Europe/Luxembourg"}, "--observed-utc-offset and --observed-timezone exclude each other", 2},
      TimeZonesBuilt() ? StopCase{"unknown zone", {"--observed", good, "--observed-timezone", "Mars/Olympus"}, "--observed-timezone needs a time zone of the system's zone database", 2}
                       : StopCase{"no zone database", {"--observed", good, "--observed-timezone", "Mars/Olympus"}, "--observed-timezone needs the date/tz library", 1},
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
    EXPECT_FALSE(FileExists(folder + "/output/calibration"));
  }

  // The program: the usage error on standard error with status 2, the help with status 0.
  const ProgramResult bad = RunCommand({kCalibrate, "--budget", "x", folder}, folder);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output.rfind("runoff_calibrate: --budget needs a whole number of at least 1, not \"x\"\n"
                             "Usage: runoff_calibrate ", 0), 0u) << bad.output;
  const ProgramResult help = RunCommand({kCalibrate, "--help"}, folder);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: runoff_calibrate [options] --observed FILE RUN_FOLDER\n", 0), 0u);
  for (const char* option : {"--observed", "--observed-column", "--observed-format", "--observed-units",
                             "--observed-utc-offset", "--observed-timezone", "--gauge-search", "--gauge-area", "--gauge-weights", "--cell"}) {
    EXPECT_NE(help.output.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
