// The simulator's runs of the conformance cases: console output, exit status and the
// three result files, byte for byte.
#include <gtest/gtest.h>

#include "test_support.h"

namespace runoff {

namespace {

class SimulatorConformance : public testing::TestWithParam<std::string> {};

TEST_P(SimulatorConformance, GivesTheExpectedConsoleAndResultFiles) {
  // Appended rather than concatenated: gcc 12 sees a false overflow in the latter.
  std::string caseFolder = RUNOFF_CONFORMANCE_DIR;
  caseFolder.append("/").append(GetParam());
  const std::string run = MakeScratchFolder("conformance");
  CopyTree(caseFolder + "/input-folder", run);
  MakeFolder(run + "/output");

  const ConformanceRun expected = ReadConformanceRuns(caseFolder + "/runs.json").front();
  ASSERT_EQ(expected.program, "runoff_simulation");
  ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, run, expected.input);
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.output, ReadWholeFile(caseFolder + "/expected/" + expected.console));
  for (const char* file : {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"}) {
    EXPECT_TRUE(ReadWholeFile(run + "/output/" + file) ==
                ReadWholeFile(caseFolder + "/expected/" + file))
        << file << " differs";
  }
  if (!HasFailure()) RemoveTree(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulatorConformance,
                         testing::ValuesIn(ListConformanceCases(RUNOFF_CONFORMANCE_DIR)),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) if (c == '-') c = '_';
                           return name;
                         });

}  // namespace

}  // namespace runoff
