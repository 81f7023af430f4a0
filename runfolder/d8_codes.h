// D8 flow directions: the neighbour into which a cell drains.
//
// This system's codes, with row 0 in the north: 1 north, 2 north-east, 3 east,
// 4 south-east, 5 south, 6 south-west, 7 west, 8 north-west, and 0 for a cell that
// drains off the grid or into a cell without data (an outlet).
//
// Many GIS tools use the powers of two instead, starting in the east and turning
// clockwise: 1 east, 2 south-east, 4 south, 8 south-west, 16 west, 32 north-west,
// 64 north, 128 north-east ("esri" codes here); 0 is an outlet there too.
#pragma once

#include <cstdint>

namespace runoff {

enum class DirectionCodes { System, Esri };

// Row and column steps of the system's codes 1 to 8 (index 0: no step).
inline constexpr int kRowStep[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kColumnStep[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

// The system code for value in the given convention; -1 when value is no code of
// that convention (such as 3 among the esri codes, or 9 among the system's).
int ToSystemCode(std::int64_t value, DirectionCodes codes);
// The esri code for a system code 0 to 8.
int ToEsriCode(int systemCode);

// Index of the neighbour of cell (row, column) that a system code 1 to 8 names, or
// -1 when that neighbour lies outside a rows x columns grid.
inline std::int64_t NeighbourIndex(int row, int column, int code, int rows, int columns) {
  int r = row + kRowStep[code];
  int c = column + kColumnStep[code];
  if (r < 0 || r >= rows || c < 0 || c >= columns) return -1;
  return std::int64_t{r} * columns + c;
}

}  // namespace runoff
