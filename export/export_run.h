// The finished run an export reads (finished_run.h), with all three of its result
// files checked before anything is written.
#pragma once

#include "export_command_line.h"
#include "finished_run.h"

namespace runoff {

// Stops with a message naming the file at fault.
FinishedRun LoadExportRun(const ExportOptions& options);

}  // namespace runoff
