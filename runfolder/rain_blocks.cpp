#include "rain_blocks.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace runoff {

bool ParseDate(std::string_view text, CivilDate& date) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](std::size_t from, std::size_t length, auto& value) {
    const char* first = text.data() + from;
    auto result = std::from_chars(first, first + length, value);
    return result.ec == std::errc{} && result.ptr == first + length;
  };
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                  std::chrono::day{day}};
  if (!ymd.ok()) return false;
  date = {year, static_cast<int>(month), static_cast<int>(day)};
  return true;
}

CivilDate AddDays(const CivilDate& date, int days) {
  using namespace std::chrono;
  year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                     day{static_cast<unsigned>(date.day)}};
  year_month_day later{sys_days{ymd} + std::chrono::days{days}};
  return {static_cast<int>(later.year()), static_cast<int>(static_cast<unsigned>(later.month())),
          static_cast<int>(static_cast<unsigned>(later.day()))};
}

std::string FormatDate(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

bool HeadingDate(const RainBlockHeading& heading, CivilDate& date) {
  const int year = heading.values[0], month = heading.values[1], day = heading.values[2];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  std::chrono::year_month_day ymd{std::chrono::year{year},
                                  std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return false;
  date = {year, month, day};
  return true;
}

bool FirstHeadingDate(const std::string& path, CivilDate& date) {
  RainFileReader reader;
  if (!OpenRainFile(reader, path)) return false;
  RainBlockHeading heading;
  const bool read = ReadRainBlock(reader, 0, 0, heading, nullptr);
  CloseRainFile(reader);
  return read && HeadingDate(heading, date);
}

bool OpenRainFile(RainFileReader& reader, const std::string& path) {
  return OpenTextScanner(reader.scanner, path);
}

void CloseRainFile(RainFileReader& reader) { CloseTextScanner(reader.scanner); }

bool ReadRainBlock(RainFileReader& reader, int rows, int columns, RainBlockHeading& heading,
                   float* northFirst) {
  bool ok = true;
  for (int& value : heading.values) ok = ok && ScanInt(reader.scanner, value);
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  for (std::size_t i = 0; i < count && ok; ++i) ok = ScanFloat(reader.scanner, northFirst[i]);
  return ok;
}

void AppendRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns) {
  char word[64];
  std::snprintf(word, sizeof word, "%d %d %d %d %d %d\n", heading.values[0], heading.values[1],
                heading.values[2], heading.values[3], heading.values[4], heading.values[5]);
  text += word;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) text += ' ';
      auto result = std::to_chars(
          word, word + sizeof word,
          northFirst[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)]);
      text.append(word, result.ptr);
    }
    text += '\n';
  }
}

RainBlockHeading DatedHeading(const CivilDate& date, int hour) {
  return RainBlockHeading{{date.year, date.month, date.day, hour, 0, 0}};
}

}  // namespace runoff
