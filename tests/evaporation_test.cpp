// The formulas behind prepare_pet's Hargreaves method, against FAO Irrigation and
// Drainage Paper 56's worked examples and values worked by hand from its equations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

#include "hargreaves.h"
#include "solar_radiation.h"

namespace runoff {

namespace {

// FAO-56, chapter 3, Example 8: 20 degrees south on 3 September (J = 246) gives
// dr = 0.985, delta = 0.120 rad, omega_s = 1.527 rad and Ra = 32.2 MJ m-2 day-1.
TEST(Evaporation, ExtraterrestrialRadiationOfFaoExample8) {
  EXPECT_EQ(DayOfYear(2021, 9, 3), 246);
  const SunOfDay sun = SunOnDay(246);
  EXPECT_NEAR(sun.inverseDistance, 0.985, 0.0005);
  EXPECT_NEAR(sun.declination, 0.120, 0.0005);
  EXPECT_NEAR(SunsetHourAngle(-20.0 * std::numbers::pi / 180.0, sun.declination), 1.527, 0.0005);
  EXPECT_NEAR(ExtraterrestrialRadiation(-20.0, 246), 32.2, 0.05);
}

TEST(Evaporation, DayOfYearCountsLeapDays) {
  const struct {
    int year, month, day, expected;
  } cases[] = {{2021, 1, 1, 1}, {2021, 12, 31, 365}, {2020, 3, 1, 61}, {2021, 3, 1, 60}, {2000, 12, 31, 366},
               {1900, 3, 1, 60}};
  for (const auto& c : cases) EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month;
}

// Beyond the polar circles eq. 25's argument leaves [-1, 1]: no sunrise in polar
// night (Ra = 0) and no sunset in polar day.
TEST(Evaporation, PolarNightAndPolarDay) {
  EXPECT_EQ(ExtraterrestrialRadiation(80.0, 355), 0.0);
  EXPECT_NEAR(SunsetHourAngle(80.0 * std::numbers::pi / 180.0, SunOnDay(172).declination), std::numbers::pi, 1e-12);
  EXPECT_GT(ExtraterrestrialRadiation(80.0, 172), 40.0);
}

// Eq. 52 by hand, for Tmin 18 and Tmax 30 degrees Celsius under Example 8's
// Ra = 32.2 MJ m-2 day-1: Tmean = 24, Ra as evaporation 0.408 x 32.2 = 13.1376 mm/day,
// ET0 = 0.0023 x (24 + 17.8) x sqrt(12) x 13.1376
//     = 0.0023 x 41.8 x 3.464102 x 13.1376 = 4.3753 mm/day.
TEST(Evaporation, HargreavesWorkedByHand) {
  EXPECT_NEAR(HargreavesEvapotranspiration(18.0, 30.0, 32.2), 4.3753, 0.0001);
  // No range of temperature, no radiation, or a day below -17.8 degrees: nothing.
  EXPECT_EQ(HargreavesEvapotranspiration(20.0, 20.0, 32.2), 0.0);
  EXPECT_EQ(HargreavesEvapotranspiration(18.0, 30.0, 0.0), 0.0);
  EXPECT_EQ(HargreavesEvapotranspiration(-40.0, -30.0, 10.0), 0.0);
}

double Sum(const std::array<double, 24>& shares) { return std::accumulate(shares.begin(), shares.end(), 0.0); }

// At the equator near the March equinox the sun rises at 6 and sets at 18 solar
// time, and the sine of its elevation is cos(omega): the hour after solar noon holds
// sin(15 degrees) / 2 = 0.12941 of the day.
TEST(Evaporation, HourlySharesFollowTheSun) {
  const std::array<double, 24> greenwich = HourlySunShares(0.0, 0.0, 80);
  EXPECT_NEAR(Sum(greenwich), 1.0, 1e-12);
  EXPECT_NEAR(greenwich[12], std::sin(std::numbers::pi / 12) / 2, 1e-3);
  EXPECT_NEAR(greenwich[11], greenwich[12], 1e-12);
  for (int hour : {0, 1, 2, 3, 4, 19, 20, 21, 22, 23}) EXPECT_EQ(greenwich[hour], 0.0) << hour;
  // 90 degrees east: solar noon at 06 UTC, the same shares six hours earlier, the
  // night across 12 to 18 UTC.
  const std::array<double, 24> east = HourlySunShares(0.0, 90.0, 80);
  for (int hour = 0; hour < 24; ++hour) EXPECT_NEAR(east[hour], greenwich[(hour + 6) % 24], 1e-12) << hour;
  // West of Greenwich the day wraps over midnight UTC.
  const std::array<double, 24> west = HourlySunShares(-20.0, -150.0, 246);
  EXPECT_NEAR(Sum(west), 1.0, 1e-12);
  EXPECT_GT(west[22], 0.1);
  // Polar night: spread evenly.
  for (double share : HourlySunShares(80.0, 10.0, 355)) EXPECT_EQ(share, 1.0 / 24.0);
  // Polar day: the sun never sets, every hour has its share, the most at solar noon.
  const std::array<double, 24> midsummer = HourlySunShares(80.0, 0.0, 172);
  EXPECT_NEAR(Sum(midsummer), 1.0, 1e-12);
  EXPECT_GT(midsummer[0], 0.0);
  EXPECT_GT(midsummer[12], midsummer[0]);
}

}  // namespace

}  // namespace runoff
