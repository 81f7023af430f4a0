// The command line of prepare_pet, read by the one option parser (cli/arguments.h):
// the options of a run or the request for the help or the version; UsageError for
// every argument it cannot use.
#pragma once

#include <string>
#include <vector>

#include "arguments.h"
#include "civil_date.h"
#include "option_mode.h"
#include "rain_step_options.h"

namespace runoff {

// product: a potential evapotranspiration or potential evaporation variable read as
// rain is read; hargreaves: FAO-56's Hargreaves equation from 2 m temperature.
enum class PetMethod { Product, Hargreaves };

struct PetOptions {
  Request request = Request::Run;
  std::vector<std::string> paths;  // one or more files, in any order
  std::string runFolder;
  PetMethod method = PetMethod::Product;
  std::string variable;            // empty: chosen from the file
  std::string units;               // empty: the file's own
  RainStepReading steps;           // product: de-accumulation and spreading
  GridOption grid;  // --grid, as prepare_rain's
  CivilDate start;
  bool startGiven = false;
  CivilDate end;
  bool endGiven = false;
};

extern const ProgramText kPetProgram;

PetOptions ParsePetArguments(CommandLine line);

}  // namespace runoff
