// The run folder's rain file in its two forms: the text of rain.dat as the block
// writer of all cores formats it (the same bytes as the writer one value at a time,
// each value read back bit for bit by formatted extraction), rain.nc written and
// read hour by hour, and the simulator run from rain.nc giving the result bytes of
// its run from rain.dat, with its refusals of a folder holding both files and of a
// rain.nc of another grid or period.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>
#endif

#include "generated_basin.h"
#include "rain_blocks.h"
#include "rain_nc_file.h"
#include "test_support.h"

namespace runoff {

namespace {

// Copies the representation instead of comparing values, because == takes 0.0 and -0.0 as equal
// and never matches a NaN. The tests that promise a bit for bit return compare through this.
std::uint32_t Bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The inverse of Bits: it makes a float from any 32-bit pattern, so the writer test can feed it
// subnormals, infinities and NaNs that ordinary arithmetic seldom gives.
float FromBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Values whose text is easy to get wrong: zeros, the ends of the float range and its
// subnormals, decimals that are not floats, values that round at the ninth digit,
// the ends of the integers a float holds, and what is not a number.
std::vector<float> AwkwardValues() {
  // The order matters: the 27 finite values come first and the three that are not finite last. The
  // hour by hour test of rain.nc picks entries modulo 27, and the extraction test stops at the
  // first infinity, so a new finite value belongs before the infinities and changes that 27.
  return {0.0f,
          -0.0f,
          std::numeric_limits<float>::denorm_min(),
          -std::numeric_limits<float>::denorm_min(),
          FromBits(0x007fffff),  // the largest subnormal
          std::numeric_limits<float>::min(),
          std::numeric_limits<float>::max(),
          std::numeric_limits<float>::lowest(),
          0.1f,
          0.3f,
          1.0f / 3.0f,
          2.675f,
          9.999999f,
          0.99999994f,
          1e-5f,
          9.9999997e-6f,
          1.5e-5f,
          123456.7f,
          1e7f,
          16777216.0f,
          16777217.0f,  // rounds to 16777216
          1e15f,
          4.2949673e9f,
          11.45f,
          0.01f,
          100.0f,
          -2.5f,
          std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()};
}

// AppendRainBlock gives the reference text, and FormatRainBlock must produce the same bytes for
// each shape and thread count. The shapes run from a single value to 7 rows of 120000, where there
// are few rows to share out but each is long.
TEST(RainDatWriter, FormatsEveryBlockAsTheWriterOfOneValueAtATime) {
  const std::vector<float> awkward = AwkwardValues();
  // Small blocks on one thread, and a block large enough to be split over threads.
  struct Shape {
    int rows, columns, threads;
  };
  // The fixed seed gives the same values on each run, so a failing shape can be reproduced.
  std::mt19937 random(20270103);
  for (const Shape shape : {Shape{1, 1, 1}, Shape{3, 10, 4}, Shape{6, 5, 0}, Shape{801, 1003, 4},
                            Shape{801, 1003, 0}, Shape{7, 120000, 3}}) {
    std::vector<float> values(std::size_t(shape.rows) * std::size_t(shape.columns));
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Each third value comes from the awkward list and the others are random bit patterns. Index
      // 0 takes entry 0, index 3 entry 1, index 87 entry 29, and index 90 starts the list again,
      // so the large shapes hold all 30 entries many times.
      values[i] = i % 3 == 0 ? awkward[(i / 3) % awkward.size()] : FromBits(std::uint32_t(random()));
    }
    const RainBlockHeading heading = DatedHeading({2021, 7, 14}, 24);
    std::string reference;
    AppendRainBlock(reference, heading, values.data(), shape.rows, shape.columns);
    // The text starts non-empty to show that the block replaces what the string held: if it were
    // appended, the size would exceed the reference by the length of this phrase.
    std::string text = "an earlier block";
    FormatRainBlock(text, heading, values.data(), shape.rows, shape.columns, shape.threads);
    ASSERT_EQ(text.size(), reference.size()) << shape.rows << " x " << shape.columns;
    // Compared inside EXPECT_TRUE so that a mismatch prints the shape and thread count, not both
    // texts, which run to megabytes for the large shapes.
    EXPECT_TRUE(text == reference) << shape.rows << " x " << shape.columns << " on " << shape.threads;
  }
}

TEST(RainDatWriter, WritesTextThatExtractionReadsBackBitForBit) {
  std::string text;
  const std::vector<float> awkward = AwkwardValues();
  // All the awkward values go out as one row, so the text is the heading followed by the values in
  // list order.
  FormatRainBlock(text, DatedHeading({2020, 1, 1}, 1), awkward.data(), 1, int(awkward.size()));
  std::istringstream in(text);
  int heading = 0;
  // The heading's integers have to be consumed first, or the first value extracted below would be
  // the year.
  for (int i = 0; i < kRainHeadingCount; ++i) in >> heading;
  for (float value : awkward) {
    float read = 0;
    in >> read;
    // A failed extraction leaves the stream failed, so nothing after it could be read. Stopping
    // here loses no check, since the values that are not finite end the list.
    if (!std::isfinite(value)) break;  // "inf" and "nan" fail extraction, as in the simulator
    ASSERT_FALSE(in.fail()) << value;
    EXPECT_EQ(Bits(read), Bits(value)) << value;
  }
}

// ---------------------------------------------------------------------------
// rain.nc

RainNcGrid SmallGrid() {
  // The tests of rain.nc depend on these numbers: 3 columns by 2 rows is why each hour has 6
  // values and blocks are read as 2, 3, and the corner and cell size appear literally in the
  // expected messages.
  RainNcGrid grid;
  grid.columns = 3;
  grid.rows = 2;
  grid.cellSizeX = 0.05;
  grid.cellSizeY = 0.05;
  grid.southWestLongitude = 135.27;
  grid.southWestLatitude = 35.52;
  return grid;
}

// Creates the file for a number of hours fixed at the start, appends them in order and closes it.
// Only a pointer is passed for each hour, so each vector must hold rows times columns values. A
// failed ASSERT leaves this helper alone: the calling test goes on and fails at its own next
// check.
void WriteNc(const std::string& path, const RainNcGrid& grid, const std::vector<std::vector<float>>& hours,
             const CivilDate& first) {
  RainNcWriter writer;
  std::string why;
  ASSERT_TRUE(CreateRainNc(writer, path, grid, int(hours.size()), first, "test", why)) << why;
  for (const std::vector<float>& hour : hours) ASSERT_TRUE(AppendRainNcHour(writer, hour.data(), why)) << why;
  ASSERT_TRUE(CloseRainNc(writer, why)) << why;
}

class RainNc : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs. The folder is
    // then an empty string, which is why TearDown tests it before removing anything.
    if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
    folder = MakeScratchFolder("rain_nc");
  }
  void TearDown() override {
    if (!folder.empty()) RemoveTree(folder);
  }
  std::string folder;
};

TEST_F(RainNc, GivesBackTheHoursWithTheHeadingsOfRainDat) {
  const std::vector<float> awkward = AwkwardValues();
  std::vector<std::vector<float>> hours;
  for (int h = 0; h < 26; ++h) {
    std::vector<float> frame(6);
    // Six values an hour step through the 27 finite ones: hour 0 takes entries 0 to 5, and hour 4
    // takes 24, 25, 26, 0, 1, 2. Over 26 hours each finite value is stored several times, at
    // different points of the grid.
    for (int v = 0; v < 6; ++v) frame[std::size_t(v)] = awkward[std::size_t(h * 6 + v) % 27];  // finite ones
    hours.push_back(frame);
  }
  const std::string path = folder + "/rain.nc";
  WriteNc(path, SmallGrid(), hours, {2020, 12, 31});
  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path));
  EXPECT_EQ(RainFileMismatch(reader, SmallGrid(), 26), "");
  EXPECT_STREQ(RainFileLabel(reader), "rain.nc");
  std::vector<float> block(6);
  RainBlockHeading heading;
  for (int h = 0; h < 26; ++h) {
    ASSERT_TRUE(ReadRainBlock(reader, 2, 3, heading, block.data())) << h;
    // Hours are numbered 1 to 24 within a day: h = 23 is hour 24 of 2020-12-31 and h = 24 is hour
    // 1 of 2021-01-01. Starting on the last day of a year makes the heading roll over day, month
    // and year at once.
    const RainBlockHeading expected = DatedHeading(h < 24 ? CivilDate{2020, 12, 31} : CivilDate{2021, 1, 1},
                                                   h % 24 + 1);
    for (int i = 0; i < kRainHeadingCount; ++i) EXPECT_EQ(heading.values[i], expected.values[i]) << h;
    for (int v = 0; v < 6; ++v) EXPECT_EQ(Bits(block[std::size_t(v)]), Bits(hours[std::size_t(h)][std::size_t(v)]));
  }
  EXPECT_FALSE(ReadRainBlock(reader, 2, 3, heading, block.data())) << "the hours are used up";
  CloseRainFile(reader);
  CivilDate first;
  ASSERT_TRUE(FirstHeadingDate(path, first));
  EXPECT_EQ(FormatDate(first), "2020-12-31");
}

#ifdef RUNOFF_HAVE_NETCDF
// Texts stored as NC_STRING (as some writers store every text) are read as texts
// stored as characters are: the units and the time's units of another writer.
TEST_F(RainNc, ReadsUnitsStoredAsStrings) {
  const std::string path = folder + "/rain.nc";
  WriteNc(path, SmallGrid(), std::vector<std::vector<float>>(24, std::vector<float>(6, 0.5f)), {2020, 1, 1});
  int id = -1, rain = -1, time = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
  // Attributes are deleted and created in define mode. Each old units text is removed first and
  // put back under the same name as NC_STRING, so the file differs from the writer's own only in
  // how these two texts are stored.
  ASSERT_EQ(nc_redef(id), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "rain", &rain), NC_NOERR);
  ASSERT_EQ(nc_inq_varid(id, "time", &time), NC_NOERR);
  const char* units = "mm h-1";
  const char* hours = "hours since 2020-01-01 00:00:00";
  ASSERT_EQ(nc_del_att(id, rain, "units"), NC_NOERR);
  ASSERT_EQ(nc_put_att_string(id, rain, "units", 1, &units), NC_NOERR);
  ASSERT_EQ(nc_del_att(id, time, "units"), NC_NOERR);
  ASSERT_EQ(nc_put_att_string(id, time, "units", 1, &hours), NC_NOERR);
  ASSERT_EQ(nc_close(id), NC_NOERR);
  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path));
  EXPECT_EQ(RainFileMismatch(reader, SmallGrid(), 24), "");
  std::vector<float> block(6);
  RainBlockHeading heading;
  ASSERT_TRUE(ReadRainBlock(reader, 2, 3, heading, block.data()));
  EXPECT_EQ(block[0], 0.5f);
  CloseRainFile(reader);
}
#endif

TEST_F(RainNc, FailsOnAValueThatIsNotFiniteAsExtractionFails) {
  const std::string path = folder + "/rain.nc";
  // The first hour is finite and the infinity sits in the third point of the second, so the reader
  // must deliver one block and then fail, which shows that the value stops it and not the file.
  WriteNc(path, SmallGrid(), {std::vector<float>(6, 1.0f), {1, 2, std::numeric_limits<float>::infinity(), 4, 5, 6}},
          {2020, 1, 1});
  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path));
  std::vector<float> block(6);
  RainBlockHeading heading;
  EXPECT_TRUE(ReadRainBlock(reader, 2, 3, heading, block.data()));
  EXPECT_FALSE(ReadRainBlock(reader, 2, 3, heading, block.data()));
}

TEST_F(RainNc, NamesWhatDiffersFromTheRunsGridAndPeriod) {
  const std::string path = folder + "/rain.nc";
  WriteNc(path, SmallGrid(), std::vector<std::vector<float>>(24, std::vector<float>(6, 0.5f)), {2020, 1, 1});
  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path));
  struct Case {
    RainNcGrid grid;
    int hours;
    std::string message;
  };
  // Case 0 stays as it is and expects an empty message, meaning no mismatch. Each other case
  // changes a single property, so its message can come from that difference alone.
  std::vector<Case> cases(5, Case{SmallGrid(), 24, ""});
  cases[1].grid.columns = 4;
  cases[1].message = path + " holds 3 x 2 points, the rain grid of param-event.dat 4 x 2.";
  cases[2].grid.southWestLongitude = 135.3;
  cases[2].message = path + " lies on another grid than param-event.dat: its south-west point at 135.27, 35.52 and "
                            "0.05 x 0.05 degrees apart, param-event.dat's at 135.3, 35.52 and 0.05 x 0.05.";
  cases[3].grid.cellSizeY = 0.1;
  cases[3].message = path + " lies on another grid than param-event.dat: its south-west point at 135.27, 35.52 and "
                            "0.05 x 0.05 degrees apart, param-event.dat's at 135.27, 35.52 and 0.05 x 0.1.";
  cases[4].hours = 48;
  // The hours asked for are reported as days too: 48 hours are the 2 days in the message, against
  // the 24 hours stored.
  cases[4].message = path + " holds 24 hours, the 2 days of param-event.dat 48.";
  for (const Case& c : cases) EXPECT_EQ(RainFileMismatch(reader, c.grid, c.hours), c.message);
}

TEST_F(RainNc, RefusesAFileOfAnotherLayoutWhenItIsChecked) {
  const std::string path = folder + "/rain.nc";
  // Valid rain.dat text under the name rain.nc: opening succeeds because the file exists, and the
  // layout is reported by RainFileMismatch. Reading a block then returns false, and only a path
  // with no file fails at opening.
  WriteTextFile(path, "2020 1 1 1 0 0\n1 2 3\n4 5 6\n");
  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path)) << "it is there";
  EXPECT_EQ(RainFileMismatch(reader, SmallGrid(), 1), path + " cannot be read as NetCDF.");
  RainBlockHeading heading;
  std::vector<float> block(6);
  EXPECT_FALSE(ReadRainBlock(reader, 2, 3, heading, block.data()));
  RainFileReader missing;
  EXPECT_FALSE(OpenRainFile(missing, folder + "/none.nc"));
}

// A build without netCDF names what it lacks instead of reading the file.
TEST(RainNcWithoutNetcdf, StopsTheRunNamingTheLibrary) {
  if (RainNcBuilt()) GTEST_SKIP() << "this build reads rain.nc";
  const std::string folder = MakeScratchFolder("rain_nc_unbuilt");
  RunFolder run;
  run.basin = GenerateBasin(run.parameters.areaRows, run.parameters.areaColumns, BasinOptions{});
  WriteRunFolder(folder, run);
  // Renaming the text file is enough here, as the run is expected to stop for want of the library,
  // whatever the file holds.
  std::filesystem::rename(folder + "/input/rain.dat", folder + "/input/rain.nc");
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, folder);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Read ./input/rain.nc\n./input/rain.nc needs the netCDF library, which this build "
                               "does not have.\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/output"));
  if (!HasFailure()) RemoveTree(folder);
}

// ---------------------------------------------------------------------------
// The simulator on rain.nc: a generated basin with a storm of two days.

class SimulatorOnRainNc : public testing::Test {
 protected:
  void SetUp() override {
    if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
    root = MakeScratchFolder("rain_nc_run");
    run.parameters.areaRows = 14;
    run.parameters.areaColumns = 16;
    run.parameters.inputRows = 3;
    run.parameters.inputColumns = 4;
    run.parameters.durationDays = 2;
    run.parameters.timeStepSeconds = 900;
    // The basin's size must equal areaRows and areaColumns set above, since both go into the same
    // run folder.
    run.basin = GenerateBasin(14, 16, BasinOptions{});
    WriteRunFolder(root + "/dat", run);
  }
  void TearDown() override {
    if (!root.empty()) RemoveTree(root);
  }
  // Copies the folder as SetUp wrote it. Take copies before running the simulator in dat, or they
  // would carry its results along and the checks for an empty output folder would fail.
  std::string Copy(const std::string& name) {
    CopyTree(root + "/dat", root + "/" + name);
    return root + "/" + name;
  }
  std::string root;
  RunFolder run;
};

const char* const kResults[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"};

// Blanks the one console line that has to differ between the two runs, naming rain.dat or rain.nc.
// The newline stays, so the rest of both outputs can be compared whole; text without such a line
// comes back unchanged.
std::string WithoutReadLine(std::string console) {
  const std::size_t at = console.find("Read ./input/rain.");
  if (at != std::string::npos) console.erase(at, console.find('\n', at) - at);
  return console;
}

TEST_F(SimulatorOnRainNc, GivesTheResultBytesOfTheRunFromRainDat) {
  const std::string nc = Copy("nc");
  ASSERT_TRUE(RewriteRainAsNc(nc, run.parameters));
  // The plain run in the folder, and the run with arguments with the series and a
  // saved state (both read the rain's first date) on two threads.
  const ProgramResult fromText = RunProgram(RUNOFF_SIMULATION_PATH, root + "/dat");
  const ProgramResult fromNc = RunProgram(RUNOFF_SIMULATION_PATH, nc);
  ASSERT_EQ(fromText.status, 0) << fromText.output;
  ASSERT_EQ(fromNc.status, 0) << fromNc.output;
  EXPECT_NE(fromNc.output.find("Read ./input/rain.nc\nRunoff simulation starts.\n"), std::string::npos);
  EXPECT_EQ(WithoutReadLine(fromNc.output), WithoutReadLine(fromText.output));
  for (const char* result : kResults) {
    EXPECT_TRUE(ReadWholeFile(nc + "/output/" + result) == ReadWholeFile(root + "/dat/output/" + result)) << result;
  }
  WriteTextFile(root + "/cells.txt", "3,4\n8,9\n");
  for (const std::string& folder : {root + "/dat", nc}) {
    // The command runs in root, where cells.txt was just written, so the relative name works for
    // both folders.
    const ProgramResult result = RunCommand({RUNOFF_SIMULATION_PATH, "--threads", "2", "--quiet", "--series",
                                             "cells.txt", "--save-state", "end", folder},
                                            root);
    ASSERT_EQ(result.status, 0) << result.output;
  }
  EXPECT_TRUE(FileExists(nc + "/output/state_2020-07-02.nc")) << "dated by the first hour of rain.nc";
  for (const char* result : {"dischargeDaily.bin", "dischargeHourly.bin", "series.csv"}) {
    EXPECT_TRUE(ReadWholeFile(nc + "/output/" + result) == ReadWholeFile(root + "/dat/output/" + result)) << result;
  }
}

TEST_F(SimulatorOnRainNc, RefusesAFolderWithBothRainFilesWithArgumentsAndReadsRainDatWithout) {
  const std::string both = Copy("both");
  const std::string nc = Copy("nc");
  ASSERT_TRUE(RewriteRainAsNc(nc, run.parameters));
  // The rain.nc is made in a separate copy and then placed beside the rain.dat of this one, which
  // gives a folder with both files.
  std::filesystem::copy_file(nc + "/input/rain.nc", both + "/input/rain.nc");
  const ProgramResult refused = RunCommand({RUNOFF_SIMULATION_PATH, both}, root);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("runoff_simulation: the run folder holds both " + both + "/input/rain.dat and " +
                                both + "/input/rain.nc"),
            std::string::npos)
      << refused.output;
  // Checked before the plain run below, which is expected to succeed in this same folder.
  EXPECT_TRUE(std::filesystem::is_empty(both + "/output"));
  // Started in the folder without arguments it is the program as it always was.
  const ProgramResult plain = RunProgram(RUNOFF_SIMULATION_PATH, both);
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.output.find("Read ./input/rain.dat\n"), std::string::npos);
}

TEST_F(SimulatorOnRainNc, RefusesARainNcOfAnotherGridOrPeriodWritingNothing) {
  struct Case {
    const char* name;
    int dropHours;
    double shift;
    std::string message;
  };
  // Dropping 24 of the storm's 48 hours leaves the 24 named in the message, and a shift of 0.05
  // degrees moves the south-west longitude from 135.27 to 135.32.
  const std::vector<Case> cases = {
      {"short", 24, 0.0, "/input/rain.nc holds 24 hours, the 2 days of param-event.dat 48."},
      {"shifted", 0, 0.05, "/input/rain.nc lies on another grid than param-event.dat: its south-west point at 135.32, "
                           "35.52 and 0.05 x 0.05 degrees apart, param-event.dat's at 135.27, 35.52 and 0.05 x 0.05."},
  };
  for (const Case& c : cases) {
    const std::string folder = Copy(c.name);
    ASSERT_TRUE(RewriteRainAsNc(folder, run.parameters, c.dropHours, c.shift));
    const ProgramResult withArguments = RunCommand({RUNOFF_SIMULATION_PATH, folder}, root);
    EXPECT_EQ(withArguments.status, 1) << c.name;
    // Each message begins at "/input", so the added dot makes the path relative to the run folder,
    // also when that folder was given as an argument. Only the prefix differs between the two ways
    // of starting; the status is 1 in both.
    EXPECT_NE(withArguments.output.find("runoff_simulation: ." + c.message), std::string::npos)
        << withArguments.output;
    const ProgramResult plain = RunProgram(RUNOFF_SIMULATION_PATH, folder);
    EXPECT_EQ(plain.status, 1) << c.name;
    EXPECT_NE(plain.output.find("Read ./input/rain.nc\n." + c.message), std::string::npos) << plain.output;
    EXPECT_TRUE(std::filesystem::is_empty(folder + "/output")) << c.name;
  }
}

}  // namespace

}  // namespace runoff
