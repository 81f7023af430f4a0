// Rainfall forcing: the rain input grid with the hourly rain of every point, and the
// hourly lateral inflow of a cell from its nearest rain point.
//
// The rain grid has its own size, spacing and position; row 0 is its southernmost
// row (the opposite of the cell grid). Rain is in mm/h, positions in degrees.
// "input/rain.dat" (or "input/rain.nc") lists each hour block's rows from north to
// south.
#pragma once

#include <string>
#include <vector>

#include "rain_blocks.h"
#include "cell_grid.h"
#include "run_parameters.h"

namespace runoff {

struct RainPoint {
  float latitude = 0;   // degrees, centre of the rain cell
  float longitude = 0;  // degrees; a value above 180 is stored minus 360
  int column = 0;       // from 1 at the west
  int row = 0;          // from 1 at the south
  // hourlyRain[day x 24 + hour index], day 0 = the dry day before the run.
  std::vector<float> hourlyRain;

  float Rain(int day, int hourIndex) const { return hourlyRain[std::size_t(day) * 24 + hourIndex]; }
};

struct RainGrid {
  int rows = 0;
  int columns = 0;
  std::vector<RainPoint> points;  // row-major, row 0 (south) first
  RainNcGrid described;           // as the parameters give it, for checking a rain.nc

  RainPoint& At(int row, int column) { return points[std::size_t(row) * columns + column]; }
  const RainPoint& At(int row, int column) const {
    return points[std::size_t(row) * columns + column];
  }
};

// Places every point of the rain grid and zeroes its series (durationDays + 1 days);
// without allocateSeries the points get no series (the rain is then read window by
// window, rain_window.h).
RainGrid CreateRainGrid(const RunParameters& parameters, bool allocateSeries = true);
// A durationDays below 0 gives the point no series.
void InitRainPoint(RainPoint& point, float latitude, float longitude, int columnIndex,
                   int rowIndex, int durationDays);

// Ties the cell to the nearest rain point by plain distance in degrees; of equally
// near points the first in the order south to north, west to east wins. Leaves
// rainPoint empty when no distance is below 1e29.
void FindNearestRainPoint(GridCell& cell, RainGrid& rainGrid);

// Reads the hour blocks of days 1 to durationDays. Stops when the file cannot be
// opened, ends early or holds a value that is not a number.
// The file and the name the console gives it ("Read " and the name; the path when
// shown is empty).
struct RainFileName {
  std::string path;
  std::string shown;
};
void ReadRainFile(RainGrid& rainGrid, int durationDays, const RainFileName& name, const EngineLog& log);
// The same reading with the same console and stops, keeping nothing: a run that
// reads its rain window by window finds a bad file before the time loop starts.
void CheckRainFile(const RainGrid& rainGrid, int durationDays, const RainFileName& name, const EngineLog& log);
// The stop of a file that ends early at (day, hour).
[[noreturn]] void StopOnShortRain(int day, int hour, const char* file = "rain.dat");

// Lateral inflow per metre of flow length (m2/s) of rain in mm/h over the cell.
double LateralInflow(float rain, float width, double flowLength);

// Sets lateralInflowPrev and lateralInflowNow of the cell for (day 1.., hour 1..24).
void UpdateLateralInflow(GridCell& cell, int day, int hour);

}  // namespace runoff
