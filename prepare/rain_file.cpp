/*
 * Checks and shifts calendar dates, zeroes rain values that are no amounts, and turns a rain stack
 * into the text of rain.dat and its grid parameters. FormatRainFile writes values as it finds
 * them, so ClearMissingRain has to run first on data that may hold gaps.
 */
#include "rain_file.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "run_parameters_text.h"

bool ParseDate(std::string_view text, CivilDate& date) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](std::size_t from, std::size_t length, auto& value) {
    const char* first = text.data() + from;
    auto result = std::from_chars(first, first + length, value);
    // A month such as "1x" parses as 1 but ends early, and the pointer test refuses it.
    return result.ec == std::errc{} && result.ptr == first + length;
  };
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                  std::chrono::day{day}};
  // Refuses days that the month lacks, such as 2023-02-29. On failure, date keeps its old value.
  if (!ymd.ok()) return false;
  date = {year, static_cast<int>(month), static_cast<int>(day)};
  return true;
}

CivilDate AddDays(const CivilDate& date, int days) {
  using namespace std::chrono;
  year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                     day{static_cast<unsigned>(date.day)}};
  // Counting in days carries over months and years: 2023-12-31 plus 1 is 2024-01-01.
  year_month_day later{sys_days{ymd} + std::chrono::days{days}};
  return {static_cast<int>(later.year()), static_cast<int>(static_cast<unsigned>(later.month())),
          static_cast<int>(static_cast<unsigned>(later.day()))};
}

std::int64_t ClearMissingRain(float* values, std::size_t count, bool hasNoData,
                              double noDataValue) {
  // Narrowed to float like the data; a double -9999.9 would not equal its float form.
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
  // North edge 10 with 4 rows of 0.5 gives south edge 8 and a first centre at 8.25.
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
  // An estimate that saves reallocations; longer text still fits.
  text.reserve(static_cast<std::size_t>(stack.values.size()) * 6 + 32 * stack.hours);
  const std::size_t frame = static_cast<std::size_t>(stack.columns) * stack.rows;
  char word[64];
  for (int hour = 0; hour < stack.hours; ++hour) {
    // Hour index 24 becomes hour 1 of the second day.
    CivilDate date = AddDays(start, hour / 24);
    std::snprintf(word, sizeof word, "%d %d %d %d 0 0\n", date.year, date.month, date.day,
                  hour % 24 + 1);
    text += word;
    const float* values = stack.values.data() + frame * static_cast<std::size_t>(hour);
    for (int row = 0; row < stack.rows; ++row) {
      for (int column = 0; column < stack.columns; ++column) {
        if (column > 0) text += ' ';
        auto result = std::to_chars(word, word + sizeof word,
                                    values[static_cast<std::size_t>(row) * stack.columns + column]);
        // to_chars adds no terminating zero, so the end comes from result.ptr.
        text.append(word, result.ptr);
      }
      text += '\n';
    }
  }
  return text;
}
