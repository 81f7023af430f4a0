// Numbers as the plotting and calibration tools print them in reports, titles and
// messages.
#pragma once

#include <string>

namespace runoff {

// "%.*f"; "n/a" when not finite.
std::string Fixed(double value, int decimals);
// "%.6g"; "n/a" when not finite.
std::string General(double value);

}  // namespace runoff
