#include "map_options.h"

#include "stop.h"
#include "tool_options.h"

namespace runoff {

std::string MapHelp() {
  return "Usage: discharge_map [options] RUN_FOLDER\n"
         "\n"
         "A PNG map of a finished run's discharge (m3/s) with a colour bar, longitude and\n"
         "latitude axes, and cells without data in grey.\n"
         "\n"
         "What to map (one of):\n"
         "  --peak                each cell's largest hourly discharge of the run (default)\n"
         "  --hour H              hour H (1 = the run's first hour)\n"
         "  --day D               day D's mean discharge\n"
         "  --day D --daily-max   day D's largest hourly discharge\n"
         "  --frames              one map per hour, all on one colour scale\n"
         "Scale and output:\n"
         "  --log                 logarithmic colour scale (default: square root)\n"
         "  --range MIN,MAX       fixed scale in m3/s, so that maps compare (default: from\n"
         "                        0, or the smallest positive value with --log, to the\n"
         "                        largest value; for --frames the run's peak)\n"
         "  --png FILE            the picture (default RUN_FOLDER/output/map_peak.png,\n"
         "                        map_hour_H.png, map_day_D.png, map_daymax_D.png; with\n"
         "                        --frames FILE gets _0001, _0002, ... before .png,\n"
         "                        default RUN_FOLDER/output/map_hour_0001.png, ...)\n"
         "  --start YYYY-MM-DD    the run's first day for the titles (default: the date of\n"
         "                        the first block of input/rain.dat, else 2000-01-01)\n"
         "  --help                this text\n"
         "  --version             the version\n";
}

MapOptions ParseMapOptions(const std::vector<std::string>& words) {
  MapOptions options;
  ToolWords common;
  int views = 0;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    if (word == "--peak") {
      options.view = MapView::Peak;
      ++views;
    } else if (word == "--hour") {
      options.view = MapView::Hour;
      options.hour = OptionInt(word, OptionValue(words, at));
      ++views;
    } else if (word == "--day") {
      options.view = MapView::Day;
      options.day = OptionInt(word, OptionValue(words, at));
      ++views;
    } else if (word == "--frames") {
      options.view = MapView::Frames;
      ++views;
    } else if (word == "--daily-max") {
      options.dailyMax = true;
    } else if (word == "--log") {
      options.logarithmic = true;
    } else if (word == "--range") {
      options.fixedRange = true;
      OptionDoublePair(word, OptionValue(words, at), options.minimum, options.maximum);
    } else if (word == "--png") {
      options.picture = OptionValue(words, at);
    } else {
      TakeToolWord(words, at, common);
    }
  }
  if (!ApplyToolWords(common, options)) return options;
  if (views > 1) Stop("--peak, --hour, --day and --frames exclude each other.");
  if (options.dailyMax && options.view != MapView::Day) Stop("--daily-max goes with --day D.");
  if (options.fixedRange) {
    if (!(options.minimum < options.maximum) || options.minimum < 0) {
      Stop("--range: MIN,MAX with 0 <= MIN < MAX is expected.");
    }
    if (options.logarithmic && options.minimum <= 0) Stop("--range: MIN must be above 0 with --log.");
  }
  return options;
}

}  // namespace runoff
