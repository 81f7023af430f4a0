// How the time steps of a rain product become hours, as the command lines of
// prepare_rain and runoff_ensemble give it: one parser, so that the options mean the
// same in both.
//
//   --deaccumulate daily      amounts accumulated from 00 UTC through each day and
//                             reset at 00 UTC (ERA5-Land's hourly tp)
//   --deaccumulate forecast   amounts accumulated from the forecast's start (its base
//                             time) through each step and never reset over the
//                             horizon (the tp of ensemble forecasts)
//   --deaccumulate none       the values are the amounts of their own steps as they
//                             stand, even where they rise like a running total (a
//                             storm that grows through its one day of data)
//   --disaggregate uniform    each step longer than an hour spread evenly over its
//                             hours
//
// What each does to the steps is hourly_rain.h's (rain_products/).
#pragma once

#include "arguments.h"

namespace runoff {

enum class RainAccumulation { None, Daily, Forecast };

struct RainStepReading {
  RainAccumulation accumulation = RainAccumulation::None;
  // Asked for with --deaccumulate none: values that look like a running total are
  // taken as they stand instead of refused.
  bool notAccumulated = false;
  bool disaggregateUniform = false;
};

// Takes the argument when it is --deaccumulate or --disaggregate (reading its value
// from line; UsageError for a value they do not take); false for any other.
bool TakeRainStepOption(CommandLine& line, const Argument& argument, RainStepReading& reading);

// The rain grid asked for with --grid, as prepare_rain and prepare_pet take it: the
// default of the files' kind, the files' own points (source), the study area's
// cells (study), or a spacing in degrees from 0.001 to 5.
enum class GridRequest { Default, Source, Study, Degrees };
struct GridOption {
  GridRequest request = GridRequest::Default;
  double degrees = 0.0;  // Degrees: the spacing
};

// Takes the argument when it is --grid (UsageError for a value it does not take);
// false for any other.
bool TakeGridOption(CommandLine& line, const Argument& argument, GridOption& grid);

// What a stamp without bounds marks, as prepare_rain's --stamp says: the file's own
// convention (a product's, else the end), or the start or the end of its interval.
enum class StampChoice { File, Start, End };

// What becomes of missing (and negative) source values, as prepare_rain's --missing
// says: written as 0 and listed by hour, or refused.
enum class MissingRain { Zero, Refuse };

// "--deaccumulate daily", "--deaccumulate forecast", for messages.
const char* AccumulationOptionText(RainAccumulation accumulation);

}  // namespace runoff
