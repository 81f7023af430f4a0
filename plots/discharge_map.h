// discharge_map: a map of a finished run's discharge with a colour bar: the run's
// peak (each cell's largest hourly discharge), one hour, one day's mean or largest
// hourly value, or one map per hour with one colour scale for all (the frames of
// an animation). Colours follow the square root of the discharge by default, or its
// logarithm; cells without data are drawn in a neutral grey.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "civil_date.h"
#include "finished_run.h"
#include "map_options.h"

namespace runoff {

// Each cell's largest value over the frames of the daily maxima (each cell's largest
// hourly discharge of the run); stops on a missing or short file.
std::vector<float> PeakFrame(const FinishedRun& run);

// Picture path of frame hour k when path is the one asked for: "_HHHH" before ".png".
std::string FramePicturePath(const std::string& path, std::int64_t hour);

// The whole program after its options; prints the pictures written on out. Gives the
// exit status.
int RunMapTool(const MapOptions& options, std::ostream& out);

}  // namespace runoff
