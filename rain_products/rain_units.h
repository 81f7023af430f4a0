// The units of a rain variable, as UDUNITS-2 reads them: either a rate (mm/h,
// "mm hr-1", "kg m-2 s-1", "m s-1", "mm/day", ...) or an amount per time step (m, mm,
// "kg m-2"). Water is 1000 kg m-3, so a mass per area of 1 kg m-2 is 1 mm of water:
// that is physics, applied here, not a unit rule.
#pragma once

#include <string_view>

namespace runoff {

enum class RainQuantity { Rate, Amount };

struct RainUnits {
  RainQuantity quantity = RainQuantity::Rate;
  double factor = 1.0;  // value * factor: mm/h for a rate, mm for an amount
};

// Stops with "context: ..." when text is no unit, or neither a rate nor an amount of
// rain (a length, a mass per area, or either per time).
RainUnits RainUnitsOf(std::string_view text, std::string_view context);

}  // namespace runoff
