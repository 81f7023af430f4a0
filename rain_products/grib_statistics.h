// What a GRIB field is over time: an instant, or a statistic (an accumulation, an
// average) over an interval that ends at its valid time. GRIB2 says so in its
// product definition template, which GDAL's GRIB driver gives as metadata
// (gdal_source.cpp); GRIB1 in its time range indicator with P1 and P2, which GDAL
// does not give and ecCodes reads here.
#pragma once

#include <string>
#include <vector>

#include "rain_time.h"

namespace runoff {

struct GribStatistics {
  bool known = false;
  int process = -1;          // 0 average, 1 accumulation (GRIB2 code table 4.10), else other
  UtcSeconds length = 0;     // of the interval that ends at the valid time
};

// The statistics of every message of a GRIB1 file, in file order (time range
// indicator 4: accumulation from P1 to P2; 3: average; others not known); empty
// when the file holds a GRIB2 message, cannot be read, or ecCodes is not built in.
std::vector<GribStatistics> GribOneStatistics(const std::string& path);

// Code table 4 (GRIB1) and 4.4 (GRIB2) units of time in seconds, 0 when unknown.
UtcSeconds GribUnitSeconds(long unit, int edition);

}  // namespace runoff
