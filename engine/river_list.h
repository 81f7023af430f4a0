// The rivers to simulate: the river number of every record of
// "topoData/riverNumList.dat" (river_list_file.h), in file order. Lines that hold
// only white space are skipped and not counted.
#pragma once

#include <string>
#include <vector>

#include "engine_log.h"
#include "raster_file.h"
#include "river_list_file.h"

namespace runoff {

struct RiverList {
  std::vector<int> riverNumbers;  // file order, duplicates kept
  std::vector<int> sortedNumbers;  // the same, sorted and unique, for membership tests
};

// Reads the list twice (count, then records), telling the river count between the
// two readings. Stops when the file cannot be opened or a line is not a record.
RiverList ReadRiverList(const std::string& path, const EngineLog& log);

// Whether riverNumber is one of the listed numbers.
bool IsListed(const RiverList& rivers, int riverNumber);

}  // namespace runoff
