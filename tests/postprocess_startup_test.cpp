// The start-up that both post-processors share: the parameter prefix with its two
// echoes and its stops, and the checks right after the discharge result is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postprocess_fixture.h"

namespace runoff {

namespace {

const std::string kImage = DISCHARGE_IMAGE;
const std::string kExtract = DISCHARGE_EXTRACT;

// Splits text into lines that keep their '\n', so joining them gives the text back. A tail without
// a newline is dropped: "a\nb" yields only "a\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end + 1 - start));
  }
  return lines;
}

// The first count lines of text.
std::string FirstLines(const std::string& text, int count) {
  std::string result;
  std::vector<std::string> lines = Lines(text);
  // at() throws when text has fewer than count lines, so a wrong count in a table fails the test
  // instead of reading past the end.
  for (int i = 0; i < count; ++i) result += lines.at(i);
  return result;
}

class PostprocessStartup : public ::testing::Test {
 protected:
  void TearDown() override {
    // After a failure the folders stay on disk, with the parameter file and whatever the programs
    // wrote.
    if (!HasFailure()) {
      for (const auto& folder : folders_) RemoveTree(folder.root);
    }
  }
  PostprocessFolder Folder(const std::string& parameters) {
    folders_.push_back(MakePostprocessFolder("startup", parameters));
    // Returns a copy, so a folder a test still holds stays valid when a later call makes the
    // vector grow.
    return folders_.back();
  }
  std::vector<PostprocessFolder> folders_;
};

TEST_F(PostprocessStartup, EchoesOfTheTwoPrograms) {
  // Only the first eleven values are read: the rest may be anything.
  PostprocessFolder folder = Folder(ParameterText(4, 3, 1) + "not numbers after value 22");
  WriteDischarge(folder, std::vector<float>(4 * 3 * 24, -9999.0f));
  ProgramResult image = RunProgram(kImage, folder.output, "n\n");
  EXPECT_EQ(image.output.substr(0, ImageEcho(4, 3, 1).size()), ImageEcho(4, 3, 1));
  ProgramResult extract = RunProgram(kExtract, folder.output, "1\n1\n");
  // The extra character is the first letter of the extractor's "Input column number" prompt. It
  // shows that the echo ends exactly there, with nothing printed in between.
  EXPECT_EQ(extract.output.substr(0, ExtractEcho(4, 3, 1).size() + 1),
            ExtractEcho(4, 3, 1) + "I");
}

// Any white space separates values: the tab in front and the blanks in place of newlines must not
// change the echo.
TEST_F(PostprocessStartup, AllValuesOnOneLineReadTheSame) {
  std::string text = ParameterText(4, 3, 1);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  PostprocessFolder folder = Folder("\t" + text);
  WriteDischarge(folder, std::vector<float>(4 * 3 * 24, -9999.0f));
  ProgramResult extract = RunProgram(kExtract, folder.output, "1\n1\n");
  EXPECT_EQ(extract.output.substr(0, ExtractEcho(4, 3, 1).size()), ExtractEcho(4, 3, 1));
  EXPECT_EQ(extract.status, 0);
}

// Only this stop of the image program waits for a key; at a bad value or a failed range check it
// ends at once. The extractor prints the same message but neither the closing prompt nor the wait.
TEST_F(PostprocessStartup, MissingParameterFile) {
  PostprocessFolder folder = Folder("");
  RemoveTree(folder.root + "/param-event.dat");
  KeyWaitResult image = RunWatchingKeyWait(kImage, folder.output);
  EXPECT_EQ(image.result.output,
            "Reading parameters for runoff simulation.\n"
            "param-event.dat cannot open.\n"
            "\n"
            "Program ends. Hit any key!\n");
  EXPECT_EQ(image.result.status, 1);
  EXPECT_TRUE(image.waitedForKey);

  KeyWaitResult extract = RunWatchingKeyWait(kExtract, folder.output);
  EXPECT_EQ(extract.result.output,
            "Reading parameters for runoff simulation.\n"
            "param-event.dat cannot open.\n");
  EXPECT_EQ(extract.result.status, 1);
  EXPECT_FALSE(extract.waitedForKey);
}

// Values are read and echoed step by step, so the output shows how far a program got. Lines
// printed before the bad value stay, then comes the message with the value's number. No discharge
// file is written, since both programs must stop before they need one.
TEST_F(PostprocessStartup, MissingOrBadValueStopsRightAtIt) {
  struct Case {
    std::string text;
    int valueNumber;
    int imageLines;    // echo lines of the image program before the stop
    int extractLines;  // of the extractor
  };
  // The parameter text has one value per line, so upTo(n) supplies n good values and whatever is
  // appended becomes value n + 1.
  auto upTo = [&](int count) { return FirstLines(ParameterText(4, 3, 1), count); };
  // Line counts do not rise with each value. Stops at values 1 and 2, at 3 and 4, and at 5 and 6
  // show the same number of lines, because such a pair is echoed only once both are read. The
  // image program is one line ahead of the extractor up to value 4 and two lines ahead from value
  // 5 on.
  const Case cases[] = {
      {"", 1, 2, 1},
      {"   \n", 1, 2, 1},
      {"x 3", 1, 2, 1},
      {"4", 2, 2, 1},
      {"12.5 3", 2, 2, 1},  // the int read takes 12 and leaves ".5"
      {upTo(2), 3, 3, 2},
      {upTo(3) + "nan", 4, 3, 2},
      {upTo(4), 5, 5, 3},
      {upTo(5) + "3000000000", 6, 5, 3},  // beyond an int
      {upTo(6) + "1e", 7, 6, 4},
      {upTo(7), 8, 7, 5},
      {upTo(8) + "-", 9, 8, 6},
      {upTo(9), 10, 9, 7},
      {upTo(10), 11, 11, 9},
      {upTo(10) + "one", 11, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PostprocessFolder folder = Folder(c.text);
    const std::string message =
        "param-event.dat: value " + std::to_string(c.valueNumber) + " is missing or not a number.\n";
    KeyWaitResult image = RunWatchingKeyWait(kImage, folder.output);
    EXPECT_EQ(image.result.output, FirstLines(ImageEcho(4, 3, 1), c.imageLines) + message);
    EXPECT_EQ(image.result.status, 1);
    EXPECT_FALSE(image.waitedForKey);
    ProgramResult extract = RunProgram(kExtract, folder.output);
    EXPECT_EQ(extract.output, FirstLines(ExtractEcho(4, 3, 1), c.extractLines) + message);
    EXPECT_EQ(extract.status, 1);
  }
}

// All eleven values are read and echoed in full before the first range check. The checks run in
// the order columns, rows, days and stop at the first failure: -4, 0, -1 breaks all three rules
// but reports only areaColumns.
TEST_F(PostprocessStartup, RangeChecksComeAfterTheEcho) {
  struct Case {
    int columns, rows, days;
    std::string message;
  };
  const Case cases[] = {
      {0, 3, 1, "param-event.dat: areaColumns must be at least 1.\n"},
      {-4, 0, -1, "param-event.dat: areaColumns must be at least 1.\n"},
      {4, 0, 1, "param-event.dat: areaRows must be at least 1.\n"},
      {4, -3, -1, "param-event.dat: areaRows must be at least 1.\n"},
      {4, 3, -1, "param-event.dat: durationDays must be at least 0.\n"},
  };
  for (const Case& c : cases) {
    // Two cases can share a message, so the columns and rows are added to tell them apart.
    SCOPED_TRACE(c.message + std::to_string(c.columns) + " " + std::to_string(c.rows));
    PostprocessFolder folder = Folder(ParameterText(c.columns, c.rows, c.days));
    KeyWaitResult image = RunWatchingKeyWait(kImage, folder.output);
    EXPECT_EQ(image.result.output, ImageEcho(c.columns, c.rows, c.days) + c.message);
    EXPECT_EQ(image.result.status, 1);
    EXPECT_FALSE(image.waitedForKey);
    ProgramResult extract = RunProgram(kExtract, folder.output);
    EXPECT_EQ(extract.output, ExtractEcho(c.columns, c.rows, c.days) + c.message);
    EXPECT_EQ(extract.status, 1);
  }
}

// The size is checked right after opening, before a frame is used: 287 of the 4 * 3 * 24 = 288
// values are enough to stop both programs.
TEST_F(PostprocessStartup, DischargeResultShorterThanTheRun) {
  PostprocessFolder folder = Folder(ParameterText(4, 3, 1));
  // One value short of 24 frames.
  WriteDischarge(folder, std::vector<float>(4 * 3 * 24 - 1, 1.0f));
  KeyWaitResult image = RunWatchingKeyWait(kImage, folder.output);
  EXPECT_EQ(image.result.output, ImageEcho(4, 3, 1) +
                                     "Read ./dischargeHourly.bin\n"
                                     "Discharge data is shorter than the run.\n");
  EXPECT_EQ(image.result.status, 1);
  EXPECT_FALSE(image.waitedForKey);

  // The extractor asks for column and row before it opens the result, so the prompts come ahead of
  // the error. The series file must not exist afterwards: the check comes before that file is
  // created.
  ProgramResult extract = RunProgram(kExtract, folder.output, "2\n2\n");
  EXPECT_EQ(extract.output, ExtractEcho(4, 3, 1) +
                                "Input column number to extract data!\n"
                                "Column number begins from 1 from west.\n"
                                "Input row number to extract data!\n"
                                "Row number begins from 1 from south.\n"
                                "Column number : 2 Row number : 2\n"
                                "Read ./dischargeHourly.bin\n"
                                "Discharge data is shorter than the run.\n");
  EXPECT_EQ(extract.status, 1);
  EXPECT_FALSE(FileExists(folder.output + "/2-2_discharge.dat"));
}

TEST_F(PostprocessStartup, LongerDischargeResultIsReadOnlyAsFarAsTheRunGoes) {
  PostprocessFolder folder = Folder(ParameterText(1, 1, 1));
  std::vector<float> values(24, 1.0f);
  values.push_back(-5.0f);  // a 25th frame and a stray byte that nobody reads
  WriteDischarge(folder, values);
  // The file is now 25 * 4 + 1 = 101 bytes, where the run of one cell and 24 hours needs 96. The
  // surplus is no error.
  WriteTextFile(folder.output + "/dischargeHourly.bin",
                ReadWholeFile(folder.output + "/dischargeHourly.bin") + "z");
  ProgramResult extract = RunProgram(kExtract, folder.output, "1\n1\n");
  EXPECT_EQ(extract.status, 0);
  std::string series = ReadWholeFile(folder.output + "/1-1_discharge.dat");
  EXPECT_EQ(Lines(series).size(), 24u);
  // The last line must be hour 24 with value 1; had the reader gone one frame too far, there would
  // be a line with -5.
  EXPECT_EQ(Lines(series).back(), "24 1\n");
}

}  // namespace

}  // namespace runoff
