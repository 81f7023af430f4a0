// What the plotting tools read from a finished run folder given on their command
// line (not the working folder): the run parameters, as the simulator reads them,
// and the result files, checked to hold the whole run before anything is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parameter_file.h"
#include "result_frames.h"

namespace runoff {

// runFolder + "/" + relative.
std::string InRunFolder(const std::string& runFolder, const std::string& relative);

// All 22 values of param-event.dat with the simulator's range rules; stops with the
// path named when the file cannot be read or a value is missing or out of range.
RunParameters ReadRunFolderParameters(const std::string& runFolder);

// The path of a result file of the run; stops when it cannot be opened or holds
// fewer frames than the run needs.
std::string CheckedResultFile(const std::string& runFolder, ResultKind kind,
                              const RunParameters& parameters);

// Frame index (from 0) of a checked result file, in file order (south row first).
std::vector<float> ReadFrame(const std::string& path, const RunParameters& parameters,
                             std::int64_t index);

}  // namespace runoff
