// Hourly rain for a run folder: the rain stack in memory, the rain file
// "input/rain.dat" and the rain-grid values 5 to 11 of param-event.dat.
//
// A stack is a regular latitude/longitude grid of rain values in mm/h, one grid per
// hour. Its points are the cell centres; the simulator gives every cell of the study
// area the rain of the nearest point.
//
// rain.dat holds one block per hour: a heading of six integers (year, month, day,
// hour 1 to 24, 0, 0; the simulator skips them), then the values, one line per row
// of the grid from north to south, each from west to east. Values are written as the
// shortest text that reads back as the same float.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

struct CivilDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};

// Reads YYYY-MM-DD; false when the text is no valid date.
bool ParseDate(std::string_view text, CivilDate& date);
// The date days after date.
CivilDate AddDays(const CivilDate& date, int days);

// Sets every value that is not a rain amount (the stack's no-data value, NaN or a
// negative value) to 0 and gives their number.
std::int64_t ClearMissingRain(float* values, std::size_t count, bool hasNoData,
                              double noDataValue);

// Values 5 to 11 of param-event.dat: columns, rows, spacing x and y, the centre of
// the south-west cell, and the days (hours / 24).
std::vector<std::string> RainGridParameterValues(const RainStack& stack);

// The text of rain.dat, day 1 being start.
std::string FormatRainFile(const RainStack& stack, const CivilDate& start);
