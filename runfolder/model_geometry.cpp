#include "model_geometry.h"

#include <cmath>

namespace runoff {

float ModelCellWidth(float latitudeArcSeconds) {
  const float cosine =
      static_cast<float>(std::cos(double(latitudeArcSeconds) / 3600 / 180 * kModelPi));
  return cosine * kCellLengthMetresFloat;
}

bool CellOfPoint(double west, double south, int columns, int rows, double longitude,
                 double latitude, int& columnIndex, int& rowIndex) {
  const double column = std::floor((longitude - west) * kCellsPerDegree);
  const double row = std::floor((latitude - south) * kCellsPerDegree);
  if (!(column >= 0 && column < columns && row >= 0 && row < rows)) return false;
  columnIndex = static_cast<int>(column);
  rowIndex = static_cast<int>(row);
  return true;
}

}  // namespace runoff
