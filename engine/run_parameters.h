// The simulator's reading of "param-event.dat": all 22 values with the console
// echo, the range checks and the derived number of time steps per hour. The record
// and the file format are the run folder's (parameter_file.h).
#pragma once

#include <string>

#include "engine_log.h"
#include "parameter_file.h"

namespace runoff {

// Tells the opening line, reads and echoes the 22 values, then checks their
// ranges. Stops when the file cannot be opened, a value is missing or not a number
// (after the echo lines up to it), or a value lies outside its range.
RunParameters ReadRunParameters(const std::string& path, const EngineLog& log);

}  // namespace runoff
