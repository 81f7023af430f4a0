// Hourly rain in mm/h from the time steps of one or more rain files, hour by hour.
//
// - The run covers the whole UTC days that the files cover completely (or the days
//   asked for); the hours the files hold outside them are left out with a note.
// - A step of an hour is the hour's rain. Shorter steps (IMERG's half hours, radar's
//   5 minutes) are averaged over complete hours. Longer steps (days, 3 hours) stop the
//   planning unless spreading them evenly was asked for: each of their hours then has
//   the step's mean rate.
// - De-accumulation (rain_step_options.h): a step's amount is its value less that of
//   the step that ends where it starts; the first step of a day (starting at 00 UTC,
//   daily: ERA5-Land's hourly total precipitation) or of the files (forecast: the tp
//   of ensemble forecasts, accumulated from the base time over the whole horizon) is
//   its own amount. Forecast steps run from one stamp to the next, so that steps may
//   grow along the horizon (3 hours, then 6), and the first reaches back to the
//   reference time when the file gives one (rain_source.h; its step 0 is left out)
//   or else by the most common step length; the step before the run's first day is
//   read for its accumulation only. A negative difference within the files'
//   rounding (twice the packing step, plus 0.001 mm) is taken as 0 without a count;
//   a larger one stops the run. The counted values are those the source itself
//   holds missing or negative.
// - Repeated hours (two steps over the same time), a gap inside the run, and steps
//   longer than an hour without spreading stop the planning, naming the hours.
// - Running totals read without de-accumulation are refused, naming the option to
//   use, never taken as a multiple of the rain: GRIB fields whose product definition
//   says so at the planning; other files by their values once read
//   (CheckNotAccumulated): the mean over the rain grid rises through every day
//   with rain and falls back at a day's first step (daily), or rises from step to
//   step over more than a day without ever falling (forecast). The step after the
//   run is read too when the files hold it, for the fall back at its start; without
//   it, a day of a product whose values are hours by convention (a variable tp, as
//   ERA5-Land's) that rises at least 12 times and never falls is refused as daily
//   totals too.
// - Missing and negative source values are taken as 0 and listed by hour with the
//   share of the study area they fill (each point's share of missing source area,
//   weighted by the study area that takes its rain, over the hour), or stop the
//   stream when they fall in the study area (MissingRain::Refuse), naming the file
//   and the step.
// - Memory holds only the frames of the steps that overlap the current hour.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "rain_regrid.h"
#include "rain_source.h"
#include "rain_step_options.h"
#include "rain_time.h"

namespace runoff {

struct HourlyRainOptions {
  RainStepReading steps;  // de-accumulation and the spreading of long steps
  MissingRain missing = MissingRain::Zero;  // Refuse: a missing value stops the stream
  // The weight of each rain-grid point in the study area (the area of the cells that
  // take its rain, rain_summary.h), for the share of the area that missing values
  // fill; empty: every point alike.
  std::vector<double> pointWeights;
  bool startGiven = false;
  bool endGiven = false;
  CivilDate start;  // first and last day of the run, when given
  CivilDate end;
};

struct RainStepRef {
  int source = 0;     // index into the sources
  int step = 0;       // step of that source
  TimeInterval interval;
};

struct HourlyRainPlan {
  UtcSeconds start = 0;             // the run's first hour (a UTC midnight)
  int hours = 0;                    // a whole number of days
  std::vector<RainStepRef> steps;   // the steps that the run reads, by time
  bool hasPrimer = false;           // forecast de-accumulation: the step before the
  RainStepRef primer;               // first of steps, read for its accumulation only
  bool hasFollower = false;         // without de-accumulation: the step that begins
  RainStepRef follower;             // where the run ends, read for CheckNotAccumulated
  std::vector<std::string> notes;   // for the console
};

HourlyRainPlan PlanHourlyRain(const std::vector<RainSource>& sources, const HourlyRainOptions& options);

struct RainStepFrame {
  std::size_t index = 0;  // into plan.steps
  TimeInterval interval;
  std::vector<double> rate;  // mm/h on the rain grid
  double missingShare = 0.0; // of the study area filled with 0 for missing values
};

// An hour with missing values written as 0, and the share of the study area they fill.
struct MissingRainHour {
  int hour = 0;  // from the run's start
  double share = 0.0;
};

struct HourlyRainStream {
  const std::vector<RainSource>* sources = nullptr;
  const HourlyRainPlan* plan = nullptr;
  const RainRegrid* regrid = nullptr;
  HourlyRainOptions options;
  std::size_t nextStep = 0;
  std::deque<RainStepFrame> frames;
  std::vector<double> accumulation;  // de-accumulation: the last step's value
  UtcSeconds accumulationEnd = 0;
  bool hasAccumulation = false;
  std::int64_t missing = 0;          // missing or negative source values taken as 0
  std::vector<MissingRainHour> missingHours;  // by hour, those with a share above 0
  // Without de-accumulation: each step's mean amount over the rain grid, mm, with
  // the rounding of its file (mm), for CheckNotAccumulated.
  struct StepMean {
    TimeInterval interval;
    int source = 0;
    double mm = 0.0;
    double rounding = 0.0;
    bool hourlyByConvention = false;  // a product whose amounts are hours (ERA5's tp)
  };
  std::vector<StepMean> means;
  int hour = 0;                      // the next hour to give
  RainFileCursor cursor;
};

HourlyRainStream StartHourlyRain(const std::vector<RainSource>& sources, const HourlyRainPlan& plan,
                                 const RainRegrid& regrid, const HourlyRainOptions& options);
// The next hour's mm/h on the rain grid, rows from the north.
void NextRainHour(HourlyRainStream& stream, std::vector<float>& frame);

// After the last hour: stops, naming the file and the option to use, when the steps
// read hold running totals (above).
void CheckNotAccumulated(HourlyRainStream& stream);

// The hours whose missing values were written as 0, for the console: a heading,
// the worst ten (their share of the study area, the largest first) and the share of
// the whole run; nothing when no value was missing.
std::vector<std::string> MissingRainHoursText(const HourlyRainStream& stream);

}  // namespace runoff
