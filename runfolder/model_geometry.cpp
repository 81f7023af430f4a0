/*
 * Converts between cell indices of the study area and degrees, and gives cells their size in
 * metres. The area goes through the single-precision width, while centres and edges add a multiple
 * of 1/120 degree to the corner widened from float. Nothing here keeps state, so the calls need no
 * order.
 */
#include "model_geometry.h"

#include <cmath>

namespace runoff {

float ModelCellWidth(float latitudeArcSeconds) {
  const float cosine =
      static_cast<float>(std::cos(double(latitudeArcSeconds) / 3600 / 180 * kModelPi));
  return cosine * kCellLengthMetresFloat;
}

double ModelCellArea(float southLatitude, std::int64_t rowFromSouth) {
  // Single precision, added left to right, as the simulator places its cells.
  const float latitude = southLatitude * 3600 + 15 + static_cast<float>(rowFromSouth * kCellArcSeconds);
  // With the corner at 5 degrees, row 0 has its centre at 5 * 3600 + 15 + 0 = 18015 arc-seconds.
  return kCellLengthMetres * double(ModelCellWidth(latitude));
}

bool CellOfPoint(double west, double south, int columns, int rows, double longitude,
                 double latitude, int& columnIndex, int& rowIndex) {
  const double column = std::floor((longitude - west) * kCellsPerDegree);
  const double row = std::floor((latitude - south) * kCellsPerDegree);
  // The negated form also refuses NaN, for which every comparison is false. The test must precede
  // the casts, which are undefined for values outside int; on false the outputs stay untouched.
  if (!(column >= 0 && column < columns && row >= 0 && row < rows)) return false;
  columnIndex = static_cast<int>(column);
  rowIndex = static_cast<int>(row);
  return true;
}

namespace {

// The corner as the simulator holds it (single precision), widened without change.
double CornerLatitude(const RunParameters& p) { return static_cast<double>(p.areaSouthWestLatitude); }
double CornerLongitude(const RunParameters& p) { return static_cast<double>(p.areaSouthWestLongitude); }

}  // namespace

double CellCentreLatitude(const RunParameters& p, int rowIndex) {
  return CornerLatitude(p) + (rowIndex + 0.5) / kCellsPerDegree;
}

double CellCentreLongitude(const RunParameters& p, int columnIndex) {
  return CornerLongitude(p) + (columnIndex + 0.5) / kCellsPerDegree;
}

double CellEdgeLatitude(const RunParameters& p, int edgeIndex) {
  return CornerLatitude(p) + edgeIndex / kCellsPerDegree;
}

double CellEdgeLongitude(const RunParameters& p, int edgeIndex) {
  return CornerLongitude(p) + edgeIndex / kCellsPerDegree;
}

}  // namespace runoff
