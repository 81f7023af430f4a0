// The pictures a calibration leaves in RUN_FOLDER/output/calibration/, drawn as the
// plotting tools draw (PNG through PLplot's cairo driver): the convergence of the
// search and the hydrographs of the best and the starting values. A build without
// PLplot draws none of them; each function then gives false and writes nothing.
#pragma once

#include <string>
#include <vector>

#include "calibration_outputs.h"
#include "civil_date.h"
#include "hydrograph.h"

namespace runoff {

// Whether this build draws the pictures.
bool CalibrationDrawsPictures();

// The best objective against the simulations, every simulation's objective as a
// point, the end of the global method marked, over ConvergenceFrameOf's range with
// the count of the simulations below it written under the legend. Stops when the
// file cannot be written.
bool DrawConvergence(const std::string& path, const std::vector<Evaluation>& evaluations,
                     int globalEnd, const std::string& objectiveName);

// The hydrograph picture of cell at cell.picturePath, as discharge_hydrograph draws it.
bool DrawCalibrationHydrograph(const CellHydrograph& cell, const CivilDate& start);

}  // namespace runoff
