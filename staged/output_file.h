// The text files the tools after the simulator write (tables, reports, parameter
// files): written under a temporary name next to the final one, then renamed, so
// that a failure never leaves a half-written file under the final name.
#pragma once

#include <string>

namespace runoff {

// Stops with "PATH cannot be written." when the file cannot be written or renamed.
void WriteOutputFile(const std::string& path, const std::string& text);

}  // namespace runoff
