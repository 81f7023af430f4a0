#include "program_version.h"

#include "runoff_version.h"

namespace runoff {

const char* ProgramVersion() { return RunoffVersion(); }

std::string ProgramVersionLine(const char* program) {
  return std::string(program) + " " + ProgramVersion();
}

}  // namespace runoff
