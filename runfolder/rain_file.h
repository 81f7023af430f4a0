// Hourly rain for a run folder: the rain stack in memory, the rain file
// "input/rain.dat" and the rain-grid values 5 to 11 of param-event.dat.
//
// A stack is a regular latitude/longitude grid of rain values in mm/h, one grid per
// hour. Its points are the cell centres; the simulator gives every cell of the study
// area the rain of the nearest point.
//
// rain.dat holds one block per hour (rain_blocks.h), each headed by its date and
// hour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rain_blocks.h"

namespace runoff {

struct RainStack {
  int columns = 0;
  int rows = 0;
  int hours = 0;
  double westLongitude = 0.0;  // degrees, west edge of the westernmost cells
  double northLatitude = 0.0;  // degrees, north edge of the northernmost cells
  double cellSizeX = 0.0;      // degrees, west to east
  double cellSizeY = 0.0;      // degrees, south to north (positive)
  std::vector<float> values;   // [hour][row from north][column from west], mm/h
};

// Sets every value that is not a rain amount (the stack's no-data value, NaN or a
// negative value) to 0 and gives their number.
std::int64_t ClearMissingRain(float* values, std::size_t count, bool hasNoData,
                              double noDataValue);

// Values 5 to 11 of param-event.dat: columns, rows, spacing x and y, the centre of
// the south-west cell, and the days (hours / 24).
std::vector<std::string> RainGridParameterValues(const RainStack& stack);

// The text of rain.dat, day 1 being start.
std::string FormatRainFile(const RainStack& stack, const CivilDate& start);

}  // namespace runoff
