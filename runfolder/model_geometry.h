// The model's cell geometry. Study-area cells are 30 arc-seconds square; the model
// takes 30 arc-seconds as 926.6 m from north to south everywhere, and from west to
// east as 926.6 m times the cosine of the cell centre's latitude, with 3.14 standing
// for pi. These exact values enter the results: the simulator's arithmetic with them
// must stay as it is written where they are used.
#pragma once

#include <cstdint>

#include "parameter_file.h"

namespace runoff {

inline constexpr double kCellLengthMetres = 926.6;        // north to south
inline constexpr float kCellLengthMetresFloat = 926.6f;   // for the single-precision width
inline constexpr double kCellLengthSquared = 858587.56;   // 926.6², for the diagonal length
inline constexpr double kModelPi = 3.14;                  // the model's pi, not the full value
inline constexpr int kCellArcSeconds = 30;
inline constexpr double kCellsPerDegree = 3600.0 / kCellArcSeconds;  // 120, exactly
inline constexpr double kCellDegrees = kCellArcSeconds / 3600.0;     // the nearest double to 1/120

// East-west width in metres of a cell whose centre lies at latitudeArcSeconds, as the
// simulator forms it: the argument in double (divided by 3600, then by 180, then
// times 3.14), the cosine rounded to single precision, the product in single
// precision.
float ModelCellWidth(float latitudeArcSeconds);

// The area in square metres that the model gives a cell of stored row rowFromSouth
// (from 0 at the south) of a study area whose south-west corner lies at
// southLatitude (value 4 of param-event.dat, in single precision): 926.6 m times the
// width the simulator gives the cell (its centre's latitude formed as the simulator
// forms it). Every tool that tells a basin's area sums these.
double ModelCellArea(float southLatitude, std::int64_t rowFromSouth);

// The cell of a study area of columns x rows cells, south-west corner (west, south)
// in degrees, that holds the point (longitude, latitude): column and row indices
// from 0 at the west and at the south. The offsets from the corner are multiplied by
// the exact 120 cells a degree (dividing by the rounded 1/120 could push a point on
// an edge into the cell before it), so a point on a cell's western or southern edge
// belongs to it. False when the point lies outside the area.
bool CellOfPoint(double west, double south, int columns, int rows, double longitude,
                 double latitude, int& columnIndex, int& rowIndex);

// Centre of stored row index i (from 0 at the south) and of column index j (from 0
// at the west), in degrees, and edge e (0 .. rows or columns) of the cells: the south
// or west edge of index e. The south-west corner is taken as the simulator keeps it
// (values 3 and 4 of param-event.dat in single precision, widened to double), so
// that a cell stands where the simulator put it; stored row i has its centre at
// corner + (i + 0.5)/120 degree north.
double CellCentreLatitude(const RunParameters& parameters, int rowIndex);
double CellCentreLongitude(const RunParameters& parameters, int columnIndex);
double CellEdgeLatitude(const RunParameters& parameters, int edgeIndex);
double CellEdgeLongitude(const RunParameters& parameters, int edgeIndex);

}  // namespace runoff
