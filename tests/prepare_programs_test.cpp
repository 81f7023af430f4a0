// The preparation programs run as a user runs them: small GeoTIFF inputs written
// here, the run folder they produce, and a clear message with status 1 for every
// argument or input they cannot use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "command_line.h"
#include "d8_codes.h"
#include "rain_blocks.h"
#include "prepare_program_support.h"
#include "test_support.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

// Start passes this as the first word of the command; the operands and options of each test follow
// it.
const std::string kPrepareBasin = PREPARE_BASIN_PROGRAM;
const std::string kPrepareRain = PREPARE_RAIN_PROGRAM;

// The valley of the algorithm tests (5 x 5, draining to the middle of the south
// edge), its north-west corner without data (Int16 no-data -32768).
std::vector<float> Valley() {
  // Heights are whole metres, so storing them as Int16 loses nothing. The middle column falls 14,
  // 13, 12, 11, 10 from north to south, and 10 at the south edge is the lowest cell.
  std::vector<float> values;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) values.push_back(10.0f + 3.0f * std::abs(c - 2) + (4 - r));
  }
  // Index 0 is row 0, column 0, because values start with the north row; it would have been 10 + 6
  // + 4 = 20. The value must equal noData in ValleyLayout, or the cell would count as a very deep
  // pit.
  values[0] = -32768;
  return values;
}

// Position and cell size stay at the defaults of TiffLayout: from 6 E and 50 N in steps of 1/120
// degree. Five cells therefore reach 6.04167 E and 49.9583 N, numbers that the expected messages
// and parameters repeat.
TiffLayout ValleyLayout() {
  TiffLayout layout;
  layout.rows = 5;
  layout.columns = 5;
  layout.int16 = true;
  layout.hasNoData = true;
  layout.noData = -32768;
  return layout;
}

// A folder for one test, removed when the test ends without a failure. After a failed expectation
// it stays, so that the rasters and outputs can be looked at. The destructor also runs when an
// ASSERT leaves the test early.
struct Scratch {
  std::string path = MakeScratchFolder("prepare_programs");
  ~Scratch() {
    if (!::testing::Test::HasFailure()) RemoveTree(path);
  }
};

// Runs one program with the given folder passed on to RunCommand, so the tests can use short names
// such as dem.tif and expect the same short names in the messages.
ProgramResult Start(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(argv, folder);
}

TEST(PrepareBasinProgram, HelpAndVersionEndWithStatusZero) {
  Scratch scratch;
  ProgramResult help = Start(kPrepareBasin, {"--help"}, scratch.path);
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can only match at the very start, so a result of 0 means that the output
  // begins with this text. The tests below use the same idiom for the program name before a
  // message.
  EXPECT_EQ(help.output.rfind("Usage: prepare_basin [options] DEM RUN_FOLDER\n", 0), 0u);
  for (const char* option : {"--min-cells", "--directions", "--codes", "--version"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  ProgramResult version = Start(kPrepareBasin, {"--version"}, scratch.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("prepare_basin ", 0), 0u);
  EXPECT_EQ(Start(kPrepareRain, {"--help"}, scratch.path).status, 0);
}

TEST(PrepareBasinProgram, EveryBadArgumentStopsWithAMessage) {
  Scratch scratch;
  // The elevation model is a usable one, so a case that names dem.tif can fail only through its
  // other arguments.
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;  // 2: a usage error, 1: an input that cannot be used
  };
  // The newline after "got 1 operand" pins the singular form. One case joins option and value with
  // "=", and the last puts the options after the operands, so both ways of writing must get past
  // the parser to give the expected message.
  const std::vector<Case> cases = {
      {{}, "expected DEM and RUN_FOLDER, got 0 operands", 2},
      {{"dem.tif"}, "got 1 operand\n", 2},
      {{"dem.tif", "run", "more"}, "got 3 operands", 2},
      {{"--min-cells"}, "--min-cells needs a value", 2},
      {{"--min-cells", "0", "dem.tif", "run"}, "--min-cells needs a whole number of at least 1, not \"0\"", 2},
      {{"--min-cells=ten", "dem.tif", "run"}, "not \"ten\"", 2},
      {{"--codes", "esri", "dem.tif", "run"}, "--codes belongs to --directions", 2},
      {{"--directions", "d.tif", "dem.tif", "run"}, "--directions needs --codes system or --codes esri", 2},
      {{"--directions", "d.tif", "--codes", "gis", "dem.tif", "run"}, "--codes takes system or esri, not \"gis\"", 2},
      {{"--fill", "dem.tif", "run"}, "unknown option --fill", 2},
      {{"missing.tif", "run"}, "Cannot open the elevation model missing.tif", 1},
      {{"dem.tif", "run", "--directions", "missing.tif", "--codes", "esri"}, "Cannot open the direction raster missing.tif", 1},
  };
  for (const Case& c : cases) {
    ProgramResult result = Start(kPrepareBasin, c.args, scratch.path);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.output.rfind("prepare_basin: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // The usage text must appear exactly when the status is 2. An input that cannot be used gets
    // its message alone, without a page of options around it.
    EXPECT_EQ(result.output.find("Usage: prepare_basin") != std::string::npos, c.status == 2)
        << result.output;
  }
  // Several cases name run as their folder; none of them may get as far as writing directions
  // there.
  EXPECT_FALSE(FileExists(scratch.path + "/run/topoData/flowDir.bin"));
}

TEST(PrepareBasinProgram, RefusesGridsItCannotUseNamingWhatItFound) {
  Scratch scratch;
  // The name ends in .tif but the content is plain text, so opening the file fails although it
  // exists.
  WriteTextFile(scratch.path + "/notes.tif", "not a raster\n");
  struct Case {
    std::string name;
    TiffLayout layout;
    std::string message;
  };
  // Each layout starts from ValleyLayout and departs from it in one respect, so the expected
  // message can be traced to that departure.
  std::vector<Case> cases;
  TiffLayout utm = ValleyLayout();
  utm.epsg = 32632;
  // Six numbers in GDAL's order: west edge, cell width, row shift, north edge, column shift, cell
  // height. Here they are metres, with cells of 1000 m.
  double utmTransform[6] = {300000, 1000, 0, 5600000, 0, -1000};
  std::copy(utmTransform, utmTransform + 6, utm.transform);
  cases.push_back({"utm", utm, "is in projected coordinates (WGS 84 / UTM zone 32N)"});
  // 1/1200 degree is 3600 / 1200 = 3 arc-seconds, the size the message reports. Width and height
  // change together so that the cells stay square.
  TiffLayout fine = ValleyLayout();
  fine.transform[1] = 1.0 / 1200;
  fine.transform[5] = -1.0 / 1200;
  cases.push_back({"fine", fine, "has cells of 0.0008333333333 x 0.0008333333333 degrees (3 x 3 arc-seconds)"});
  TiffLayout bare = ValleyLayout();
  bare.epsg = 0;
  cases.push_back({"bare", bare, "has no coordinate system"});
  TiffLayout datum = ValleyLayout();
  datum.epsg = 4230;
  cases.push_back({"datum", datum, "is in geographic coordinates of another datum (ED50)"});
  // A positive cell height means that rows run northwards from the origin, so the origin moves to
  // a south edge at 49.9.
  TiffLayout southUp = ValleyLayout();
  southUp.transform[3] = 49.9;
  southUp.transform[5] = 1.0 / 120;
  cases.push_back({"southup", southUp, "has rows from south to north (cell height +0.008333333333 degrees)"});
  // Element 2 shifts the longitude with each row; any value but 0 means that columns no longer run
  // due south.
  TiffLayout rotated = ValleyLayout();
  rotated.transform[2] = 0.001;
  cases.push_back({"rotated", rotated, "is a rotated grid"});
  for (const Case& c : cases) {
    WriteTiff(scratch.path + "/" + c.name + ".tif", c.layout, Valley());
    ProgramResult result = Start(kPrepareBasin, {c.name + ".tif", "run"}, scratch.path);
    EXPECT_EQ(result.status, 1) << c.name;
    // The file name and the message are searched for as one string, so the finding must follow the
    // name directly.
    EXPECT_NE(result.output.find(c.name + ".tif " + c.message), std::string::npos)
        << c.name << ": " << result.output;
  }
  ProgramResult text = Start(kPrepareBasin, {"notes.tif", "run"}, scratch.path);
  EXPECT_EQ(text.status, 1);
  // The text ends in a colon and a space: a reason has to follow, but its wording is left open.
  EXPECT_NE(text.output.find("Cannot open the elevation model notes.tif: "), std::string::npos);
  // Stricter than looking for a single raster: a refused grid must not even leave the run folder
  // behind.
  EXPECT_FALSE(fs::exists(scratch.path + "/run"));
}

TEST(PrepareBasinProgram, WritesARunFolderWithRastersFromTheSouth) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  // The single basin has 24 cells, well above the limit of 3, so it must stay in the river list.
  ProgramResult result = Start(kPrepareBasin, {"dem.tif", "run", "--min-cells", "3"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("River list: 1 of 1 basins have 3 cells or more"), std::string::npos)
      << result.output;
  const std::string run = scratch.path + "/run";
  // Empty input/ and output/, but for output/image/, where discharge_image draws.
  for (const char* folder : {"/input", "/output/image"}) {
    EXPECT_TRUE(fs::is_directory(run + folder)) << folder;
    EXPECT_TRUE(fs::is_empty(run + folder)) << folder;
  }
  // One entry in output/ means that image/ stands there alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(run + "/output"), fs::directory_iterator()), 1);
  // Rows from the south: the first five values are the south edge.
  std::vector<std::int32_t> codes = ReadInt32File(run + "/topoData/flowDir.bin");
  ASSERT_EQ(codes.size(), 25u);
  // Code 3 points east, 7 west and 0 marks an outlet. The south edge has heights 16, 13, 10, 13,
  // 16, so both sides run to the middle cell, where the water leaves the grid.
  EXPECT_EQ(std::vector<std::int32_t>(codes.begin(), codes.begin() + 5),
            (std::vector<std::int32_t>{3, 3, 0, 7, 7}));
  EXPECT_EQ(codes[20], 0);  // the north-west corner, without data
  std::vector<std::int32_t> accumulation = ReadInt32File(run + "/topoData/flowAcc.bin");
  // A cell counts itself, so the outer cells have 1 and their neighbours 2. The outlet collects
  // 24: all 25 cells but the one without data.
  EXPECT_EQ(std::vector<std::int32_t>(accumulation.begin(), accumulation.begin() + 5),
            (std::vector<std::int32_t>{1, 2, 24, 2, 1}));
  std::vector<std::int32_t> rivers = ReadInt32File(run + "/topoData/riverNum.bin");
  // The cell without data also has direction code 0, like an outlet, so the river number -1 is
  // what tells the two apart.
  EXPECT_EQ(rivers[20], -1);
  EXPECT_EQ(rivers[0], 1);
  std::vector<float> elevation = ReadFloat32File(run + "/topoData/modDem.bin");
  // The no-data value of the input, -32768, is not carried over; the run folder marks such cells
  // with -9999.
  EXPECT_EQ(elevation[20], -9999.0f);
  EXPECT_EQ(elevation[2], 10.0f);
  // The area is the model's, of the 9 inner cells: 9 x 0.9266 x 0.9266 x
  // cos(latitude x 3.14 / 180) km2, the rows near 49.96 degrees north.
  EXPECT_EQ(ReadWholeFile(run + "/topoData/riverNumList.dat").substr(0, 18), "1 3 2 24 9 7 4.972");

  std::vector<std::string> parameters = ReadWords(run + "/param-event.dat");
  ASSERT_EQ(parameters.size(), 22u);
  // Columns, rows, west edge and south edge. The south edge is 50 - 5/120 = 49.958333..., and the
  // nearest float is about 49.958332, which explains the last digit.
  EXPECT_EQ(std::vector<std::string>(parameters.begin(), parameters.begin() + 4),
            (std::vector<std::string>{"5", "5", "6", "49.958332"}));
  // Values 12 to 22, as a folder without an earlier parameter file gets them. Values 5 to 11
  // describe the rain grid and are not checked here.
  EXPECT_EQ(std::vector<std::string>(parameters.begin() + 11, parameters.end()),
            (std::vector<std::string>{"60", "4", "0.6", "0.4", "0.01", "1", "0.15", "4", "0.04",
                                      "20", "0.1"}));
}

TEST(PrepareBasinProgram, KeepsTheModelValuesOfAnExistingParameterFile) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  // The folder has to exist before the parameter file can be put in it, so this also shows that
  // the program accepts an existing run folder.
  MakeFolder(scratch.path + "/run");
  std::string mine;
  // Value i is 100 + i, so each number tells its own place. Lines break after every fifth value,
  // to show that the values are read as words, whatever the line layout.
  for (int i = 1; i <= 22; ++i) mine += std::to_string(100 + i) + (i % 5 ? " " : "\n");
  WriteTextFile(scratch.path + "/run/param-event.dat", mine);
  const ProgramResult kept = Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path);
  ASSERT_EQ(kept.status, 0);
  // Points 107 degrees apart cover any area.
  EXPECT_EQ(kept.output.find("Note: the rain grid"), std::string::npos) << kept.output;
  std::vector<std::string> parameters = ReadWords(scratch.path + "/run/param-event.dat");
  ASSERT_EQ(parameters.size(), 22u);
  EXPECT_EQ(parameters[0], "5");
  EXPECT_EQ(parameters[3], "49.958332");
  // Values 1 to 4 describe the terrain grid and are rewritten; 5 to 22 must come through
  // untouched. The index is one less because i counts from 1.
  for (int i = 5; i <= 22; ++i) EXPECT_EQ(parameters[static_cast<std::size_t>(i - 1)], std::to_string(100 + i));

  // A kept rain grid of another area is named with the programs that write rain.
  std::string elsewhere = "5 5 6 49.958332 4 3 0.05 0.05 20 10";
  // The text above gives the first ten values; these are values 11 to 22, which brings the file to
  // the 22 that are needed.
  for (int i = 11; i <= 22; ++i) elsewhere += " " + std::to_string(100 + i);
  WriteTextFile(scratch.path + "/run/param-event.dat", elsewhere + "\n");
  const ProgramResult moved = Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path);
  EXPECT_EQ(moved.status, 0);
  // The extent reaches half a spacing beyond the outer points. Four columns from 20 by 0.05 give
  // 20 - 0.025 = 19.975 to 20.15 + 0.025 = 20.175; three rows from 10 give 9.975 to 10.125. The
  // note is advice only, so the status stays 0.
  EXPECT_NE(moved.output.find("\nNote: the rain grid (longitude 19.975 to 20.175, latitude 9.975 to 10.125) "
                              "does not cover the study area (longitude 6 to 6.04167, latitude 49.9583 to "
                              "50): 25 of 25 cells lie more than one rain spacing (0.05 x 0.05 degrees) "
                              "outside it; write the rain of this area with prepare_rain or make_storm.\n"),
            std::string::npos)
      << moved.output;

  WriteTextFile(scratch.path + "/run/param-event.dat", "1 2 3\n");
  ProgramResult shortFile = Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path);
  // A parameter file that is too short is refused, not topped up with default values.
  EXPECT_EQ(shortFile.status, 1);
  EXPECT_NE(shortFile.output.find("run/param-event.dat holds 3 values; 22 are needed"), std::string::npos);
}

// Writes the directions of a prepared run folder (rows from the south) as a raster
// (rows from the north) in the given convention.
void WriteDirections(const std::string& runFolder, const std::string& path, DirectionCodes codes) {
  std::vector<std::int32_t> fromSouth = ReadInt32File(runFolder + "/topoData/flowDir.bin");
  std::vector<float> values(25);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      // Turns the rows round: r = 0, the north row, reads cells 20 to 24 of the run folder, its
      // last row.
      int code = fromSouth[static_cast<std::size_t>((4 - r) * 5 + c)];
      values[static_cast<std::size_t>(r * 5 + c)] =
          static_cast<float>(codes == DirectionCodes::Esri ? ToEsriCode(code) : code);
    }
  }
  TiffLayout layout = ValleyLayout();
  // Replaces the -32768 of ValleyLayout, which would otherwise remain the declared no-data value
  // while the corner holds 255.
  layout.hasNoData = true;
  layout.noData = 255;
  // The run folder holds 0 for this corner, which as a direction would mean an outlet, so the
  // raster marks it as no-data instead.
  values[0] = 255;
  WriteTiff(path, layout, values);
}

TEST(PrepareBasinProgram, TakesDirectionsInEitherConvention) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  // This run derives the directions itself. Its results are both the source of the two direction
  // rasters and the reference for the runs that read them.
  ASSERT_EQ(Start(kPrepareBasin, {"dem.tif", "derived"}, scratch.path).status, 0);
  WriteDirections(scratch.path + "/derived", scratch.path + "/esri.tif", DirectionCodes::Esri);
  WriteDirections(scratch.path + "/derived", scratch.path + "/system.tif", DirectionCodes::System);
  for (const char* convention : {"esri", "system"}) {
    const std::string run = std::string("given-") + convention;
    ProgramResult result = Start(kPrepareBasin,
                               {"--directions", std::string(convention) + ".tif", "--codes", convention,
                                "dem.tif", run},
                               scratch.path);
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* file : {"modDem.bin", "flowDir.bin", "flowAcc.bin", "riverNum.bin", "riverNumList.dat"}) {
      // Compared byte for byte: directions given in either convention must lead to the same
      // rasters and the same river list as the derived ones.
      EXPECT_EQ(ReadWholeFile(scratch.path + "/" + run + "/topoData/" + file),
                ReadWholeFile(scratch.path + "/derived/topoData/" + file))
          << convention << " " << file;
    }
  }
  // The system's codes read as esri codes: of 3, 5, 7 and 0 only 0 is an esri code.
  ProgramResult wrong = Start(kPrepareBasin, {"--directions", "system.tif", "--codes", "esri", "dem.tif", "x"},
                            scratch.path);
  EXPECT_EQ(wrong.status, 1);
  // Of 25 cells, the corner has no elevation and the outlet's 0 is valid in both conventions,
  // which leaves 23. The first is in the north row, beside the empty corner: column 2, and row 5
  // when counted from the south.
  EXPECT_NE(wrong.output.find("system.tif: 23 cells with elevation have no esri direction code; the first, "
                              "at column 2, row 5 (counted from 1 at the west and at the south), holds 3"),
            std::string::npos)
      << wrong.output;
}

TEST(PrepareBasinProgram, RefusesDirectionsThatDoNotFitTheElevationModel) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  // One row less than the elevation model. The codes are all 0, valid in themselves, so only the
  // size can be at fault. The message gives columns before rows: 5 x 4.
  TiffLayout small = ValleyLayout();
  small.rows = 4;
  WriteTiff(scratch.path + "/small.tif", small, std::vector<float>(20, 0));
  ProgramResult result = Start(kPrepareBasin, {"--directions", "small.tif", "--codes", "system", "dem.tif", "x"},
                             scratch.path);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("small.tif has 5 x 4 cells, the elevation model 5 x 5"), std::string::npos);

  // Cells 12 and 13 are columns 2 and 3 of row 2, counted from 0. Each drains into the other, so
  // neither ever reaches an outlet. The message counts from 1 and names cell 12 as column 3, row
  // 3.
  std::vector<float> loop(25, 0);  // every cell an outlet, but for two facing cells
  loop[12] = 3;  // middle cell east
  loop[13] = 7;  // and back
  WriteTiff(scratch.path + "/loop.tif", ValleyLayout(), loop);
  result = Start(kPrepareBasin, {"--directions", "loop.tif", "--codes", "system", "dem.tif", "x"}, scratch.path);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("The flow directions form a loop through column 3, row 3"), std::string::npos)
      << result.output;
}

TEST(PrepareRainProgram, WritesTheRainFileAndTheRainGridKeepingTheOtherValues) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  ASSERT_EQ(Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path).status, 0);
  // Kept from before the rain is written, to tell afterwards which values prepare_rain changed.
  const std::vector<std::string> before = ReadWords(scratch.path + "/run/param-event.dat");

  TiffLayout stack;
  stack.rows = 2;
  stack.columns = 3;
  stack.bands = 24;
  // West edge 6.02 and north edge 50.1, with cells of 0.1 x 0.25 degrees. The west edge lies 0.02
  // degrees inside the study area on purpose, to bring out the note about coverage.
  double transform[6] = {6.02, 0.1, 0, 50.1, 0, -0.25};
  std::copy(transform, transform + 6, stack.transform);
  stack.hasNoData = true;
  stack.noData = -1;
  std::vector<float> values(24 * 6, 0.0f);
  // Only the last of the 24 hours has rain, 0 to 2.5 in steps of 0.5, so the end of the file shows
  // both the hour and the order of the cells.
  for (int v = 0; v < 6; ++v) values[static_cast<std::size_t>(23 * 6 + v)] = 0.5f * v;
  values[0] = -1;    // no data
  values[1] = -2.5;  // negative
  WriteTiff(scratch.path + "/rain.tif", stack, values);
  ProgramResult result = Start(kPrepareRain, {"--start", "2020-12-31", "rain.tif", "run"}, scratch.path);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("Note: 2 no-data or negative values are written as 0"), std::string::npos);
  EXPECT_NE(result.output.find("Note: the rain grid does not cover the whole study area"), std::string::npos)
      << "the stack begins at 6.02 E, the study area at 6 E";

  const std::string rain = ReadWholeFile(scratch.path + "/run/input/rain.dat");
  // The first hour: a heading, then two rows of three values, where the no-data and the negative
  // value have become 0. The final 2 begins the heading of the next hour.
  EXPECT_EQ(rain.substr(0, 30), "2020 12 31 1 0 0\n0 0 0\n0 0 0\n2");
  // The last hour is written as 24 of the same day, not as hour 0 of the next, which here would
  // also change the year. The north row comes first, unlike in the rasters of topoData.
  const std::string last = "2020 12 31 24 0 0\n0 0.5 1\n1.5 2 2.5\n";
  // The sizes are unsigned: with a shorter file the subtraction below would wrap round and substr
  // would throw.
  ASSERT_GT(rain.size(), last.size());
  EXPECT_EQ(rain.substr(rain.size() - last.size()), last);
  // Each hour takes three lines, one heading and two rows.
  EXPECT_EQ(std::count(rain.begin(), rain.end(), '\n'), 24 * 3);
  std::vector<std::string> after = ReadWords(scratch.path + "/run/param-event.dat");
  ASSERT_EQ(after.size(), 22u);
  // Values 5 to 11, the rain grid. The last two coordinates are the centre of the south-west cell:
  // 6.02 + 0.05 = 6.07 and 50.1 - 2 x 0.25 + 0.125 = 49.725.
  EXPECT_EQ(std::vector<std::string>(after.begin() + 4, after.begin() + 11),
            (std::vector<std::string>{"3", "2", "0.1", "0.25", "6.07", "49.725", "1"}));
  for (std::size_t i : {0u, 1u, 2u, 3u, 11u, 15u, 21u}) EXPECT_EQ(after[i], before[i]) << i + 1;
}

// Every block of a rain file in the run folder: heading and value bits, hour by hour.
std::vector<std::vector<std::uint32_t>> RainBlockBits(const std::string& path, int rows, int columns) {
  std::vector<std::vector<std::uint32_t>> blocks;
  RainFileReader reader;
  // A file that cannot be opened gives an empty list, the same as a file without blocks, so
  // callers have to check the number of blocks as well.
  if (!OpenRainFile(reader, path)) return blocks;
  RainBlockHeading heading;
  std::vector<float> values(static_cast<std::size_t>(rows * columns));
  while (ReadRainBlock(reader, rows, columns, heading, values.data())) {
    std::vector<std::uint32_t> block(heading.values, heading.values + kRainHeadingCount);
    for (float value : values) {
      std::uint32_t bits = 0;
      // Bits are compared because == on floats takes 0 and -0 as equal, which would hide a lost
      // sign.
      std::memcpy(&bits, &value, sizeof bits);
      block.push_back(bits);
    }
    blocks.push_back(block);
  }
  CloseRainFile(reader);
  return blocks;
}

TEST(PrepareRainProgram, WritesRainNcWithTheFloatsThatRainDatHoldsAsText) {
  if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  ASSERT_EQ(Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path).status, 0);
  // Copied before any rain is written, so both folders start from the same parameter file and can
  // be compared afterwards.
  std::filesystem::copy(scratch.path + "/run", scratch.path + "/binary", std::filesystem::copy_options::recursive);
  TiffLayout stack;
  stack.rows = 2;
  stack.columns = 3;
  stack.bands = 48;
  double transform[6] = {5.95, 0.1, 0, 50.1, 0, -0.25};
  std::copy(transform, transform + 6, stack.transform);
  std::vector<float> values(48 * 6);
  // The factor runs through 0.01, 0.1, 1, 10 and 100 with i % 5. For i = 8 the value is 8 / 3 x 10
  // = 26.67, a fraction with no short decimal form; every seventh value is 0.
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Values whose shortest text has every length, a subnormal and a negative zero.
    values[i] = i % 7 == 0 ? 0.0f : static_cast<float>(i) / 3.0f * std::pow(10.0f, static_cast<float>(i % 5) - 2);
  }
  // Below the smallest normal float, about 1.2e-38, so a conversion that flushes tiny values to 0
  // would show in the bits.
  values[5] = 1e-40f;
  values[6] = -0.0f;
  WriteTiff(scratch.path + "/rain.tif", stack, values);
  ProgramResult text = Start(kPrepareRain, {"--start", "2021-07-13", "rain.tif", "run"}, scratch.path);
  ASSERT_EQ(text.status, 0) << text.output;
  ProgramResult binary =
      Start(kPrepareRain, {"--rain-format", "nc", "--start", "2021-07-13", "rain.tif", "binary"}, scratch.path);
  ASSERT_EQ(binary.status, 0) << binary.output;
  EXPECT_NE(binary.output.find("Wrote binary/input/rain.nc and values 5 to 11 of binary/param-event.dat"),
            std::string::npos)
      << binary.output;
  EXPECT_FALSE(FileExists(scratch.path + "/binary/input/rain.dat"));
  // The choice of rain format must leave no trace in the parameter file.
  EXPECT_EQ(ReadWholeFile(scratch.path + "/binary/param-event.dat"), ReadWholeFile(scratch.path + "/run/param-event.dat"));
  const auto fromText = RainBlockBits(scratch.path + "/run/input/rain.dat", 2, 3);
  // Two days of 24 hours. The check comes first because two empty lists would be equal too.
  ASSERT_EQ(fromText.size(), 48u);
  EXPECT_TRUE(fromText == RainBlockBits(scratch.path + "/binary/input/rain.nc", 2, 3));

  // Writing the other form replaces the earlier one, and says so.
  text = Start(kPrepareRain, {"--start", "2021-07-13", "rain.tif", "binary"}, scratch.path);
  // From here the folder that holds rain.nc gets rain.dat. Only one form may remain, so that old
  // rain is not left beside the rain just written.
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("Removed binary/input/rain.nc of an earlier run"), std::string::npos) << text.output;
  EXPECT_FALSE(FileExists(scratch.path + "/binary/input/rain.nc"));
  EXPECT_EQ(ReadWholeFile(scratch.path + "/binary/input/rain.dat"), ReadWholeFile(scratch.path + "/run/input/rain.dat"));
}

TEST(PrepareRainProgram, RefusesWhatItCannotUse) {
  Scratch scratch;
  WriteTiff(scratch.path + "/dem.tif", ValleyLayout(), Valley());
  ASSERT_EQ(Start(kPrepareBasin, {"dem.tif", "run"}, scratch.path).status, 0);
  TiffLayout stack;
  stack.rows = 2;
  stack.columns = 2;
  // One band more than a whole day; 25 bands of 2 x 2 cells make the 100 values below.
  stack.bands = 25;
  WriteTiff(scratch.path + "/25.tif", stack, std::vector<float>(100, 1.0f));
  stack.bands = 24;
  stack.epsg = 3035;
  WriteTiff(scratch.path + "/laea.tif", stack, std::vector<float>(96, 1.0f));
  // Back to geographic coordinates: 24.tif is a usable stack, so the cases that name it fail for
  // another reason.
  stack.epsg = 4326;
  WriteTiff(scratch.path + "/24.tif", stack, std::vector<float>(96, 1.0f));
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  };
  // 2021-02-30 has the right form but is no day of the calendar, so the check must go beyond the
  // pattern of digits.
  const std::vector<Case> cases = {
      {{"25.tif", "run"}, "25.tif has 25 bands; one band per hour of whole days (a multiple of 24) is needed", 1},
      {{"laea.tif", "run"}, "laea.tif is in projected coordinates", 1},
      {{"missing.tif", "run"}, "Cannot open the rain stack missing.tif", 1},
      {{"24.tif", "nowhere"}, "Cannot read nowhere/param-event.dat; prepare the basin first (prepare_basin)", 1},
      {{"--start", "2021-02-30", "24.tif", "run"}, "--start needs a date YYYY-MM-DD, not \"2021-02-30\"", 2},
      {{"--days", "2", "24.tif", "run"}, "unknown option --days", 2},
      {{"--rain-format", "grib", "24.tif", "run"}, "--rain-format needs dat or nc, not \"grib\"", 2},
      {{"24.tif"}, "expected RAIN_STACK and RUN_FOLDER, got 1 operand", 2},
  };
  for (const Case& c : cases) {
    ProgramResult result = Start(kPrepareRain, c.args, scratch.path);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.output.rfind("prepare_rain: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // The cases that name the prepared folder must not leave a rain file in it.
  EXPECT_FALSE(FileExists(scratch.path + "/run/input/rain.dat"));
}

// Operands swapped are told by what stands at their paths: a usage error that
// names the operand and the order, instead of advice about a file never read.
TEST(PreparationCommandLines, RecogniseOperandsInTheWrongOrder) {
  Scratch scratch;
  const std::string run = scratch.path + "/run";
  const std::string stack = scratch.path + "/storm.tif";
  MakeFolder(run);
  // One value is far too few for a real parameter file. The expected messages still call this a
  // run folder, so the command line is judged without the content being usable.
  WriteTextFile(run + "/param-event.dat", "1\n");
  WriteTextFile(stack, "stack\n");
  // Never created. With one operand absent, the other alone has to give the wrong order away.
  const std::string absent = scratch.path + "/new.tif";
  struct Case {
    std::function<void()> parse;
    std::string message;  // empty: parsed
  };
  // The rain and basin programs take the run folder last, the storm program first, so the same
  // pair is right for one and wrong for the other. Where both basin operands are swapped, the
  // message names the DEM. The lambdas hold references to the paths above and run while those
  // still exist.
  const Case cases[] = {
      {[&] { ParseRainArguments(MakeCommandLine({run, stack})); },
       "RUN_FOLDER " + stack + " is a file, not a folder; the order is RAIN_STACK... RUN_FOLDER"},
      {[&] { ParseRainArguments(MakeCommandLine({run, absent})); },
       "RAIN_STACK " + run + " is a run folder; the order is RAIN_STACK... RUN_FOLDER"},
      {[&] { ParseRainArguments(MakeCommandLine({stack, run})); }, ""},
      {[&] { ParseStormArguments(MakeCommandLine({stack, run})); },
       "RUN_FOLDER " + stack + " is a file, not a folder; the order is RUN_FOLDER RAIN_STACK"},
      {[&] { ParseStormArguments(MakeCommandLine({absent, run})); },
       "RAIN_STACK " + run + " is a run folder; the order is RUN_FOLDER RAIN_STACK"},
      {[&] { ParseStormArguments(MakeCommandLine({run, stack})); }, ""},
      {[&] { ParseBasinArguments(MakeCommandLine({run, stack})); },
       "DEM " + run + " is a run folder; the order is DEM RUN_FOLDER"},
      {[&] { ParseBasinArguments(MakeCommandLine({stack, run})); }, ""},
  };
  for (const Case& c : cases) {
    // Starts empty for each case and stays so when parsing succeeds, which is how the cases in the
    // right order are told from the refused ones.
    std::string message;
    try {
      c.parse();
    } catch (const UsageError& error) {
      message = error.message;
    }
    // The whole message is compared, not a part of it, so a change of wording in the parsers has
    // to be made here too.
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace

}  // namespace runoff
