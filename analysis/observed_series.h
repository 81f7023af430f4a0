// Observed discharge at a gauge, from a CSV file: a header line, then one row per
// hour. The first field is the hour (1 = the run's first hour) or the time stamp of
// the end of the hour, "YYYY-MM-DD HH:MM"; the discharge in m3/s is the second field
// or the field whose header is the column asked for. Fields are separated by commas,
// blanks around them and double quotes around a whole field are dropped, and lines
// may end in CR LF. An empty value, NaN and a negative value are missing; rows whose
// hour lies outside the run are skipped and counted. Anything else that is not read
// as described stops the reading with the file and the line named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "civil_date.h"

namespace runoff {

struct ObservedSeries {
  std::vector<double> values;  // hour k at index k - 1; NaN where nothing was observed
  std::string column;          // header of the field read
  std::int64_t rows = 0;       // data rows read
  std::int64_t rowsOutsideRun = 0;
  std::int64_t missingValues = 0;  // rows in the run whose value is missing
};

// Reads the series of a run of hours hours starting on start. columnName empty: the
// second field. label names the file in messages.
ObservedSeries ParseObservedText(std::string_view text, const std::string& label,
                                 const std::string& columnName, std::int64_t hours,
                                 const CivilDate& start);
// The same from a file; stops when it cannot be read.
ObservedSeries ReadObservedSeries(const std::string& path, const std::string& columnName,
                                  std::int64_t hours, const CivilDate& start);

}  // namespace runoff
