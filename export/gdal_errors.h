// GDAL reports failures through its error handler; the exports keep them off the
// console while they run and put the last message into their own stop.
#pragma once

#include <string>

namespace runoff {

// Silences GDAL's console messages for its lifetime (and registers the drivers).
struct QuietGdal {
  QuietGdal();
  ~QuietGdal();
  QuietGdal(const QuietGdal&) = delete;
  QuietGdal& operator=(const QuietGdal&) = delete;
};

// "path: GDAL's last message." for a stop.
[[noreturn]] void StopWithGdalError(const std::string& path, const std::string& what);

}  // namespace runoff
