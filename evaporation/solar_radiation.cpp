#include "solar_radiation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace runoff {

namespace {

constexpr double kPi = std::numbers::pi;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// The integral over hour angles [from, to] (to - from at most 2 pi) of the sine of
// the sun's elevation, a + b cos(omega), where it is above the horizon: between
// -omegaS and omegaS around every solar noon.
double SunAboveHorizon(double a, double b, double omegaS, double from, double to) {
  double sum = 0.0;
  for (int k = -2; k <= 2; ++k) {
    const double noon = 2.0 * kPi * k;
    const double lower = std::max(from, noon - omegaS);
    const double upper = std::min(to, noon + omegaS);
    if (upper > lower) sum += a * (upper - lower) + b * (std::sin(upper - noon) - std::sin(lower - noon));
  }
  return std::max(0.0, sum);
}

}  // namespace

SunOfDay SunOnDay(int dayOfYear) {
  const double angle = 2.0 * kPi / 365.0 * dayOfYear;
  SunOfDay sun;
  sun.inverseDistance = 1.0 + 0.033 * std::cos(angle);
  sun.declination = 0.409 * std::sin(angle - 1.39);
  return sun;
}

double SunsetHourAngle(double latitudeRadians, double declination) {
  // The argument leaves [-1, 1] beyond the polar circles: no sunset or no sunrise.
  const double x = -std::tan(latitudeRadians) * std::tan(declination);
  return std::acos(std::clamp(x, -1.0, 1.0));
}

double ExtraterrestrialRadiation(double latitudeDegrees, int dayOfYear) {
  const double phi = Radians(latitudeDegrees);
  const SunOfDay sun = SunOnDay(dayOfYear);
  const double omegaS = SunsetHourAngle(phi, sun.declination);
  return 24.0 * 60.0 / kPi * kSolarConstant * sun.inverseDistance *
         (omegaS * std::sin(phi) * std::sin(sun.declination) +
          std::cos(phi) * std::cos(sun.declination) * std::sin(omegaS));
}

SunPath SunPathOf(double latitudeDegrees, int dayOfYear) {
  const double phi = Radians(latitudeDegrees);
  const SunOfDay sun = SunOnDay(dayOfYear);
  SunPath path;
  path.omegaS = SunsetHourAngle(phi, sun.declination);
  path.a = std::sin(phi) * std::sin(sun.declination);
  path.b = std::cos(phi) * std::cos(sun.declination);
  path.dayIntegral = std::max(0.0, 2.0 * (path.a * path.omegaS + path.b * std::sin(path.omegaS)));
  return path;
}

double HourSunShare(const SunPath& path, double longitudeDegrees, int hour) {
  if (!(path.dayIntegral > 1e-12)) return 1.0 / 24.0;
  // Hour angle: 0 at solar noon, 15 degrees per hour; kept within [-pi, pi] at the
  // hour's start, so that the hour lies within (-pi, 13 pi / 12].
  const double solarHours = hour + longitudeDegrees / 15.0 - 12.0;
  const double from = std::remainder(solarHours * kPi / 12.0, 2.0 * kPi);
  return SunAboveHorizon(path.a, path.b, path.omegaS, from, from + kPi / 12.0) / path.dayIntegral;
}

std::array<double, 24> HourlySunShares(double latitudeDegrees, double longitudeDegrees, int dayOfYear) {
  const SunPath path = SunPathOf(latitudeDegrees, dayOfYear);
  std::array<double, 24> shares{};
  for (int hour = 0; hour < 24; ++hour) {
    shares[static_cast<std::size_t>(hour)] = HourSunShare(path, longitudeDegrees, hour);
  }
  return shares;
}

int DayOfYear(int year, int month, int day) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kBefore[month - 1] + day + (leap && month > 2 ? 1 : 0);
}

}  // namespace runoff
