// runoff_simulation with arguments against the same run without them: the console
// and the three result files byte for byte, whatever the folder it is started in
// and the number of threads; --quiet, stops on standard error, usage errors that
// touch nothing, and the progress line that stays on the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "argument_runs.h"
#include "generated_basin.h"
#include "program_version.h"
#include "progress_meter.h"
#include "test_support.h"

namespace runoff {

namespace {

const std::string kSimulation = RUNOFF_SIMULATION_PATH;
const char* const kResults[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin",
                                "dischargeHourly.bin"};

RunFolder SmallBasin() {
  RunFolder run;
  run.parameters.areaRows = 14;
  run.parameters.areaColumns = 18;
  run.parameters.durationDays = 2;
  run.parameters.timeStepSeconds = 300;
  run.parameters.channelAreaThreshold = 8;
  run.basin = GenerateBasin(14, 18, BasinOptions{3, 5, 2.0, 4});
  return run;
}

bool IsEmptyFolder(const std::string& folder) { return std::filesystem::is_empty(folder); }

std::string Results(const std::string& run) {
  std::string bytes;
  for (const char* name : kResults) bytes += ReadWholeFile(run + "/output/" + name) + "|";
  return bytes;
}

class SimulatorArguments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = MakeScratchFolder("arguments_source");
    WriteRunFolder(source_, SmallBasin());
    const std::string plain = Copy("plain");
    reference_ = RunProgram(kSimulation, plain);
    referenceResults_ = Results(plain);
    RemoveTree(plain);
  }
  static void TearDownTestSuite() { RemoveTree(source_); }
  void TearDown() override {
    if (!HasFailure()) {
      for (const std::string& folder : folders_) RemoveTree(folder);
    }
  }
  static std::string Copy(const std::string& label) {
    const std::string run = MakeScratchFolder(label);
    CopyTree(source_, run);
    return run;
  }
  std::string Run(const std::string& label) {
    folders_.push_back(Copy(label));
    return folders_.back();
  }

  static std::string source_;
  static ProgramResult reference_;
  static std::string referenceResults_;
  std::vector<std::string> folders_;
};
std::string SimulatorArguments::source_;
ProgramResult SimulatorArguments::reference_;
std::string SimulatorArguments::referenceResults_;

TEST_F(SimulatorArguments, SameConsoleAndFilesAsARunInsideTheFolder) {
  ASSERT_EQ(reference_.status, 0) << reference_.output;
  ASSERT_NE(reference_.output.find("Runoff simulation ends."), std::string::npos);
  // Started elsewhere, on one thread, on two, capped, and with "--" before the folder.
  const std::vector<std::vector<std::string>> cases = {
      {"RUN"}, {"--threads", "1", "RUN"}, {"--threads=2", "RUN"}, {"RUN", "--threads", "4096"},
      {"--", "RUN"}};
  for (const auto& words : cases) {
    const std::string run = Run("arguments");
    std::vector<std::string> command = {kSimulation};
    for (const std::string& word : words) command.push_back(word == "RUN" ? run : word);
    SCOPED_TRACE(::testing::PrintToString(words));
    const ArgumentRun result = RunWithArguments(command, "/");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, reference_.output);
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(Results(run) == referenceResults_);
  }
  // The current folder is the default run folder.
  const std::string run = Run("arguments_here");
  const ArgumentRun here = RunWithArguments({kSimulation, "--threads", "1"}, run);
  EXPECT_EQ(here.output, reference_.output);
  EXPECT_TRUE(Results(run) == referenceResults_);
}

TEST_F(SimulatorArguments, QuietPrintsNothingButTheSameFiles) {
  const std::string run = Run("quiet");
  const ArgumentRun result = RunWithArguments({kSimulation, "--quiet", run}, "/");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(Results(run) == referenceResults_);
}

TEST_F(SimulatorArguments, StopsGoToStandardErrorWithoutAnyKeyWait) {
  const std::string run = Run("stops");
  RemoveTree(run + "/input/rain.dat");
  const ProgramResult plain = RunProgram(kSimulation, run);
  ASSERT_EQ(plain.status, 1);
  const std::string stop = "ROF file cannot open.\n";
  ASSERT_EQ(plain.output.substr(plain.output.size() - stop.size()), stop);
  const std::string before = plain.output.substr(0, plain.output.size() - stop.size());

  const ArgumentRun loud = RunWithArguments({kSimulation, run}, "/");
  EXPECT_EQ(loud.status, 1);
  EXPECT_EQ(loud.output, before);
  EXPECT_EQ(loud.errors, "runoff_simulation: " + stop);
  EXPECT_FALSE(loud.waitedForInput);
  const ArgumentRun quiet = RunWithArguments({kSimulation, "--quiet", run}, "/");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "runoff_simulation: " + stop);

  const ArgumentRun missing = RunWithArguments({kSimulation, run + "/none"}, "/");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors, "runoff_simulation: cannot enter the run folder " + run +
                                "/none: No such file or directory\n");
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));
}

TEST_F(SimulatorArguments, BadArgumentsShowTheUsageAndTouchNothing) {
  const std::string run = Run("usage");
  const std::vector<std::vector<std::string>> cases = {
      {"--threads", "0"},  {"--threads", "x"}, {"--threads=1.5"}, {"--threads"},
      {"--quiet=yes"},     {"--fast"},         {"-q"},            {"RUN", "RUN"}};
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::vector<std::string> command = {kSimulation};
    for (const std::string& word : words) command.push_back(word == "RUN" ? run : word);
    if (words[0] != "RUN") command.push_back(run);
    const ArgumentRun result = RunWithArguments(command, "/");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("runoff_simulation: ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find("\nUsage: runoff_simulation [--threads N] [--quiet] [RUN_FOLDER]\n"),
              std::string::npos)
        << result.errors;
  }
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));
}

TEST_F(SimulatorArguments, HelpAndVersion) {
  const ArgumentRun help = RunWithArguments({kSimulation, "--help"}, "/");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: runoff_simulation [--threads N] [--quiet] [RUN_FOLDER]\n", 0),
            0u);
  EXPECT_NE(help.output.find("--threads N"), std::string::npos);
  EXPECT_EQ(help.errors, "");
  // --help wins over what follows it; nothing is run.
  const ArgumentRun version = RunWithArguments({kSimulation, "--version", "--fast"}, "/");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, ProgramVersionLine("runoff_simulation") + "\n");
}

TEST_F(SimulatorArguments, ProgressStaysOnTheTerminalOfStandardError) {
  if (!TerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal";
  const std::string run = Run("progress");
  const ArgumentRun result = RunWithArguments({kSimulation, run}, "/", true);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, reference_.output);
  EXPECT_TRUE(Results(run) == referenceResults_);
  // The line is drawn at the start and wiped at the end: only carriage returns,
  // blanks and the progress text, no line feed.
  EXPECT_NE(result.errors.find("\r  0.0% of the node updates done, time left not known yet"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find('\n'), std::string::npos);
  EXPECT_EQ(result.errors.back(), '\r');
  // --quiet shows no progress either.
  const ArgumentRun quiet = RunWithArguments({kSimulation, "--quiet", run}, "/", true);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
}

TEST(ProgressText, ShareAndTimeLeft) {
  struct Case {
    long long done, total;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {0, 1000, 3.0, "  0.0% of the node updates done, time left not known yet"},
      {500, 1000, 10.0, "  50.0% of the node updates done, about 10 s left"},
      {250, 1000, 30.0, "  25.0% of the node updates done, about 1 min 30 s left"},
      {1, 1000, 10.0, "  0.1% of the node updates done, about 2 h 46 min left"},
      {1000, 1000, 8.0, "  100.0% of the node updates done, about 0 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text);
  }
}

}  // namespace

}  // namespace runoff
