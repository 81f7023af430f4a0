// The model's cell geometry. Study-area cells are 30 arc-seconds square; the model
// takes 30 arc-seconds as 926.6 m from north to south everywhere, and from west to
// east as 926.6 m times the cosine of the cell centre's latitude, with 3.14 standing
// for pi. These exact values enter the results: the simulator's arithmetic with them
// must stay as it is written where they are used.
#pragma once

namespace runoff {

inline constexpr double kCellLengthMetres = 926.6;        // north to south
inline constexpr float kCellLengthMetresFloat = 926.6f;   // for the single-precision width
inline constexpr double kCellLengthSquared = 858587.56;   // 926.6², for the diagonal length
inline constexpr double kModelPi = 3.14;                  // the model's pi, not the full value
inline constexpr int kCellArcSeconds = 30;
inline constexpr double kCellDegrees = 1.0 / 120;         // 30 arc-seconds in degrees

// East-west width in metres of a cell whose centre lies at latitudeArcSeconds, as the
// simulator forms it: the argument in double (divided by 3600, then by 180, then
// times 3.14), the cosine rounded to single precision, the product in single
// precision.
float ModelCellWidth(float latitudeArcSeconds);

}  // namespace runoff
