#include "command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "runoff_version.h"
#include "stop.h"

namespace runoff {

namespace {

constexpr const char* kBasinHelp = R"(Usage: prepare_basin [options] DEM RUN_FOLDER
Prepares a run folder for runoff_simulation from a digital elevation model: fills
its depressions (or breaches them), drains its flats, derives D8 flow directions,
accumulations and basins, and writes RUN_FOLDER/topoData/ (modDem.bin, flowDir.bin,
flowAcc.bin, riverNum.bin, riverNumList.dat, streams.gpkg, basins.gpkg),
RUN_FOLDER/param-event.dat and empty RUN_FOLDER/input/ and RUN_FOLDER/output/
folders.

  DEM          a raster that GDAL can open (GeoTIFF, ...) in geographic WGS 84
               coordinates with 30 arc-second cells, north up (any other grid
               with --resample); band 1 is read, its no-data value marks cells
               outside the study area
  RUN_FOLDER   created when missing; an existing param-event.dat keeps its
               values 5 to 22 (rain grid, duration, model parameters)

Options:
  --min-cells N         smallest basin, in cells, that goes into the river list
                        (default 100; with --outlet every outlet's basin is
                        listed)
  --outlet LON,LAT      list only the basin above this point (a gauge), in
                        degrees; repeat for more basins, river 1 being the first;
                        cells outside them get river number -1 and
                        topoData/edgeCells.dat tells which basins reach the
                        grid's edge or no data (and may be cut off)
  --snap CELLS          move each outlet to the cell of largest accumulation
                        within CELLS cells (default 0)
  --breach              breach depressions by least-cost channels before
                        filling what remains
  --breach-length N     longest breach channel in cells (default 50)
  --sinks FILE          a raster of the same grid as DEM whose cells other than
                        0 and no data are real sinks: kept as they are, outlets
  --stream-cells N      cells of accumulation from which a cell is a stream in
                        streams.gpkg (default the channel threshold, value 21 of
                        param-event.dat)
  --geotiff             also write GeoTIFF copies of the four rasters
                        (topoData/modDem.tif, flowDir.tif, flowAcc.tif,
                        riverNum.tif)
  --resample            warp a DEM of another projection or cell size to the 30"
                        WGS 84 grid (average of the cells within each cell)
  --directions FILE     take the D8 directions from FILE, a raster of the same
                        grid as DEM, instead of deriving them (needs --codes)
  --codes system|esri   the code convention of FILE: system = 1 north, then
                        clockwise to 8 north-west; esri = 1 east, 2 south-east,
                        4 south, 8 south-west, 16 west, 32 north-west, 64 north,
                        128 north-east; 0 = an outlet in both
  --help                show this text
  --version             show the version
)";

constexpr const char* kRainHelp = R"(Usage: prepare_rain [options] RAIN_STACK RUN_FOLDER
Writes RUN_FOLDER/input/rain.dat from an hourly rain stack and sets the rain grid
(values 5 to 10) and the duration in days (value 11) of RUN_FOLDER/param-event.dat,
keeping its other values.

  RAIN_STACK   a raster that GDAL can open in geographic coordinates, north up,
               one band per hour in mm/h, a multiple of 24 bands; no-data and
               negative values are written as 0
  RUN_FOLDER   a run folder with a param-event.dat (as prepare_basin writes it)

Options:
  --start YYYY-MM-DD    date of the first day, written into the hour headings of
                        rain.dat (default 2000-01-01; the simulator skips them)
  --help                show this text
  --version             show the version
)";

constexpr const char* kStormHelp = R"(Usage: make_storm [options] RUN_FOLDER RAIN_STACK
Writes a synthetic storm over the study area of RUN_FOLDER/param-event.dat as a
GeoTIFF rain stack (one band per hour, mm/h) for prepare_rain: a slow rain cell
that crosses the area from west to east on day 1 and ends early on day 2.

Options:
  --days N              days of the stack, at least 2 (default 2)
  --spacing DEGREES     spacing of the rain grid (default 0.05)
  --help                show this text
  --version             show the version
)";

// Walks argv, splitting options from positional arguments.
struct ArgumentReader {
  const char* program;
  const char* help;
  std::vector<std::string_view> words;
  std::size_t next = 0;
  bool optionsEnded = false;
  std::vector<std::string> positional;

  [[noreturn]] void Fail(const std::string& message) const {
    Stop(std::string(program) + ": " + message + " (see " + program + " --help)");
  }

  // Takes the next word; returns false at the end. name/value are set for an option.
  bool Next(std::string_view& name, std::string& value, bool& hasInlineValue) {
    while (next < words.size()) {
      std::string_view word = words[next++];
      if (!optionsEnded && word == "--") {
        optionsEnded = true;
        continue;
      }
      if (!optionsEnded && word.size() > 1 && word[0] == '-') {
        std::size_t equals = word.find('=');
        hasInlineValue = equals != std::string_view::npos;
        name = word.substr(0, equals);
        value = hasInlineValue ? std::string(word.substr(equals + 1)) : std::string();
        if (name == "--help") {
          std::cout << help << std::flush;
          std::exit(0);
        }
        if (name == "--version") {
          std::cout << VersionLine(program) << std::endl;
          std::exit(0);
        }
        return true;
      }
      positional.emplace_back(word);
    }
    return false;
  }

  std::string Value(std::string_view name, std::string& value, bool hasInlineValue) {
    if (hasInlineValue) return value;
    if (next >= words.size()) Fail(std::string(name) + " needs a value");
    return std::string(words[next++]);
  }

  void ExpectPositional(const char* first, const char* second) const {
    if (positional.size() != 2) {
      Fail(std::string("expected the two arguments ") + first + " and " + second + ", got " +
           std::to_string(positional.size()));
    }
  }
};

ArgumentReader MakeReader(const char* program, const char* help, int argc,
                          const char* const* argv) {
  ArgumentReader reader{program, help, {}, 0, false, {}};
  for (int i = 1; i < argc; ++i) reader.words.emplace_back(argv[i]);
  return reader;
}

bool ParseNumber(std::string_view text, double& value) {
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && std::isfinite(value);
}

OutletPoint ParseOutlet(const ArgumentReader& reader, const std::string& text) {
  const std::size_t comma = text.find(',');
  OutletPoint point;
  if (comma == std::string::npos ||
      !ParseNumber(std::string_view(text).substr(0, comma), point.longitude) ||
      !ParseNumber(std::string_view(text).substr(comma + 1), point.latitude) ||
      !(point.latitude >= -90 && point.latitude <= 90)) {
    reader.Fail("--outlet needs LON,LAT in degrees, such as 6.13,49.61, not \"" + text + "\"");
  }
  return point;
}

void NoValue(const ArgumentReader& reader, std::string_view name, bool hasInlineValue) {
  if (hasInlineValue) reader.Fail(std::string(name) + " takes no value");
}

int WholeNumber(const ArgumentReader& reader, std::string_view name, const std::string& text,
                int smallest) {
  int value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || value < smallest) {
    reader.Fail(std::string(name) + " needs a whole number of at least " +
                std::to_string(smallest) + ", not \"" + text + "\"");
  }
  return value;
}

}  // namespace

std::string VersionLine(const char* program) {
  return std::string(program) + " " + RunoffVersion();
}

BasinOptions ParseBasinArguments(int argc, const char* const* argv) {
  ArgumentReader reader = MakeReader("prepare_basin", kBasinHelp, argc, argv);
  BasinOptions options;
  bool codesGiven = false;
  bool snapGiven = false;
  bool breachLengthGiven = false;
  std::string_view name;
  std::string value;
  bool inlineValue = false;
  while (reader.Next(name, value, inlineValue)) {
    if (name == "--min-cells") {
      options.minCells = WholeNumber(reader, name, reader.Value(name, value, inlineValue), 1);
    } else if (name == "--directions") {
      options.directionsPath = reader.Value(name, value, inlineValue);
      if (options.directionsPath.empty()) reader.Fail("--directions needs a file name");
    } else if (name == "--codes") {
      std::string codes = reader.Value(name, value, inlineValue);
      if (codes == "system") {
        options.codes = DirectionCodes::System;
      } else if (codes == "esri") {
        options.codes = DirectionCodes::Esri;
      } else {
        reader.Fail("--codes takes system or esri, not \"" + codes + "\"");
      }
      codesGiven = true;
    } else if (name == "--outlet") {
      options.outlets.push_back(ParseOutlet(reader, reader.Value(name, value, inlineValue)));
    } else if (name == "--snap") {
      options.snapCells = WholeNumber(reader, name, reader.Value(name, value, inlineValue), 0);
      snapGiven = true;
    } else if (name == "--breach") {
      NoValue(reader, name, inlineValue);
      options.breach = true;
    } else if (name == "--breach-length") {
      options.breachLength = WholeNumber(reader, name, reader.Value(name, value, inlineValue), 1);
      breachLengthGiven = true;
    } else if (name == "--sinks") {
      options.sinksPath = reader.Value(name, value, inlineValue);
      if (options.sinksPath.empty()) reader.Fail("--sinks needs a file name");
    } else if (name == "--stream-cells") {
      options.streamCells = WholeNumber(reader, name, reader.Value(name, value, inlineValue), 1);
    } else if (name == "--geotiff") {
      NoValue(reader, name, inlineValue);
      options.geotiff = true;
    } else if (name == "--resample") {
      NoValue(reader, name, inlineValue);
      options.resample = true;
    } else {
      reader.Fail("unknown option " + std::string(name));
    }
  }
  reader.ExpectPositional("DEM", "RUN_FOLDER");
  if (snapGiven && options.outlets.empty()) reader.Fail("--snap belongs to --outlet, which is missing");
  if (breachLengthGiven && !options.breach) {
    reader.Fail("--breach-length belongs to --breach, which is missing");
  }
  if (!options.directionsPath.empty() && !codesGiven) {
    reader.Fail("--directions needs --codes system or --codes esri to name its code convention");
  }
  if (options.directionsPath.empty() && codesGiven) {
    reader.Fail("--codes belongs to --directions, which is missing");
  }
  options.demPath = reader.positional[0];
  options.runFolder = reader.positional[1];
  return options;
}

RainOptions ParseRainArguments(int argc, const char* const* argv) {
  ArgumentReader reader = MakeReader("prepare_rain", kRainHelp, argc, argv);
  RainOptions options;
  std::string_view name;
  std::string value;
  bool inlineValue = false;
  while (reader.Next(name, value, inlineValue)) {
    if (name == "--start") {
      std::string date = reader.Value(name, value, inlineValue);
      if (!ParseDate(date, options.start)) {
        reader.Fail("--start needs a date YYYY-MM-DD, not \"" + date + "\"");
      }
    } else {
      reader.Fail("unknown option " + std::string(name));
    }
  }
  reader.ExpectPositional("RAIN_STACK", "RUN_FOLDER");
  options.stackPath = reader.positional[0];
  options.runFolder = reader.positional[1];
  return options;
}

StormOptions ParseStormArguments(int argc, const char* const* argv) {
  ArgumentReader reader = MakeReader("make_storm", kStormHelp, argc, argv);
  StormOptions options;
  std::string_view name;
  std::string value;
  bool inlineValue = false;
  while (reader.Next(name, value, inlineValue)) {
    if (name == "--days") {
      options.days = WholeNumber(reader, name, reader.Value(name, value, inlineValue), 2);
    } else if (name == "--spacing") {
      std::string text = reader.Value(name, value, inlineValue);
      double spacing = 0.0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), spacing);
      if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
          !(spacing >= 0.001 && spacing <= 5.0)) {
        reader.Fail("--spacing needs degrees from 0.001 to 5, not \"" + text + "\"");
      }
      options.spacing = spacing;
    } else {
      reader.Fail("unknown option " + std::string(name));
    }
  }
  reader.ExpectPositional("RUN_FOLDER", "RAIN_STACK");
  options.runFolder = reader.positional[0];
  options.stackPath = reader.positional[1];
  return options;
}

}  // namespace runoff
