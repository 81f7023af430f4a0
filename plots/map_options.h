// The command line of discharge_map: what to map, the colour scale and the picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "option_mode.h"

namespace runoff {

enum class MapView { Peak, Hour, Day, Frames };

struct MapOptions {
  std::string runFolder;
  MapView view = MapView::Peak;
  std::int64_t hour = 0;  // --hour, from 1
  int day = 0;            // --day, from 1
  bool dailyMax = false;  // --day D --daily-max
  bool logarithmic = false;
  bool fixedRange = false;
  double minimum = 0;  // m3/s
  double maximum = 0;
  std::string picture;  // empty: the default in RUN_FOLDER/output/
  std::optional<std::string> start;
  Request request = Request::Run;
};

extern const ProgramText kMapProgram;

// A usage error (UsageError) on an unknown option, a value that cannot be read, two
// views at once, --daily-max without --day, a range that is not 0 <= MIN < MAX
// (MIN > 0 with --log).
MapOptions ParseMapOptions(CommandLine line);

}  // namespace runoff
