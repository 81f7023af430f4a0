// The calibration built without PLplot: the tables are written, the pictures left
// out, and the report names only what was written.
#include "calibration_pictures.h"

namespace runoff {

bool CalibrationDrawsPictures() { return false; }

bool DrawConvergence(const std::string&, const std::vector<Evaluation>&, int, const std::string&) {
  return false;
}

bool DrawCalibrationHydrograph(const CellHydrograph&, const CivilDate&) { return false; }

}  // namespace runoff
