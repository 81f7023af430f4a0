// The run parameters as the simulator reads, echoes and checks them: the echo and
// the duration summary byte for byte, the stop at the first value that is missing or
// not a number, the range checks in their order, the output folder check, and the
// values kept (single precision, steps per hour).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "generated_basin.h"
#include "run_parameters.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

// Values whose echo shows the number format: six significant digits, exponent form
// below 1e-4 and from 1e6 on, no trailing zeros, and value 3 kept as a float
// (24.60075 prints 24.6008 as a double, 24.6007 as a float).
ParameterValues EchoValues() {
  ParameterValues v;
  v.areaColumns = 5;
  v.areaRows = 4;
  v.areaSouthWestLongitude = 24.60075;
  v.areaSouthWestLatitude = 35.5;
  v.inputColumns = 3;
  v.inputRows = 2;
  // Seven digits go over to exponent form and lose the last digit, giving 1.23457e+06, while the
  // 100000 below has six and stays plain.
  v.inputCellSizeX = 1234567;
  v.inputCellSizeY = 100000;
  v.inputSouthWestLongitude = 24.6269315;
  v.inputSouthWestLatitude = 35.5;
  v.durationDays = 1;
  v.timeStepSeconds = 60;
  v.spaceStep = 4;
  v.differenceWeight = 0.6;
  v.slopeManning = 0.4;
  // Below 1e-4 and therefore echoed as 1.25e-05. The initial runoff height of 0.0001 lies just on
  // the other side and is echoed without an exponent.
  v.hydraulicConductivity = 1.25e-5;
  v.soilDepth = 1.0;
  v.capillaryDepth = 0.15;
  v.conductivityExponent = 4;
  v.channelManning = 0.035;
  v.channelAreaThreshold = 3;
  v.initialRunoffHeight = 0.0001;
  return v;
}

// The echo of EchoValues(), each line with the number of values read before it.
struct EchoLine {
  const char* text;
  // Two values that share a line are both read before the line is printed, so the line carries the
  // number of the second. A heading carries the number of the last value before it.
  int valuesRead;
};
// The texts are compared byte for byte with the output, so their odd spellings and uneven leading
// blanks have to stay as the program prints them.
const EchoLine kEcho[] = {
    {"Reading parameters for runoff simulation.", 0},
    {"1) Reading parameters for study area.", 0},
    {"  Number of col : 5  Number of row : 4", 2},
    {" Sorth West corner Longitude (degree) : 24.6007 Latitude (deg) : 35.5", 4},
    {"2) Reading parameters for input data.", 4},
    {"  Number of col : 3  Number of row : 2", 6},
    {"  Input data grid size of x-direction : 1.23457e+06", 7},
    {"  Input data grid size of y-direction : 100000", 8},
    {"  Longitude of the center of the Southwest corner of input data (degree) : 24.6269", 9},
    {"  Latitude of the center of the Southwest corner of input data (degree) : 35.5", 10},
    {"3) Reading parameters for simuration duration.", 10},
    {"  Simulation duration (days) : 1", 11},
    {"4) Reading parameters for finite difference condition.", 11},
    {"  Finite difference time step (sec) : 60", 12},
    {"  Finite difference space step : 4", 13},
    {"  Finite difference weight : 0.6", 14},
    {"5) Reading parameters for kinematic wave model.", 14},
    {"  Manning roughmess coefficient for slope [m-s unit] : 0.4", 15},
    {"  Hydraulic conductivity [m-s] : 1.25e-05", 16},
    {"  Depth of capillary and non-capillary soil layers [m] : 1", 17},
    {"  Depth of capillary soil layers [m] : 0.15", 18},
    {"  Exponent constant of unsaturated hydraulic conductivity : 4", 19},
    {"  Manning roughmess coefficient for channel [m-s unit] : 0.035", 20},
    {"  Area to classify slope and channel : 3", 21},
    {"6) Reading itinial discharge for kinematic wave model.", 21},
    {"  Initial runoff height [mm/hr] : 0.0001", 22},
};

// The echo lines printed when the reading stops at value `failing`.
std::string EchoBefore(int failing) {
  std::string text;
  for (const EchoLine& line : kEcho) {
    // A line appears if all the values it needs come before the failing one. When value 5 fails,
    // the lines numbered 0 to 4 appear, the heading of the input data among them. When value 2
    // fails, only the first two lines do, though value 1 was read.
    if (line.valuesRead < failing) text += std::string(line.text) + "\n";
  }
  return text;
}
// There are 22 values, so 23 lets all 26 lines through. The constant is built from the table above
// when the program starts and has to stand below it.
const std::string kFullEcho = EchoBefore(23);

// A 4 x 5 study area with six interior cells of river 1 draining east, then south
// into the border; accumulations 1, 2, 3, 6 inside and 7 on the outlet's border
// cell give five processing levels.
BasinRasters SmallBasin() {
  BasinRasters b;
  b.rows = 4;
  b.columns = 5;
  // The arrays run row by row from the north with five values to a row. Code 3 leads east and code
  // 5 south.
  b.flowDirection = {0, 0, 0, 0, 0, 0, 3, 3, 5, 0, 0, 3, 3, 5, 0, 0, 0, 0, 0, 0};
  // The 6 is the cell itself, the 3 from its northern neighbour and the 2 from its western one.
  // The border cell below it adds one more and has 7.
  b.flowAccumulation = {0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 1, 2, 6, 0, 0, 0, 0, 7, 0};
  b.riverNumber = {-1, -1, -1, -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, 1, -1, -1, -1, -1, -1, -1};
  // The heights fall along the flow, as in 8, 6, 4, 2 and 1 from the north-west river cell to the
  // outlet.
  b.elevation = {9, 9, 9, 9, 9, 9, 8, 6, 4, 9, 9, 7, 5, 2, 9, 9, 9, 9, 1, 9};
  b.riverNumbers = {1};
  return b;
}

std::vector<std::string> Tokens(const ParameterValues& values) {
  // Splitting the text at white space gives the values in file order, so value n, counted from 1
  // as in the messages, is token n - 1.
  std::istringstream in(ParameterText(values));
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

std::string Join(const std::vector<std::string>& tokens, std::size_t count, const char* separator) {
  std::string text;
  // The separator follows the last token too, which is why the layout without a final line break
  // joins 21 tokens and adds the last by hand. A count beyond the number of tokens is cut to it.
  for (std::size_t k = 0; k < count && k < tokens.size(); ++k) text += tokens[k] + separator;
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A break at the end of the text adds no empty line, but blank lines inside it are kept. The
  // line count in ExpectStopAfterEcho() depends on both.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test begins with a complete folder that the program accepts, and then breaks the one thing
// it is about. Write() renews the whole folder, while WriteParameters() replaces the parameter
// file alone.
class ParameterFile : public testing::Test {
 protected:
  void SetUp() override {
    folder = MakeScratchFolder("parameters");
    Write(EchoValues());
  }
  // A complete run folder for these values (the rain file fits the rain grid).
  void Write(const ParameterValues& values) {
    RunFolder run;
    run.parameters = values;
    // The rasters stay 4 x 5 whatever the values say. A study area of one row or one column is
    // then smaller than the files, which is allowed, as bytes after the area are ignored.
    run.basin = SmallBasin();
    RewriteRunFolder(folder, run);
  }
  void TearDown() override {
    // One test takes the write permission from output/. It is given back first, since an ordinary
    // user could not delete files in the folder without it. Where the folder does not exist the
    // call fails without effect.
    chmod((folder + "/output").c_str(), 0755);
    if (!HasFailure()) RemoveTree(folder);
  }
  void WriteParameters(const std::vector<std::string>& tokens) {
    WriteTextFile(folder + "/param-event.dat", Join(tokens, tokens.size(), "\n"));
  }
  ProgramResult Run() { return RunProgram(RUNOFF_SIMULATION_PATH, folder); }

  // The run stopped right after the complete echo with this message.
  void ExpectStopAfterEcho(const ProgramResult& result, const std::string& message,
                           const std::string& label) {
    EXPECT_EQ(result.status, 1) << label;
    const std::vector<std::string> lines = Lines(result.output);
    // The 26 echo lines and the message make 27, so nothing may follow the message. This has to be
    // an ASSERT, because the next lines read entries 25 and 26.
    ASSERT_EQ(lines.size(), 27u) << label << "\n" << result.output;
    // Only the label is compared, as the tests also come here with values that differ from
    // EchoValues().
    EXPECT_EQ(lines[25].rfind("  Initial runoff height [mm/hr] : ", 0), 0u) << label;
    EXPECT_EQ(lines[26], message) << label;
  }

  std::string folder;
};

TEST_F(ParameterFile, EchoAndSummaryAreExact) {
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 0);
  const std::string expected = kFullEcho +
                               "Number of rivers for simulation : 1\n\n"
                               "*** Number of different kind of cell accumulattion number : 5\n"
                               "Total simulation time is 1 days.\n\n";
  // Only the beginning is compared, because the output of the run itself follows the summary.
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

TEST_F(ParameterFile, LayoutOfTheValuesAndTextAfterThemChangeNothing) {
  const std::vector<std::string> tokens = Tokens(EchoValues());
  const ProgramResult reference = Run();
  const std::string hourly = ReadWholeFile(folder + "/output/dischargeHourly.bin");
  ASSERT_EQ(reference.status, 0);
  // Two empty files would compare equal below and prove nothing.
  ASSERT_FALSE(hourly.empty());
  // Between them the layouts cover blanks, tabs, empty lines and CR LF as separators, and a file
  // that ends directly after the last digit. The trailing text holds no valid number, so reading
  // on past value 22 would show.
  const std::string layouts[] = {
      Join(tokens, 22, " \t  "),                            // all on one line
      Join(tokens, 22, "\n\n\t") + "\n",                    // blank lines and tabs between
      Join(tokens, 22, "\n") + "never read: 1.5.6 x\n",     // text after the 22nd value
      Join(tokens, 21, "\r\n") + tokens[21],                // no final line break
  };
  for (const std::string& text : layouts) {
    // The old results go first, so the file compared below can only come from this run.
    RemoveTree(folder + "/output");
    MakeFolder(folder + "/output");
    WriteTextFile(folder + "/param-event.dat", text);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 0) << text;
    EXPECT_EQ(result.output, reference.output) << text;
    EXPECT_TRUE(ReadWholeFile(folder + "/output/dischargeHourly.bin") == hourly) << text;
  }
}

TEST_F(ParameterFile, MissingFileStopsBeforeAnythingElse) {
  // An empty folder: no parameters, no topoData/, no output/.
  const std::string empty = MakeScratchFolder("no_parameters");
  const ProgramResult result = RunProgram(RUNOFF_SIMULATION_PATH, empty);
  EXPECT_EQ(result.status, 1);
  // The opening line is printed before the file is opened and the heading of the first group only
  // afterwards, so exactly one line precedes the message.
  EXPECT_EQ(result.output, "Reading parameters for runoff simulation.\nparam-event.dat cannot open.\n");
  RemoveTree(empty);
}

std::string ValueMessage(int index) {
  return "param-event.dat: value " + std::to_string(index) + " is missing or not a number.\n";
}

TEST_F(ParameterFile, StopsAtTheFirstMissingValue) {
  const std::vector<std::string> tokens = Tokens(EchoValues());
  for (int failing = 1; failing <= 22; ++failing) {
    // The file keeps the values before the failing one. For value 1 it is empty, which must be
    // reported as a missing value and not as a file that cannot be opened.
    WriteParameters(std::vector<std::string>(tokens.begin(), tokens.begin() + (failing - 1)));
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << "value " << failing;
    EXPECT_EQ(result.output, EchoBefore(failing) + ValueMessage(failing)) << "value " << failing;
  }
}

TEST_F(ParameterFile, StopsAtTheFirstValueThatIsNotANumber) {
  const std::vector<std::string> tokens = Tokens(EchoValues());
  for (int failing = 1; failing <= 22; ++failing) {
    std::vector<std::string> broken = tokens;
    broken[failing - 1] = "x";
    if (failing < 22) broken[21] = "y";  // a later bad value is never reached
    WriteParameters(broken);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << "value " << failing;
    // The same echo and message as for a missing value: the program does not tell the two cases
    // apart.
    EXPECT_EQ(result.output, EchoBefore(failing) + ValueMessage(failing)) << "value " << failing;
  }
}

TEST_F(ParameterFile, ValuesAreReadAsFormattedExtractionReadsThem) {
  // A token is read as far as it forms a number of the field's type; the rest is
  // the next value.
  struct Case {
    // The value whose token is replaced, counted from 1. The failing number can be one higher,
    // when the front part of the token is accepted and its rest is taken for the next value.
    int index;
    const char* token;
    int failing;
  };
  // Where the front part is accepted it equals the usual value, 5 for value 1 and 1 for value 11,
  // so the expected echo still fits. With "1e3" the line for a duration of 1 day is printed before
  // value 12 fails on "e3".
  const Case cases[] = {
      {1, "5.5", 2},            // int 5 (the value meant), then ".5" is no int
      {11, "1e3", 12},          // int 1, then "e3"
      {1, "99999999999", 1},    // beyond int
      {3, "1e39", 3},           // beyond float
      {4, "inf", 4},
      {9, "nan", 9},
      {7, "-", 7},
      {22, "1e", 22},           // incomplete exponent
  };
  const std::vector<std::string> tokens = Tokens(EchoValues());
  for (const Case& c : cases) {
    std::vector<std::string> changed = tokens;
    changed[c.index - 1] = c.token;
    WriteParameters(changed);
    const ProgramResult result = Run();
    EXPECT_EQ(result.status, 1) << c.token;
    EXPECT_EQ(result.output, EchoBefore(c.failing) + ValueMessage(c.failing)) << c.token;
  }
}

struct RangeRule {
  // The place of the value in the file, counted from 1. The numbers that do not occur, such as 14
  // for the difference weight, belong to values without a range check.
  int index;
  const char* bad;
  const char* message;
};
// In the order of the checks; each bad value lies just outside its range.
const RangeRule kRangeRules[] = {
    {1, "0", "param-event.dat: areaColumns must be at least 1."},
    {2, "0", "param-event.dat: areaRows must be at least 1."},
    {5, "0", "param-event.dat: inputColumns must be at least 1."},
    {6, "0", "param-event.dat: inputRows must be at least 1."},
    {11, "-1", "param-event.dat: durationDays must be at least 0."},
    {12, "0", "param-event.dat: timeStepSeconds must be from 1 to 3600."},
    {13, "0", "param-event.dat: spaceStep must be at least 1."},
    {15, "0", "param-event.dat: slopeManning must be greater than 0."},
    {16, "0", "param-event.dat: hydraulicConductivity must be greater than 0."},
    {18, "0", "param-event.dat: capillaryDepth must be greater than 0."},
    {19, "0", "param-event.dat: conductivityExponent must be greater than 0."},
    {20, "0", "param-event.dat: channelManning must be greater than 0."},
};

TEST_F(ParameterFile, RangeChecksFollowTheEchoInTheirOrder) {
  // Every value out of range at once; mending them one by one in the order of the
  // checks brings each message to the front in turn.
  const std::vector<std::string> good = Tokens(EchoValues());
  std::vector<std::string> tokens = good;
  // Breaks all the checked values together. They are still valid numbers, so the reading and the
  // echo run to the end before the first check.
  for (const RangeRule& rule : kRangeRules) tokens[rule.index - 1] = rule.bad;
  for (const RangeRule& rule : kRangeRules) {
    WriteParameters(tokens);
    ExpectStopAfterEcho(Run(), rule.message, rule.message);
    // Mended only after its message has been seen, so that the next run has to report the next
    // rule in the table.
    tokens[rule.index - 1] = good[rule.index - 1];
  }
  WriteParameters(tokens);
  // With the last value mended the run must complete, so no further range check stands behind
  // those in the table.
  EXPECT_EQ(Run().status, 0);
}

TEST_F(ParameterFile, RangeLimits) {
  using Change = void (*)(ParameterValues&);
  struct Case {
    const char* label;
    Change change;
    const char* message;  // empty: the value is accepted and the run completes
  };
  // Where a limit is inclusive the limit itself has to pass, such as 1 and 3600 for the time step,
  // and 3601 has to fail. Negative values are tried too, because the order test uses 0 for most
  // rules.
  const Case cases[] = {
      {"areaColumns 1", [](ParameterValues& v) { v.areaColumns = 1; }, ""},
      {"areaRows 1", [](ParameterValues& v) { v.areaRows = 1; }, ""},
      {"areaColumns -7", [](ParameterValues& v) { v.areaColumns = -7; },
       "param-event.dat: areaColumns must be at least 1."},
      {"inputColumns 1", [](ParameterValues& v) { v.inputColumns = 1; }, ""},
      {"inputRows 1", [](ParameterValues& v) { v.inputRows = 1; }, ""},
      {"inputRows -3", [](ParameterValues& v) { v.inputRows = -3; },
       "param-event.dat: inputRows must be at least 1."},
      {"durationDays 0", [](ParameterValues& v) { v.durationDays = 0; }, ""},
      {"timeStepSeconds 1", [](ParameterValues& v) { v.timeStepSeconds = 1; }, ""},
      {"timeStepSeconds 3600", [](ParameterValues& v) { v.timeStepSeconds = 3600; }, ""},
      {"timeStepSeconds 3601", [](ParameterValues& v) { v.timeStepSeconds = 3601; },
       "param-event.dat: timeStepSeconds must be from 1 to 3600."},
      {"timeStepSeconds -60", [](ParameterValues& v) { v.timeStepSeconds = -60; },
       "param-event.dat: timeStepSeconds must be from 1 to 3600."},
      {"spaceStep 1", [](ParameterValues& v) { v.spaceStep = 1; }, ""},
      {"slopeManning -0.4", [](ParameterValues& v) { v.slopeManning = -0.4; },
       "param-event.dat: slopeManning must be greater than 0."},
      {"hydraulicConductivity -1e-5", [](ParameterValues& v) { v.hydraulicConductivity = -1e-5; },
       "param-event.dat: hydraulicConductivity must be greater than 0."},
      {"capillaryDepth -0.15", [](ParameterValues& v) { v.capillaryDepth = -0.15; },
       "param-event.dat: capillaryDepth must be greater than 0."},
      {"conductivityExponent -4", [](ParameterValues& v) { v.conductivityExponent = -4; },
       "param-event.dat: conductivityExponent must be greater than 0."},
      {"channelManning -0.035", [](ParameterValues& v) { v.channelManning = -0.035; },
       "param-event.dat: channelManning must be greater than 0."},
      // Values without a range rule.
      {"differenceWeight -0.6", [](ParameterValues& v) { v.differenceWeight = -0.6; }, ""},
      {"soilDepth -1", [](ParameterValues& v) { v.soilDepth = -1; }, ""},
      {"channelAreaThreshold -5", [](ParameterValues& v) { v.channelAreaThreshold = -5; }, ""},
      {"initialRunoffHeight 0", [](ParameterValues& v) { v.initialRunoffHeight = 0; }, ""},
  };
  for (const Case& c : cases) {
    ParameterValues values = EchoValues();
    c.change(values);
    // Rewrites the whole folder and not just the parameters, because the rain file has to fit the
    // changed rain grid.
    Write(values);
    const ProgramResult result = Run();
    if (std::string(c.message).empty()) {
      EXPECT_EQ(result.status, 0) << c.label << "\n" << result.output;
      // The line break in front makes sure that the count begins a line of its own. Reaching it
      // means that the range checks and the output folder check were passed.
      EXPECT_NE(result.output.find("\nNumber of rivers for simulation : 1\n"), std::string::npos)
          << c.label;
    } else {
      ExpectStopAfterEcho(result, c.message, c.label);
    }
  }
}

TEST_F(ParameterFile, OutputFolderMustBeWritable) {
  const std::string kMessage = "./output/ cannot be written.";
  using Prepare = void (*)(const std::string& folder);
  struct Case {
    const char* label;
    Prepare prepare;
    const char* message;
  };
  // The last two cases have two faults at once, and the message shows which check comes first: the
  // ranges, then the output folder, then the river list.
  const Case cases[] = {
      {"no output folder", [](const std::string& f) { RemoveTree(f + "/output"); },
       "./output/ cannot be written."},
      {"output is a file",
       [](const std::string& f) {
         RemoveTree(f + "/output");
         WriteTextFile(f + "/output", "x");
       },
       "./output/ cannot be written."},
      {"checked before the river list",
       [](const std::string& f) {
         RemoveTree(f + "/output");
         RemoveTree(f + "/topoData/riverNumList.dat");
       },
       "./output/ cannot be written."},
      {"range checks first",
       [](const std::string& f) {
         RemoveTree(f + "/output");
         std::vector<std::string> tokens = Tokens(EchoValues());
         tokens[19] = "0";
         WriteTextFile(f + "/param-event.dat", Join(tokens, 22, "\n"));
       },
       "param-event.dat: channelManning must be greater than 0."},
  };
  for (const Case& c : cases) {
    // Brings back the output folder, the river list and the parameters that the case before has
    // removed or changed.
    Write(EchoValues());
    c.prepare(folder);
    const ProgramResult result = Run();
    ExpectStopAfterEcho(result, c.message, c.label);
    // One side is a std::string, so the texts are compared and not the addresses. The range case
    // is left out because its channel value of 0 is echoed and the full echo would not fit.
    if (c.message == kMessage) {
      EXPECT_EQ(result.output, kFullEcho + kMessage + "\n") << c.label;
    }
  }
}

TEST_F(ParameterFile, PeriodWhoseHoursOverflowAnIntIsRefused) {
  ParameterValues values = EchoValues();
  // 24 x 89478486 is 2147483664, above the largest 32-bit int, 2147483647. One day less gives
  // 2147483640, which fits and is the limit named in the message.
  values.durationDays = 89478486;  // 24 x that is beyond the largest int
  WriteTextFile(folder + "/param-event.dat", ParameterText(values));
  const ProgramResult result = Run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("  Initial runoff height [mm/hr] : "), std::string::npos);
  // The message must be the last output and follow the final echo line directly.
  EXPECT_TRUE(result.output.ends_with(
      "  Initial runoff height [mm/hr] : 0.0001\nparam-event.dat: durationDays must be at most 89478485.\n"))
      << result.output;
}

TEST_F(ParameterFile, OutputFolderWithoutWritePermission) {
  // The folder can still be read and entered, but no file can be created in it.
  chmod((folder + "/output").c_str(), 0555);
  ProgramResult result;
  if (geteuid() == 0) {
    // Permissions do not bind the super-user: the run goes as the user nobody.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    // The other user must be able to enter the run folder and read the inputs, or the run would
    // stop for another reason. The output folder is not in this list and keeps its 0555.
    for (const char* sub : {"", "/topoData", "/input"}) chmod((folder + sub).c_str(), 0755);
    // The supplementary groups are dropped as well, so that no group of the super-user gives
    // access.
    result = RunCommand({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                         RUNOFF_SIMULATION_PATH},
                        folder);
  } else {
    result = Run();
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kFullEcho + "./output/ cannot be written.\n");
}

RunParameters ReadQuietly(const std::string& path) {
  // Reading the parameters also prints the echo. It is captured and dropped, and the capture must
  // be ended before the next one can begin.
  testing::internal::CaptureStdout();
  RunParameters parameters = ReadRunParameters(path, StandardOutputLog());
  testing::internal::GetCapturedStdout();
  return parameters;
}

TEST(RunParameters, KeepTheirTypesAndDeriveStepsPerHour) {
  const std::string folder = MakeScratchFolder("parameter_values");
  const std::string path = folder + "/param-event.dat";
  // The steps per hour are 3600 divided by the time step and rounded down: 3600 / 7 gives 514 and
  // 3600 / 1801 gives 1. The range check up to 3600 keeps the result from being 0.
  const std::pair<int, int> steps[] = {{60, 60}, {7, 514}, {3600, 1}, {1, 3600}, {1801, 1}};
  for (auto [timeStep, perHour] : steps) {
    ParameterValues values = EchoValues();
    values.timeStepSeconds = timeStep;
    WriteTextFile(path, ParameterText(values));
    const RunParameters p = ReadQuietly(path);
    EXPECT_EQ(p.stepsPerHour, perHour) << timeStep;
    EXPECT_EQ(p.timeStepSeconds, timeStep);
  }
  // The file still holds the values of the last pass of the loop. Only the time step differed
  // between the passes, so the coordinates are those of EchoValues().
  const RunParameters p = ReadQuietly(path);
  EXPECT_EQ(p.areaSouthWestLongitude, 24.60075f);  // rounded once, to single precision
  // An exact comparison with a double literal: a value that had passed through a float would have
  // lost digits and differ.
  EXPECT_EQ(p.inputSouthWestLongitude, 24.6269315);  // kept in double
  RemoveTree(folder);
}

}  // namespace

}  // namespace runoff
