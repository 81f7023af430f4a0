#include "export_command_line.h"

#include "runoff_version.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "stop.h"

namespace runoff {

namespace {

constexpr const char* kProgram = "discharge_export";

constexpr const char* kHelp = R"(Usage: discharge_export [options] RUN_FOLDER
Writes the results of a finished run of runoff_simulation in forms that GIS and
analysis tools open directly, into RUN_FOLDER/output/ (or DIR), replacing earlier
exports:

  discharge.nc               CF-1.8 NetCDF-4: hourly discharge, daily mean and daily
                             maximum, with lat/lon cell centres and time axes
  discharge_peak.tif         cloud-optimised GeoTIFF of each cell's largest hourly
                             discharge (m3/s)
  discharge_peak_hour.tif    the hour (from 1) at which that peak first occurs
  dischargeHourly.vrt, dischargeDaily.vrt, dischargeHourlyMaxInDay.vrt
                             GDAL virtual rasters over the raw result files, one
                             band per hour or day (no copy of the data)

  RUN_FOLDER   the folder that holds param-event.dat and output/ with the three
               result files of the run

Options:
  --start YYYY-MM-DD   first day of the run (default: the date of the first hour
                       block of input/rain.dat, else 2000-01-01)
  --deflate N          deflate level 0 (none) to 9 of the NetCDF variables
                       (default 1)
  --output DIR         write into DIR instead of RUN_FOLDER/output (created when
                       missing)
  --help               show this text
  --version            show the version
)";

[[noreturn]] void Fail(const std::string& message) {
  Stop(std::string(kProgram) + ": " + message + " (see " + kProgram + " --help)");
}

int DeflateLevel(const std::string& text) {
  int level = -1;
  auto result = std::from_chars(text.data(), text.data() + text.size(), level);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || level < 0 ||
      level > 9) {
    Fail("--deflate needs a level from 0 to 9, not \"" + text + "\"");
  }
  return level;
}

// The words joined by blanks, each quoted when it holds a blank or a quote.
std::string JoinedCommand(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    std::string_view word = argv[i];
    if (i > 0) line += ' ';
    if (!word.empty() && word.find_first_of(" \t'\"") == std::string_view::npos) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace

ExportCommand ParseExportArguments(int argc, const char* const* argv) {
  ExportCommand command;
  ExportOptions& options = command.options;
  options.commandLine = JoinedCommand(argc, argv);
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      positional.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name(word.substr(0, equals));
    auto value = [&]() -> std::string {
      if (equals != std::string_view::npos) return std::string(word.substr(equals + 1));
      if (i + 1 >= argc) Fail(name + " needs a value");
      return argv[++i];
    };
    if (name == "--help") {
      command.request = ExportRequest::Help;
      return command;
    }
    if (name == "--version") {
      command.request = ExportRequest::Version;
      return command;
    }
    if (name == "--start") {
      const std::string date = value();
      if (!ParseDate(date, options.start)) {
        Fail("--start needs a date YYYY-MM-DD, not \"" + date + "\"");
      }
      options.startGiven = true;
    } else if (name == "--deflate") {
      options.deflateLevel = DeflateLevel(value());
    } else if (name == "--output") {
      options.outputFolder = value();
      if (options.outputFolder.empty()) Fail("--output needs a folder");
    } else {
      Fail("unknown option " + name);
    }
  }
  if (positional.size() != 1) {
    Fail("expected one argument RUN_FOLDER, got " + std::to_string(positional.size()));
  }
  options.runFolder = positional[0];
  return command;
}

const char* ExportHelpText() { return kHelp; }

std::string ExportVersion() { return RunoffVersion(); }

std::string ExportVersionLine() { return std::string(kProgram) + " " + ExportVersion(); }

}  // namespace runoff
