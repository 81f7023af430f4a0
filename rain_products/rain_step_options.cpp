#include "rain_step_options.h"

namespace runoff {

bool TakeRainStepOption(CommandLine& line, const Argument& argument, RainStepReading& reading) {
  if (argument.name == "--deaccumulate") {
    const std::string value = OptionValue(line, argument);
    if (value == "daily") {
      reading.accumulation = RainAccumulation::Daily;
    } else if (value == "forecast") {
      reading.accumulation = RainAccumulation::Forecast;
    } else {
      FailUsage("--deaccumulate takes daily or forecast, not \"" + value + "\"");
    }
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
