// The plume of a gauge (PNG through PLplot's cairo driver): every member's hourly
// hydrograph as a thin line, the band from the members' 10 to their 90 percent
// point hour by hour with the median, the return levels as dashed lines named by
// their period, dates on the time axis and the gauge in the title.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct GaugePlume {
  std::string title;
  int members = 0;
  std::size_t hours = 0;
  const float* series = nullptr;  // m3/s, [member][hour]
  std::vector<std::pair<int, float>> levels;  // return period (years), m3/s
};

// The members' percentile point (0 to 100) of each hour.
std::vector<double> HourlyPercentile(const GaugePlume& plume, double percent);

// Stops when the file cannot be written.
void DrawPlume(const std::string& path, const GaugePlume& plume, const CivilDate& start);

}  // namespace runoff
