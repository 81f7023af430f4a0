/*
 * Reads the messages of a GRIB1 file through ecCodes and works out whether each holds an average
 * or an accumulation, and over how many seconds. The length is P1 to P2 times the seconds of the
 * header's time unit; built without ecCodes, the reader gives an empty list.
 */
#include "grib_statistics.h"

#include <cstdio>
#include <memory>

#ifdef RUNOFF_HAVE_ECCODES
#include <eccodes.h>
#endif

namespace runoff {

UtcSeconds GribUnitSeconds(long unit, int edition) {
  switch (unit) {
    case 0: return 60;
    case 1: return kSecondsPerHour;
    case 2: return kSecondsPerDay;
    case 10: return 3 * kSecondsPerHour;
    case 11: return 6 * kSecondsPerHour;
    case 12: return 12 * kSecondsPerHour;
    // Units 13, 14 and 254 depend on the edition: 13 is 900 seconds in edition 1, else 1.
    case 13: return edition == 1 ? 15 * 60 : 1;
    case 14: return edition == 1 ? 30 * 60 : 0;
    case 254: return edition == 1 ? 1 : 0;
    default: return 0;
  }
}

#ifdef RUNOFF_HAVE_ECCODES

std::vector<GribStatistics> GribOneStatistics(const std::string& path) {
  std::vector<GribStatistics> all;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return {};
  int error = 0;
  while (codes_handle* handle = codes_handle_new_from_file(nullptr, file.get(), PRODUCT_GRIB, &error)) {
    std::unique_ptr<codes_handle, int (*)(codes_handle*)> owned(handle, codes_handle_delete);
    long edition = 0, indicator = -1, p1 = 0, p2 = 0, unit = -1;
    codes_get_long(handle, "editionNumber", &edition);
    if (edition != 1) return {};
    GribStatistics statistics;
    if (codes_get_long(handle, "timeRangeIndicator", &indicator) == CODES_SUCCESS &&
        codes_get_long(handle, "P1", &p1) == CODES_SUCCESS && codes_get_long(handle, "P2", &p2) == CODES_SUCCESS &&
        codes_get_long(handle, "unitOfTimeRange", &unit) == CODES_SUCCESS && (indicator == 3 || indicator == 4)) {
      const UtcSeconds seconds = GribUnitSeconds(unit, 1);
      // Unit 1 with P1 = 6 and P2 = 12 gives 3600 * 6 = 21600 seconds.
      if (seconds > 0 && p2 > p1) {
        statistics.known = true;
        statistics.process = indicator == 4 ? 1 : 0;
        statistics.length = seconds * (p2 - p1);
      }
    }
    // Pushed even when not known, so that entry n stays message n.
    all.push_back(statistics);
  }
  // A read error part way drops the entries gathered so far.
  return error == CODES_SUCCESS || error == CODES_END_OF_FILE ? all : std::vector<GribStatistics>{};
}

#else

std::vector<GribStatistics> GribOneStatistics(const std::string&) { return {}; }

#endif

}  // namespace runoff
