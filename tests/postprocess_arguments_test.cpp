// discharge_extract and discharge_image with arguments against the dialogue: the
// same files byte for byte, several cells in one pass (also from a result that can
// be read only once), the table, cells by position, a range of hours, stops on
// standard error without key waits, usage errors that touch nothing, and the stage
// lines that stay on the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "argument_runs.h"
#include "postprocess_fixture.h"
#include "program_version.h"

namespace runoff {

namespace {

// Each must be a path whose last part is the program's own name, because the stop test cuts the
// expected message prefix out of it after the last slash.
const std::string kExtract = DISCHARGE_EXTRACT;
const std::string kImage = DISCHARGE_IMAGE;
// This has to match the dialogue's output byte for byte. Without() leaves the text alone when it
// finds no match, and the picture test would then fail on its comparison of the outputs.
const std::string kQuestion =
    "\nDo you want to set the maximum and minimun values of rainfall intensity? (y/n)\n";
// The prompts stand side by side because the answers come through standard input and do not show
// up in the captured output.
const std::string kTypedPrompts = "Input maximum value : Input minimum value : ";
// Values 3 and 4 of ParameterText: the study area's south-west corner.
constexpr double kWest = 130.12349999, kSouth = -12.5;

// A value that names its hour, stored row and column: 100 k + 10 r + c.
float Coded(int k, int r, int c) { return static_cast<float>(100 * k + 10 * r + c); }
// Values for pictures: all colour bands, some cells without data.
float Varied(int k, int r, int c) {
  // Hour 1, row 1, column 1 gives 7 + 3 + 1 = 11, so that cell has no data. Since k counts once in
  // the sum, the gaps move from hour to hour and a given cell is empty every eleventh hour.
  if ((r * 7 + c * 3 + k) % 11 == 0) return -9999.0f;
  return 0.37f * k + 1.3f * r * c + 0.01f * std::sin(float(k + r + c));
}

// Removes the first occurrence only and works on its own copy, so the caller's text stays whole.
std::string Without(std::string text, const std::string& part) {
  const std::size_t at = text.find(part);
  if (at != std::string::npos) text.erase(at, part.size());
  return text;
}

// The files of a folder with their bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
  // Subfolders such as image/ become keys as well, so two equal maps mean the same set of names
  // and not just the same bytes.
  std::map<std::string, std::string> files;
  for (const std::string& name : FileNames(folder)) files[name] = ReadWholeFile(folder + "/" + name);
  return files;
}

// Gives the centre of a cell, counted from 1, as longitude,latitude. Column 2, row 3 lies 1.5/120
// degree east and 2.5/120 degree north of the corner, which gives 130.1359999900,-12.4791666667.
// The centre is half a cell away from each edge, so rounding to ten decimals cannot push it into a
// neighbour.
std::string CellText(int column, int row) {
  char text[80];
  std::snprintf(text, sizeof text, "%.10f,%.10f", kWest + (column - 0.5) / 120,
                kSouth + (row - 0.5) / 120);
  return text;
}

// Makes run folders for a test and removes them afterwards. googletest builds a new fixture object
// for each test, so the list holds the folders of that one test.
class PostprocessArguments : public ::testing::Test {
 protected:
  void TearDown() override {
    // After a failure the folders stay on disk, with the files that the programs left in them.
    if (!HasFailure()) {
      for (const auto& folder : folders_) RemoveTree(folder.root);
    }
  }
  // Takes columns before rows, while Frames takes hours, rows, columns: Folder(5, 4, 2) goes with
  // Frames(48, 4, 5, ...). It returns a copy, which stays valid when the vector grows; removal
  // goes through folders_.
  PostprocessFolder Folder(int columns, int rows, int days) {
    folders_.push_back(MakePostprocessFolder("arguments", ParameterText(columns, rows, days)));
    MakeFolder(folders_.back().output + "/image");
    return folders_.back();
  }
  std::vector<PostprocessFolder> folders_;
};

TEST_F(PostprocessArguments, SeveralCellsInOnePassGiveTheDialoguesFiles) {
  PostprocessFolder folder = Folder(5, 4, 2);
  WriteDischarge(folder, Frames(48, 4, 5, Varied));
  std::map<std::string, std::string> dialogue;
  // Each answer is a column and then a row, and each run of the dialogue handles one cell:
  // "3\n2\n" leaves 3-2_discharge.dat.
  for (const char* answer : {"3\n2\n", "5\n4\n", "2\n3\n"}) {
    ASSERT_EQ(RunProgram(kExtract, folder.output, answer).status, 0);
  }
  dialogue = Files(folder.output);
  ASSERT_EQ(dialogue.size(), 5u);  // the result, image/ and the three series
  // The dialogue's series are deleted so that the run with arguments has to write them again;
  // leftovers would satisfy the comparison at the end even if it wrote nothing. The check for
  // content keeps empty files from matching empty files.
  for (const char* name : {"3-2_discharge.dat", "5-4_discharge.dat", "2-3_discharge.dat"}) {
    ASSERT_FALSE(dialogue.at(name).empty());
    RemoveTree(folder.output + "/" + name);
  }

  // Started elsewhere; a cell named twice (once by its position) gets one file.
  const ArgumentRun run =
      RunWithArguments({kExtract, "--cell", "3,2", "--cell=5,4", "--lonlat", CellText(2, 3),
                        "--lonlat=" + CellText(3, 2), folder.root},
                       "/");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  // Four cells are echoed, the repeated one included, but three files are written, in the order in
  // which the cells were first named. The single Read line shows one pass for all of them.
  EXPECT_EQ(run.output, ExtractEcho(5, 4, 2) +
                            "Column number : 3 Row number : 2\n"
                            "Column number : 5 Row number : 4\n"
                            "Column number : 2 Row number : 3\n"
                            "Column number : 3 Row number : 2\n"
                            "Read ./dischargeHourly.bin\n"
                            "Write ./3-2_discharge.dat\r"
                            "Write ./5-4_discharge.dat\r"
                            "Write ./2-3_discharge.dat\r");
  EXPECT_TRUE(Files(folder.output) == dialogue);
}

TEST_F(PostprocessArguments, OnePassOverAResultThatCanBeReadOnlyOnce) {
  PostprocessFolder folder = Folder(4, 3, 1);
  const std::string fifo = folder.output + "/dischargeHourly.bin";
  // A named pipe takes the place of the result file. Bytes read from it are gone and it cannot be
  // rewound, so a program that went over the result once per cell could not get the second cell's
  // values.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<float> values = Frames(24, 3, 4, Coded);
  // Opening a pipe for writing blocks until a reader opens it, so this needs its own thread; in
  // the test's thread the program would never be started.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const char* bytes = reinterpret_cast<const char*>(values.data());
    std::size_t left = values.size() * sizeof(float);
    while (left > 0) {
      // write() may take fewer bytes than it was offered, so the loop moves on by what was
      // accepted until all 24 * 3 * 4 floats, 1152 bytes, are through.
      const ssize_t n = write(fd, bytes, left);
      if (n <= 0) break;
      bytes += n;
      left -= std::size_t(n);
    }
    // Closing the last writing end is what gives the reader its end of file.
    close(fd);
  });
  const ArgumentRun run =
      RunWithArguments({kExtract, "--cell", "1,1", "--cell", "4,3", "--csv", "both.csv"},
                       folder.root);
  // The thread uses fifo and values by reference, and destroying a thread that was not joined ends
  // the process, so the join comes before any check.
  writer.join();
  EXPECT_EQ(run.status, 0) << run.errors;
  // Headings are column-row, while Coded puts the row first: cell 4,3 holds 100 k + 34. The line
  // for hour 1 is "1,111,134".
  std::string expected = "hour,1-1,4-3\n";
  for (int k = 1; k <= 24; ++k) {
    expected += std::to_string(k) + "," + std::to_string(100 * k + 11) + "," +
                std::to_string(100 * k + 34) + "\n";
  }
  // The table's path is taken from the folder the program was started in.
  EXPECT_EQ(ReadWholeFile(folder.root + "/both.csv"), expected);
  // With a table asked for, no series files appear beside the result.
  EXPECT_EQ(FileNames(folder.output), (std::vector<std::string>{"dischargeHourly.bin", "image"}));
}

TEST_F(PostprocessArguments, TableOfAllCellsAndItsNoDataAndRealValues) {
  PostprocessFolder folder = Folder(3, 3, 1);
  // Multiples of 0.25 are exact in a float, so the table's text is predictable: hour 3 gives 0.75
  // and hour 24 gives 6.
  WriteDischarge(folder, Frames(24, 3, 3, [](int k, int r, int c) {
    return r == 2 && c == 2 ? 0.25f * k : -9999.0f;
  }));
  const ArgumentRun run = RunWithArguments(
      {kExtract, "--cell", "2,2", "--cell", "1,3", "--cell", "2,2", "--csv", folder.root + "/t.csv",
       folder.root},
      "/");
  EXPECT_EQ(run.status, 0);
  const std::string table = ReadWholeFile(folder.root + "/t.csv");
  // rfind with position 0 tests whether the text starts with this. Unlike the series files, the
  // table keeps a column for each mention of a cell, so 2-2 appears twice.
  EXPECT_EQ(table.rfind("hour,2-2,1-3,2-2\n1,0.25,-9999,0.25\n2,0.5,-9999,0.5\n3,0.75,-9999,", 0),
            0u)
      << table;
  // The expected last line is 13 characters long, newline included.
  EXPECT_EQ(table.substr(table.size() - 13), "24,6,-9999,6\n");
  // One heading and 24 hours.
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 25);
}

TEST_F(PostprocessArguments, PointsPickTheCellThatHoldsThem) {
  PostprocessFolder folder = Folder(5, 4, 1);
  WriteDischarge(folder, Frames(24, 4, 5, Coded));
  struct Case {
    double longitude, latitude;
    std::string cell;  // "" for a point outside the study area
  };
  // Offsets are in cells from the south-west corner: 1.01 columns and 0.99 rows fall in column 2,
  // row 1. A hundredth of a cell is about 0.00008 degree, which the ten decimals printed below
  // preserve.
  const Case cases[] = {
      {kWest + 0.5 / 120, kSouth + 0.5 / 120, "1-1"},   // south-west cell
      {kWest + 4.99 / 120, kSouth + 3.99 / 120, "5-4"}, // north-east cell, near its corner
      {kWest + 1.01 / 120, kSouth + 0.99 / 120, "2-1"}, // just past a western edge
      {kWest + 2.5 / 120, kSouth + 3.5 / 120, "3-4"},
      {kWest - 0.01 / 120, kSouth + 0.5 / 120, ""},     // just west of the area
      {kWest + 0.5 / 120, kSouth - 0.01 / 120, ""},     // just south
      {kWest + 5.01 / 120, kSouth + 0.5 / 120, ""},     // just east
      {kWest + 0.5 / 120, kSouth + 4.01 / 120, ""},     // just north
  };
  for (const Case& c : cases) {
    char point[80];
    std::snprintf(point, sizeof point, "%.10f,%.10f", c.longitude, c.latitude);
    SCOPED_TRACE(point);
    const ArgumentRun run =
        RunWithArguments({kExtract, "--lonlat", point, "--csv", "p.csv", folder.root}, folder.root);
    if (c.cell.empty()) {
      EXPECT_EQ(run.status, 1);
      // The limits appear with six significant digits: the eastern edge 130.12349999 + 5/120 =
      // 130.16516666 reads 130.165, and the northern edge -12.5 + 4/120 reads -12.4667.
      EXPECT_EQ(run.errors, std::string("discharge_extract: --lonlat ") + point +
                                " lies outside the study area (longitude 130.123 to 130.165, "
                                "latitude -12.5 to -12.4667).\n");
      EXPECT_FALSE(FileExists(folder.root + "/p.csv"));
    } else {
      EXPECT_EQ(run.status, 0) << run.errors;
      // "hour,", a three-character cell name and the newline make nine characters.
      EXPECT_EQ(ReadWholeFile(folder.root + "/p.csv").substr(0, 9), "hour," + c.cell + "\n");
      // Without this, the table of one case could be taken for the output of the next, and the
      // check that no table exists would fail for the points outside.
      RemoveTree(folder.root + "/p.csv");
    }
  }
  // A cell out of range stops before anything is written, too.
  const ArgumentRun outside =
      RunWithArguments({kExtract, "--cell", "1,1", "--cell", "6,1", folder.root}, "/");
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.errors,
            "discharge_extract: --cell 6,1 lies outside the study area (columns 1 to 5, rows 1 "
            "to 4).\n");
  // The valid cell 1,1 came first on the command line and still got no file, so the cells are
  // checked before writing starts.
  EXPECT_EQ(FileNames(folder.output), (std::vector<std::string>{"dischargeHourly.bin", "image"}));
}

TEST_F(PostprocessArguments, PicturesAreTheDialoguesForTheSameRange) {
  PostprocessFolder folder = Folder(6, 5, 1);
  WriteDischarge(folder, Frames(24, 5, 6, Varied));
  const std::string image = folder.output + "/image";
  struct Case {
    std::string answers;              // the dialogue's
    std::vector<std::string> words;   // the same with arguments
    std::string questions;            // what the dialogue asks and the arguments do not
  };
  // The dialogue asks for the maximum first, while --range takes the minimum first: the answers
  // 7.5 and 0.25 become 0.25,7.5. Answering n equals both --auto and giving no option. The last
  // case joins the value with an equals sign, as it begins with a minus.
  const Case cases[] = {
      {"n\n", {"--auto"}, kQuestion},
      {"n\n", {}, kQuestion},
      {"y\n7.5\n0.25\n", {"--range", "0.25,7.5"}, kQuestion + kTypedPrompts},
      {"y\n1e1\n-2\n", {"--range=-2,1e1"}, kQuestion + kTypedPrompts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const ProgramResult dialogue = RunProgram(kImage, folder.output, c.answers);
    ASSERT_EQ(dialogue.status, 0);
    const std::map<std::string, std::string> pictures = Files(image);
    ASSERT_EQ(pictures.size(), 24u);
    // The dialogue's pictures are now held in memory; emptying the folder makes the next run draw
    // its own.
    RemoveTree(image);
    MakeFolder(image);

    std::vector<std::string> command = {kImage};
    command.insert(command.end(), c.words.begin(), c.words.end());
    command.push_back(folder.root);
    const ArgumentRun run = RunWithArguments(command, "/");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, Without(dialogue.output, c.questions));
    EXPECT_TRUE(Files(image) == pictures);

    // Only some hours: the same pictures of those hours, whatever the range.
    RemoveTree(image);
    MakeFolder(image);
    // Goes in right after the program name, ahead of the range words and the run folder.
    command.insert(command.begin() + 1, {"--hours", "5-7"});
    const ArgumentRun some = RunWithArguments(command, "/");
    EXPECT_EQ(some.status, 0);
    // Expected pictures come from the full run. For an automatic range this means that the colours
    // must follow the range of all 24 hours and not that of hours 5 to 7.
    std::map<std::string, std::string> expected;
    // The hour is padded with blanks to four characters.
    for (const char* name : {"   5_discharge.ppm", "   6_discharge.ppm", "   7_discharge.ppm"}) {
      expected[name] = pictures.at(name);
    }
    EXPECT_TRUE(Files(image) == expected);
    // The lines are matched as one unbroken piece, so a picture of another hour between the
    // reading and the end would fail the check.
    EXPECT_NE(some.output.find("Read ./dischargeHourly.bin\nWrite ./image/   5_discharge.ppm\r"
                               "Write ./image/   6_discharge.ppm\rWrite ./image/   7_discharge.ppm\r"
                               "\nProgram ends!\n"),
              std::string::npos);
    RemoveTree(image);
    MakeFolder(image);
  }
  // Hours past the end of the run stop before any picture.
  const ArgumentRun past = RunWithArguments({kImage, "--hours", "20-25", folder.root}, "/");
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.errors,
            "discharge_image: --hours 20-25 goes past the last hour of the run, 24.\n");
  // The loop left the folder empty, so any picture here would come from the run that was refused.
  EXPECT_TRUE(FileNames(image).empty());
}

TEST_F(PostprocessArguments, StopsGoToStandardErrorAndWaitForNoKey) {
  PostprocessFolder folder = Folder(3, 3, 1);
  struct Case {
    std::string program;
    std::vector<std::string> words;
    std::string output, errors;
  };
  // No result is ever written in this test. Each step below puts the folder into the state for the
  // next stop: no parameters, then no result, then no output folder, and at last no run folder.
  RemoveTree(folder.root + "/param-event.dat");
  const std::string start = "Reading parameters for runoff simulation.\n";
  const Case noParameters[] = {
      {kImage, {"--auto"}, start, "discharge_image: param-event.dat cannot open.\n"},
      {kExtract, {"--cell", "1,1"}, start, "discharge_extract: param-event.dat cannot open.\n"},
  };
  for (const Case& c : noParameters) {
    SCOPED_TRACE(c.errors);
    std::vector<std::string> command = {c.program};
    command.insert(command.end(), c.words.begin(), c.words.end());
    command.push_back(folder.root);
    const ArgumentRun run = RunWithArguments(command, "/");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_FALSE(run.waitedForInput);
  }
  // With the parameters back, the programs get past reading them and stop at the absent result.
  WriteTextFile(folder.root + "/param-event.dat", ParameterText(3, 3, 1));
  // A folder without results names the file and the program that writes it.
  const std::string missing = folder.root + "/output/dischargeHourly.bin does not exist; run runoff_simulation on " +
                              folder.root + " first.\n";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{kExtract, "--cell", "1,1", folder.root},
        std::vector<std::string>{kImage, "--auto", folder.root}}) {
    const ArgumentRun noResult = RunWithArguments(words, "/");
    EXPECT_EQ(noResult.status, 1);
    // The prefix is the part of the program's path after the last slash.
    EXPECT_EQ(noResult.errors, words[0].substr(words[0].rfind('/') + 1) + ": " + missing);
  }
  RemoveTree(folder.output);
  const ArgumentRun noOutput = RunWithArguments({kExtract, "--cell", "1,1", folder.root}, "/");
  EXPECT_EQ(noOutput.status, 1);
  EXPECT_EQ(noOutput.errors, "discharge_extract: cannot enter the output folder " + folder.root +
                                 "/output/: No such file or directory; run runoff_simulation on " +
                                 folder.root + " first\n");
  // Here the run folder itself is absent. The message leaves out the advice to run the simulation,
  // and standard output is empty because the stop comes before the line about reading parameters.
  const ArgumentRun noFolder = RunWithArguments({kImage, folder.root + "/none"}, "/");
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_EQ(noFolder.output, "");
  EXPECT_EQ(noFolder.errors, "discharge_image: cannot enter the output folder " + folder.root +
                                 "/none/output/: No such file or directory\n");
}

TEST_F(PostprocessArguments, BadArgumentsShowTheUsageAndTouchNothing) {
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  struct Case {
    std::string program;
    std::vector<std::string> words;  // RUN stands for the run folder
  };
  // Beside malformed values these cover an option without its value, repeated options, --auto
  // together with --range, and two run folders. A range needs its minimum below its maximum, so
  // 5,5 is refused, and hours count from 1, so 0-3 is too.
  const Case cases[] = {
      {kExtract, {"RUN"}},                          // no cell
      {kExtract, {"--cell", "3", "RUN"}},
      {kExtract, {"--cell", "a,b", "RUN"}},
      {kExtract, {"--cell", "1,1.5", "RUN"}},
      {kExtract, {"--cell=", "RUN"}},
      {kExtract, {"--lonlat", "130.1", "RUN"}},
      {kExtract, {"--cell", "1,1", "--csv"}},
      {kExtract, {"--cell", "1,1", "--csv", "a", "--csv", "b", "RUN"}},
      {kExtract, {"--cell", "1,1", "--column", "2", "RUN"}},
      {kExtract, {"--cell", "1,1", "RUN", "RUN"}},
      {kImage, {"--range", "2,1", "RUN"}},
      {kImage, {"--range", "5,5", "RUN"}},
      {kImage, {"--range", "x,1", "RUN"}},
      {kImage, {"--range", "5", "RUN"}},
      {kImage, {"--auto", "--range", "1,2", "RUN"}},
      {kImage, {"--auto=yes", "RUN"}},
      {kImage, {"--hours", "0-3", "RUN"}},
      {kImage, {"--hours", "3-2", "RUN"}},
      {kImage, {"--hours", "3", "RUN"}},
      {kImage, {"--hours", "1-2", "--hours", "3-4", "RUN"}},
      {kImage, {"RUN", "RUN"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {c.program};
    for (const std::string& word : c.words) command.push_back(word == "RUN" ? folder.root : word);
    SCOPED_TRACE(::testing::PrintToString(command));
    // Started in the run folder, so a table with a relative name such as "a" would show up in the
    // listing after the loop.
    const ArgumentRun run = RunWithArguments(command, folder.root);
    const std::string name = c.program == kImage ? "discharge_image" : "discharge_extract";
    // Usage errors end with 2, while the stops in the other tests end with 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors.rfind(name + ": ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find("\nUsage: " + name + " ["), std::string::npos) << run.errors;
    EXPECT_FALSE(run.waitedForInput);
  }
  // Checked once after the loop, as anything written by one of the cases would still be there.
  EXPECT_EQ(FileNames(folder.root), (std::vector<std::string>{"output", "param-event.dat"}));
  EXPECT_EQ(FileNames(folder.output), (std::vector<std::string>{"dischargeHourly.bin", "image"}));
  EXPECT_TRUE(FileNames(folder.output + "/image").empty());
}

TEST_F(PostprocessArguments, HelpAndVersion) {
  for (const std::string& program : {kExtract, kImage}) {
    const std::string name = program == kImage ? "discharge_image" : "discharge_extract";
    // No run folder is given, so both options have to be answered before any folder is looked for.
    const ArgumentRun help = RunWithArguments({program, "--help"}, "/");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: " + name + " [", 0), 0u);
    EXPECT_EQ(help.errors, "");
    const ArgumentRun version = RunWithArguments({program, "--version"}, "/");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, ProgramVersionLine(name.c_str()) + "\n");
  }
}

TEST_F(PostprocessArguments, StageLinesStayOnTheTerminalOfStandardError) {
  if (!TerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal";
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  const std::vector<std::string> extract = {kExtract, "--cell", "1,1", "--cell", "2,2", folder.root};
  const ArgumentRun piped = RunWithArguments(extract, "/");
  const std::map<std::string, std::string> files = Files(folder.output);
  // The last argument puts standard error on a pseudo-terminal. The same command ran before
  // without it, and its output and files serve as the reference.
  const ArgumentRun watched = RunWithArguments(extract, "/", true);
  EXPECT_EQ(watched.status, 0);
  EXPECT_EQ(watched.output, piped.output);
  EXPECT_EQ(piped.errors, "");
  // The programs end these lines with a plain newline; the terminal turns it into \r\n. The run
  // before, without a terminal, left standard error empty.
  EXPECT_EQ(watched.errors,
            "discharge_extract: reading 24 hours for 2 cells\r\ndischarge_extract: done\r\n");
  EXPECT_TRUE(Files(folder.output) == files);

  const ArgumentRun image = RunWithArguments({kImage, "--hours", "2-3", folder.root}, "/", true);
  EXPECT_EQ(image.status, 0);
  // The range is looked for in all 24 hours although two are drawn.
  EXPECT_EQ(image.errors,
            "discharge_image: finding the range in 24 hours\r\n"
            "discharge_image: drawing hours 2 to 3\r\n"
            "discharge_image: done\r\n");
  EXPECT_EQ(image.output.find("discharge_image:"), std::string::npos);
}

}  // namespace

}  // namespace runoff
