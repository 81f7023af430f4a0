// The version that every program with options reports with --version.
#pragma once

#include <string>

const char* ProgramVersion();

// "NAME VERSION".
std::string ProgramVersionLine(const char* program);
