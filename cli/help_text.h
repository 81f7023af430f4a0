// The --help text as it is printed: lines longer than the terminal width of the
// manual (80 columns) are broken at a blank, and the words carried over join the
// line that continues them, or a new one at the same indentation. An option's
// text continues in the column where it starts after its name; prose at the
// margin. Examples ("  $ ...") and words longer than the room are never broken.
// The layout is the one help2man reads for the manual pages (option_mode.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runoff {

inline constexpr std::size_t kHelpWidth = 80;

std::string WrapHelpText(std::string_view text, std::size_t width = kHelpWidth);

}  // namespace runoff
