// discharge_image run as a program in scratch folders: the dialogue, the range, the
// pictures (header, size, orientation, frame line, colours), the progress lines and
// every stop with its exit status and key wait.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "postprocess_fixture.h"

namespace runoff {

namespace {

const std::string kImage = DISCHARGE_IMAGE;
// Besides being compared, this text is what the tests of the second opening wait for before they
// touch the discharge file.
const std::string kQuestion =
    "Do you want to set the maximum and minimun values of rainfall intensity? (y/n)\n";
// Both prompts follow each other on one line because input sent through a pipe leaves no trace in
// the output.
const std::string kTypedPrompts = "Input maximum value : Input minimum value : ";

// The channel values stop at 252 = 4 x 63, not 255. From the lowest value up, the scale runs blue,
// cyan, green, yellow, red.
const Rgb kBlack{0, 0, 0}, kBlue{0, 0, 252}, kCyan{0, 252, 252}, kGreen{0, 252, 0},
    kYellow{252, 252, 0}, kRed{252, 0, 0};

// Console output up to and including the range question.
std::string UpToQuestion(int columns, int rows, int days) {
  // The discharge file is opened and its length checked before the question is asked, so this
  // first "Read" line precedes the dialogue. The second one belongs to the drawing.
  return ImageEcho(columns, rows, days) + "Read ./dischargeHourly.bin\n\n" + kQuestion;
}

std::string RangeLine(const std::string& maximum, const std::string& minimum) {
  // The limits are passed as text, so each test states exactly how the program should print them,
  // such as "0.001" or "30000".
  return "Maximun discharge = " + maximum + " Minimum discharge = " + minimum + "\n";
}

// The progress of hours 1 to hours and the closing lines.
std::string DrawingOutput(int hours) {
  std::string text = "Read ./dischargeHourly.bin\n";
  for (int k = 1; k <= hours; ++k) {
    char name[64];
    // The hour is padded with blanks to four places, so hour 1 is "   1_discharge.ppm". The
    // carriage return lets each progress line overwrite the one before.
    std::snprintf(name, sizeof name, "Write ./image/%4d_discharge.ppm\r", k);
    text += name;
  }
  // The leading line feed moves off the last progress line. With no hours it leaves an empty line
  // after "Read".
  return text + "\nProgram ends!\n";
}

std::vector<std::string> PictureNames(int hours) {
  std::vector<std::string> names;
  for (int k = 1; k <= hours; ++k) {
    char name[64];
    // The names come out in sorted order as well as hour order, because a blank sorts before a
    // digit: "   9" comes before "  10". They can therefore be compared directly with FileNames.
    std::snprintf(name, sizeof name, "%4d_discharge.ppm", k);
    names.push_back(name);
  }
  return names;
}

// Hands out run folders that are ready for drawing and remembers them for the clean-up.
class DischargeImage : public ::testing::Test {
 protected:
  void TearDown() override {
    // Folders of a failed test are kept, pictures included, for a look at what was drawn.
    if (!HasFailure()) {
      for (const auto& folder : folders_) RemoveTree(folder.root);
    }
  }
  // A run folder for a grid of columns x rows over days, with output/image/.
  PostprocessFolder Folder(int columns, int rows, int days) {
    folders_.push_back(MakePostprocessFolder("image", ParameterText(columns, rows, days)));
    // The program does not create image/ itself and stops when it is missing, so each folder gets
    // one in advance.
    MakeFolder(folders_.back().output + "/image");
    return folders_.back();
  }
  std::vector<PostprocessFolder> folders_;
};

// Every cell of a picture of columns x rows cells is black except those listed.
struct CellExpectation {
  // Both count from 0 at the top left of the picture, while the stored rows count from the south.
  int column, rowFromTop;
  Rgb colour;
};
// Compares cell by cell and carries on after a mismatch, so one run names every wrong cell. The
// picture's size is not checked here, which is why callers compare the header as well.
void ExpectCells(const Picture& picture, int columns, int rows,
                 const std::vector<CellExpectation>& coloured) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      Rgb expected = kBlack;
      for (const CellExpectation& c : coloured) {
        if (c.column == x && c.rowFromTop == y) expected = c.colour;
      }
      // A cell that is not of one colour, or that lies outside the pixel data, comes back as -1,
      // -1, -1 and so fails even where black is expected.
      const Rgb got = CellColour(picture, x, y);
      EXPECT_EQ(got, expected) << "cell " << x << "," << y << " is " << got.red << ","
                               << got.green << "," << got.blue;
    }
  }
}

TEST_F(DischargeImage, TypedRangeDrawsEveryHourNorthUp) {
  PostprocessFolder folder = Folder(4, 3, 1);
  // Hour 1: distinct corners; 50 elsewhere, which the frame line hides. Later
  // hours: 6.25 everywhere.
  WriteDischarge(folder, Frames(24, 3, 4, [](int k, int r, int c) {
    if (k > 1) return 6.25f;
    if (r == 1 && c == 1) return 0.0f;    // south-west
    if (r == 1 && c == 4) return 25.0f;   // south-east
    if (r == 3 && c == 1) return 100.0f;  // north-west
    if (r == 3 && c == 4) return 150.0f;  // north-east
    return 50.0f;
  }));
  // A longer file from an earlier run is cut.
  WriteTextFile(folder.output + "/image/   1_discharge.ppm", std::string(5000, 'x'));

  // The maximum is typed first, then the minimum.
  ProgramResult run = RunProgram(kImage, folder.output, "y\n100\n0\n");
  EXPECT_EQ(run.output,
            UpToQuestion(4, 3, 1) + kTypedPrompts + RangeLine("100", "0") + DrawingOutput(24));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(FileNames(folder.output + "/image"), PictureNames(24));

  Picture first = ReadPicture(folder.output + "/image/   1_discharge.ppm");
  // Each cell is 5 x 5 pixels, so 4 columns by 3 rows give 20 x 15.
  EXPECT_EQ(first.header, "P6\n20 15\n255\n");
  // That makes 900 bytes. The size also shows that nothing remains of the 5000 bytes written
  // beforehand.
  EXPECT_EQ(first.pixels.size(), 20u * 15u * 3u);
  // Picture row 0 is stored row 3, the north. The value 25 lies at sqrt(0.25) = half of the scale
  // and is green, and 100 is the maximum and red. The value 150 exceeds the typed maximum and is
  // expected in yellow, not red.
  ExpectCells(first, 4, 3, {{0, 0, kRed}, {3, 0, kYellow}, {0, 2, kBlue}, {3, 2, kGreen}});
  Picture last = ReadPicture(folder.output + "/image/  24_discharge.ppm");
  EXPECT_EQ(last.header, "P6\n20 15\n255\n");
  // 6.25 of 100 gives sqrt(0.0625) = a quarter of the scale, which is cyan. The cells on the frame
  // line stay black.
  ExpectCells(last, 4, 3, {{0, 0, kCyan}, {3, 0, kCyan}, {0, 2, kCyan}, {3, 2, kCyan}});
}

TEST_F(DischargeImage, FrameLineOnThreeByThreeLeavesOnlyTheCorners) {
  PostprocessFolder folder = Folder(3, 3, 1);
  // All cells have the same value, so any black cell comes from the frame line. In a 3 x 3 grid it
  // takes the middle row and the middle column.
  WriteDischarge(folder, std::vector<float>(3 * 3 * 24, 100.0f));
  ProgramResult run = RunProgram(kImage, folder.output, "y\n100\n0\n");
  EXPECT_EQ(run.status, 0);
  Picture picture = ReadPicture(folder.output + "/image/   1_discharge.ppm");
  EXPECT_EQ(picture.header, "P6\n15 15\n255\n");
  EXPECT_EQ(picture.pixels.size(), 15u * 15u * 3u);
  ExpectCells(picture, 3, 3, {{0, 0, kRed}, {2, 0, kRed}, {0, 2, kRed}, {2, 2, kRed}});
}

TEST_F(DischargeImage, FrameLineOfALargerGridAndItsOuterRing) {
  // 6 x 5: the frame line is stored rows 1 and 3 and columns 1 and 4 (from 0).
  PostprocessFolder folder = Folder(6, 5, 1);
  WriteDischarge(folder, std::vector<float>(6 * 5 * 24, 100.0f));
  ProgramResult run = RunProgram(kImage, folder.output, "y\n100\n0\n");
  EXPECT_EQ(run.status, 0);
  Picture picture = ReadPicture(folder.output + "/image/   1_discharge.ppm");
  EXPECT_EQ(picture.header, "P6\n30 25\n255\n");
  std::vector<CellExpectation> red;
  for (int i : {0, 2, 4}) {    // stored rows off the frame line
    for (int j : {0, 2, 3, 5}) {  // columns off the frame line
      // Stored row i is drawn at 4 - i from the top. Three rows by four columns give 12 red cells,
      // and the other 18 of the 30 must be black.
      red.push_back({j, 4 - i, kRed});
    }
  }
  ExpectCells(picture, 6, 5, red);
}

TEST_F(DischargeImage, AutomaticRangeWalksEveryValueIncludingTheFrameLine) {
  PostprocessFolder folder = Folder(3, 3, 1);
  // The centre lies on the frame line but still sets the maximum.
  WriteDischarge(folder, Frames(24, 3, 3, [](int, int r, int c) {
    return r == 2 && c == 2 ? 40.0f : 10.0f;
  }));
  ProgramResult run = RunProgram(kImage, folder.output, "n\n");
  // The maximum of 40 occurs only in the centre, so the range line proves that this cell was
  // counted although the picture hides it.
  EXPECT_EQ(run.output, UpToQuestion(3, 3, 1) + RangeLine("40", "10") + DrawingOutput(24));
  EXPECT_EQ(run.status, 0);
  Picture picture = ReadPicture(folder.output + "/image/  12_discharge.ppm");
  // The corners hold 10, which is the minimum found, so they have the lowest colour.
  ExpectCells(picture, 3, 3, {{0, 0, kBlue}, {2, 0, kBlue}, {0, 2, kBlue}, {2, 2, kBlue}});
}

TEST_F(DischargeImage, AutomaticRangeSkipsNegativeAndNotANumberAndStartsAtTenThousand) {
  PostprocessFolder folder = Folder(3, 3, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only two values in the whole run are valid. Both lie above the 10000 the minimum starts from,
  // so neither lowers it and the range becomes 10000 to 30000. Had -0.5 been counted, it would be
  // the minimum.
  WriteDischarge(folder, Frames(24, 3, 3, [&](int k, int r, int c) {
    if (k == 3 && r == 1 && c == 1) return 20000.0f;
    if (k == 7 && r == 3 && c == 3) return 30000.0f;
    if (k == 9) return nan;
    if (k == 10) return -0.5f;
    return -9999.0f;
  }));
  ProgramResult run = RunProgram(kImage, folder.output, "n\n");
  EXPECT_EQ(run.output, UpToQuestion(3, 3, 1) + RangeLine("30000", "10000") + DrawingOutput(24));
  EXPECT_EQ(run.status, 0);
  // 30000 is the maximum (red); 20000 is (255 x sqrt(0.5)) = 180.
  ExpectCells(ReadPicture(folder.output + "/image/   7_discharge.ppm"), 3, 3, {{2, 0, kRed}});
  // 20000 lies halfway between the limits. Level 180 gives red 4 x 180 - 512 = 208 with full
  // green. South-west in the data is the bottom left of the picture.
  ExpectCells(ReadPicture(folder.output + "/image/   3_discharge.ppm"), 3, 3,
              {{0, 2, Rgb{4 * 180 - 512, 252, 0}}});
  // An hour made up of NaN only is still drawn, as an all-black picture.
  ExpectCells(ReadPicture(folder.output + "/image/   9_discharge.ppm"), 3, 3, {});
}

TEST_F(DischargeImage, OnlyALowerCaseYSelectsTheTypedRange) {
  PostprocessFolder folder = Folder(3, 3, 1);
  WriteDischarge(folder, Frames(24, 3, 3, [](int, int r, int c) {
    return r == 2 && c == 2 ? 40.0f : 10.0f;
  }));
  const std::string automatic = UpToQuestion(3, 3, 1) + RangeLine("40", "10") + DrawingOutput(24);
  // The answer is taken as a whole word, so "yes" and "yy" do not count as y. Input that is empty
  // or holds only line feeds also leads to the automatic range. Each run overwrites the pictures
  // of the one before.
  for (const std::string answer : {"Y\n", "yes\n", "n\n", "  no\n", "yy 5 1\n", "", "\n\n"}) {
    SCOPED_TRACE(answer);
    ProgramResult run = RunProgram(kImage, folder.output, answer);
    EXPECT_EQ(run.output, automatic);
    EXPECT_EQ(run.status, 0);
  }
  // Blanks and line feeds around the answer and the numbers are skipped.
  ProgramResult typed = RunProgram(kImage, folder.output, " y \n 2.5\n0.001 ");
  EXPECT_EQ(typed.output,
            UpToQuestion(3, 3, 1) + kTypedPrompts + RangeLine("2.5", "0.001") + DrawingOutput(24));
  EXPECT_EQ(typed.status, 0);
}

TEST_F(DischargeImage, WrongTypedValues) {
  PostprocessFolder folder = Folder(3, 3, 1);
  WriteDischarge(folder, std::vector<float>(3 * 3 * 24, 1.0f));
  struct Case {
    std::string input;
    std::string prompts;  // the prompts printed before the stop
  };
  // A maximum that cannot be read stops the program before it asks for the minimum, and 1e50 is
  // such a case because it does not fit a float. The comparison needs both values, so equal or
  // reversed limits stop it only after the second prompt.
  const Case cases[] = {
      {"y\n5\n5\n", kTypedPrompts},
      {"y\n5\n7\n", kTypedPrompts},
      {"y\n-1\n0\n", kTypedPrompts},
      {"y\n5\nabc\n", kTypedPrompts},
      {"y\n5\n", kTypedPrompts},
      {"y\nabc\n1\n", "Input maximum value : "},
      {"y\n1e50\n1\n", "Input maximum value : "},
      {"y\n", "Input maximum value : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ProgramResult run = RunProgram(kImage, folder.output, c.input);
    EXPECT_EQ(run.output, UpToQuestion(3, 3, 1) + c.prompts + "Wrong values inputted!\n");
    EXPECT_EQ(run.status, 1);
  }
  // The range is checked before any drawing, so no picture exists after these stops.
  EXPECT_TRUE(FileNames(folder.output + "/image").empty());
}

TEST_F(DischargeImage, NoValidAutomaticRange) {
  struct Case {
    int days;
    float value;
  };
  // All values negative; all the same; no hours at all.
  const Case cases[] = {{1, -9999.0f}, {1, 7.0f}, {1, 10000.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PostprocessFolder folder = Folder(3, 3, c.days);
    // With 0 days the product is 0 and the discharge file is written empty.
    WriteDischarge(folder, std::vector<float>(3 * 3 * 24 * c.days, c.value));
    ProgramResult run = RunProgram(kImage, folder.output, "n\n");
    EXPECT_EQ(run.output,
              UpToQuestion(3, 3, c.days) + "Maximun discharge <= Minimum discharge!\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST_F(DischargeImage, NoHoursWithATypedRangeDrawsNothing) {
  PostprocessFolder folder = Folder(3, 3, 0);
  WriteDischarge(folder, {});
  // With typed limits a run of no hours is no error. The automatic range stops in the same
  // situation because it finds no values.
  ProgramResult run = RunProgram(kImage, folder.output, "y\n5\n1\n");
  EXPECT_EQ(run.output, UpToQuestion(3, 3, 0) + kTypedPrompts + RangeLine("5", "1") +
                            "Read ./dischargeHourly.bin\n\nProgram ends!\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(FileNames(folder.output + "/image").empty());
}

TEST_F(DischargeImage, StopsBeforeTheDialogueWaitForNoKey) {
  struct Case {
    int days;
    bool withFile;
    std::string message;
  };
  // The file with 23 values is one short of a single day. It is far too short for 417 days as
  // well, yet there the message about the hour limit comes first.
  const Case cases[] = {
      {1, false, "Discharge data cannot open.\n"},
      {417, true, "Max_time_counter exceeds 10000!\n"},  // checked before the length
      {1, true, "Discharge data is shorter than the run.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    PostprocessFolder folder = Folder(1, 1, c.days);
    if (c.withFile) WriteDischarge(folder, std::vector<float>(23, 1.0f));
    KeyWaitResult run = RunWatchingKeyWait(kImage, folder.output);
    EXPECT_EQ(run.result.output,
              ImageEcho(1, 1, c.days) + "Read ./dischargeHourly.bin\n" + c.message);
    EXPECT_EQ(run.result.status, 1);
    // The input was left open, so false here means that the program ended by itself and was not
    // released by an end of input.
    EXPECT_FALSE(run.waitedForKey);
  }
}

TEST_F(DischargeImage, TenThousandHoursAreAccepted) {
  // 416 days = 9984 hours: the limit lets them pass, and the walk over all of
  // them finds no valid value.
  PostprocessFolder folder = Folder(1, 1, 416);
  // 416 is the largest whole number of days within the limit, since 417 x 24 = 10008. The stop
  // that follows is due to the range, which shows that the hour check was passed.
  WriteDischarge(folder, std::vector<float>(9984, -9999.0f));
  ProgramResult run = RunProgram(kImage, folder.output, "n\n");
  EXPECT_EQ(run.output, UpToQuestion(1, 1, 416) + "Maximun discharge <= Minimum discharge!\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(DischargeImage, PictureThatCannotBeOpened) {
  PostprocessFolder folder = Folder(3, 3, 1);
  WriteDischarge(folder, std::vector<float>(3 * 3 * 24, 1.0f));
  // Hour 2's name is taken by a folder: hour 1's picture stays.
  MakeFolder(folder.output + "/image/   2_discharge.ppm");
  ProgramResult run = RunProgram(kImage, folder.output, "y\n5\n1\n");
  // The progress line is printed before the picture is opened, so the name that failed is the last
  // one shown.
  EXPECT_EQ(run.output, UpToQuestion(3, 3, 1) + kTypedPrompts + RangeLine("5", "1") +
                            "Read ./dischargeHourly.bin\n"
                            "Write ./image/   1_discharge.ppm\r"
                            "Write ./image/   2_discharge.ppm\r"
                            "Image output file cannot open.\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadPicture(folder.output + "/image/   1_discharge.ppm").header, "P6\n15 15\n255\n");

  // Without image/ the same run already stops at hour 1.
  RemoveTree(folder.output + "/image");
  ProgramResult noFolder = RunProgram(kImage, folder.output, "y\n5\n1\n");
  EXPECT_EQ(noFolder.output, UpToQuestion(3, 3, 1) + kTypedPrompts + RangeLine("5", "1") +
                                 "Read ./dischargeHourly.bin\n"
                                 "Write ./image/   1_discharge.ppm\r"
                                 "Image output file cannot open.\n");
  EXPECT_EQ(noFolder.status, 1);
}

// The second opening fails when the file went away during the dialogue, or when the
// automatic walk ran past the end of a file that shrank during the dialogue.
TEST_F(DischargeImage, SecondOpeningFailsWithAKeyWaitMessage) {
  // This stop, unlike those before the dialogue, announces a key wait. Finish closes the input, so
  // the program meets the end of input there and no key has to be sent.
  const std::string stop =
      "Read ./dischargeHourly.bin\n"
      "Discharge data cannot open.\n"
      "\n"
      "Program ends. Hit any key!\n";
  {
    PostprocessFolder folder = Folder(3, 3, 1);
    WriteDischarge(folder, std::vector<float>(3 * 3 * 24, 1.0f));
    RunningProgram running = StartProgram(kImage, folder.output);
    // Seeing the question proves that the first opening and the length check are over. Removing
    // the file any earlier could trigger the stop before the dialogue instead.
    ASSERT_TRUE(ReadUntil(running, kQuestion, kHangSeconds));
    RemoveTree(folder.output + "/dischargeHourly.bin");
    SendInput(running, "y\n5\n1\n");
    ProgramResult run = Finish(running);
    EXPECT_EQ(run.output,
              UpToQuestion(3, 3, 1) + kTypedPrompts + RangeLine("5", "1") + stop);
    EXPECT_EQ(run.status, 1);
  }
  {
    PostprocessFolder folder = Folder(3, 3, 1);
    WriteDischarge(folder, Frames(24, 3, 3, [](int, int r, int) { return r == 1 ? 2.0f : 3.0f; }));
    RunningProgram running = StartProgram(kImage, folder.output);
    ASSERT_TRUE(ReadUntil(running, kQuestion, kHangSeconds));
    // The file shrinks from 864 to 434 bytes: 108 whole values, which are 12 hours, and half of
    // another. The length check has already passed, so only the walk over the values can notice.
    std::filesystem::resize_file(folder.output + "/dischargeHourly.bin", 3 * 3 * 12 * 4 + 2);
    SendInput(running, "n\n");
    ProgramResult run = Finish(running);
    // The limits come from the hours that could still be read. Each of them holds both 2 and 3, so
    // the range is valid and the run gets as far as the second opening.
    EXPECT_EQ(run.output, UpToQuestion(3, 3, 1) + RangeLine("3", "2") + stop);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(FileNames(folder.output + "/image").empty());
  }
}

}  // namespace

}  // namespace runoff
