#include "colour_ramp.h"

#include <cmath>

namespace runoff {

int ColourIndex(float value, float minimumDischarge, float maximumDischarge) {
  if (value < 0.0f) return kBlackIndex;
  // Differences, quotient and square root in single precision; only the product
  // with 255 is formed in double. Do not widen earlier.
  const float share = (value - minimumDischarge) / (maximumDischarge - minimumDischarge);
  const float root = std::sqrt(share);
  const double product = static_cast<double>(root) * 255.0;
  if (!(product >= -2147483648.0 && product < 2147483648.0)) return kBlackIndex;
  return static_cast<int>(product);
}

Colour ColourRamp(int v) {
  if (v < 0) return {0, 0, 0};
  if (v <= 63) return {0, static_cast<std::uint8_t>(4 * v), 252};
  if (v <= 127) return {0, 252, static_cast<std::uint8_t>(508 - 4 * v)};
  if (v <= 191) return {static_cast<std::uint8_t>(4 * v - 512), 252, 0};
  if (v <= 255) return {252, static_cast<std::uint8_t>(1020 - 4 * v), 0};
  return {252, 252, 0};
}

}  // namespace runoff
