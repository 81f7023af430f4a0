// The picture renderer's program entry. Without arguments it is the dialogue, run
// inside a run's output/ folder. With arguments it asks nothing (option_mode.h):
//
//   discharge_image [--range MIN,MAX | --auto] [--hours A-B] [RUN_FOLDER]
//
// RUN_FOLDER is the run folder (holding param-event.dat and output/; default: the
// current folder); the program works inside its output/ and writes output/image/ as
// the dialogue does. --range is the range the dialogue's "y" answer types (which
// asks for the maximum first; the option takes MIN,MAX like discharge_map), --auto
// (the default) the range it finds in all hours; the pictures are those the dialogue
// gives for that range, byte for byte, and with --hours only those of hours A to B.
// The console is the dialogue's without its questions.
#pragma once

#include <cstdint>
#include <string>

#include "option_mode.h"

namespace runoff {

struct ImageCommand {
  Request request = Request::Run;
  bool typedRange = false;
  float maximumDischarge = 0, minimumDischarge = 0;
  std::int64_t firstHour = 1, lastHour = -1;  // lastHour -1: up to the last hour
  std::string runFolder = ".";
};

// Throws UsageError for every argument it cannot use.
ImageCommand ParseImageCommand(int argc, const char* const* argv);

// The whole program: the dialogue without arguments, the option mode with them.
int RunImageProgram(int argc, const char* const* argv);

}  // namespace runoff
