#include "d8_codes.h"

namespace runoff {

namespace {
// Esri code of each system code 0 to 8.
constexpr int kEsriOfSystem[9] = {0, 64, 128, 1, 2, 4, 8, 16, 32};
}  // namespace

int ToSystemCode(std::int64_t value, DirectionCodes codes) {
  if (codes == DirectionCodes::System) {
    return value >= 0 && value <= 8 ? static_cast<int>(value) : -1;
  }
  for (int code = 0; code <= 8; ++code) {
    if (kEsriOfSystem[code] == value) return code;
  }
  return -1;
}

int ToEsriCode(int systemCode) { return kEsriOfSystem[systemCode]; }

}  // namespace runoff
