/*
 * Reads and writes rain blocks, each six heading integers followed by rows x columns values with
 * the northern row first. A reader is opened, gives its blocks in file order through
 * ReadRainBlock, and is closed by the caller. FirstHeadingDate goes through that whole cycle
 * itself to find the date of the first block.
 */
#include "rain_blocks.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace runoff {

bool HeadingDate(const RainBlockHeading& heading, CivilDate& date) {
  const int year = heading.values[0], month = heading.values[1], day = heading.values[2];
  // The heading holds plain integers as read, so the ranges are tested before the casts to
  // unsigned; ok() then rejects days such as 31 April.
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
  // Zero rows and columns make the value count 0, so only the heading is read and the null pointer
  // is not used.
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
  // Once one number fails, ok stops further scanning here and in the value loop; northFirst may
  // then be partly filled.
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
      // Writes the shortest digits that read back as the same float, into the buffer already used
      // for the heading.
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
