#include "rain_grid.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "model_geometry.h"
#include "rain_blocks.h"
#include "stop.h"

namespace runoff {

RainGrid CreateRainGrid(const RunParameters& parameters, bool allocateSeries) {
  const float dx = static_cast<float>(parameters.inputCellSizeX);
  const float dy = static_cast<float>(parameters.inputCellSizeY);
  const float lon0 = static_cast<float>(parameters.inputSouthWestLongitude);
  const float lat0 = static_cast<float>(parameters.inputSouthWestLatitude);
  RainGrid grid;
  grid.rows = parameters.inputRows;
  grid.columns = parameters.inputColumns;
  grid.described = RunRainGrid(parameters);
  try {
    grid.points.resize(std::size_t(grid.rows) * grid.columns);
    for (int j = 0; j < grid.rows; ++j) {
      float latitude = float(j) * dy + lat0;
      for (int i = 0; i < grid.columns; ++i) {
        float longitude = float(i) * dx + lon0;
        InitRainPoint(grid.At(j, i), latitude, longitude, i, j,
                      allocateSeries ? parameters.durationDays : -1);
      }
    }
  } catch (const std::bad_alloc&) {
    Stop("Not enough memory for the simulation.");
  } catch (const std::length_error&) {
    Stop("Not enough memory for the simulation.");
  }
  return grid;
}

void InitRainPoint(RainPoint& point, float latitude, float longitude, int columnIndex,
                   int rowIndex, int durationDays) {
  point.latitude = latitude;
  point.longitude = longitude > 180 ? longitude - 360.0f : longitude;
  point.column = columnIndex + 1;
  point.row = rowIndex + 1;
  // Formed in size_t: the longest period the parameters allow has INT_MAX days.
  if (durationDays >= 0) point.hourlyRain.assign((std::size_t(durationDays) + 1) * 24, 0.0f);
}

void FindNearestRainPoint(GridCell& cell, RainGrid& rainGrid) {
  // Every point of a row has the same latitude and every point of a column the same
  // longitude, so the squared differences are formed once per row and per column.
  // Rounding is monotonic, so the smallest distance lies in the row of the smallest
  // latitude term at the column of the smallest longitude term; the point taken is
  // the first one in scan order (south to north, west to east) at exactly that
  // distance, as a full scan with a strict comparison would take it.
  const double phi = double(cell.latitude) / 3600;
  const double lambda = double(cell.longitude) / 3600;
  const int rows = rainGrid.rows;
  const int columns = rainGrid.columns;
  if (rows <= 0 || columns <= 0) return;

  std::vector<double> latitudeTerm(rows), longitudeTerm(columns);
  for (int j = 0; j < rows; ++j) {
    double d = phi - double(rainGrid.At(j, 0).latitude);
    latitudeTerm[j] = d * d;
  }
  double smallestLongitudeTerm = std::numeric_limits<double>::infinity();
  bool anyLongitude = false;  // a distance that is not a number is never taken
  for (int i = 0; i < columns; ++i) {
    double d = lambda - double(rainGrid.At(0, i).longitude);
    longitudeTerm[i] = d * d;
    if (!std::isnan(longitudeTerm[i]) && longitudeTerm[i] <= smallestLongitudeTerm) {
      smallestLongitudeTerm = longitudeTerm[i];
      anyLongitude = true;
    }
  }
  if (!anyLongitude) return;

  double best = 1e29;
  for (int j = 0; j < rows; ++j) {
    double rowBest = std::sqrt(latitudeTerm[j] + smallestLongitudeTerm);
    if (rowBest < best) best = rowBest;
  }
  if (!(best < 1e29)) return;
  for (int j = 0; j < rows; ++j) {
    if (std::sqrt(latitudeTerm[j] + smallestLongitudeTerm) != best) continue;
    for (int i = 0; i < columns; ++i) {
      if (std::sqrt(latitudeTerm[j] + longitudeTerm[i]) == best) {
        cell.rainPoint = &rainGrid.At(j, i);
        return;
      }
    }
  }
}

namespace {

// Reads the hour blocks of days 1 to durationDays in order, handing each to take
// (day, hour, north-first values).
template <typename Take>
void ReadRainBlocks(const RainGrid& rainGrid, int durationDays, const RainFileName& name, const EngineLog& log,
                    Take take) {
  const std::string& path = name.path;
  Tell(log, "Read " + (name.shown.empty() ? path : name.shown) + "\n");
  RainFileReader in;
  if (!OpenRainFile(in, path)) StopWithText("ROF file cannot open.\n");
  std::string mismatch = RainFileMismatch(in, rainGrid.described, durationDays * 24);
  if (!mismatch.empty()) {
    // Named as the console names the file, from inside the run folder.
    if (!name.shown.empty() && mismatch.rfind(path, 0) == 0) mismatch = name.shown + mismatch.substr(path.size());
    Stop(mismatch);
  }
  std::vector<float> block(std::size_t(rainGrid.rows) * std::size_t(rainGrid.columns));
  RainBlockHeading heading;
  for (int day = 1; day <= durationDays; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      if (!ReadRainBlock(in, rainGrid.rows, rainGrid.columns, heading, block.data())) {
        // Running on with zero rain would report success on lost data.
        StopOnShortRain(day, hour, RainFileLabel(in));
      }
      take(day, hour, block.data());
    }
  }
  CloseRainFile(in);
}

}  // namespace

void StopOnShortRain(int day, int hour, const char* file) {
  Stop(std::string(file) + " ends early or holds a value that is not a number: day " + std::to_string(day) +
       ", hour " + std::to_string(hour) + ".");
}

void ReadRainFile(RainGrid& rainGrid, int durationDays, const RainFileName& name, const EngineLog& log) {
  ReadRainBlocks(rainGrid, durationDays, name, log, [&](int day, int hour, const float* value) {
    // The block's rows run from north to south; row index 0 is the south.
    const std::size_t slot = std::size_t(day) * 24 + (hour - 1);
    for (int j = rainGrid.rows - 1; j >= 0; --j) {
      for (int i = 0; i < rainGrid.columns; ++i) rainGrid.At(j, i).hourlyRain[slot] = *value++;
    }
  });
}

void CheckRainFile(const RainGrid& rainGrid, int durationDays, const RainFileName& name, const EngineLog& log) {
  ReadRainBlocks(rainGrid, durationDays, name, log, [](int, int, const float*) {});
}

double LateralInflow(float rain, float width, double flowLength) {
  // Left to right in double: mm to m, times the cell's area, per metre of flow
  // length, per second.
  return double(rain) * 0.001 * kCellLengthMetres * double(width) / flowLength / 3600;
}

void UpdateLateralInflow(GridCell& cell, int day, int hour) {
  float now = 0, previous = 0;  // a cell without rain point gets no rain
  if (const RainPoint* point = cell.rainPoint) {
    now = point->Rain(day, hour - 1);
    previous = hour == 1 ? point->Rain(day - 1, 23) : point->Rain(day, hour - 2);
  }
  cell.lateralInflowNow = LateralInflow(now, cell.width, cell.flowLength);
  cell.lateralInflowPrev = LateralInflow(previous, cell.width, cell.flowLength);
}

}  // namespace runoff
