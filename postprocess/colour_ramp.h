// The picture colours: a colour index on a square-root scale between the display
// minimum and maximum (0 at the minimum, 255 at the maximum, above 255 beyond the
// maximum, negative for black), and the five-band ramp blue, cyan, green, yellow,
// red that turns an index into a colour.
//
// The brightest component is 252, not 255, and an index above 255 is yellow, not
// red. The index is computed in single precision up to the square root (see
// ColourIndex); widening earlier changes the index at band edges.
#pragma once

#include <cstdint>

namespace runoff {

// Index of cells drawn black: cells without data and the frame line.
constexpr int kBlackIndex = -999;

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// 255 x sqrt((q - min) / (max - min)), truncated toward zero; kBlackIndex for a
// negative value, and a negative index whenever the product is not a number or
// does not fit an int (a value below the minimum, a value that is not finite).
int ColourIndex(float value, float minimumDischarge, float maximumDischarge);

Colour ColourRamp(int index);

}  // namespace runoff
