/*
 * Turns a RainStack into what a run folder needs: cleared values, the parameter texts of its grid
 * and the dated text of the rain file. The three functions share no state.
 */
#include "rain_file.h"

#include <cmath>

#include "parameter_file.h"

namespace runoff {

std::int64_t ClearMissingRain(float* values, std::size_t count, bool hasNoData,
                              double noDataValue) {
  // Narrowed to float like the values, since a marker such as -9999.9 would not equal its float
  // copy when compared as double.
  const float marker = static_cast<float>(noDataValue);
  std::int64_t cleared = 0;
  for (std::size_t i = 0; i < count; ++i) {
    float& value = values[i];
    if (std::isnan(value) || value < 0.0f || (hasNoData && value == marker)) {
      value = 0.0f;
      ++cleared;
    }
  }
  return cleared;
}

std::vector<std::string> RainGridParameterValues(const RainStack& stack) {
  // The stack stores outer edges, the parameters want cell centres, hence the half cells added
  // below.
  const double southLatitude = stack.northLatitude - stack.rows * stack.cellSizeY;
  return {std::to_string(stack.columns),
          std::to_string(stack.rows),
          FormatDegrees(stack.cellSizeX),
          FormatDegrees(stack.cellSizeY),
          FormatDegrees(stack.westLongitude + stack.cellSizeX / 2),
          FormatDegrees(southLatitude + stack.cellSizeY / 2),
          std::to_string(stack.hours / 24)};
}

std::string FormatRainFile(const RainStack& stack, const CivilDate& start) {
  std::string text;
  text.reserve(static_cast<std::size_t>(stack.values.size()) * 6 + 32 * stack.hours);
  const std::size_t frame = static_cast<std::size_t>(stack.columns) * stack.rows;
  for (int hour = 0; hour < stack.hours; ++hour) {
    // Hour 25 of the stack is a day after start, 25 % 24 + 1 = hour 2.
    AppendRainBlock(text, DatedHeading(AddDays(start, hour / 24), hour % 24 + 1),
                    stack.values.data() + frame * static_cast<std::size_t>(hour), stack.rows,
                    stack.columns);
  }
  return text;
}

}  // namespace runoff
