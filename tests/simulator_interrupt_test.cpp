// A simulator run ended by SIGINT or SIGTERM in the middle of its time loop: it ends
// by that signal, the results of an earlier run stay as they were, and no temporary
// file is left in output/.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "generated_basin.h"
#include "test_support.h"

namespace runoff {

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Starts a long run (with arguments, or plain in its folder), waits for its loop to
// begin, sends the signal and gives the way the process ended, with its standard
// output and error together.
int InterruptedStatus(const std::string& run, int signal, bool plain, std::string& output) {
  ChildProgram child =
      plain ? StartChild({RUNOFF_SIMULATION_PATH}, run, true)
            : StartChild({RUNOFF_SIMULATION_PATH, "--threads", "2", run}, "/", true);
  char buffer[4096];
  while (output.find("Runoff simulation starts.") == std::string::npos) {
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, std::size_t(got));
  }
  ::kill(child.pid, signal);
  for (ssize_t got; (got = ::read(child.output, buffer, sizeof buffer)) > 0;) {
    output.append(buffer, std::size_t(got));
  }
  ::close(child.output);
  ::close(child.input);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return status;
}

class InterruptedRun : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(InterruptedRun, EndsByTheSignalAndKeepsEarlierResults) {
  RunFolder folder;
  folder.parameters.areaRows = folder.parameters.areaColumns = 60;
  folder.parameters.durationDays = 60;  // far longer than the test waits
  folder.basin = GenerateBasin(60, 60, BasinOptions{3, 5, 2.0, 0});
  const std::string run = MakeScratchFolder("interrupted");
  WriteRunFolder(run, folder);
  const std::vector<std::string> results = {"dischargeDaily.bin", "dischargeHourly.bin",
                                            "dischargeHourlyMaxInDay.bin"};
  for (const std::string& name : results) WriteTextFile(run + "/output/" + name, "earlier run");

  const auto [signal, plain] = GetParam();
  std::string output;
  const int status = InterruptedStatus(run, signal, plain, output);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  const std::string word = "\nrunoff_simulation: interrupted\n";
  EXPECT_EQ(output.compare(output.size() - std::min(output.size(), word.size()), word.size(), word), 0)
      << output;
  EXPECT_EQ(NamesIn(run + "/output"), results);
  for (const std::string& name : results) {
    EXPECT_EQ(ReadWholeFile(run + "/output/" + name), "earlier run") << name;
  }
  if (!HasFailure()) RemoveTree(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun,
                         testing::Combine(testing::Values(SIGINT, SIGTERM), testing::Bool()));

}  // namespace

}  // namespace runoff
