#include "preparation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "basins.h"
#include "depression_fill.h"
#include "example_storm.h"
#include "flow_accumulation.h"
#include "flow_directions.h"
#include "progress.h"
#include "rain_file.h"
#include "raster_io.h"
#include "run_folder.h"
#include "run_parameters_text.h"
#include "stop.h"

namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "column C, row R" counted from 1 at the west and at the south.
std::string CellPlace(const TerrainGrid& grid, std::int64_t index) {
  const int row = static_cast<int>(index / grid.columns);
  const int column = static_cast<int>(index % grid.columns);
  return "column " + std::to_string(column + 1) + ", row " + std::to_string(grid.rows - row) +
         " (counted from 1 at the west and at the south)";
}

std::vector<std::string> ReadParameterFile(const std::string& runFolder, bool mustExist) {
  const std::string path = runFolder + "/param-event.dat";
  std::vector<std::string> words;
  if (!ReadParameterWords(path, words)) {
    if (mustExist) Stop("Cannot read " + path + "; prepare the basin first (prepare_basin)");
    return {};
  }
  if (words.size() < kParameterCount) {
    Stop(path + " holds " + std::to_string(words.size()) + " values; " +
         std::to_string(kParameterCount) + " are needed" +
         (mustExist ? "" : " (remove it to start from the defaults)"));
  }
  return words;
}

double ParameterNumber(const std::vector<std::string>& words, int number, const std::string& path) {
  const std::string& word = words[static_cast<std::size_t>(number - 1)];
  double value = 0.0;
  auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  if (result.ec == std::errc{} && result.ptr == word.data() + word.size()) return value;
  Stop(path + ": value " + std::to_string(number) + " (\"" +
       words[static_cast<std::size_t>(number - 1)] + "\") is not a number");
}

struct AreaEdges {
  double west, south, east, north;
};

AreaEdges StudyArea(const std::vector<std::string>& words, const std::string& path) {
  const double columns = ParameterNumber(words, 1, path);
  const double rows = ParameterNumber(words, 2, path);
  const double west = ParameterNumber(words, 3, path);
  const double south = ParameterNumber(words, 4, path);
  if (!(columns >= 1 && rows >= 1)) Stop(path + ": the study area has no cells");
  return {west, south, west + columns * kThirtyArcSeconds, south + rows * kThirtyArcSeconds};
}

}  // namespace

void PrepareBasin(const BasinOptions& options) {
  std::cout << VersionLine("prepare_basin") << std::endl;
  std::vector<std::string> existing = ReadParameterFile(options.runFolder, false);
  Progress progress;

  TerrainGrid grid = ReadElevationModel(options.demPath);
  const std::int64_t withData = CellsWithData(grid);
  if (withData == 0) Stop(options.demPath + " has no cell with data");
  std::cout << "Elevation model " << options.demPath << ": " << grid.columns << " x " << grid.rows
            << " cells of 30\", west " << Fixed(grid.westLongitude, 6) << ", south "
            << Fixed(SouthLatitude(grid), 6) << ", " << withData << " with data" << std::endl;

  std::vector<std::uint8_t> codes;
  if (!options.directionsPath.empty()) {
    DirectionRaster raster = ReadDirectionRaster(options.directionsPath, grid);
    ImportedDirections imported = ImportDirections(grid, raster.values, raster.hasValue, options.codes);
    if (imported.badCells > 0) {
      const char* convention = options.codes == DirectionCodes::Esri ? "esri" : "system";
      Stop(options.directionsPath + ": " + std::to_string(imported.badCells) +
           " cells with elevation have no " + convention + " direction code; the first, at " +
           CellPlace(grid, imported.firstBadCell) + ", " +
           (imported.firstBadMissing ? std::string("has no value")
                                     : "holds " + std::to_string(imported.firstBadValue)));
    }
    codes = std::move(imported.codes);
    std::cout << "Directions " << options.directionsPath << ": " << imported.outwardCells
              << " codes that pointed off the grid or into no data are now 0" << std::endl;
  }

  FillDepressions(grid, &progress);
  if (codes.empty()) codes = SteepestDescentDirections(grid, &progress);
  FlowNetwork network = AccumulateFlow(grid, codes, &progress);
  if (network.loopCell >= 0) {
    Stop("The flow directions form a loop through " + CellPlace(grid, network.loopCell));
  }
  Basins basins = DelineateBasins(grid, codes, network, &progress);

  BeginStage(&progress, "Writing " + options.runFolder, 0);
  WriteTopoData(options.runFolder, {&grid, &codes, &network, &basins}, options.minCells);
  std::vector<std::string> parameters = DefaultParameterValues(grid);
  if (!existing.empty()) {
    SetStudyArea(existing, grid);
    parameters = existing;
  }
  SaveTextFile(options.runFolder + "/param-event.dat", FormatParameterFile(parameters));
  int listed = 0;
  for (const BasinSummary& basin : basins.summaries) listed += basin.cells >= options.minCells;
  EndStage(&progress, existing.empty() ? "param-event.dat with the default parameters"
                                       : "kept values 5 to 22 of param-event.dat");

  std::cout << "River list: " << listed << " of " << basins.summaries.size() << " basins have "
            << options.minCells << " cells or more" << std::endl;
  const BasinSummary& largest = basins.summaries.front();
  std::cout << "Largest basin: river " << largest.riverNumber << ", " << largest.cells
            << " cells, " << Fixed(largest.areaSquareKm, 1) << " km2, gauge cell at column "
            << largest.gaugeColumn << ", row " << largest.gaugeRow << std::endl;
}

void PrepareRain(const RainOptions& options) {
  std::cout << VersionLine("prepare_rain") << std::endl;
  const std::string parameterPath = options.runFolder + "/param-event.dat";
  std::vector<std::string> words = ReadParameterFile(options.runFolder, true);
  const AreaEdges area = StudyArea(words, parameterPath);

  RainStackReading reading = ReadRainStack(options.stackPath);
  const RainStack& stack = reading.stack;
  std::cout << "Rain stack " << options.stackPath << ": " << stack.columns << " x " << stack.rows
            << " points " << FormatDegrees(stack.cellSizeX) << " x "
            << FormatDegrees(stack.cellSizeY) << " degrees apart, " << stack.hours << " hours ("
            << stack.hours / 24 << " days)" << std::endl;
  if (reading.clearedValues > 0) {
    std::cout << "Note: " << reading.clearedValues
              << " no-data or negative values are written as 0" << std::endl;
  }
  const double rainSouth = stack.northLatitude - stack.rows * stack.cellSizeY;
  const double rainEast = stack.westLongitude + stack.columns * stack.cellSizeX;
  if (stack.westLongitude > area.west || rainEast < area.east || rainSouth > area.south ||
      stack.northLatitude < area.north) {
    std::cout << "Note: the rain grid does not cover the whole study area; cells outside it "
                 "take the rain of the nearest point on its edge"
              << std::endl;
  }

  std::error_code error;
  std::filesystem::create_directories(options.runFolder + "/input", error);
  const std::string rainPath = options.runFolder + "/input/rain.dat";
  SaveTextFile(rainPath, FormatRainFile(stack, options.start));
  std::vector<std::string> rainValues = RainGridParameterValues(stack);
  for (std::size_t i = 0; i < rainValues.size(); ++i) words[4 + i] = rainValues[i];
  SaveTextFile(parameterPath, FormatParameterFile(words));
  std::cout << "Wrote " << rainPath << " and values 5 to 11 of " << parameterPath << std::endl;
}

void MakeStorm(const StormOptions& options) {
  const std::string parameterPath = options.runFolder + "/param-event.dat";
  std::vector<std::string> words = ReadParameterFile(options.runFolder, true);
  const AreaEdges edges = StudyArea(words, parameterPath);
  RainStack stack =
      MakeExampleStorm({edges.west, edges.south, edges.east, edges.north}, options.spacing, options.days);
  WriteRainStack(options.stackPath, stack);
  float peak = 0.0f;
  for (float value : stack.values) peak = std::max(peak, value);
  std::cout << "Wrote " << options.stackPath << ": " << stack.columns << " x " << stack.rows
            << " points, " << stack.hours << " hours, at most " << ShortestText(peak) << " mm/h"
            << std::endl;
}
