/*
 * Joins a program's name and RunoffVersion's text with one blank.
 */
#include "program_version.h"

#include "runoff_version.h"

namespace runoff {

std::string ProgramVersionLine(std::string_view program) {
  return std::string(program) + " " + RunoffVersion();
}

}  // namespace runoff
