#include "program_version.h"

const char* ProgramVersion() { return "0.2.0"; }

std::string ProgramVersionLine(const char* program) {
  return std::string(program) + " " + ProgramVersion();
}
