// runoff_calibrate [options] --observed FILE RUN_FOLDER: the parameter values that
// fit an observed discharge series best; see --help.
#include <iostream>

#include "calibration.h"
#include "stage_lines.h"
#include "stop.h"
#include "tool_options.h"

int main(int argc, char** argv) {
  return runoff::RunUntilStop(std::cerr, [&] {
    const runoff::CalibrationOptions options = runoff::ParseCalibrationOptions(runoff::OptionWords(argc, argv));
    if (options.help) {
      std::cout << runoff::CalibrationHelp();
      return 0;
    }
    if (options.version) {
      std::cout << "runoff_calibrate " << runoff::PlotToolsVersion() << std::endl;
      return 0;
    }
    return runoff::RunCalibrationTool(options, std::cout, runoff::StandardErrorIsTerminal());
  });
}
