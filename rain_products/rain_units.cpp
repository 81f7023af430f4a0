#include "rain_units.h"

#include <string>

#include "stop.h"
#include "units.h"

namespace runoff {

RainUnits RainUnitsOf(std::string_view text, std::string_view context) {
  const std::string problem = UnitProblem(text);
  if (!problem.empty()) {
    Stop(std::string(context) + ": " + problem + "; give the units with --units");
  }
  // A mass per area and time in kg m-2 h-1 is numerically mm/h of water; a mass per
  // area in kg m-2 is mm.
  const struct {
    const char* unit;
    RainQuantity quantity;
  } targets[] = {{"mm/h", RainQuantity::Rate},
                 {"kg m-2 h-1", RainQuantity::Rate},
                 {"mm", RainQuantity::Amount},
                 {"kg m-2", RainQuantity::Amount}};
  for (const auto& target : targets) {
    if (!AreConvertible(text, target.unit)) continue;
    const UnitConverter converter = UnitConverterOrStop(text, target.unit, context);
    if (converter.offset != 0.0) break;
    return {target.quantity, converter.factor};
  }
  Stop(std::string(context) + ": the units \"" + std::string(text) +
       "\" are neither a rain rate (such as mm/h or kg m-2 s-1) nor an amount (such as m, mm "
       "or kg m-2)");
}

}  // namespace runoff
