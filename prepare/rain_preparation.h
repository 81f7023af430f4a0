// prepare_rain's run after the run folder is read: the rain files opened and checked
// against each other, the rain grid and the hours planned, then rain.dat written hour
// by hour under a temporary name and param-event.dat's values 5 to 11 set; both
// take their final names only when everything is written, so that a run that stops
// leaves the folder's earlier files as they were.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "rain_regrid.h"

namespace runoff {

void PrepareRunRain(const RainOptions& options, std::vector<std::string> parameterWords,
                    const StudyAreaEdges& area, const std::string& parameterPath);

}  // namespace runoff
