// The simulator's results: the discharge statistics of every selected cell, written
// to the three result files of "./output/" (result_files.h of the run folder for the
// format). Cells that are not selected hold the no-data value. All statistics are
// formed in single precision.
#pragma once

#include <string>
#include <vector>

#include "result_frames.h"
#include "cell_grid.h"
#include "river_list.h"
#include "run_parameters.h"

// Mean of the step outflows of (day index d, hour index h): a single-precision sum
// in step order, divided by the step count.
float HourlyMeanDischarge(const GridCell& cell, int d, int h, int stepsPerHour);
// From the 24 hourly means of one day: their single-precision sum in hour order / 24,
// and their maximum, never below 0.
float DailyMeanDischarge(const float* hourlyMeans);
float DailyMaxDischarge(const float* hourlyMeans);

// The hourly means of every day and hour of a cell, day-major (durationDays x 24).
std::vector<float> HourlyMeans(const GridCell& cell, int durationDays, int stepsPerHour);

// Writes the three files from the hourlyMeans of the selected cells (a selected cell
// without them was never simulated and is written as 0).
void WriteResultFiles(const CellGrid& grid, const RiverList& rivers,
                      const RunParameters& parameters, const std::string& folder = "./output/");

// Releases the discharge arrays, the outflow series and the hourly means of a cell.
void ReleaseCellStorage(GridCell& cell);
