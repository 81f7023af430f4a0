// The version line that every program prints with --version ("NAME VERSION", the
// version being the build's, version/runoff_version.h), and that help2man reads
// for the manual pages. Results that record their maker (the export's "source")
// take the same line.
#pragma once

#include <string>
#include <string_view>

namespace runoff {

// "NAME VERSION".
std::string ProgramVersionLine(std::string_view program);

}  // namespace runoff
