/*
 * Parses the command-line options for rain steps and the rain grid. Each Take function returns
 * false and leaves its result alone when the argument is not its own, so a caller can offer the
 * argument to one after another; a value it does not know ends in FailUsage.
 */
#include "rain_step_options.h"

namespace runoff {

bool TakeRainStepOption(CommandLine& line, const Argument& argument, RainStepReading& reading) {
  if (argument.name == "--deaccumulate") {
    const std::string value = OptionValue(line, argument);
    if (value == "daily") {
      reading.accumulation = RainAccumulation::Daily;
    } else if (value == "forecast") {
      reading.accumulation = RainAccumulation::Forecast;
    } else if (value == "none") {
      reading.accumulation = RainAccumulation::None;
      reading.notAccumulated = true;
    } else {
      FailUsage("--deaccumulate takes daily, forecast or none, not \"" + value + "\"");
    }
    // The last --deaccumulate wins: daily or forecast after none clears the flag again.
    if (value != "none") reading.notAccumulated = false;
    return true;
  }
  if (argument.name == "--disaggregate") {
    const std::string value = OptionValue(line, argument);
    if (value != "uniform") FailUsage("--disaggregate takes uniform, not \"" + value + "\"");
    reading.disaggregateUniform = true;
    return true;
  }
  return false;
}

bool TakeGridOption(CommandLine& line, const Argument& argument, GridOption& grid) {
  if (argument.name != "--grid") return false;
  const std::string value = OptionValue(line, argument);
  if (value == "source") {
    grid = {GridRequest::Source, 0.0};
  } else if (value == "study") {
    grid = {GridRequest::Study, 0.0};
  } else {
    double degrees = 0.0;
    try {
      degrees = ParseReal(argument.name, value);
    } catch (const UsageError&) {
      // Text that is no number becomes 0, which the range test refuses, so the user sees the
      // message that lists the choices.
      degrees = 0.0;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(degrees >= 0.001 && degrees <= 5.0)) {
      FailUsage("--grid takes source, study or a spacing in degrees from 0.001 to 5, not \"" + value + "\"");
    }
    grid = {GridRequest::Degrees, degrees};
  }
  return true;
}

const char* AccumulationOptionText(RainAccumulation accumulation) {
  switch (accumulation) {
    case RainAccumulation::Daily: return "--deaccumulate daily";
    case RainAccumulation::Forecast: return "--deaccumulate forecast";
    case RainAccumulation::None: break;
  }
  return "";
}

}  // namespace runoff
