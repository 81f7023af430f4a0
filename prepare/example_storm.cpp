/*
 * Builds an hourly rain stack from a moving Gaussian cell plus a uniform background, both scaled
 * by one strength per hour. The constants place the storm in time and relative to the area, so
 * days changes only the length of the stack: one day cuts the storm off at hour 24. Values lie
 * hour by hour, each hour from the north row down and from west to east, and the running index at
 * depends on that loop order.
 */
#include "example_storm.h"

#include <cmath>
#include <numbers>

namespace runoff {

namespace {

constexpr double kStartHour = 6.0;
constexpr double kEndHour = 30.0;
constexpr double kMargin = 0.4;       // degrees beyond the area where the cell starts and ends
constexpr double kNorthDrift = 0.2;   // degrees
constexpr double kPeak = 10.0;        // mm/h at the cell's centre
constexpr double kBackground = 1.5;   // mm/h everywhere under the storm
constexpr double kRadiusKm = 20.0;

}  // namespace

RainStack MakeExampleStorm(const StormArea& area, double spacing, int days) {
  RainStack stack;
  // Grid edges on whole multiples of the spacing, one spacing beyond the area.
  const long westStep = std::lround(std::floor(area.west / spacing + 1e-9)) - 1;
  // The 1e-9 keeps a quotient that rounding left just above a whole number from being taken up one
  // cell too far.
  const long eastStep = std::lround(std::ceil(area.east / spacing - 1e-9)) + 1;
  const long southStep = std::lround(std::floor(area.south / spacing + 1e-9)) - 1;
  const long northStep = std::lround(std::ceil(area.north / spacing - 1e-9)) + 1;
  // With area.west 10.0, area.east 10.3 and spacing 0.05 the steps are 199 and 207, which gives 8
  // columns: six over the area and one on either side.
  stack.columns = static_cast<int>(eastStep - westStep);
  stack.rows = static_cast<int>(northStep - southStep);
  stack.hours = days * 24;
  stack.westLongitude = westStep * spacing;
  stack.northLatitude = northStep * spacing;
  stack.cellSizeX = spacing;
  stack.cellSizeY = spacing;
  // Dry hours rely on this zero fill, because the loop below writes nothing for them.
  stack.values.assign(static_cast<std::size_t>(stack.columns) * stack.rows * stack.hours, 0.0f);

  const double middleLatitude = (area.south + area.north) / 2;
  const double startLongitude = area.west - kMargin;
  const double endLongitude = area.east + kMargin;
  std::size_t at = 0;
  for (int hour = 0; hour < stack.hours; ++hour) {
    const double t = hour + 0.5;
    double strength = 0.0;
    // Hour 17 has t = 17.5, so the fraction is 11.5 / 24 = 0.479 and the strength about 0.996.
    double fraction = (t - kStartHour) / (kEndHour - kStartHour);
    if (fraction > 0.0 && fraction < 1.0) {
      double wave = std::sin(std::numbers::pi * fraction);
      strength = wave * wave;
    }
    const double centreLongitude = startLongitude + fraction * (endLongitude - startLongitude);
    const double centreLatitude = middleLatitude + fraction * kNorthDrift;
    for (int row = 0; row < stack.rows; ++row) {
      const double latitude = stack.northLatitude - (row + 0.5) * spacing;
      const double kmPerDegreeEast = 111.32 * std::cos(latitude * std::numbers::pi / 180.0);
      // The index advances in the loop header so that the continue for a dry hour still moves it
      // on.
      for (int column = 0; column < stack.columns; ++column, ++at) {
        if (strength == 0.0) continue;
        const double longitude = stack.westLongitude + (column + 0.5) * spacing;
        const double east = (longitude - centreLongitude) * kmPerDegreeEast;
        const double north = (latitude - centreLatitude) * 110.57;
        const double squared = east * east + north * north;
        const double rain =
            strength * (kPeak * std::exp(-squared / (2 * kRadiusKm * kRadiusKm)) + kBackground);
        stack.values[at] = static_cast<float>(std::round(rain * 100.0) / 100.0);
      }
    }
  }
  return stack;
}

}  // namespace runoff
