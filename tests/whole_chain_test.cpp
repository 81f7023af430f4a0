// The whole tool chain on the example's elevation model: prepare_basin, make_storm
// and prepare_rain build the run folder, runoff_simulation routes the storm,
// discharge_extract writes the main outlet's series and discharge_image draws the
// hours. Every console and every file must match the committed expected bytes in
// tests/whole_chain/ (the large files by SHA-256).
//
// RUNOFF_UPDATE_EXPECTED=1 in the environment writes the expected files afresh,
// for a change that is meant to change the results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "postprocess_fixture.h"
#include "test_support.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

const std::string kSource = RUNOFF_SOURCE_DIR;
const std::string kExpected = kSource + "/tests/whole_chain/";

// Compares text with the committed file name, or writes it when updating.
void ExpectCommitted(const std::string& name, const std::string& text) {
  if (std::getenv("RUNOFF_UPDATE_EXPECTED") != nullptr) {
    WriteTextFile(kExpected + name, text);
    return;
  }
  EXPECT_TRUE(ReadWholeFile(kExpected + name) == text) << name << " differs from " << kExpected;
}

std::string HashList(const std::string& folder, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += Sha256Hex(ReadWholeFile(folder + "/" + name)) + "  " + name + "\n";
  }
  return list;
}

TEST(WholeChain, ElevationModelToPicturesGivesTheCommittedBytes) {
  const std::string scratch = MakeScratchFolder("whole_chain");
  const std::string run = scratch + "/luxembourg";
  const ProgramResult prepared =
      RunCommand({"/bin/bash", kSource + "/examples/prepare-luxembourg.sh", PREPARE_PROGRAM_DIR, run,
                  scratch + "/storm.tif"},
                 scratch);
  ASSERT_EQ(prepared.status, 0) << prepared.output;
  fs::create_directories(run + "/output/image");

  const ProgramResult simulation = RunProgram(RUNOFF_SIMULATION_PATH, run);
  ASSERT_EQ(simulation.status, 0) << simulation.output;
  ExpectCommitted("runoff_simulation.console", simulation.output);
  ExpectCommitted("results.sha256", HashList(run + "/output", {"dischargeDaily.bin",
                                                               "dischargeHourlyMaxInDay.bin",
                                                               "dischargeHourly.bin"}));

  // The gauge cell of river 1, the main outlet (fields 2 and 3 of its river list line).
  const std::vector<std::string> words = [&] {
    std::vector<std::string> list;
    std::istringstream in(ReadWholeFile(run + "/topoData/riverNumList.dat"));
    for (std::string word; in >> word;) list.push_back(word);
    return list;
  }();
  ASSERT_GE(words.size(), 3u);
  const std::string column = words[1], row = words[2];
  const ProgramResult extract = RunProgram(DISCHARGE_EXTRACT, run + "/output", column + "\n" + row + "\n");
  ASSERT_EQ(extract.status, 0) << extract.output;
  ExpectCommitted("discharge_extract.console", extract.output);
  ExpectCommitted("outlet_discharge.dat",
                  ReadWholeFile(run + "/output/" + column + "-" + row + "_discharge.dat"));

  const ProgramResult image = RunProgram(DISCHARGE_IMAGE, run + "/output", "n\n");
  ASSERT_EQ(image.status, 0) << image.output;
  ExpectCommitted("discharge_image.console", image.output);
  ExpectCommitted("pictures.sha256", HashList(run + "/output/image", FileNames(run + "/output/image")));

  if (!::testing::Test::HasFailure()) RemoveTree(scratch);
}

}  // namespace

}  // namespace runoff
