/*
 * Turns doubles into short text through a fixed local buffer, with NaN and infinities caught first
 * so that no printf spelling of them appears.
 */
#include "number_text.h"

#include <cmath>
#include <cstdio>

namespace runoff {

std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string General(double value) {
  if (!std::isfinite(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace runoff
