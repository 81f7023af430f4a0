/*
 * Converts discharges to positions on a colour scale and back, and derives a scale's bounds from
 * the values. The two conversions undo each other only between the bounds, since the first one
 * clamps.
 */
#include "map_picture.h"

#include <algorithm>
#include <cmath>

namespace runoff {

double ScalePosition(const ColourScale& scale, double discharge) {
  const double value = std::clamp(discharge, scale.minimum, scale.maximum);
  if (scale.linear) return value;
  return scale.logarithmic ? std::log10(value) : std::sqrt(value);
}

double ScaleDischarge(const ColourScale& scale, double position) {
  if (scale.linear) return position;
  return scale.logarithmic ? std::pow(10.0, position) : position * position;
}

ColourScale AutomaticScale(const std::vector<float>& values, bool logarithmic) {
  double largest = 0, smallestPositive = 0;
  for (float v : values) {
    // Written as a negation so that NaN is skipped along with zero and the negative no-data cells.
    if (!(v > 0)) continue;
    largest = std::max(largest, double(v));
    if (smallestPositive == 0 || v < smallestPositive) smallestPositive = v;
  }
  ColourScale scale{logarithmic, 0, largest > 0 ? largest : 1};
  if (logarithmic) {
    scale.minimum = std::max(smallestPositive, scale.maximum * 1e-6);
    // If every positive value is 3, both bounds are 3; the minimum then becomes 0.3, which keeps
    // the scale one decade wide.
    if (!(scale.minimum < scale.maximum)) scale.minimum = scale.maximum / 10;
  }
  return scale;
}

}  // namespace runoff
