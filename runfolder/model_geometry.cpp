#include "model_geometry.h"

#include <cmath>

namespace runoff {

float ModelCellWidth(float latitudeArcSeconds) {
  const float cosine =
      static_cast<float>(std::cos(double(latitudeArcSeconds) / 3600 / 180 * kModelPi));
  return cosine * kCellLengthMetresFloat;
}

}  // namespace runoff
