// Every post-processor run of the conformance cases, on the case's expected
// discharge result: console output and exit status, series files and pictures,
// byte for byte (pictures through their SHA-256 list, the first one in full).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postprocess_fixture.h"

namespace runoff {

namespace {

// Replays recorded runs of the post-processing programs, one test per case folder, and compares
// what they print and write with stored files. Each test builds a scratch run folder from the
// case's parameter file and its expected discharge result, so the simulation itself is not needed.
// The runs then share that folder in the order of the list, and later ones see files left by
// earlier ones, except for pictures, which are cleared first.
class PostprocessConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(PostprocessConformance, RunsMatchTheExpectedFiles) {
  const std::string caseFolder = std::string(RUNOFF_CONFORMANCE_DIR) + "/" + GetParam();
  const std::string expected = caseFolder + "/expected/";
  const std::vector<ConformanceRun> runs = ReadConformanceRuns(caseFolder + "/runs.json");
  ASSERT_FALSE(runs.empty());

  const std::string root = MakeScratchFolder("conformance_" + GetParam());
  MakeFolder(root + "/output");
  WriteTextFile(root + "/param-event.dat",
                ReadWholeFile(caseFolder + "/input-folder/param-event.dat"));
  WriteTextFile(root + "/output/dischargeHourly.bin", ReadWholeFile(expected + "dischargeHourly.bin"));

  int postprocessorRuns = 0;
  for (const ConformanceRun& run : runs) {
    // The list also holds simulation runs, whose result was copied in above.
    if (run.program == "runoff_simulation") continue;
    ++postprocessorRuns;
    SCOPED_TRACE(run.program + " with input \"" + run.input + "\" (" + run.console + ")");
    const std::string folder = root + "/" + run.folder;
    const bool image = run.program == "discharge_image";
    ASSERT_TRUE(image || run.program == "discharge_extract") << run.program;
    if (image) {
      // The hash list covers whatever is in the folder, so pictures of an earlier run would spoil
      // it.
      RemoveTree(folder + "/image");
      MakeFolder(folder + "/image");
    }
    ProgramResult result = RunProgram(image ? DISCHARGE_IMAGE : DISCHARGE_EXTRACT, folder, run.input);
    EXPECT_EQ(result.status, run.status);
    EXPECT_EQ(result.output, ReadWholeFile(expected + run.console));
    if (!run.file.empty()) {
      EXPECT_EQ(ReadWholeFile(folder + "/" + run.file), ReadWholeFile(expected + run.file))
          << run.file;
    }
    if (!run.pictures.empty()) {
      std::string hashes;
      const std::vector<std::string> names = FileNames(folder + "/image");
      for (const std::string& name : names) {
        // Each line is the hash, two spaces and the name, in the order FileNames returns them,
        // which must match the stored list.
        hashes += Sha256Hex(ReadWholeFile(folder + "/image/" + name)) + "  " + name + "\n";
      }
      EXPECT_EQ(hashes, ReadWholeFile(expected + run.pictures));
      // Must stop here when empty, because front() on an empty vector is undefined.
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(ReadWholeFile(folder + "/image/" + names.front()),
                ReadWholeFile(expected + run.firstPicture));
    }
  }
  // Keeps a case without post-processor runs from passing with nothing checked.
  EXPECT_GT(postprocessorRuns, 0);
  if (!HasFailure()) RemoveTree(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostprocessConformance,
                         ::testing::ValuesIn(ListConformanceCases(RUNOFF_CONFORMANCE_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "a-b" becomes "a_b"; the results must stay unique.
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace

}  // namespace runoff
