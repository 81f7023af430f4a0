#include "hargreaves.h"

#include <algorithm>
#include <cmath>

namespace runoff {

double HargreavesEvapotranspiration(double minimumCelsius, double maximumCelsius, double radiationMegajoules) {
  const double range = std::max(0.0, maximumCelsius - minimumCelsius);
  const double mean = (maximumCelsius + minimumCelsius) / 2.0;
  // Below -17.8 degrees Celsius the equation turns negative: no evaporation.
  return std::max(0.0, 0.0023 * (mean + 17.8) * std::sqrt(range) * (0.408 * radiationMegajoules));
}

}  // namespace runoff
