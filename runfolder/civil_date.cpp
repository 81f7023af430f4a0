/*
 * Converts between YYYY-MM-DD text and CivilDate and steps dates by whole days. Month lengths and
 * leap years are left to std::chrono, and date is written only when the whole text has passed.
 */
#include "civil_date.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace runoff {

bool ParseDate(std::string_view text, CivilDate& date) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The length is tested first, so the fixed offsets here and below stay inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](std::size_t from, std::size_t length, auto& value) {
    // The end pointer must be reached as well, otherwise "1x" would pass as month 1.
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
  // Counting in sys_days carries over months and years: 2023-12-31 plus 1 gives 2024-01-01.
  year_month_day later{sys_days{ymd} + std::chrono::days{days}};
  return {static_cast<int>(later.year()), static_cast<int>(static_cast<unsigned>(later.month())),
          static_cast<int>(static_cast<unsigned>(later.day()))};
}

std::string FormatDate(const CivilDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace runoff
