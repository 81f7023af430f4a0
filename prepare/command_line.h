// Command lines of the preparation programs, read by the one option parser
// (cli/arguments.h): each parser gives the options of a run or the request for the
// help or the version, and throws UsageError for every argument it cannot use.
// Options may stand before, between or after the operands, as "--name value" or
// "--name=value"; "--" ends the options.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "d8_codes.h"
#include "option_mode.h"
#include "depression_breach.h"
#include "outlets.h"
#include "parameter_maps.h"
#include "rain_file.h"
#include "rain_step_options.h"

namespace runoff {

struct BasinOptions {
  Request request = Request::Run;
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
  ParameterMapRequest maps;                  // empty: no topoData/parameters.nc
};

struct RainOptions {
  Request request = Request::Run;
  std::vector<std::string> rainPaths;  // one or more rain files, in any order
  std::string runFolder;
  CivilDate start;                     // of a stack without time axis, or the run's first day
  bool startGiven = false;
  CivilDate end;                       // the run's last day
  bool endGiven = false;
  std::string variable;                // empty: chosen from the file
  std::string units;                   // empty: the file's own
  RainStepReading steps;               // de-accumulation and spreading of long steps
  StampChoice stamp = StampChoice::File;  // what stamps without bounds mark
  MissingRain missing = MissingRain::Zero;  // missing values written as 0, or refused
  GridOption grid;  // --grid
  bool netcdfRain = false;             // --rain-format nc: input/rain.nc instead of rain.dat
};

struct StormOptions {
  Request request = Request::Run;
  std::string runFolder;
  std::string stackPath;
  int days = 2;
  double spacing = 0.05;
};

// The programs' names, usage and help texts.
extern const ProgramText kBasinProgram;
extern const ProgramText kRainProgram;
extern const ProgramText kStormProgram;

BasinOptions ParseBasinArguments(CommandLine line);
RainOptions ParseRainArguments(CommandLine line);
StormOptions ParseStormArguments(CommandLine line);

}  // namespace runoff
