// The members of an ensemble forecast file, read as prepare_rain reads the rain
// products (rain_source.h, hourly_rain.h): the variable, its units and its time axis
// from the file, each member selected along the file's member dimension ("number",
// "realization", ...). The forecast's hours are the whole UTC days the file covers;
// its rain grid (rain_regrid.h, the product's own cells over the study area by
// default) must be the run folder's rain grid (values 5 to 10 of param-event.dat),
// which is what prepare_rain gives a run folder from a file of the same product.
// The steps become hours as prepare_rain makes them with the same options
// (rain_step_options.h): amounts accumulated from the forecast's start with
// --deaccumulate forecast, steps of 3 or 6 hours with --disaggregate uniform.
#pragma once

#include <string>

#include "member_rain.h"
#include "parameter_file.h"
#include "rain_step_options.h"

namespace runoff {

// Stops, naming the file, when it cannot be read as rain, holds fewer members than
// memberLimit, or lies on another rain grid than the run folder's.
EnsembleRain ReadForecastFile(const std::string& path, const std::string& runFolder,
                              const RunParameters& parameters, int memberLimit, int windowHours,
                              const RainStepReading& steps);

}  // namespace runoff
