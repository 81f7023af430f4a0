// The sun over a point of the earth through one day, after FAO Irrigation and
// Drainage Paper 56 (Allen, Pereira, Raes and Smith 1998), chapter 3: the
// extraterrestrial radiation of a day from latitude and day of year (eqs. 21-25),
// and the share of the day's radiation that falls in each UTC hour.
//
// Facts a reader must not miss:
// - Latitudes and longitudes are in degrees (south and west negative); the day of
//   year J runs from 1 (1 January) to 365 or 366.
// - Radiation is in MJ m-2 day-1 (FAO-56's unit); 0.408 turns it into mm day-1 of
//   evaporated water (eq. 20).
// - The hourly shares follow the sine of the sun's elevation above the horizon,
//   integrated over each hour; solar time is UTC plus longitude / 15 hours (the
//   equation of time, at most a quarter of an hour, is left out). A day without sun
//   (polar night) is spread evenly over its 24 hours.
#pragma once

#include <array>

namespace runoff {

inline constexpr double kSolarConstant = 0.0820;  // MJ m-2 min-1 (FAO-56, eq. 21)

struct SunOfDay {
  double inverseDistance = 1.0;   // dr, eq. 23
  double declination = 0.0;       // delta, radians, eq. 24
};

SunOfDay SunOnDay(int dayOfYear);
// omega_s in radians, eq. 25: 0 in polar night, pi in polar day.
double SunsetHourAngle(double latitudeRadians, double declination);
// Ra in MJ m-2 day-1, eq. 21.
double ExtraterrestrialRadiation(double latitudeDegrees, int dayOfYear);

// The sun's path over one latitude on one day: the sine of its elevation is
// a + b cos(omega) at hour angle omega, above the horizon for |omega| < omegaS.
struct SunPath {
  double a = 0.0, b = 0.0, omegaS = 0.0;
  double dayIntegral = 0.0;  // of the sine above the horizon over the whole day
};
SunPath SunPathOf(double latitudeDegrees, int dayOfYear);
// The share of the day's sun that falls in UTC hour `hour` (0 to 23) at a longitude:
// the hour's integral over the day's; 1 / 24 in polar night.
double HourSunShare(const SunPath& path, double longitudeDegrees, int hour);

// The shares of hours 0 to 23 UTC of the day (summing to 1 within rounding).
std::array<double, 24> HourlySunShares(double latitudeDegrees, double longitudeDegrees, int dayOfYear);

// Day of year of a date (1 January = 1).
int DayOfYear(int year, int month, int day);

}  // namespace runoff
