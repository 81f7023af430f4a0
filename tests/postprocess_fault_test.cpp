// The post-processors in run folders that try to send their output elsewhere: a
// picture folder or a series file that is a symbolic link is refused with the
// program's message, and nothing is written where the link points.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "postprocess_fixture.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

float Flow(int k, int r, int c) { return static_cast<float>(k + r + c); }

TEST(PostprocessLinks, PictureFolderThatIsALinkIsNotFollowed) {
  PostprocessFolder folder = MakePostprocessFolder("links", ParameterText(4, 3, 1));
  WriteDischarge(folder, Frames(24, 3, 4, Flow));
  const std::string elsewhere = folder.root + "/elsewhere";
  MakeFolder(elsewhere);
  fs::create_directory_symlink(elsewhere, folder.output + "/image");
  const ProgramResult run = RunProgram(DISCHARGE_IMAGE, folder.output, "y\n10\n0\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Write ./image/   1_discharge.ppm\rImage output file cannot open.\n"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(fs::is_empty(elsewhere));
  if (!::testing::Test::HasFailure()) RemoveTree(folder.root);
}

TEST(PostprocessLinks, SeriesFileThatIsALinkIsNotFollowed) {
  PostprocessFolder folder = MakePostprocessFolder("links", ParameterText(4, 3, 1));
  WriteDischarge(folder, Frames(24, 3, 4, Flow));
  const std::string outside = folder.root + "/outside.txt";
  WriteTextFile(outside, "kept\n");
  fs::create_symlink(outside, folder.output + "/2-2_discharge.dat");
  const ProgramResult run = RunProgram(DISCHARGE_EXTRACT, folder.output, "2\n2\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Write ./2-2_discharge.dat\rTime series discharge output file cannot open.\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadWholeFile(outside), "kept\n");
  if (!::testing::Test::HasFailure()) RemoveTree(folder.root);
}

}  // namespace

}  // namespace runoff
