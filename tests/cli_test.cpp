// The one option parser: words into options and operands, values and the messages
// of usage errors; then every program of the build run with arguments, each from a
// table of its own words: help and version on standard output with status 0, an
// unknown option with status 2 and the usage on standard error, a value attached
// with '=', an operand after "--" that begins with a dash, and a stop with status 1,
// "NAME: " before its message and nothing on standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "argument_runs.h"
#include "arguments.h"
#include "help_text.h"
#include "option_mode.h"
#include "program_version.h"
#include "test_support.h"

namespace runoff {

namespace {

// The arguments as "name=value" for options (value empty when none was attached),
// and the operands as they are; an option's separate value is taken by OptionValue
// when the name is in withValue.
std::vector<std::string> Parsed(std::vector<std::string> words,
                                const std::vector<std::string>& withValue = {}) {
  CommandLine line = MakeCommandLine(std::move(words));
  std::vector<std::string> parsed;
  Argument argument;
  while (NextArgument(line, argument)) {
    if (!IsOption(argument)) {
      parsed.push_back(argument.value);
      continue;
    }
    bool takesValue = false;
    for (const std::string& name : withValue) takesValue = takesValue || name == argument.name;
    parsed.push_back(argument.name + "=" + (takesValue ? OptionValue(line, argument) : argument.value));
  }
  return parsed;
}

// The message of the usage error that body throws, or "" when it throws none.
template <typename Body>
std::string UsageMessage(Body body) {
  try {
    body();
  } catch (const UsageError& error) {
    return error.message;
  }
  return "";
}

TEST(OptionParser, SplitsOptionsValuesAndOperands) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(Parsed({"--json=1", "run"}), (Words{"--json=1", "run"}));
  EXPECT_EQ(Parsed({"--bounds=soilDepth=0.1:2"}), (Words{"--bounds=soilDepth=0.1:2"}));
  EXPECT_EQ(Parsed({"--range", "-2,5", "run"}, {"--range"}), (Words{"--range=-2,5", "run"}));
  EXPECT_EQ(Parsed({"--csv=", "run"}, {"--csv"}), (Words{"--csv=", "run"}));
  EXPECT_EQ(Parsed({"a", "--", "--quiet", "-", "--"}), (Words{"a", "--quiet", "-", "--"}));
  EXPECT_EQ(Parsed({"-", "-h"}), (Words{"-", "-h="}));
  Request request = Request::Run;
  EXPECT_TRUE(IsHelpOrVersion("-h", request) && request == Request::Help);
  EXPECT_TRUE(IsHelpOrVersion("--version", request) && request == Request::Version);
  EXPECT_FALSE(IsHelpOrVersion("--helpful", request));
  EXPECT_EQ(UsageMessage([] { Parsed({"--threads"}, {"--threads"}); }), "--threads needs a value");
}

TEST(OptionParser, RefusesWhatItCannotUseNamingTheOption) {
  const struct {
    std::string message;
    std::function<void()> parse;
  } cases[] = {
      {"--days needs a whole number of at least 2, not \"1\"", [] { ParseWholeNumber("--days", "1", 2); }},
      {"--days needs a whole number of at least 2, not \"2.5\"", [] { ParseWholeNumber("--days", "2.5", 2); }},
      {"--deflate needs a whole number from 0 to 9, not \"10\"", [] { ParseWholeNumber("--deflate", "10", 0, 9); }},
      {"--river needs a whole number, not \"\"", [] { ParseInteger("--river", ""); }},
      {"--spacing needs a number, not \"0.1 \"", [] { ParseReal("--spacing", "0.1 "); }},
      {"--spacing needs a number, not \"inf\"", [] { ParseReal("--spacing", "inf"); }},
      {"--cell needs two whole numbers A,B, not \"3;4\"", [] { ParseWholePair("--cell", "3;4"); }},
      {"--range takes MIN,MAX, the smaller first: \"5,1\" puts MIN 5 above MAX 1; give 1,5",
       [] { ParseRealRange("--range", "5,1"); }},
      {"--range takes MIN,MAX, the smaller first: \"1e1,-2\" puts MIN 1e1 above MAX -2; give -2,1e1",
       [] { ParseFloatRange("--range", "1e1,-2"); }},
      {"--range needs MIN below MAX, not \"5,5\"", [] { ParseFloatRange("--range", "5,5"); }},
      {"--quiet takes no value", [] { ExpectNoValue(Argument{"--quiet", "1", true}); }},
      {"expected DEM and RUN_FOLDER, got 1 operand", [] { ExpectOperands({"a"}, {"DEM", "RUN_FOLDER"}); }},
      {"expected A, B and C, got 0 operands", [] { ExpectOperands({}, {"A", "B", "C"}); }},
  };
  for (const auto& c : cases) EXPECT_EQ(UsageMessage(c.parse), c.message);
  EXPECT_EQ(ParseRealRange("--range", "-2,1e1").first, -2.0);
  EXPECT_EQ(ParseFloatPair("--range", "0.1,7").first, 0.1f);  // straight to float, as >> reads it
  EXPECT_EQ(UsageMessage([] { ExpectOperands({"a", "b"}, {"DEM", "RUN_FOLDER"}); }), "");
}

// Lines past the width are broken at a blank; the words carried over join the line
// that continues the text in its column, or a new one there.
TEST(HelpText, BreaksLongLinesIntoTheColumnOfTheirText) {
  struct Case {
    const char* label;
    std::string text, wrapped;
    std::size_t width = 16;
  };
  const Case cases[] = {
      {"fits", "Usage: x\n  --a N    text\n", "Usage: x\n  --a N    text\n"},
      {"prose joins the next line", "one two three four\nfive\n\nsix\n", "one two three\nfour five\n\nsix\n"},
      {"prose before a heading", "one two three four\nOptions:\n", "one two three\nfour\nOptions:\n"},
      {"an option's text in its column", "  --a N  one two six\n         go\n  --b    x\n",
       "  --a N  one two\n         six go\n  --b    x\n"},
      {"a new line before the next option", "  --a N  one two three\n  --b    x\n",
       "  --a N  one two\n         three\n  --b    x\n"},
      {"carried on", "  --a N  one two three four five six\n",
       "  --a N  one two\n         three four\n         five six\n", 20},
      {"an example stays whole", "  $ run --one --two --three\n", "  $ run --one --two --three\n"},
      {"a word longer than the room", "  --a   abcdefghijklmnopqrst\n", "  --a   abcdefghijklmnopqrst\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapHelpText(c.text, c.width), c.wrapped) << c.label;
}

// ---------------------------------------------------------------------------
// The programs.

std::map<std::string, std::string> BuiltPrograms() {
  std::map<std::string, std::string> programs;
  std::stringstream list(RUNOFF_CLI_PROGRAMS);
  std::string entry;
  while (std::getline(list, entry, ',')) {
    const std::size_t equals = entry.find('=');
    programs[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return programs;
}

// What makes each program stop: options with values attached by '=', then operands
// in which "@" stands for a missing input, which the stop's message names (unless
// namesInput is false).
struct ProgramCase {
  std::string name;
  std::vector<std::string> options;
  std::vector<std::string> operands;
  bool namesInput = true;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

const ProgramCase kPrograms[] = {
    {"runoff_simulation", {"--threads=2"}, {"@"}},
    {"runoff_simulation_mpi", {"--threads=2"}, {"@"}},
    {"discharge_image", {"--hours=1-2"}, {"@"}},
    {"discharge_extract", {"--cell=1,1"}, {"@"}},
    {"discharge_hydrograph", {"--cell=1,1"}, {"@"}},
    {"discharge_map", {"--hour=1"}, {"@"}},
    {"discharge_export", {"--deflate=3"}, {"@"}},
    {"runoff_calibrate", {"--observed=q.csv", "--budget=3"}, {"@"}},
    {"prepare_basin", {"--min-cells=5"}, {"@.tif", "run"}},
    {"prepare_rain", {"--start=2020-01-01"}, {"rain.tif", "@"}},
    {"prepare_pet", {"--method=hargreaves"}, {"t2m.nc", "@"}},
    {"make_storm", {"--days=3"}, {"@", "storm.tif"}},
    {"discharge_return_periods", {"--years-min=3"}, {"@"}},
    {"runoff_ensemble", {"--thresholds=t.nc", "--members=2"}, {"rain", "@"}, false},
};

class ProgramCommandLines : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override {
    folder_ = MakeScratchFolder("cli_programs");
#ifdef RUNOFF_ADDRESS_SANITIZER
    // The MPI library leaks at its end; the other programs' leaks are checked by
    // their own tests.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
#endif
  }
  void TearDown() override {
    if (!HasFailure()) RemoveTree(folder_);
  }
  // Runs the program with words, "@" replaced by missing.
  ArgumentRun Run(const std::string& path, const std::vector<std::string>& words,
                  const std::string& missing = "missing") {
    std::vector<std::string> command = {path};
    for (const std::string& word : words) {
      const std::size_t at = word.find('@');
      command.push_back(at == std::string::npos ? word : word.substr(0, at) + missing + word.substr(at + 1));
    }
    return RunWithArguments(command, folder_);
  }
  std::string folder_;
};

// Each program is a test of its own, so that they run side by side (an MPI program
// takes a second to start).
TEST_P(ProgramCommandLines, HelpVersionUsageErrorsAndStops) {
  const ProgramCase& c = GetParam();
  const std::map<std::string, std::string> built = BuiltPrograms();
  if (!built.count(c.name)) GTEST_SKIP() << c.name << " is not built";
  const std::string& path = built.at(c.name);
  const std::string usage =
      "Usage: " + (c.name == "runoff_simulation_mpi" ? std::string("mpirun -np K ") : "") + c.name;

  const ArgumentRun help = Run(path, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(help.output.rfind(usage + " ", 0), 0u) << help.output;
  for (const char* part : {"\nOptions:\n", "  -h, --help ", "  --version ", "\nExit status:\n  0 ",
                           "\n  1 ", "\n  2 ", "\nFiles:\n", "\nExamples:\n  $ "}) {
    EXPECT_NE(help.output.find(part), std::string::npos) << part;
  }
  const ArgumentRun version = Run(path, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, ProgramVersionLine(c.name) + "\n");

  std::vector<std::string> words = {"--no-such-option"};
  words.insert(words.end(), c.operands.begin(), c.operands.end());
  const ArgumentRun unknown = Run(path, words);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.output, "");
  EXPECT_EQ(unknown.errors.rfind(c.name + ": unknown option --no-such-option\n" + usage + " ", 0), 0u)
      << unknown.errors;
  EXPECT_NE(unknown.errors.find("Try '" + c.name + " --help' for more.\n"), std::string::npos);

  // Past the parser with every value attached, to a stop at the missing input.
  words = c.options;
  words.insert(words.end(), c.operands.begin(), c.operands.end());
  const ArgumentRun stop = Run(path, words);
  EXPECT_EQ(stop.status, 1) << stop.errors;
  EXPECT_EQ(stop.output, "");
  EXPECT_EQ(stop.errors.rfind(c.name + ": ", 0), 0u) << stop.errors;
  EXPECT_EQ(stop.errors.find("unknown option"), std::string::npos) << stop.errors;
  if (c.namesInput) {
    EXPECT_NE(stop.errors.find("missing"), std::string::npos) << stop.errors;
  }

  // After "--" a word that begins with a dash is an operand.
  words = c.options;
  words.push_back("--");
  words.insert(words.end(), c.operands.begin(), c.operands.end());
  const ArgumentRun dashed = Run(path, words, "-missing");
  EXPECT_EQ(dashed.status, 1) << dashed.errors;
  EXPECT_EQ(dashed.errors.rfind(c.name + ": ", 0), 0u) << dashed.errors;
  EXPECT_EQ(dashed.errors.find("unknown option"), std::string::npos) << dashed.errors;
  if (c.namesInput) {
    EXPECT_NE(dashed.errors.find("-missing"), std::string::npos) << dashed.errors;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// ---- The help as text and as a manual page ----

std::size_t Indentation(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? line.size() : first;
}

// Where an indented line's text starts after its name and a gap of 2 blanks or
// more (npos: it has no name).
std::size_t GapColumn(const std::string& line) {
  const std::size_t lead = Indentation(line);
  if (lead == 0 || lead == line.size()) return std::string::npos;
  const std::size_t gap = line.find("  ", lead);
  if (gap == std::string::npos) return std::string::npos;
  return line.find_first_not_of(' ', gap);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct HelpParts {
  std::vector<std::string> usages;   // each form of the usage, its lines joined
  std::vector<std::string> entries;  // paragraphs and indented entries, lines joined
};

// The usage forms ("Usage: ..." and "  or:  ...", with the lines that continue
// them), then the entries: a paragraph at the margin (headings left out), or an
// indented line with the lines that continue its text in the same column.
HelpParts SplitHelp(const std::string& help) {
  HelpParts parts;
  const std::vector<std::string> lines = Lines(help);
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("Usage: ", 0) == 0 || line.rfind("  or:  ", 0) == 0) {
      parts.usages.push_back(line.substr(7));
    } else if (!parts.usages.empty() && Indentation(line) > 0 && Indentation(line) < line.size()) {
      parts.usages.back() += " " + line;
    } else {
      break;
    }
  }
  std::size_t column = std::string::npos;  // of the open entry; npos: none open
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t lead = Indentation(line);
    if (lead == line.size() || (lead == 0 && line.back() == ':')) {
      column = std::string::npos;
      continue;
    }
    if (column != std::string::npos && lead == column && GapColumn(line) == std::string::npos) {
      parts.entries.back() += " " + line;
      continue;
    }
    parts.entries.push_back(line);
    column = GapColumn(line) == std::string::npos ? lead : GapColumn(line);
  }
  return parts;
}

// Text as compared with its rendering: without blanks and hyphens, which the
// renderer adds where it breaks and fills lines.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '-') squeezed += c;
  }
  return squeezed;
}

TEST_P(ProgramCommandLines, HelpFitsEightyColumns) {
  const ProgramCase& c = GetParam();
  const std::map<std::string, std::string> built = BuiltPrograms();
  if (!built.count(c.name)) GTEST_SKIP() << c.name << " is not built";
  const ArgumentRun help = Run(built.at(c.name), {"--help"});
  for (const std::string& line : Lines(help.output)) EXPECT_LE(line.size(), 80u) << line;
  const ArgumentRun unknown = Run(built.at(c.name), {"--no-such-option"});
  for (const std::string& line : Lines(unknown.errors)) EXPECT_LE(line.size(), 80u) << line;
}

#ifdef RUNOFF_MANUAL_DIR
// The page as man shows it on 80 columns: every usage form in the synopsis, every
// line within the width, and each entry of the help in one paragraph of the page
// (an entry broken by an empty line is a list help2man did not take for one).
TEST_P(ProgramCommandLines, ManualPageReadsAsTheHelpOnEightyColumns) {
  const ProgramCase& c = GetParam();
  const std::map<std::string, std::string> built = BuiltPrograms();
  if (!built.count(c.name)) GTEST_SKIP() << c.name << " is not built";
  if (!std::filesystem::exists("/usr/bin/man")) GTEST_SKIP() << "no man to show the page";
  const std::string page = std::string(RUNOFF_MANUAL_DIR) + "/" + c.name + ".1.gz";
  const ArgumentRun shown =
      Run("/bin/sh", {"-c", "LC_ALL=C MANWIDTH=80 man -l '" + page + "'"});
  ASSERT_EQ(shown.status, 0) << shown.errors;
  const HelpParts help = SplitHelp(Run(built.at(c.name), {"--help"}).output);
  ASSERT_FALSE(help.usages.empty());
  const std::vector<std::string> lines = Lines(shown.output);
  std::vector<std::string> paragraphs(1);
  std::string synopsis;
  bool inSynopsis = false;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line == "SYNOPSIS" || (Indentation(line) == 0 && !line.empty())) inSynopsis = line == "SYNOPSIS";
    if (inSynopsis) synopsis += line;
    if (line.empty()) {
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += Squeezed(line);
    }
  }
  for (const std::string& usage : help.usages) {
    EXPECT_NE(Squeezed(synopsis).find(Squeezed(usage)), std::string::npos) << usage << "\n" << synopsis;
  }
  for (const std::string& entry : help.entries) {
    const std::string wanted = Squeezed(entry);
    bool whole = false;
    for (const std::string& paragraph : paragraphs) whole = whole || paragraph.find(wanted) != std::string::npos;
    EXPECT_TRUE(whole) << entry;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramCommandLines, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// A new program gets its row in the table above.
TEST(ProgramCommandLines, EveryProgramOfTheBuildHasItsCase) {
  const std::map<std::string, std::string> built = BuiltPrograms();
  for (const char* name : {"runoff_simulation", "discharge_image", "discharge_extract"}) {
    EXPECT_TRUE(built.count(name)) << name;
  }
  for (const auto& [name, path] : built) {
    bool found = false;
    for (const ProgramCase& c : kPrograms) found = found || c.name == name;
    EXPECT_TRUE(found) << name << " (" << path << ") has no row in kPrograms";
  }
}

}  // namespace

}  // namespace runoff
