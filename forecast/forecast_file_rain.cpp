/*
 * Turns one ensemble forecast file into the rain of its members, read lazily. The file is first
 * opened for member 0 alone, which gives the number of members, the regridding onto the study
 * area, and the horizon with its first day. The resulting grid must equal the run folder's before
 * anything else is set up. What is returned holds only names and a load function; each call of
 * that function reopens the file for one member, regrids its hours one by one and fills that
 * member's windows.
 */
#include "forecast_file_rain.h"

#include <cstdio>

#include "hourly_rain.h"
#include "model_geometry.h"
#include "rain_file.h"
#include "engine.h"
#include "rain_regrid.h"
#include "rain_source.h"
#include "stop.h"

namespace runoff {

namespace {

// The members along the dimension that is neither time nor position (the reader
// refuses any other of more than one value).
int MemberCount(const RainSource& source) {
  // The first dimension that is not time, x or y and is longer than 1 gives the count: lengths 51,
  // 40, 60, 80 with the last three taken by time, y and x give 51. A file without such a dimension
  // counts as one member.
  for (std::size_t i = 0; i < source.dimensionLengths.size(); ++i) {
    const int d = int(i);
    if (d == source.timeDimension || d == source.xDimension || d == source.yDimension) continue;
    if (source.dimensionLengths[i] > 1) return int(source.dimensionLengths[i]);
  }
  return 1;
}

// The study area's edges from values 1 to 4 as written, as prepare_rain takes them.
StudyAreaEdges AreaEdges(const std::string& runFolder) {
  const std::string path = runFolder + "/" + kParameterFileName;
  const ParameterReading reading = ReadParameterFile(path, 4, RealValues::AllDouble);
  // The parameters hold the counts of columns and rows first, then the west and south edges, so
  // the east and north edges follow by adding the counts times the cell size.
  if (!reading.opened || reading.valuesRead < 4) Stop(path + " cannot be read.");
  const double west = reading.numbers[2].real, south = reading.numbers[3].real;
  return {west, south, west + reading.numbers[0].integer * kCellDegrees,
          south + reading.numbers[1].integer * kCellDegrees, kCellDegrees};
}

std::string GridText(int columns, int rows, double x, double y, double west, double south) {
  char text[200];
  std::snprintf(text, sizeof text, "%d x %d points %.6g x %.6g degrees apart from %.6f E, %.6f N",
                columns, rows, x, y, west, south);
  return text;
}

}  // namespace

EnsembleRain ReadForecastFile(const std::string& path, const std::string& runFolder,
                              const RunParameters& p, int memberLimit, int windowHours,
                              const RainStepReading& steps) {
  RainSourceOptions options;
  // Member 0 stands for the whole file here, as the count, the grid and the horizon are all taken
  // from it.
  options.member = 0;
  const RainSource first = OpenRainSource(path, options);
  const int available = MemberCount(first);
  if (memberLimit > available) {
    Stop(path + " holds " + std::to_string(available) + " members, fewer than the " +
         std::to_string(memberLimit) + " of --members.");
  }
  // A limit of 0 or below takes every member of the file.
  const int members = memberLimit > 0 ? memberLimit : available;
  const RainRegrid regrid = PlanRainRegrid(first, AreaEdges(runFolder), RainGridChoice{});
  // The grid as param-event.dat would hold it after prepare_rain, read back as the
  // simulator reads it.
  const RainStack& grid = regrid.grid;
  // The comparison below is exact, with no tolerance, so both sides must have gone through the
  // same written form; the unrounded doubles of the plan could differ in their last digits from
  // what was read back from the run folder.
  const std::vector<std::string> values = RainGridParameterValues(grid);
  const double x = std::stod(values[2]), y = std::stod(values[3]);
  const double west = std::stod(values[4]), south = std::stod(values[5]);
  if (grid.columns != p.inputColumns || grid.rows != p.inputRows || x != p.inputCellSizeX ||
      y != p.inputCellSizeY || west != p.inputSouthWestLongitude || south != p.inputSouthWestLatitude) {
    Stop(path + ": its rain grid over the study area (" +
         GridText(grid.columns, grid.rows, x, y, west, south) + ") is not the run folder's (" +
         GridText(p.inputColumns, p.inputRows, p.inputCellSizeX, p.inputCellSizeY,
                  p.inputSouthWestLongitude, p.inputSouthWestLatitude) +
         "); prepare the run folder's rain with prepare_rain from a file of this product.");
  }
  HourlyRainOptions hourly;
  hourly.steps = steps;
  EnsembleRain rain;
  rain.members.resize(std::size_t(members));
  {
    // The horizon comes from the file and not from the run folder: 240 planned hours make 10 days.
    std::vector<RainSource> sources = {first};
    ResolveRainIntervals(sources);
    const HourlyRainPlan plan = PlanHourlyRain(sources, hourly);
    rain.days = plan.hours / 24;
    rain.dated = true;
    rain.start = DateOf(plan.start);
  }
  for (int m = 0; m < members; ++m) {
    char name[32];
    // Two digits at least, so member 7 is member_07 and member 100 is member_100.
    std::snprintf(name, sizeof name, "member_%02d", m);
    rain.members[std::size_t(m)].name = name;
  }
  rain.windowHours = windowHours;
  // CreateRainGrid takes its length from durationDays, so the copy carries the forecast's days in
  // place of the run folder's.
  RunParameters horizon = p;
  horizon.durationDays = rain.days;
  // Everything is captured by value because the function is called after this one has returned.
  // The regridding planned from member 0 serves every member, while the source and the hourly plan
  // are made anew for each.
  rain.load = [path, horizon, regrid, windowHours, hourly](int m, RainWindows& windows) {
    RainSourceOptions options;
    options.member = m;
    std::vector<RainSource> sources = {OpenRainSource(path, options)};
    ResolveRainIntervals(sources);
    const HourlyRainPlan plan = PlanHourlyRain(sources, hourly);
    // The rain grid is sized for the horizon, so a member with more hours would be written past
    // its end and one with fewer would leave hours unfilled.
    if (plan.hours != horizon.durationDays * 24) Stop(path + ": member " + std::to_string(m) + " holds other hours than member 0.");
    RainGrid series = CreateRainGrid(horizon);
    HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, hourly);
    const std::size_t points = std::size_t(horizon.inputRows) * std::size_t(horizon.inputColumns);
    std::vector<float> frame;
    for (int hour = 0; hour < plan.hours; ++hour) {
      NextRainHour(stream, frame);
      // The pointer below walks the frame without looking at its end, so the size must match the
      // grid exactly.
      if (frame.size() != points) Stop(path + ": a frame of another size than the rain grid.");
      // Frames run from the north; the rain grid's row 0 is the south.
      const float* value = frame.data();
      for (int j = horizon.inputRows - 1; j >= 0; --j) {
        for (int i = 0; i < horizon.inputColumns; ++i) {
          // The forecast's hours start at slot 24, and the 24 slots before them stay as
          // CreateRainGrid left them. Over 10 days hour 0 goes to slot 24 and hour 239 to slot
          // 263.
          series.At(j, i).hourlyRain[std::size_t(24 + hour)] = *value++;
        }
      }
    }
    // Asked after the last hour, once the stream has passed over the whole horizon, and before the
    // windows are filled from it.
    CheckNotAccumulated(stream);
    HoldAllRainWindows(windows, series, horizon.durationDays, windowHours);
  };
  return rain;
}

}  // namespace runoff
