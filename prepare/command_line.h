// Command lines of the preparation programs. Each parser returns the options of a
// run, or prints the help or the version and ends the program with status 0, or
// stops with a message (status 1) for every argument it cannot use. Options may
// stand before, between or after the positional arguments, as "--name value" or
// "--name=value"; "--" ends the options.
#pragma once

#include <string>
#include <vector>

#include "d8_codes.h"
#include "depression_breach.h"
#include "outlets.h"
#include "rain_file.h"

namespace runoff {

struct BasinOptions {
  std::string demPath;
  std::string runFolder;
  std::string directionsPath;  // empty: derive the directions
  DirectionCodes codes = DirectionCodes::System;
  int minCells = 100;
  bool breach = false;                       // breach depressions before filling
  int breachLength = kDefaultBreachLength;   // longest channel, in cells
  std::string sinksPath;                     // empty: no sinks
  std::vector<OutletPoint> outlets;          // empty: every basin of the model
  int snapCells = 0;
  int streamCells = 0;                       // 0: the channel threshold
  bool geotiff = false;
  bool resample = false;
};

struct RainOptions {
  std::string stackPath;
  std::string runFolder;
  CivilDate start;
};

struct StormOptions {
  std::string runFolder;
  std::string stackPath;
  int days = 2;
  double spacing = 0.05;
};

BasinOptions ParseBasinArguments(int argc, const char* const* argv);
RainOptions ParseRainArguments(int argc, const char* const* argv);
StormOptions ParseStormArguments(int argc, const char* const* argv);

// "NAME VERSION", the version being RunoffVersion(): the git description of the
// source when the program was built.
std::string VersionLine(const char* program);

}  // namespace runoff
