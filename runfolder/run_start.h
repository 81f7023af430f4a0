// The first day of a run, by the one rule that every tool after the simulator and
// the simulator's own dated outputs follow: the day given (a --start option), else
// the date in the heading of the first block of input/rain.dat (the preparation
// writes it there), else 2000-01-01.
#pragma once

#include <optional>
#include <string>

#include "civil_date.h"

namespace runoff {

enum class StartSource { Option, RainHeading, Default };

struct RunStart {
  CivilDate date;
  StartSource source = StartSource::Default;
};

// runFolder + "/" + relative.
std::string InRunFolder(const std::string& runFolder, const std::string& relative);

// The first day of the run in runFolder by the rule above; a rain file that cannot
// be read or whose first heading names no valid date gives the default.
RunStart FindRunStart(const std::string& runFolder, const std::optional<CivilDate>& given);

}  // namespace runoff
