// Reference evapotranspiration by the Hargreaves equation, FAO Irrigation and
// Drainage Paper 56, eq. 52: ET0 = 0.0023 (Tmean + 17.8) (Tmax - Tmin)^0.5 Ra, with
// temperatures in degrees Celsius, Tmean = (Tmax + Tmin) / 2, and Ra the day's
// extraterrestrial radiation as evaporation equivalent in mm day-1 (0.408 Ra in
// MJ m-2 day-1, eq. 20). The result is in mm day-1.
#pragma once

namespace runoff {

// mm day-1 from the day's minimum and maximum 2 m temperature (degrees Celsius) and
// Ra in MJ m-2 day-1. A maximum below the minimum gives 0.
double HargreavesEvapotranspiration(double minimumCelsius, double maximumCelsius, double radiationMegajoules);

}  // namespace runoff
