// The rain of an ensemble forecast: every member's hours over the horizon on the
// run folder's rain grid (values 5 to 10 of param-event.dat), each member held
// whole in the windows the time loop reads (rain_window.h), since every member
// runs the same short horizon.
//
// A folder of members holds one rain file per member in the layout of
// input/rain.dat (rain_blocks.h), taken in the order of their names; the horizon is
// their length, which must be whole days and the same for all. The first block's
// heading dates the forecast when it names a date (all members must then agree).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "parameter_file.h"
#include "rain_blocks.h"
#include "engine.h"

namespace runoff {

struct MemberRain {
  std::string name;    // the file's name
  RainWindows windows; // every window of the horizon held, unless loaded on demand
};

struct EnsembleRain {
  int days = 0;        // the horizon
  bool dated = false;  // the first heading names a date
  CivilDate start;     // the first day of the horizon when dated
  std::vector<MemberRain> members;
  // When set, a member's windows are read only when it runs (one call at a time),
  // so that memory holds the rain of the members under way, not of all.
  std::function<void(int member, RainWindows& windows)> load;
  int windowHours = 0;
};

// Hour blocks of one rain file of rows x columns points; stops, naming the file,
// on a block that is cut short or holds something that is not a number.
int CountRainHours(const std::string& path, int rows, int columns);

// Checks the first memberLimit files of folder (all when memberLimit is 0); each is
// read into windows of windowHours when its member runs. Stops, naming the files at fault, when the folder
// holds no file or fewer than memberLimit, a file is not whole days of blocks, two
// members differ in length or in their first date.
EnsembleRain ReadMemberFolder(const std::string& folder, const RunParameters& parameters,
                              int memberLimit, int windowHours);

}  // namespace runoff
