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

const char* AccumulationOptionText(RainAccumulation accumulation) {
  switch (accumulation) {
    case RainAccumulation::Daily: return "--deaccumulate daily";
    case RainAccumulation::Forecast: return "--deaccumulate forecast";
    case RainAccumulation::None: break;
  }
  return "";
}

}  // namespace runoff
