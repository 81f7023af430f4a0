// runoff_calibrate [options] --observed FILE RUN_FOLDER: the parameter values that
// fit an observed discharge series best; see --help.
#include <iostream>

#include "calibration.h"
#include "stage_lines.h"

int main(int argc, char** argv) {
  const runoff::ProgramText& program = runoff::CalibrationProgram();
  return runoff::RunOptionMode(program, [&] {
    const runoff::CalibrationOptions options =
        runoff::ParseCalibrationOptions(runoff::MakeCommandLine(argc, argv));
    if (options.request != runoff::Request::Run) return runoff::ShowRequest(program, options.request);
    return runoff::RunCalibrationTool(options, std::cout, runoff::StandardErrorIsTerminal());
  });
}
