// The version that every program with options reports with --version.
#pragma once

#include <string>

namespace runoff {

const char* ProgramVersion();

// "NAME VERSION".
std::string ProgramVersionLine(const char* program);

}  // namespace runoff
