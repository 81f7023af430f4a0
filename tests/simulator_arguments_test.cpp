// runoff_simulation with arguments against the same run without them: the console
// and the three result files byte for byte, whatever the folder it is started in
// and the number of threads; --quiet, stops on standard error, usage errors that
// touch nothing, and the progress line that stays on the terminal. Runs that leave
// out the hourly grids or write the series of chosen cells give the daily grids of
// the plain run and the series that its hourly grids hold, as text or as NetCDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "argument_runs.h"
#include "result_frames.h"
#include "generated_basin.h"
#include "program_version.h"
#include "progress_meter.h"
#include "test_support.h"

#ifdef RUNOFF_HAVE_NETCDF
#include <netcdf.h>
#endif

namespace runoff {

namespace {

// Compares runs of the built program with arguments against a reference run without any.
// SetUpTestSuite writes one small run folder, runs a copy of it once and keeps the console text
// and result bytes in memory. Each test that needs the folder works on its own copy, starts the
// program through RunWithArguments, often from "/", and compares output, errors and files with the
// reference. The source folder itself is never run, so copies start without results. The series
// tests build their expected table from the hourly file of a plain run.
const std::string kSimulation = RUNOFF_SIMULATION_PATH;
const char* const kResults[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin",
                                "dischargeHourly.bin"};

// Called again by tests that need the sizes or river numbers of the folder on disk, so it must
// give the same basin each time. It has 14 x 18 = 252 cells and runs for 2 days, 48 hours.
RunFolder SmallBasin() {
  RunFolder run;
  run.parameters.areaRows = 14;
  run.parameters.areaColumns = 18;
  run.parameters.durationDays = 2;
  run.parameters.timeStepSeconds = 300;
  run.parameters.channelAreaThreshold = 8;
  run.basin = GenerateBasin(14, 18, BasinOptions{3, 5, 2.0, 4});
  return run;
}

// A missing folder makes is_empty throw, so this also demands that the folder exists.
bool IsEmptyFolder(const std::string& folder) { return std::filesystem::is_empty(folder); }

// Joins the files in the order of kResults, with a mark after each so that bytes cannot pass from
// one file to the next unnoticed.
std::string Results(const std::string& run) {
  std::string bytes;
  for (const char* name : kResults) bytes += ReadWholeFile(run + "/output/" + name) + "|";
  return bytes;
}

class SimulatorArguments : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The reference is made in a copy, which can go as
  // soon as its console and bytes are held in memory.
  static void SetUpTestSuite() {
    source_ = MakeScratchFolder("arguments_source");
    WriteRunFolder(source_, SmallBasin());
    const std::string plain = Copy("plain");
    reference_ = RunProgram(kSimulation, plain);
    referenceResults_ = Results(plain);
    RemoveTree(plain);
  }
  static void TearDownTestSuite() { RemoveTree(source_); }
  // Copies of a failed test are kept so that their files can be looked at.
  void TearDown() override {
    if (!HasFailure()) {
      for (const std::string& folder : folders_) RemoveTree(folder);
    }
  }
  // Static because SetUpTestSuite calls it before any test object exists. The caller has to see to
  // the removal.
  static std::string Copy(const std::string& label) {
    const std::string run = MakeScratchFolder(label);
    CopyTree(source_, run);
    return run;
  }
  // A copy that TearDown removes; tests use this one rather than Copy.
  std::string Run(const std::string& label) {
    folders_.push_back(Copy(label));
    return folders_.back();
  }

  static std::string source_;
  static ProgramResult reference_;
  static std::string referenceResults_;
  std::vector<std::string> folders_;
};
std::string SimulatorArguments::source_;
ProgramResult SimulatorArguments::reference_;
std::string SimulatorArguments::referenceResults_;

TEST_F(SimulatorArguments, SameConsoleAndFilesAsARunInsideTheFolder) {
  // The reference was made outside the tests, so its success is established here before anything
  // is compared with it.
  ASSERT_EQ(reference_.status, 0) << reference_.output;
  ASSERT_NE(reference_.output.find("Runoff simulation ends."), std::string::npos);
  // Started elsewhere, on one thread, on two, capped, and with "--" before the folder.
  const std::vector<std::vector<std::string>> cases = {
      {"RUN"}, {"--threads", "1", "RUN"}, {"--threads=2", "RUN"}, {"RUN", "--threads", "4096"},
      {"--", "RUN"}};
  for (const auto& words : cases) {
    const std::string run = Run("arguments");
    std::vector<std::string> command = {kSimulation};
    // "RUN" stands for the folder, whose path is known only once the copy is made.
    for (const std::string& word : words) command.push_back(word == "RUN" ? run : word);
    SCOPED_TRACE(::testing::PrintToString(words));
    // Started in "/", the program finds its relative paths only if it enters the run folder
    // itself.
    const ArgumentRun result = RunWithArguments(command, "/");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, reference_.output);
    EXPECT_EQ(result.errors, "");
    // Compared inside EXPECT_TRUE so that a failure does not print the binary files.
    EXPECT_TRUE(Results(run) == referenceResults_);
  }
  // The current folder is the default run folder.
  const std::string run = Run("arguments_here");
  const ArgumentRun here = RunWithArguments({kSimulation, "--threads", "1"}, run);
  EXPECT_EQ(here.output, reference_.output);
  EXPECT_TRUE(Results(run) == referenceResults_);
}

TEST_F(SimulatorArguments, QuietPrintsNothingButTheSameFiles) {
  const std::string run = Run("quiet");
  const ArgumentRun result = RunWithArguments({kSimulation, "--quiet", run}, "/");
  EXPECT_EQ(result.status, 0);
  // The reference console holds text, so the silence comes from --quiet.
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(Results(run) == referenceResults_);
}

TEST_F(SimulatorArguments, StopsGoToStandardErrorWithoutAnyKeyWait) {
  const std::string run = Run("stops");
  // Without the rain file the program gets past its first messages and then stops, so there is
  // text both before the stop and in it.
  RemoveTree(run + "/input/rain.dat");
  const ProgramResult plain = RunProgram(kSimulation, run);
  ASSERT_EQ(plain.status, 1);
  const std::string stop = "ROF file cannot open.\n";
  ASSERT_EQ(plain.output.substr(plain.output.size() - stop.size()), stop);
  // The plain run prints everything on standard output. With arguments the part before the stop
  // must stay there and the stop must move to standard error behind the program's name.
  const std::string before = plain.output.substr(0, plain.output.size() - stop.size());

  const ArgumentRun loud = RunWithArguments({kSimulation, run}, "/");
  EXPECT_EQ(loud.status, 1);
  EXPECT_EQ(loud.output, before);
  EXPECT_EQ(loud.errors, "runoff_simulation: " + stop);
  EXPECT_FALSE(loud.waitedForInput);
  const ArgumentRun quiet = RunWithArguments({kSimulation, "--quiet", run}, "/");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "runoff_simulation: " + stop);

  // Here the folder itself is missing, so the run ends before its first console line.
  const ArgumentRun missing = RunWithArguments({kSimulation, run + "/none"}, "/");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors, "runoff_simulation: cannot enter the run folder " + run +
                                "/none: No such file or directory\n");
  // None of the runs above left a file behind.
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));
}

TEST_F(SimulatorArguments, MakesAMissingOutputFolderWhereThePlainRunStops) {
  const std::string run = Run("no_output");
  RemoveTree(run + "/output");
  const ProgramResult plain = RunProgram(kSimulation, run);
  EXPECT_EQ(plain.status, 1);
  EXPECT_TRUE(plain.output.ends_with("./output/ cannot be written.\n"));
  // Makes sure the plain run did not create the folder, so the next run has to.
  EXPECT_FALSE(std::filesystem::exists(run + "/output"));
  const ArgumentRun result = RunWithArguments({kSimulation, run}, "/");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, reference_.output);
  EXPECT_TRUE(Results(run) == referenceResults_);
  // Not in a folder without its parameters.
  const std::string bare = Run("no_parameters");
  RemoveTree(bare + "/output");
  RemoveTree(bare + "/param-event.dat");
  // A folder without parameters may be a mistyped path, so nothing is created in it.
  EXPECT_EQ(RunWithArguments({kSimulation, bare}, "/").status, 1);
  EXPECT_FALSE(std::filesystem::exists(bare + "/output"));
}

// A rain grid of another area: a warning that names both areas, the console and the
// results of the run as they are; a stop before anything is written when the cover
// is required; a one-point grid (uniform rain) without a word.
TEST_F(SimulatorArguments, WarnsOfARainGridThatDoesNotCoverTheStudyArea) {
  RunFolder moved = SmallBasin();
  // Moves the rain grid east of the area and leaves the rest of the basin as it is.
  moved.parameters.inputSouthWestLongitude = 137.0;
  const std::string run = MakeScratchFolder("rain_cover");
  folders_.push_back(run);
  WriteRunFolder(run, moved);
  // The figures follow from the basin: 18 columns of 1/120 degree are 0.15, from 135.25 to 135.4,
  // and 252 is 14 x 18. The rain grid's four columns of 0.05 span 0.2 degrees.
  const std::string warning =
      "the rain grid (longitude 136.975 to 137.175, latitude 35.495 to 35.645) does not cover the study "
      "area (longitude 135.25 to 135.4, latitude 35.5 to 35.6167): 252 of 252 cells lie more than one "
      "rain spacing (0.05 x 0.05 degrees) outside it; write the rain of this area with prepare_rain or "
      "make_storm.\n";
  const ProgramResult plain = RunProgram(kSimulation, run);  // standard output only
  EXPECT_EQ(plain.status, 0);
  const ArgumentRun loud = RunWithArguments({kSimulation, run}, "/");
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(loud.output, plain.output);
  EXPECT_EQ(loud.errors, "runoff_simulation: warning: " + warning);
  // Clears the results of the runs before, or the check for an empty folder below would find them.
  RemoveTree(run + "/output");
  MakeFolder(run + "/output");
  const ArgumentRun required = RunWithArguments({kSimulation, "--require-rain-cover", run}, "/");
  EXPECT_EQ(required.status, 1);
  // The same sentence as the warning, now as the reason of the stop and without the word
  // "warning".
  EXPECT_EQ(required.errors, "runoff_simulation: " + warning);
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));

  RunFolder uniform = SmallBasin();
  // One point stands for uniform rain, so its distance from the area does not count, even with the
  // cover required.
  uniform.parameters.inputColumns = uniform.parameters.inputRows = 1;
  uniform.parameters.inputSouthWestLongitude = 10.0;
  const std::string one = MakeScratchFolder("rain_cover_one");
  folders_.push_back(one);
  WriteRunFolder(one, uniform);
  const ArgumentRun quiet = RunWithArguments({kSimulation, "--require-rain-cover", one}, "/");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.errors, "");
}

TEST_F(SimulatorArguments, BadArgumentsShowTheUsageAndTouchNothing) {
  const std::string run = Run("usage");
  // Bad values, missing values, unknown options, two folders, a repeated --series, and
  // --series-format without --series.
  const std::vector<std::vector<std::string>> cases = {
      {"--threads", "0"},  {"--threads", "x"}, {"--threads=1.5"}, {"--threads"},
      {"--quiet=yes"},     {"--fast"},         {"-q"},            {"RUN", "RUN"},
      {"--hourly", "some"}, {"RUN", "--hourly"}, {"RUN", "--series"}, {"--series="},
      {"--series", "a", "--series", "b"}, {"--series-format", "xml", "--series", "a"},
      {"--series-format", "csv"}, {"--series", "a", "--series-format"}};
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    std::vector<std::string> command = {kSimulation};
    for (const std::string& word : words) command.push_back(word == "RUN" ? run : word);
    // A case that begins with RUN already has its folder. One more at the end would be taken as
    // the value its last option lacks.
    if (words[0] != "RUN") command.push_back(run);
    const ArgumentRun result = RunWithArguments(command, "/");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(result.errors.rfind("runoff_simulation: ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find("\nUsage: runoff_simulation [OPTIONS] [RUN_FOLDER]\n"),
              std::string::npos)
        << result.errors;
  }
  // One folder serves the whole table, so this holds for the cases together.
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));
}

TEST_F(SimulatorArguments, HelpAndVersion) {
  const ArgumentRun help = RunWithArguments({kSimulation, "--help"}, "/");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: runoff_simulation [OPTIONS] [RUN_FOLDER]\n", 0),
            0u);
  EXPECT_NE(help.output.find("--threads N"), std::string::npos);
  EXPECT_EQ(help.errors, "");
  // --help wins over what follows it; nothing is run.
  const ArgumentRun version = RunWithArguments({kSimulation, "--version", "--fast"}, "/");
  EXPECT_EQ(version.status, 0);
  // The unknown option after --version causes no error; status 0 shows that it was not judged.
  EXPECT_EQ(version.output, ProgramVersionLine("runoff_simulation") + "\n");
}

TEST_F(SimulatorArguments, ProgressStaysOnTheTerminalOfStandardError) {
  if (!TerminalAvailable()) GTEST_SKIP() << "no pseudo-terminal";
  const std::string run = Run("progress");
  // The last argument gives the program a terminal as its standard error, without which no
  // progress is expected.
  const ArgumentRun result = RunWithArguments({kSimulation, run}, "/", true);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, reference_.output);
  EXPECT_TRUE(Results(run) == referenceResults_);
  // The line is drawn at the start and wiped at the end: only carriage returns,
  // blanks and the progress text, no line feed.
  EXPECT_NE(result.errors.find("\r  0.0% of the node updates done, time left not known yet"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find('\n'), std::string::npos);
  // Ending on a carriage return leaves the cursor at the start of the wiped line, where the next
  // text can begin.
  EXPECT_EQ(result.errors.back(), '\r');
  // --quiet shows no progress either.
  const ArgumentRun quiet = RunWithArguments({kSimulation, "--quiet", run}, "/", true);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errors, "");
}

// The table the series of cells must give: the values the plain run's hourly file
// holds for them, cells counted from 1 at the west and from 1 at the south.
std::string ExpectedSeries(const std::string& hourlyFile, const RunFolder& run,
                           const std::vector<std::pair<int, int>>& cells) {
  const ParameterValues& p = run.parameters;
  std::vector<std::vector<float>> series;
  std::string text = "time,hour";
  for (const auto& [column, row] : cells) {
    series.emplace_back();
    // The pairs hold column before row, while ReadCellSeries takes the row first. EXPECT is used
    // because ASSERT needs a function that returns nothing.
    EXPECT_TRUE(ReadCellSeries(hourlyFile, p.areaRows, p.areaColumns, row, column, 0,
                               std::int64_t(p.durationDays) * 24, series.back()));
    text += "," + std::to_string(column) + "-" + std::to_string(row);
  }
  text += "\n";
  for (int k = 0; k < p.durationDays * 24; ++k) {
    // The run starts on the rain file's first heading, 2020-07-01.
    char stamp[32];
    // A line carries the time at which its hour ends. k = 0 gives 01:00 on 1 July, k = 23 gives
    // 00:00 on 2 July and k = 47 gives 00:00 on 3 July. The month is fixed, so this fits runs of
    // up to 30 days.
    std::snprintf(stamp, sizeof stamp, "2020-07-%02dT%02d:00:00Z,", 1 + (k + 1) / 24, (k + 1) % 24);
    text += stamp + std::to_string(k + 1);
    for (const std::vector<float>& values : series) {
      char value[32];
      // Nine significant digits are enough to give a float back exactly.
      std::snprintf(value, sizeof value, ",%.9g", double(values[std::size_t(k)]));
      text += value;
    }
    text += "\n";
  }
  return text;
}

// Removes the first match and leaves the text alone if there is none. The line must come with its
// line break, or an empty line would stay behind.
std::string WithoutLine(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

TEST_F(SimulatorArguments, LeavesOutTheHourlyGridsAndWritesTheSeriesOfChosenCells) {
  const RunFolder basin = SmallBasin();
  const std::string plain = Run("series_plain");
  ASSERT_EQ(RunProgram(kSimulation, plain).status, 0);
  const std::string hourly = plain + "/output/dischargeHourly.bin";
  // A cell that runs, a border cell without data, another cell, and a repeat.
  std::vector<float> frame;
  ASSERT_TRUE(ReadResultFrameAt(hourly, basin.parameters.areaRows, basin.parameters.areaColumns, 30, frame));
  // The search looks for the first cell with water in a frame of the second day. The negated
  // comparison also passes over cells without data and NaN.
  std::size_t running = 0;
  while (running < frame.size() && !(frame[running] > 0)) ++running;
  ASSERT_LT(running, frame.size());
  const int columns = basin.parameters.areaColumns;
  // Frames are stored row by row from the south, and cells are counted from 1. With 18 columns,
  // index 40 is column 40 % 18 + 1 = 5 and row 40 / 18 + 1 = 3.
  const std::pair<int, int> cell{int(running) % columns + 1, int(running) / columns + 1};
  // The repeat must give a second column of its own; it is not merged with the first.
  const std::vector<std::pair<int, int>> cells = {cell, {1, 1}, {columns, 3}, cell};

  // Cells from a file named from the starting folder; an hourly file of an earlier
  // run does not stay beside the new daily grids.
  const std::string run = Run("series_file");
  const std::string start = MakeScratchFolder("series_start");
  folders_.push_back(start);
  // An empty first line and blanks around the cells must not disturb the reading.
  std::string list = "\n";
  for (const auto& [column, row] : cells) list += " " + std::to_string(column) + "," + std::to_string(row) + " \n";
  WriteTextFile(start + "/cells.txt", list);
  WriteTextFile(run + "/output/dischargeHourly.bin", "earlier");
  const ArgumentRun result =
      RunWithArguments({kSimulation, "--hourly", "none", "--series", "cells.txt", run}, start);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  // The line about the hourly file goes and the one about the series comes last; the rest of the
  // console is unchanged.
  EXPECT_EQ(result.output, WithoutLine(reference_.output, "Write ./output/dischargeHourly.bin\n") +
                               "Write ./output/series.csv\n");
  EXPECT_TRUE(ReadWholeFile(run + "/output/dischargeDaily.bin") == ReadWholeFile(plain + "/output/dischargeDaily.bin"));
  EXPECT_TRUE(ReadWholeFile(run + "/output/dischargeHourlyMaxInDay.bin") ==
              ReadWholeFile(plain + "/output/dischargeHourlyMaxInDay.bin"));
  EXPECT_FALSE(FileExists(run + "/output/dischargeHourly.bin"));
  // This run kept no hourly file, so its series is held against that of the plain run.
  EXPECT_EQ(ReadWholeFile(run + "/output/series.csv"), ExpectedSeries(hourly, basin, cells));

  // The gauge cells of the river list (a river without one has 0 and 0), with the
  // hourly grids kept.
  const std::string gauged = Run("series_gauges");
  const std::vector<int>& rivers = basin.basin.riverNumbers;
  ASSERT_GE(rivers.size(), 3u);
  // The fields after the river number are the gauge's column and row. The first river has the
  // running cell, the second no gauge, the third cell 2, 2, so two columns are expected in the
  // order of the list.
  WriteTextFile(gauged + "/topoData/riverNumList.dat",
                std::to_string(rivers[0]) + " " + std::to_string(cell.first) + " " + std::to_string(cell.second) +
                    " 9 9 9 1.5 20.25\n" + std::to_string(rivers[1]) + " 0 0 4 4 4 1.0 2.0\n" +
                    std::to_string(rivers[2]) + " 2 2 1 1 1 1.0 2.0\n");
  const ArgumentRun gauges = RunWithArguments({kSimulation, "--series=gauges", "--hourly=all", gauged}, "/");
  EXPECT_EQ(gauges.status, 0) << gauges.errors;
  EXPECT_EQ(gauges.output, reference_.output + "Write ./output/series.csv\n");
  EXPECT_TRUE(Results(gauged) == referenceResults_);
  EXPECT_EQ(ReadWholeFile(gauged + "/output/series.csv"), ExpectedSeries(hourly, basin, {cell, {2, 2}}));
}

#ifdef RUNOFF_HAVE_NETCDF

// series.nc read back through the netCDF library.
struct SeriesNetcdfFile {
  std::size_t hours = 0, stations = 0;
  std::string timeUnits;
  // timeBounds holds two values for an hour, its start and its end.
  std::vector<double> time, timeBounds, lon, lat;
  std::vector<int> column, row;
  std::vector<std::string> stationId;
  // Hour after hour, the stations of an hour side by side: hour k of station n is at k * stations
  // + n.
  std::vector<float> discharge;
  float fill = 0;
  std::string units, conventions, featureType;
};

std::string TextAttribute(int file, int variable, const char* name) {
  // The length is asked first because netCDF does not end the text with a zero. A missing
  // attribute gives "(none)", which then shows in the failed comparison.
  std::size_t length = 0;
  if (nc_inq_attlen(file, variable, name, &length) != NC_NOERR) return "(none)";
  std::string text(length, '\0');
  EXPECT_EQ(nc_get_att_text(file, variable, name, text.data()), NC_NOERR);
  return text;
}

SeriesNetcdfFile ReadSeriesNetcdf(const std::string& path) {
  SeriesNetcdfFile s;
  int file = -1;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR) << path;
  // Returns empty sizes if the file did not open; the caller's ASSERT on the hours then ends the
  // test.
  if (file < 0) return s;
  int format = 0;
  EXPECT_EQ(nc_inq_format(file, &format), NC_NOERR);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  int dimension = -1;
  EXPECT_EQ(nc_inq_dimid(file, "time", &dimension), NC_NOERR);
  nc_inq_dimlen(file, dimension, &s.hours);
  EXPECT_EQ(nc_inq_dimid(file, "station", &dimension), NC_NOERR);
  nc_inq_dimlen(file, dimension, &s.stations);
  auto variable = [&](const char* name) {
    // An unknown name leaves -1, which the netCDF calls turn down with an error code.
    int id = -1;
    EXPECT_EQ(nc_inq_varid(file, name, &id), NC_NOERR) << name;
    return id;
  };
  // The buffers must have their full size before the reads below, since the library writes into
  // them without knowing how long they are.
  s.time.resize(s.hours);
  s.timeBounds.resize(2 * s.hours);
  s.lon.resize(s.stations);
  s.lat.resize(s.stations);
  s.column.resize(s.stations);
  s.row.resize(s.stations);
  s.discharge.resize(s.hours * s.stations);
  EXPECT_EQ(nc_get_var_double(file, variable("time"), s.time.data()), NC_NOERR);
  EXPECT_EQ(nc_get_var_double(file, variable("time_bnds"), s.timeBounds.data()), NC_NOERR);
  EXPECT_EQ(nc_get_var_double(file, variable("lon"), s.lon.data()), NC_NOERR);
  EXPECT_EQ(nc_get_var_double(file, variable("lat"), s.lat.data()), NC_NOERR);
  EXPECT_EQ(nc_get_var_int(file, variable("column"), s.column.data()), NC_NOERR);
  EXPECT_EQ(nc_get_var_int(file, variable("row"), s.row.data()), NC_NOERR);
  // The library allocates these strings, so they are copied and then handed back to
  // nc_free_string.
  std::vector<char*> ids(s.stations);
  EXPECT_EQ(nc_get_var_string(file, variable("station_id"), ids.data()), NC_NOERR);
  for (char* id : ids) s.stationId.push_back(id ? id : "");
  nc_free_string(ids.size(), ids.data());
  const int discharge = variable("discharge");
  int dimensions[2] = {-1, -1};
  int count = 0;
  EXPECT_EQ(nc_inq_varndims(file, discharge, &count), NC_NOERR);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(nc_inq_vardimid(file, discharge, dimensions), NC_NOERR);
  int timeDimension = -1;
  nc_inq_dimid(file, "time", &timeDimension);
  // Time must be the first dimension, or the flat discharge array would be indexed the wrong way
  // round.
  EXPECT_EQ(dimensions[0], timeDimension);
  EXPECT_EQ(nc_get_var_float(file, discharge, s.discharge.data()), NC_NOERR);
  EXPECT_EQ(nc_get_att_float(file, discharge, "_FillValue", &s.fill), NC_NOERR);
  s.units = TextAttribute(file, discharge, "units");
  s.timeUnits = TextAttribute(file, variable("time"), "units");
  s.conventions = TextAttribute(file, NC_GLOBAL, "Conventions");
  s.featureType = TextAttribute(file, NC_GLOBAL, "featureType");
  EXPECT_EQ(nc_close(file), NC_NOERR);
  return s;
}

// The fields of a series.csv line after its time and hour.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  // Finds the second comma, as the inner search finds the first. From
  // "2020-07-01T01:00:00Z,1,0.5,2" the fields are 0.5 and 2; a line with fewer than two commas
  // gives none.
  std::size_t start = line.find(',', line.find(',') + 1);
  while (start != std::string::npos) {
    const std::size_t next = line.find(',', start + 1);
    // The last field has no comma after it and runs to the end of the line.
    fields.push_back(line.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
    start = next;
  }
  return fields;
}

TEST_F(SimulatorArguments, WritesTheSeriesAsNetcdfWithTheValuesOfTheTable) {
  const RunFolder basin = SmallBasin();
  const ParameterValues& p = basin.parameters;
  const std::string text = Run("series_csv");
  const std::string netcdf = Run("series_nc");
  // A cell that runs, a border cell that is not simulated, another cell, a repeat.
  std::vector<float> frame;
  const std::string plain = Run("series_nc_plain");
  ASSERT_EQ(RunProgram(kSimulation, plain).status, 0);
  const std::string hourly = plain + "/output/dischargeHourly.bin";
  ASSERT_TRUE(ReadResultFrameAt(hourly, p.areaRows, p.areaColumns, 30, frame));
  std::size_t running = 0;
  while (running < frame.size() && !(frame[running] > 0)) ++running;
  ASSERT_LT(running, frame.size());
  const std::vector<std::pair<int, int>> cells = {
      {int(running) % p.areaColumns + 1, int(running) / p.areaColumns + 1}, {1, 1}, {p.areaColumns, 3},
      {int(running) % p.areaColumns + 1, int(running) / p.areaColumns + 1}};
  std::string list;
  for (const auto& [column, row] : cells) list += std::to_string(column) + "," + std::to_string(row) + "\n";
  WriteTextFile(text + "/cells.txt", list);
  WriteTextFile(netcdf + "/cells.txt", list);
  // Both runs start in their own folder, so the relative name of the cells file is found there.
  const ArgumentRun csv = RunWithArguments({kSimulation, "--series", "cells.txt", "--series-format", "csv", text}, text);
  ASSERT_EQ(csv.status, 0) << csv.errors;
  const ArgumentRun nc = RunWithArguments({kSimulation, "--series-format=nc", "--series", "cells.txt", netcdf}, netcdf);
  ASSERT_EQ(nc.status, 0) << nc.errors;
  EXPECT_EQ(nc.errors, "");
  EXPECT_EQ(nc.output, reference_.output + "Write ./output/series.nc\n");
  EXPECT_TRUE(Results(netcdf) == referenceResults_);
  // Nothing else in the folder: no table, no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(netcdf + "/output")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dischargeDaily.bin", "dischargeHourly.bin",
                                             "dischargeHourlyMaxInDay.bin", "series.nc"}));

  const SeriesNetcdfFile s = ReadSeriesNetcdf(netcdf + "/output/series.nc");
  const std::size_t hours = std::size_t(p.durationDays) * 24;
  // The sizes are settled first because the loops below index the arrays by them.
  ASSERT_EQ(s.hours, hours);
  ASSERT_EQ(s.stations, cells.size());
  EXPECT_EQ(s.conventions, "CF-1.8");
  EXPECT_EQ(s.featureType, "timeSeries");
  EXPECT_EQ(s.units, "m3 s-1");
  EXPECT_EQ(s.fill, -9999.0f);
  EXPECT_EQ(s.timeUnits, "hours since 2020-07-01 00:00:00");  // the rain file's first heading
  for (std::size_t k = 0; k < hours; ++k) {
    // An hour is stamped with its end, and its bounds run from the hour before to that time, as in
    // the table.
    EXPECT_EQ(s.time[k], double(k + 1));
    EXPECT_EQ(s.timeBounds[2 * k], double(k));
    EXPECT_EQ(s.timeBounds[2 * k + 1], double(k + 1));
  }
  std::vector<std::vector<float>> series;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const auto [column, row] = cells[n];
    EXPECT_EQ(s.column[n], column);
    EXPECT_EQ(s.row[n], row);
    EXPECT_EQ(s.stationId[n], std::to_string(column) + "-" + std::to_string(row));
    // The centre of the cell from the corner as the simulator holds it.
    EXPECT_EQ(s.lon[n], double(float(p.areaSouthWestLongitude)) + (column - 0.5) / 120);
    EXPECT_EQ(s.lat[n], double(float(p.areaSouthWestLatitude)) + (row - 0.5) / 120);
    series.emplace_back();
    ASSERT_TRUE(ReadCellSeries(hourly, p.areaRows, p.areaColumns, row, column, 0, std::int64_t(hours), series.back()));
  }
  // Every value that of the hourly file, and printed as the table prints it.
  const std::string table = ReadWholeFile(text + "/output/series.csv");
  EXPECT_EQ(table, ExpectedSeries(hourly, basin, cells));
  // Starts behind the heading line; at then moves on one line for each hour.
  std::size_t at = table.find('\n') + 1;
  bool notSimulated = false;
  for (std::size_t k = 0; k < hours; ++k) {
    const std::size_t end = table.find('\n', at);
    const std::vector<std::string> fields = CsvFields(table.substr(at, end - at));
    at = end + 1;
    ASSERT_EQ(fields.size(), cells.size());
    for (std::size_t n = 0; n < cells.size(); ++n) {
      const float value = s.discharge[k * cells.size() + n];
      // Compares the bits: unlike ==, this tells 0 from -0 and would accept the same NaN.
      EXPECT_EQ(std::memcmp(&value, &series[n][k], sizeof value), 0) << "hour " << k + 1 << ", cell " << n;
      char printed[32];
      std::snprintf(printed, sizeof printed, "%.9g", double(value));
      EXPECT_EQ(fields[n], printed) << "hour " << k + 1 << ", cell " << n;
      // The text gives the float back exactly.
      EXPECT_EQ(std::strtof(fields[n].c_str(), nullptr), value) << fields[n];
      // Remembers whether a value without data came up, so that the test is known to have covered
      // one.
      notSimulated = notSimulated || value == s.fill;
    }
  }
  EXPECT_TRUE(notSimulated);  // the border cell
}

#else

TEST_F(SimulatorArguments, RefusesTheNetcdfSeriesWithoutTheNetcdfLibrary) {
  const std::string run = Run("series_nc_refused");
  const ArgumentRun result =
      RunWithArguments({kSimulation, "--series", "gauges", "--series-format", "nc", run}, "/");
  // The missing library is reported as a usage error, before anything is written.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors.rfind("runoff_simulation: --series-format nc needs the netCDF library, which this "
                                "build does not have\n",
                                0),
            0u)
      << result.errors;
  EXPECT_TRUE(IsEmptyFolder(run + "/output"));
}

#endif

TEST_F(SimulatorArguments, SeriesCellsThatCannotBeUsedStopTheRunBeforeAnyResult) {
  const ParameterValues p = SmallBasin().parameters;
  const std::string rows = std::to_string(p.areaRows), columns = std::to_string(p.areaColumns);
  const std::string area = " lies outside the study area of " + columns + " columns and " + rows + " rows.";
  // The sizes come from the basin so that the expected messages follow it: with 18 columns and 14
  // rows, column 19 is the first one outside.
  struct Case {
    std::string list;       // the cells file ("-": none), or "gauges"
    std::string riverList;  // empty: the basin's own
    std::string stop;       // after "runoff_simulation: "; FILE stands for the list's path
  };
  const Case cases[] = {
      {"-", "", "FILE cannot open."},
      {"3,4\n3;4\n", "", "FILE: line 2 is not a cell COLUMN,ROW."},
      {"3,4,5\n", "", "FILE: line 1 is not a cell COLUMN,ROW."},
      {"\n" + std::to_string(p.areaColumns + 1) + "," + rows + "\n", "",
       "FILE: line 2: the cell " + std::to_string(p.areaColumns + 1) + "-" + rows + area},
      {"0,1\n", "", "FILE: line 1: the cell 0-1" + area},
      {" \n\n", "", "FILE names no cell."},
      {"gauges", "1 0 0 0 0 0 0.0 0.0\n", "riverNumList.dat names no gauge cell."},
      {"gauges", "1 0 0 0 0 0 0.0 0.0\n\n2 3 " + std::to_string(p.areaRows + 1) + " 0 0 0 0.0 0.0\n",
       "riverNumList.dat: line 3: the gauge cell 3-" + std::to_string(p.areaRows + 1) +
           " lies outside the study area."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // A new copy for each case, so no list from the case before is left in it.
    const std::string run = Run("series_bad");
    const std::string source = c.list == "gauges" ? "gauges" : run + "/cells.txt";
    if (c.list != "gauges" && c.list != "-") WriteTextFile(source, c.list);
    // Where no river list is given, the one written with the basin stays.
    if (!c.riverList.empty()) WriteTextFile(run + "/topoData/riverNumList.dat", c.riverList);
    const ArgumentRun result = RunWithArguments({kSimulation, "--quiet", "--series", source, run}, "/");
    EXPECT_EQ(result.status, 1);
    std::string stop = c.stop;
    // Puts the real path in place of the leading FILE; the messages about gauges have none.
    if (stop.rfind("FILE", 0) == 0) stop.replace(0, 4, source);
    EXPECT_EQ(result.errors, "runoff_simulation: " + stop + "\n");
    EXPECT_TRUE(IsEmptyFolder(run + "/output"));
  }
}

TEST(ProgressText, ShareAndTimeLeft) {
  struct Case {
    long long done, total;
    double seconds;
    std::string text;
  };
  // The time left is the time spent times what remains over what is done: 30 s for 250 of 1000
  // gives 30 x 750 / 250 = 90 s, or 1 min 30 s. One of 1000 in 10 s gives 9990 s, shown as 2 h 46
  // min with the seconds dropped. With nothing done there is no rate to reckon with.
  const Case cases[] = {
      {0, 1000, 3.0, "  0.0% of the node updates done, time left not known yet"},
      {500, 1000, 10.0, "  50.0% of the node updates done, about 10 s left"},
      {250, 1000, 30.0, "  25.0% of the node updates done, about 1 min 30 s left"},
      {1, 1000, 10.0, "  0.1% of the node updates done, about 2 h 46 min left"},
      {1000, 1000, 8.0, "  100.0% of the node updates done, about 0 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressText(c.done, c.total, c.seconds), c.text);
  }
}

}  // namespace

}  // namespace runoff
