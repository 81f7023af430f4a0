// discharge_extract run as a program in scratch folders: the dialogue, the choice of
// the cell, the series file and every stop with its exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "postprocess_fixture.h"

namespace runoff {

namespace {

const std::string kExtract = DISCHARGE_EXTRACT;

const std::string kColumnPrompt =
    "Input column number to extract data!\n"
    "Column number begins from 1 from west.\n";
const std::string kRowPrompt =
    "Input row number to extract data!\n"
    "Row number begins from 1 from south.\n";

// The program prints this line only once both numbers have passed their range checks, so the
// out-of-range tests expect output without it.
std::string ChoiceLine(int column, int row) {
  return "Column number : " + std::to_string(column) + " Row number : " + std::to_string(row) +
         "\n";
}

// A value that names its hour, stored row and column: 100 k + 10 r + c.
float Coded(int k, int r, int c) { return static_cast<float>(100 * k + 10 * r + c); }

// Keeps each run folder a test makes in folders_, so that TearDown can find them all afterwards,
// also when a test makes several.
class DischargeExtract : public ::testing::Test {
 protected:
  void TearDown() override {
    // A failed test leaves its folders in place, so the files the program read and wrote can be
    // looked at.
    if (!HasFailure()) {
      for (const auto& folder : folders_) RemoveTree(folder.root);
    }
  }
  PostprocessFolder Folder(int columns, int rows, int days) {
    // The folder is recorded before it is handed out. The caller gets a copy, which names the same
    // paths.
    folders_.push_back(MakePostprocessFolder("extract", ParameterText(columns, rows, days)));
    return folders_.back();
  }
  std::vector<PostprocessFolder> folders_;
};

TEST_F(DischargeExtract, ThreeDaysOfOneCell) {
  PostprocessFolder folder = Folder(4, 3, 3);
  // Frames takes rows before columns, the reverse of Folder: 3 rows by 4 columns here, and 3 days
  // x 24 = 72 hours.
  WriteDischarge(folder, Frames(72, 3, 4, Coded));
  ProgramResult run = RunProgram(kExtract, folder.output, "3\n2\n");
  // The output ends in the carriage return of the progress line. A successful run prints no
  // closing text and no line feed after it.
  EXPECT_EQ(run.output, ExtractEcho(4, 3, 3) + kColumnPrompt + kRowPrompt + ChoiceLine(3, 2) +
                            "Read ./dischargeHourly.bin\n"
                            "Write ./3-2_discharge.dat\r");
  EXPECT_EQ(run.status, 0);
  std::string expected;
  for (int k = 1; k <= 72; ++k) {
    // Column 3 and row 2 pick Coded(k, 2, 3) = 100 k + 23, so the lines run from "1 123" to "72
    // 7223". Swapping row and column would give 32 at the end.
    expected += std::to_string(k) + " " + std::to_string(100 * k + 23) + "\n";
  }
  EXPECT_EQ(ReadWholeFile(folder.output + "/3-2_discharge.dat"), expected);
}

TEST_F(DischargeExtract, RowsCountFromTheSouthAndColumnsFromTheWest) {
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  struct Case {
    std::string input;
    std::string file;
    std::string firstLine;  // 100 + 10 x stored row + stored column
    std::string lastLine;
  };
  // The first four inputs are extreme rows with different columns, so a flipped axis shows at
  // once. The last two show that the numbers may share a line and may carry a plus sign or a
  // leading zero: "03" is row 3.
  const Case cases[] = {
      {"1\n1\n", "1-1_discharge.dat", "1 111\n", "24 2411\n"},
      {"4\n1\n", "4-1_discharge.dat", "1 114\n", "24 2414\n"},
      {"1\n3\n", "1-3_discharge.dat", "1 131\n", "24 2431\n"},
      {"2\n3\n", "2-3_discharge.dat", "1 132\n", "24 2432\n"},
      {"3 2", "3-2_discharge.dat", "1 123\n", "24 2423\n"},
      {"+4\n03\n", "4-3_discharge.dat", "1 134\n", "24 2434\n"},
  };
  // The cases share one folder, which works because each choice of cell has a file name of its
  // own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ProgramResult run = RunProgram(kExtract, folder.output, c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Write ./" + c.file + "\r"), std::string::npos);
    std::string series = ReadWholeFile(folder.output + "/" + c.file);
    EXPECT_EQ(series.substr(0, c.firstLine.size()), c.firstLine);
    // Without this stop a short series would make the unsigned subtraction below wrap round, and
    // substr would throw instead of reporting a plain failure.
    ASSERT_GE(series.size(), c.lastLine.size());
    EXPECT_EQ(series.substr(series.size() - c.lastLine.size()), c.lastLine);
  }
}

TEST_F(DischargeExtract, BorderCellShowsTheNoDataValue) {
  PostprocessFolder folder = Folder(3, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 3, [](int k, int r, int c) {
    // Only the centre cell holds flow, 0.25 in hour 1 and 0.5 in hour 2. The ring around it holds
    // -9999, which the extractor has to write like any other value.
    return r == 2 && c == 2 ? 0.25f * k : -9999.0f;
  }));
  ProgramResult border = RunProgram(kExtract, folder.output, "2\n1\n");
  EXPECT_EQ(border.status, 0);
  std::string series = ReadWholeFile(folder.output + "/2-1_discharge.dat");
  EXPECT_EQ(series.substr(0, 8), "1 -9999\n");
  // "1 -9999" with its line feed is 8 bytes and "10 -9999" is 9, so the file has 72 + 135 = 207
  // bytes.
  EXPECT_EQ(series.size(), 9 * 8 + 15 * 9u);  // hours 1-9 and 10-24
  ProgramResult centre = RunProgram(kExtract, folder.output, "2\n2\n");
  EXPECT_EQ(centre.status, 0);
  // The three lines take 7 + 6 + 7 = 20 bytes, and fractions are written without trailing zeros.
  EXPECT_EQ(ReadWholeFile(folder.output + "/2-2_discharge.dat").substr(0, 20),
            "1 0.25\n2 0.5\n3 0.75\n");
}

TEST_F(DischargeExtract, NoHoursGiveAnEmptyFile) {
  PostprocessFolder folder = Folder(3, 3, 0);
  // The discharge file exists but holds no bytes. That is a valid result of 0 days, unlike a
  // missing file, which stops the program.
  WriteDischarge(folder, {});
  ProgramResult run = RunProgram(kExtract, folder.output, "1\n1\n");
  EXPECT_EQ(run.output, ExtractEcho(3, 3, 0) + kColumnPrompt + kRowPrompt + ChoiceLine(1, 1) +
                            "Read ./dischargeHourly.bin\n"
                            "Write ./1-1_discharge.dat\r");
  EXPECT_EQ(run.status, 0);
  // Existence is checked on its own because an empty text alone need not prove that the file was
  // created.
  EXPECT_TRUE(FileExists(folder.output + "/1-1_discharge.dat"));
  EXPECT_EQ(ReadWholeFile(folder.output + "/1-1_discharge.dat"), "");
}

TEST_F(DischargeExtract, AnEarlierLongerSeriesIsCut) {
  PostprocessFolder folder = Folder(1, 1, 1);
  WriteDischarge(folder, std::vector<float>(24, 1.5f));
  // The old content is far longer than the new series, so leftover bytes would show in the size:
  // nine lines "1 1.5" of 6 bytes and fifteen lines "10 1.5" of 7 make 159.
  WriteTextFile(folder.output + "/1-1_discharge.dat", std::string(10000, '#'));
  ASSERT_EQ(RunProgram(kExtract, folder.output, "1\n1\n").status, 0);
  EXPECT_EQ(ReadWholeFile(folder.output + "/1-1_discharge.dat").size(), 9 * 6 + 15 * 7u);
}

TEST_F(DischargeExtract, NoHourLimit) {
  // 417 days are 10008 hours, just past the 10000 at which the image program stops. The extractor
  // has to carry on to the last hour.
  PostprocessFolder folder = Folder(1, 1, 417);
  WriteDischarge(folder, Frames(10008, 1, 1, [](int k, int, int) { return k * 0.5f; }));
  ProgramResult run = RunProgram(kExtract, folder.output, "1\n1\n");
  EXPECT_EQ(run.status, 0);
  std::string series = ReadWholeFile(folder.output + "/1-1_discharge.dat");
  // Half of 10008 is 5004, so the last line has 11 bytes. With the 13 bytes of "10007 5003.5"
  // before it, the last two lines have 24.
  EXPECT_EQ(series.substr(series.size() - 11), "10008 5004\n");
  EXPECT_EQ(series.substr(series.size() - 24), "10007 5003.5\n10008 5004\n");
}

TEST_F(DischargeExtract, ColumnOrRowOutOfRange) {
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  const std::string column = "Column number is out of range!\n";
  const std::string row = "Row number is out of range!\n";
  struct Case {
    std::string input;
    std::string afterEcho;
  };
  // The column is checked before the row is asked for, so a bad column ends the run without the
  // row prompt. Text, a number too large for an int and input that ends early count as out of
  // range too.
  const Case cases[] = {
      {"0\n1\n", kColumnPrompt + column},
      {"5\n1\n", kColumnPrompt + column},
      {"-1\n1\n", kColumnPrompt + column},
      {"abc\n1\n", kColumnPrompt + column},
      {"99999999999\n1\n", kColumnPrompt + column},
      {"", kColumnPrompt + column},
      {"1\n0\n", kColumnPrompt + kRowPrompt + row},
      {"1\n4\n", kColumnPrompt + kRowPrompt + row},
      {"4\nx\n", kColumnPrompt + kRowPrompt + row},
      {"1.5\n1\n", kColumnPrompt + kRowPrompt + row},  // the row read meets ".5"
      {"1\n", kColumnPrompt + kRowPrompt + row},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ProgramResult run = RunProgram(kExtract, folder.output, c.input);
    EXPECT_EQ(run.output, ExtractEcho(4, 3, 1) + c.afterEcho);
    EXPECT_EQ(run.status, 1);
  }
  // None of the inputs above may leave a series file behind, so the discharge file is still alone
  // in the folder.
  EXPECT_EQ(FileNames(folder.output), std::vector<std::string>{"dischargeHourly.bin"});
}

TEST_F(DischargeExtract, MissingDischargeResultCreatesNoSeries) {
  PostprocessFolder folder = Folder(4, 3, 1);
  // The discharge result is opened before the series file is created, which is why the folder
  // stays empty. The choice line still appears, since it comes before the opening.
  ProgramResult run = RunProgram(kExtract, folder.output, "2\n2\n");
  EXPECT_EQ(run.output, ExtractEcho(4, 3, 1) + kColumnPrompt + kRowPrompt + ChoiceLine(2, 2) +
                            "Read ./dischargeHourly.bin\n"
                            "Discharge data cannot open.\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(FileNames(folder.output).empty());
}

TEST_F(DischargeExtract, SeriesFileThatCannotBeOpened) {
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  // A folder under the series file's name makes opening it for writing fail whatever the user's
  // rights are, which removing write permission would not ensure for root.
  MakeFolder(folder.output + "/2-2_discharge.dat");
  ProgramResult run = RunProgram(kExtract, folder.output, "2\n2\n");
  EXPECT_EQ(run.output, ExtractEcho(4, 3, 1) + kColumnPrompt + kRowPrompt + ChoiceLine(2, 2) +
                            "Read ./dischargeHourly.bin\n"
                            "Write ./2-2_discharge.dat\r"
                            "Time series discharge output file cannot open.\n");
  EXPECT_EQ(run.status, 1);
}

// Run plainly, the extractor ended by a signal while it waits for the column says
// so on standard error after its console, and ends by the signal.
class InterruptedExtract : public DischargeExtract, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedExtract, SaysSoAfterItsConsole) {
  PostprocessFolder folder = Folder(4, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 4, Coded));
  const ChildProgram child = StartChild({kExtract}, folder.output, true);
  const int pid = child.pid;
  // The signal is tied to the child waiting in a read of its input, not to a delay. By then the
  // echo and the column prompt are out and the row prompt is not, so the expected output is fixed.
  const SignalledProgram run = SignalWhen(child, [&] { return WaitsForInput(pid); }, GetParam());
  ASSERT_FALSE(run.ended) << run.output;
  // WTERMSIG means something only when WIFSIGNALED holds, hence the order. A program that caught
  // the signal and then exited with an ordinary status would fail here.
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == GetParam()) << run.status;
  EXPECT_EQ(run.output, ExtractEcho(4, 3, 1) + kColumnPrompt + "discharge_extract: interrupted\n");
  EXPECT_EQ(FileNames(folder.output), std::vector<std::string>{"dischargeHourly.bin"});
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedExtract, ::testing::Values(SIGINT, SIGTERM));

}  // namespace

}  // namespace runoff
