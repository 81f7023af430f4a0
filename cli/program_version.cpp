#include "program_version.h"

#include "runoff_version.h"

const char* ProgramVersion() { return RunoffVersion(); }

std::string ProgramVersionLine(const char* program) {
  return std::string(program) + " " + ProgramVersion();
}
