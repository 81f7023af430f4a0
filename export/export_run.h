// What an export knows about a finished run: its 22 parameters, the first day of the
// period, and where its three result files lie, all checked before anything is
// written: a result file must hold exactly the frames of the study area and the
// duration, no fewer and no more.
#pragma once

#include <cstdint>
#include <string>

#include "civil_date.h"
#include "export_command_line.h"
#include "parameter_file.h"
#include "result_frames.h"

namespace runoff {

enum class StartSource { Option, RainHeading, Default };

struct ExportRun {
  std::string runFolder;
  RunParameters parameters;  // as the simulator reads them: values 3 and 4 in single
  CivilDate start;           // the first simulated day
  StartSource startSource = StartSource::Default;
};

// Reads and checks the run; stops with a message naming the file at fault.
ExportRun LoadExportRun(const ExportOptions& options);

// RUN_FOLDER/output/FILE of the run.
std::string ResultPath(const ExportRun& run, ResultKind kind);
std::int64_t FrameCount(const ExportRun& run, ResultKind kind);

}  // namespace runoff
