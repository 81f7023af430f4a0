// Days of the proleptic Gregorian calendar, as the rain file's headings, the run
// dates of the tools and the exported time axis name them; the arithmetic is
// std::chrono's.
#pragma once

#include <string>
#include <string_view>

namespace runoff {

struct CivilDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};

// Reads YYYY-MM-DD; false when the text is no valid date.
bool ParseDate(std::string_view text, CivilDate& date);
// The date days after date.
CivilDate AddDays(const CivilDate& date, int days);
// "YYYY-MM-DD".
std::string FormatDate(const CivilDate& date);

}  // namespace runoff
