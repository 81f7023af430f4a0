// The cells whose hourly series a run writes to its series table (result_files.h),
// named by the run's caller: a text file with one cell a line as "COLUMN,ROW"
// (blank lines are skipped), or the gauge cells of the river list (its second and
// third number; a river without a gauge cell has 0 and 0 there). Cells count as the
// extractor counts them: the column from 1 at the west, the row from 1 at the
// south. Cells keep the order in which they are named, repeats included.
#pragma once

#include <string>
#include <vector>

#include "parameter_file.h"
#include "raster_file.h"
#include "river_list_file.h"
#include "series_table.h"

namespace runoff {

// The source that names the river list's gauge cells instead of a file.
inline constexpr const char* kGaugeSeries = "gauges";

// Stops when the file cannot be read, a line is no cell, a cell lies outside the
// study area, or no cell is named.
std::vector<TableCell> ReadSeriesCells(const std::string& source, const RunParameters& parameters,
                                       const std::string& riverListPath);

}  // namespace runoff
