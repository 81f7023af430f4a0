// Generated run folders for tests and benchmarks: a consistent basin (every cell
// drains toward an outlet, accumulations grow downstream), its rasters, river list,
// parameter file and an hourly storm on a rain grid of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runoff {

// The 22 values of param-event.dat, written in file order.
struct ParameterValues {
  int areaColumns = 20;
  int areaRows = 16;
  double areaSouthWestLongitude = 135.25;
  double areaSouthWestLatitude = 35.5;
  int inputColumns = 4;
  int inputRows = 3;
  double inputCellSizeX = 0.05;
  double inputCellSizeY = 0.05;
  double inputSouthWestLongitude = 135.27;
  double inputSouthWestLatitude = 35.52;
  int durationDays = 1;
  int timeStepSeconds = 60;
  int spaceStep = 4;
  double differenceWeight = 0.6;
  double slopeManning = 0.4;
  double hydraulicConductivity = 0.01;
  double soilDepth = 1.0;
  double capillaryDepth = 0.15;
  double conductivityExponent = 4.0;
  double channelManning = 0.035;
  int channelAreaThreshold = 12;
  double initialRunoffHeight = 0.5;
};

std::string ParameterText(const ParameterValues& values);

// Rasters in memory, row 0 in the north (the reverse of the file order).
struct BasinRasters {
  int rows = 0;
  int columns = 0;
  std::vector<float> elevation;
  std::vector<std::int32_t> flowDirection;
  std::vector<std::int32_t> flowAccumulation;
  std::vector<std::int32_t> riverNumber;
  std::vector<int> riverNumbers;  // one per outlet basin

  std::size_t Index(int row, int column) const { return std::size_t(row) * columns + column; }
};

struct BasinOptions {
  int outlets = 2;             // basins, each draining off the grid through its outlet
  unsigned seed = 1;
  double dropPerCell = 3.0;    // metres of elevation gained per cell away from the outlet
  int levelCells = 0;          // cells made level with or lower than their downstream cell
};

// A basin over rows x columns: the outer ring belongs to no river (-1).
BasinRasters GenerateBasin(int rows, int columns, const BasinOptions& options);

// Writes param-event.dat, topoData/ (four rasters in file order, riverNumList.dat
// listing riverList, one line per river), input/rain.dat (an hourly storm of
// stormPeak mm/h moving over the rain grid, or rainText when given) and an empty
// output/ into folder.
struct RunFolder {
  ParameterValues parameters;
  BasinRasters basin;
  std::vector<int> riverList;  // defaults to every basin's river number
  double stormPeak = 20.0;     // mm/h
  std::string rainText;        // when not empty, written instead of the storm
};

void WriteRunFolder(const std::string& folder, const RunFolder& run);
// The same into a folder emptied first, for tests that change a run and write it again.
void RewriteRunFolder(const std::string& folder, const RunFolder& run);
// The storm: hour blocks for durationDays over the rain grid, rows north to south.
std::string StormRainText(const ParameterValues& parameters, double peak, unsigned seed = 7);
// Writes the folder's input/rain.dat again as input/rain.nc (the floats read from
// it, dated by its first heading) and removes rain.dat; dropHours leaves out the
// last hours and shiftLongitude moves the grid east, for rain.nc files that do
// not fit the run. False when rain.dat cannot be read or rain.nc written.
bool RewriteRainAsNc(const std::string& folder, const ParameterValues& parameters, int dropHours = 0,
                     double shiftLongitude = 0.0);
// File order of a north-first raster.
template <typename T>
std::vector<T> FileOrder(const std::vector<T>& northFirst, int rows, int columns) {
  std::vector<T> values;
  values.reserve(northFirst.size());
  for (int r = rows - 1; r >= 0; --r) {
    for (int c = 0; c < columns; ++c) values.push_back(northFirst[std::size_t(r) * columns + c]);
  }
  return values;
}

}  // namespace runoff
