// The run folder's file formats: what each reader gives for the texts and bytes a
// run folder can hold, and that every writer's output reads back the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model_geometry.h"
#include "parameter_file.h"
#include "rain_blocks.h"
#include "rain_cover.h"
#include "raster_file.h"
#include "result_frames.h"
#include "river_list_file.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

// Feeds literal texts, bytes and values to the readers, writers and rules of a run folder and
// compares the outcome with figures spelled out in the tests. The simulation program is not
// started; the functions are called directly. Round trips go through the disk: a writer's output
// is stored in a scratch folder, read by the matching reader and compared value by value. Tests
// share no changing state, so they run in any order. Cell lookup, rain cover and the stop
// functions are checked in memory at the end.
const char* const kTwentyTwo =
    "100 80 135.123456789 35.5 4 3 0.05 0.05 135.27 35.52 2 7 4 0.6 0.4 0.01 1 0.15 4 "
    "0.035 12 0.5 trailing words are never read";

// Ties a folder to a test's scope, so it is removed even when a failed ASSERT returns early.
// Declare it first: locals are destroyed in reverse order, so the folder outlives them. Do not
// copy it, since the first copy destroyed would remove the folder of the other.
struct ScratchFolder {
  std::string path = MakeScratchFolder("runfolder");
  ~ScratchFolder() { RemoveTree(path); }
};

TEST(ParameterFile, ReadsTheTwentyTwoValuesByTheirKinds) {
  ScratchFolder folder;
  const std::string path = folder.path + "/param-event.dat";
  WriteTextFile(path, kTwentyTwo);
  const ParameterReading reading = ReadParameterFile(path, kParameterCount);
  ASSERT_TRUE(reading.opened);
  EXPECT_EQ(reading.valuesRead, 22);
  const RunParameters p = ToRunParameters(reading);
  EXPECT_EQ(p.areaColumns, 100);
  EXPECT_EQ(p.areaSouthWestLongitude, 135.123456789f);  // kept in single precision
  // Value 10 is compared as a double, unlike value 3 above, which is already rounded to a float.
  EXPECT_EQ(p.inputSouthWestLatitude, 35.52);
  EXPECT_EQ(p.timeStepSeconds, 7);
  EXPECT_EQ(p.stepsPerHour, 514);  // 3600 / 7, the remainder dropped
  EXPECT_EQ(p.channelAreaThreshold, 12);
  EXPECT_EQ(p.initialRunoffHeight, 0.5);

  // The post-processors keep the corner in double precision.
  const ParameterReading prefix = ReadParameterFile(path, kParameterPrefixCount, RealValues::AllDouble);
  // The count passed in ends the reading at value 11, although the file holds 22.
  EXPECT_EQ(prefix.valuesRead, 11);
  EXPECT_EQ(prefix.numbers[2].real, 135.123456789);
}

// The kind expected at a position decides where the reading ends: values 1 and 2 are integers, 3
// and 4 reals. In "100 80.5 1 1" the integer 80 ends at the point, ".5" becomes value 3 and the
// two ones values 4 and 5.
TEST(ParameterFile, StopsCountingAtTheFirstValueThatIsNotANumberOfItsKind) {
  ScratchFolder folder;
  const std::string path = folder.path + "/param-event.dat";
  struct Case {
    const char* text;
    RealValues reals;
    int valuesRead;
  } cases[] = {
      {"", RealValues::AsDeclared, 0},
      {"100 80.5 1 1", RealValues::AsDeclared, 5},    // 80, then ".5" is value 3
      {"100 80 1e39 1", RealValues::AsDeclared, 2},   // beyond a float
      {"100 80 1e39 1", RealValues::AllDouble, 4},    // but not beyond a double
      {"100 80 1 2 3 x", RealValues::AsDeclared, 5},
  };
  for (const Case& c : cases) {
    WriteTextFile(path, c.text);
    EXPECT_EQ(ReadParameterFile(path, kParameterCount, c.reals).valuesRead, c.valuesRead) << c.text;
  }
  // A missing file shows in opened, not in the count of values.
  EXPECT_FALSE(ReadParameterFile(folder.path + "/missing.dat", 22).opened);
}

TEST(ParameterFile, WrittenFileReadsBackTheSameValues) {
  ScratchFolder folder;
  const std::string path = folder.path + "/param-event.dat";
  WriteTextFile(path, kTwentyTwo);
  // These values are already rounded to their kinds, so writing and reading them once more must
  // change nothing.
  const RunParameters p = ToRunParameters(ReadParameterFile(path, kParameterCount));
  WriteTextFile(path, FormatParameterFile(p));
  const RunParameters again = ToRunParameters(ReadParameterFile(path, kParameterCount));
  for (int number = 1; number <= kParameterCount; ++number) {
    EXPECT_EQ(ParameterAsDouble(again, number), ParameterAsDouble(p, number)) << number;
  }
  std::vector<std::string> words;
  ASSERT_TRUE(ReadParameterWords(path, words));
  EXPECT_EQ(words.size(), 22u);
  EXPECT_EQ(words[2], "135.12346");  // the shortest text of the float
  // Given words instead of numbers, the writer keeps them as they are: "2.50" does not lose its
  // zero.
  EXPECT_EQ(FormatParameterFile(std::vector<std::string>{"1", "2.50"}), "1\n2.50\n");
}

TEST(ParameterFile, RangeRulesInValueOrder) {
  RunParameters p;  // everything 0: the first rule broken is areaColumns'
  EXPECT_EQ(FirstRangeViolation(p, AllRangeRules()), "param-event.dat: areaColumns must be at least 1.");
  // With values 1 and 2 mended and a duration of 0 allowed, the rules 1, 2 and 11 hold. The list
  // names value numbers, so the other zeros in p are not looked at.
  p.areaColumns = p.areaRows = 1;
  EXPECT_EQ(FirstRangeViolation(p, {1, 2, 11}), "");
  p.durationDays = -1;
  EXPECT_EQ(FirstRangeViolation(p, {1, 2, 11}), "param-event.dat: durationDays must be at least 0.");
  p = {};
  p.areaColumns = p.areaRows = p.inputColumns = p.inputRows = 1;
  // One second above the range; the values before it, many still 0, must not be reported first.
  p.timeStepSeconds = 3601;
  EXPECT_EQ(FirstRangeViolation(p, AllRangeRules()),
            "param-event.dat: timeStepSeconds must be from 1 to 3600.");
}

TEST(RasterFile, FileBeginsWithTheSouthernRow) {
  ScratchFolder folder;
  const std::string path = folder.path + "/flowAcc.bin";
  const std::vector<std::int32_t> northFirst = {1, 2, 3, 4, 5, 6};  // 2 rows x 3 columns
  ASSERT_TRUE(WriteInt32Raster(path, 2, 3, northFirst));
  // The southern row 4, 5, 6 comes first, four bytes a number, lowest byte first. The length 24 is
  // needed because the text holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(ReadWholeFile(path), std::string("\4\0\0\0\5\0\0\0\6\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0", 24));
  std::vector<std::int32_t> back;
  EXPECT_EQ(ReadInt32Raster(path, 2, 3, back), RasterStatus::Ok);
  EXPECT_EQ(back, northFirst);
  // Three rows of three need 36 bytes and the file has 24.
  EXPECT_EQ(ReadInt32Raster(path, 3, 3, back), RasterStatus::Short);
  EXPECT_EQ(ReadInt32Raster(folder.path, 1, 1, back), RasterStatus::Short);  // a folder
  EXPECT_EQ(ReadInt32Raster(folder.path + "/none.bin", 1, 1, back), RasterStatus::CannotOpen);

  // A raster cut shorter after it was opened reads as short, not as zeros.
  RasterReader reader;
  ASSERT_TRUE(WriteInt32Raster(path, 2, 3, northFirst));
  ASSERT_EQ(OpenRasterReader(reader, path, 2, 3), RasterStatus::Ok);
  // 16 bytes are one row of 12 and a third of the next, so the first read succeeds and the second
  // fails.
  std::filesystem::resize_file(path, 16);
  EXPECT_TRUE(ReadRasterRow(reader));
  EXPECT_FALSE(ReadRasterRow(reader));
  CloseRasterReader(reader);

  std::vector<float> elevation = {-9999.0f, 1.5f};
  ASSERT_TRUE(WriteFloatRaster(path, 1, 2, elevation));
  EXPECT_EQ(ReadWholeFile(path), std::string("\x00\x3c\x1c\xc6\x00\x00\xc0\x3f", 8));
}

TEST(RiverListFile, RecordsAreTheLinesThatAreNotBlank) {
  const std::string text = "3 1 2 3 4 5 6.5 7\n\n  \t\n4 0 0 0 0 0 0 0.0";  // no final line break
  const RiverListText list = SplitRiverList(text);
  ASSERT_EQ(list.records.size(), 2u);
  // Blank lines give no record but still count, so the second record keeps line number 4 for
  // messages.
  EXPECT_EQ(list.lineNumbers, (std::vector<int>{1, 4}));
  RiverRecord record;
  ASSERT_TRUE(ParseRiverRecord(list.records[0], record));
  EXPECT_EQ(record.riverNumber, 3);
  EXPECT_EQ(record.integers[4], 5);
  EXPECT_EQ(record.reals[0], 6.5);
  // In turn: a field too few, a field too many, a real where the sixth field must be an integer,
  // and no number at all.
  for (const char* bad : {"1 2 3 4 5 6 7", "1 2 3 4 5 6 7 8 9", "1 2 3 4 5 6.5 7 8", "x"}) {
    EXPECT_FALSE(ParseRiverRecord(bad, record)) << bad;
  }
  // The two reals are rounded to three and two decimals: 1352.3904 gives 1352.390 and 245.256
  // gives 245.26.
  EXPECT_EQ(FormatRiverRecord({7, {64, 52, 2443, 2300, 90}, {1352.3904, 245.256}}),
            "7 64 52 2443 2300 90 1352.390 245.26\n");
}

TEST(RainBlocks, BlocksReadBackAsWrittenWithTheirDates) {
  ScratchFolder folder;
  const std::string path = folder.path + "/rain.dat";
  const float hour1[] = {0.5f, 1e-7f, 3.0f, 4.25f, 0.0f, 6.0f};  // 2 rows (north first) x 3
  const float hour2[] = {1, 2, 3, 4, 5, 6};
  std::string text;
  AppendRainBlock(text, DatedHeading({2024, 2, 29}, 1), hour1, 2, 3);
  AppendRainBlock(text, DatedHeading({2024, 2, 29}, 2), hour2, 2, 3);
  // The first 35 characters hold the heading of 16, the northern row of 12 and the start of the
  // southern row, line breaks included.
  EXPECT_EQ(text.substr(0, 35), "2024 2 29 1 0 0\n0.5 1e-07 3\n4.25 0 ");
  WriteTextFile(path, text + "7");  // a third block that ends early

  RainFileReader reader;
  ASSERT_TRUE(OpenRainFile(reader, path));
  RainBlockHeading heading;
  float values[6];
  ASSERT_TRUE(ReadRainBlock(reader, 2, 3, heading, values));
  EXPECT_EQ(std::vector<float>(values, values + 6), std::vector<float>(hour1, hour1 + 6));
  CivilDate date;
  ASSERT_TRUE(HeadingDate(heading, date));
  EXPECT_EQ(FormatDate(date), "2024-02-29");
  // Reading goes on from where the last block ended, so the calls must follow the order of the
  // file. The lone 7 then fails as a third block.
  EXPECT_TRUE(ReadRainBlock(reader, 2, 3, heading, values));
  EXPECT_EQ(heading.values[3], 2);
  EXPECT_FALSE(ReadRainBlock(reader, 2, 3, heading, values));
  CloseRainFile(reader);

  // 2023 is no leap year, so 29 February is refused; a heading with a date of zeros is refused
  // too.
  EXPECT_FALSE(HeadingDate(DatedHeading({2023, 2, 29}, 1), date));
  EXPECT_FALSE(HeadingDate(RainBlockHeading{{0, 0, 0, 1, 0, 0}}, date));
  EXPECT_TRUE(ParseDate("2000-12-31", date));
  EXPECT_EQ(FormatDate(AddDays(date, 1)), "2001-01-01");
  EXPECT_FALSE(ParseDate("2000-13-01", date));
}

TEST(ResultFrames, StreamFailsForGoodOnceAReadRunsShort) {
  ScratchFolder folder;
  const std::string path = folder.path + "/dischargeHourly.bin";
  ResultWriter writer;
  ASSERT_TRUE(OpenResultWriter(writer, path));
  for (float value : {1.0f, 2.0f, kNoData, 4.0f, 5.0f, 6.0f}) ASSERT_TRUE(PutResultValue(writer, value));
  // The writer must be closed before the file is read back below, and closing can itself report a
  // failure.
  ASSERT_TRUE(CloseResultWriter(writer));
  WriteTextFile(path, ReadWholeFile(path) + "ab");  // two bytes of a seventh value

  ResultStream stream;
  ASSERT_TRUE(OpenResultStream(stream, path));
  const ResultSize size = MeasureResultStream(stream, 1, 2);
  EXPECT_TRUE(size.known);
  // Six floats and two bytes make 26 bytes; at 8 bytes a frame that is 3 whole frames and a rest
  // of 2, hence not exact.
  EXPECT_EQ(size.wholeFrames, 3u);
  EXPECT_FALSE(size.exact);
  float frame[2];
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(ReadResultFrame(stream, 1, 2, frame));
  EXPECT_EQ(frame[1], 6.0f);
  EXPECT_FALSE(ReadResultFrame(stream, 1, 2, frame));
  CloseResultStream(stream);
  EXPECT_FALSE(OpenResultStream(stream, path));  // the failed state survives a new opening

  std::vector<float> series;
  ASSERT_TRUE(ReadCellSeries(path, 1, 2, 1, 2, 0, 3, series));  // row 1, column 2
  EXPECT_EQ(series, (std::vector<float>{2.0f, 4.0f, 6.0f}));
  // Two frames from frame 2 would need frame 3, but the whole frames are 0 to 2.
  EXPECT_FALSE(ReadCellSeries(path, 1, 2, 1, 2, 2, 2, series));  // past the end
  EXPECT_EQ(ResultFrameCount(ResultKind::Hourly, 3), 72);
  EXPECT_EQ(ResultFrameCount(ResultKind::DailyMax, 3), 3);
  EXPECT_FALSE(OpenResultWriter(writer, folder.path + "/no/such/folder.bin"));
}

TEST(ModelGeometry, PointsFallInTheCellWhoseWesternOrSouthernEdgeTheyReach) {
  struct Case {
    double longitude, latitude;
    bool inside;
    int column, row;
  };
  // An area of 4 x 3 cells from (0, -0.0125); 0.025 is the edge after cell 2.
  const Case cases[] = {
      {0, -0.0125, true, 0, 0},                       // the corner itself
      {0.025, -0.0125 + 0.5 / 120, true, 3, 0},        // on the western edge of column 3
      // The double just below 0.025 lies in column 2: dividing by the rounded 1/120
      // would give 3.
      {0.024999999999999998, 0, true, 2, 1},
      {4.0 / 120, 0, false, 0, 0},                     // the eastern edge is outside
      {0.001, -0.0125 + 3.0 / 120, false, 0, 0},       // so is the northern one
      {-1e-9, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.longitude) + "," + std::to_string(c.latitude));
    // Starting at -1 keeps a call that sets nothing from passing for cell 0, 0.
    int column = -1, row = -1;
    ASSERT_EQ(CellOfPoint(0, -0.0125, 4, 3, c.longitude, c.latitude, column, row), c.inside);
    if (c.inside) {
      EXPECT_EQ(column, c.column);
      EXPECT_EQ(row, c.row);
    }
  }
}

// A study area of 24 x 12 cells (0.2 x 0.1 degrees) from 6.0, 49.5 under rain
// grids placed around it.
TEST(RainCover, CountsTheCellsMoreThanOneSpacingOutsideTheRainGrid) {
  struct Case {
    const char* label;
    int columns, rows;
    double west, south, spacing;
    std::int64_t uncovered;
  };
  // A grid reaches half a spacing beyond its outer points. Three columns from 6.025 end at 6.125,
  // so the edge is 6.15, and one spacing more gives 6.2, the eastern edge of the area: nothing is
  // uncovered. Moved west to 5.725, four columns reach 5.9 and with a spacing 5.95, short of 6.0,
  // so 24 x 12 = 288 cells are uncovered.
  const Case cases[] = {
      {"around the area", 4, 3, 6.025, 49.525, 0.05, 0},
      {"of another area", 4, 3, 5.725, 49.525, 0.05, 288},
      {"a spacing short in the east", 3, 3, 6.025, 49.525, 0.05, 0},
      // Points 0.0125 apart: 7 columns and 7 rows of the area lie within a spacing.
      {"a smaller grid", 3, 3, 6.025, 49.525, 0.0125, 288 - 7 * 7},
      {"one point far away: uniform rain", 1, 1, 20.0, 10.0, 0.05, 0},
      {"no points", 0, 3, 6.025, 49.525, 0.05, 0},
  };
  for (const Case& c : cases) {
    RunParameters p;
    p.areaColumns = 24;
    p.areaRows = 12;
    p.areaSouthWestLongitude = 6.0f;
    p.areaSouthWestLatitude = 49.5f;
    p.inputColumns = c.columns;
    p.inputRows = c.rows;
    p.inputCellSizeX = p.inputCellSizeY = c.spacing;
    p.inputSouthWestLongitude = c.west;
    p.inputSouthWestLatitude = c.south;
    const RainCover cover = MeasureRainCover(p);
    EXPECT_EQ(cover.cells, 288) << c.label;
    EXPECT_EQ(cover.uncovered, c.uncovered) << c.label;
  }
  // The latitudes overlap but the longitudes do not: the grid ends at 5.75 + 0.9 + 0.05 = 6.7, and
  // a further spacing reaches 6.8, west of 7.
  RunParameters p;
  p.areaColumns = 480;
  p.areaRows = 240;
  p.areaSouthWestLongitude = 7.0f;
  p.areaSouthWestLatitude = 48.0f;
  p.inputColumns = 10;
  p.inputRows = 9;
  p.inputCellSizeX = p.inputCellSizeY = 0.1;
  p.inputSouthWestLongitude = 5.75;
  p.inputSouthWestLatitude = 49.45;
  EXPECT_EQ(RainCoverText(MeasureRainCover(p)),
            "the rain grid (longitude 5.7 to 6.7, latitude 49.4 to 50.3) does not cover the study area "
            "(longitude 7 to 11, latitude 48 to 50): 115200 of 115200 cells lie more than one rain spacing "
            "(0.1 x 0.1 degrees) outside it");
}

TEST(RunStops, CarryTheConsoleTextOfTheFailure) {
  // Turns a stop into text that can be compared, with "<key>" added when a key wait was asked for.
  // A function that returns normally gives "no stop".
  auto textOf = [](auto stop) {
    try {
      stop();
    } catch (const RunStop& caught) {
      return caught.text + (caught.waitForKey ? "<key>" : "");
    }
    return std::string("no stop");
  };
  EXPECT_EQ(textOf([] { Stop("modDem.bin cannot open."); }), "modDem.bin cannot open.\n");
  EXPECT_EQ(textOf([] { StopWithText("ROF file cannot open.\n"); }), "ROF file cannot open.\n");
  EXPECT_EQ(textOf([] { StopAfterKey("Discharge data cannot open."); }),
            "Discharge data cannot open.\n\nProgram ends. Hit any key!\n<key>");
  std::ostringstream console;
  EXPECT_EQ(RunUntilStop(console, [] { return 0; }), 0);
  // The return type is written out because the body has no return statement and would otherwise
  // count as void.
  EXPECT_EQ(RunUntilStop(console, []() -> int { Stop("x"); }), 1);
  EXPECT_EQ(console.str(), "x\n");
}

}  // namespace

}  // namespace runoff
