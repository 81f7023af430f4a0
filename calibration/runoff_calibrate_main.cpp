// runoff_calibrate [options] --observed FILE RUN_FOLDER: the parameter values that
// fit an observed discharge series best; see --help.
#include <iostream>

#include "calibration.h"
#include "stage_lines.h"
#include "stop.h"
#include "tool_options.h"

int main(int argc, char** argv) {
  return RunUntilStop(std::cerr, [&] {
    const CalibrationOptions options = ParseCalibrationOptions(OptionWords(argc, argv));
    if (options.help) {
      std::cout << CalibrationHelp();
      return 0;
    }
    if (options.version) {
      std::cout << "runoff_calibrate " << PlotToolsVersion() << std::endl;
      return 0;
    }
    return RunCalibrationTool(options, std::cout, StandardErrorIsTerminal());
  });
}
