// The three preparation programs' runs, each from its parsed command line:
// prepare_basin (elevation model to run folder), prepare_rain (rain stack to
// input/rain.dat and the rain grid of param-event.dat) and make_storm (the example
// storm as a rain stack). Each prints its progress and a summary on the console and
// stops with a message (status 1) on any problem with its inputs.
#pragma once

#include "command_line.h"

namespace runoff {

void PrepareBasin(const BasinOptions& options);
void PrepareRain(const RainOptions& options);
void MakeStorm(const StormOptions& options);

}  // namespace runoff
