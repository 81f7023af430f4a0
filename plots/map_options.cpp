/*
 * Turns the command line of discharge_map into a MapOptions and holds the program's help text. The
 * loop stores what each option says and counts how many views were asked for. Rules that tie
 * options together are tested only after the loop, so the order in which options are given does
 * not matter to them. Whether an hour or day lies inside the run is not tested here, since the
 * run's length is not known at this point.
 */
#include "map_options.h"

namespace runoff {

const ProgramText kMapProgram{
    "discharge_map", "Usage: discharge_map [options] RUN_FOLDER\n",
    R"(
A PNG map of a finished run's discharge (m3/s) with a colour bar, longitude and
latitude axes, and cells without data in grey. It prints the pictures it wrote on
standard output.

  RUN_FOLDER            a run folder after runoff_simulation

Options:
What to map (one of):
  --peak                each cell's largest hourly discharge of the run (default)
  --hour H              hour H (1 = the run's first hour)
  --day D               day D's mean discharge
  --day D --daily-max   day D's largest hourly discharge
  --frames              one map per hour, all on one colour scale
Scale and output:
  --log                 logarithmic colour scale (default: square root)
  --range MIN,MAX       fixed scale in m3/s, 0 <= MIN < MAX, so that maps compare
                        (default: from 0, or the smallest positive value with
                        --log, to the largest value; for --frames the run's peak)
  --png FILE            the picture (default RUN_FOLDER/output/map_peak.png,
                        map_hour_H.png, map_day_D.png, map_daymax_D.png; with
                        --frames FILE gets _0001, _0002, ... before .png,
                        default RUN_FOLDER/output/map_hour_0001.png, ...)
  --start YYYY-MM-DD    the run's first day for the titles (default: the date of
                        the first block of input/rain.dat, else 2000-01-01)
  -h, --help            show this text
  --version             show the version

Exit status:
  0   the map is written (also after --help and --version)
  1   a stop: an hour or day outside the run, a result that cannot be read or
      is shorter than the run, or a picture that cannot be written; the message
      on standard error
  2   a usage error: the message and the usage on standard error, nothing is
      read or written

Files:
  RUN_FOLDER/param-event.dat
                        the study area and the duration of the run
  RUN_FOLDER/output/dischargeHourly.bin, dischargeDaily.bin,
  dischargeHourlyMaxInDay.bin
                        the results of the run
  RUN_FOLDER/output/map_*.png
                        the maps, without --png
  discharge_map.run     beside the maps: their run and their names; the maps of
                        another run that it lists are removed

Examples:
  $ discharge_map run
  $ discharge_map --day 2 --daily-max --log --range 0.1,500 run
  $ discharge_map --frames --png frames/flood.png run
)"};

// Of repeated options that take a value, the last one counts, as for --png, --range and --start;
// the view options are the exception, because each use raises views.
MapOptions ParseMapOptions(CommandLine line) {
  MapOptions options;
  std::vector<std::string> operands;
  // Counts uses of view options, not different views: "--hour 3 --hour 5" gives 2 and is refused
  // just like "--peak --hour 3".
  int views = 0;
  Argument argument;
  while (NextArgument(line, argument)) {
    const std::string& name = argument.name;
    if (!IsOption(argument)) {
      operands.push_back(argument.value);
    } else if (IsHelpOrVersion(name, options.request)) {
      // Returns before the checks below, so neither a run folder nor a consistent set of options
      // is needed for the help or the version.
      return options;
    } else if (name == "--peak") {
      ExpectNoValue(argument);
      options.view = MapView::Peak;
      ++views;
    } else if (name == "--hour") {
      options.view = MapView::Hour;
      // The number is taken as given, counted from 1; no upper limit is applied here.
      options.hour = ParseInteger(name, OptionValue(line, argument));
      ++views;
    } else if (name == "--day") {
      options.view = MapView::Day;
      options.day = ParseInteger(name, OptionValue(line, argument));
      ++views;
    } else if (name == "--frames") {
      ExpectNoValue(argument);
      options.view = MapView::Frames;
      ++views;
    } else if (name == "--daily-max") {
      ExpectNoValue(argument);
      // Only noted here, because --day may still follow; "--daily-max --day 2" and "--day 2
      // --daily-max" give the same result.
      options.dailyMax = true;
    } else if (name == "--log") {
      ExpectNoValue(argument);
      options.logarithmic = true;
    } else if (name == "--range") {
      const RealPair range = ParseRealRange(name, OptionValue(line, argument));
      // Tells a given range from an absent one, since the limits alone could not: a minimum of 0
      // is a valid request.
      options.fixedRange = true;
      options.minimum = range.first;
      options.maximum = range.second;
    } else if (name == "--png") {
      options.picture = OptionValue(line, argument);
    } else if (name == "--start") {
      options.start = OptionValue(line, argument);
    } else {
      FailUsage("unknown option " + name);
    }
  }
  ExpectOperands(operands, {"RUN_FOLDER"});
  options.runFolder = operands[0];
  // A count of 0 is fine and leaves the view that MapOptions starts with.
  if (views > 1) FailUsage("--peak, --hour, --day and --frames exclude each other.");
  // The view is compared instead of the day number, so --daily-max together with --hour, --peak,
  // --frames or no view at all is refused.
  if (options.dailyMax && options.view != MapView::Day) FailUsage("--daily-max goes with --day D.");
  if (options.fixedRange) {
    if (options.minimum < 0) FailUsage("--range: MIN must be at least 0.");
    // Zero has no logarithm. Negative limits were refused one line earlier, so this catches
    // exactly 0: "--range 0,500" passes with the square root scale but not with --log, while
    // "--range 0.1,500" passes with both.
    if (options.logarithmic && options.minimum <= 0) FailUsage("--range: MIN must be above 0 with --log.");
  }
  return options;
}

}  // namespace runoff
