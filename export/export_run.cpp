/*
 * Loads the run, passing a start date on only if one was given, and returns it once its result
 * files are checked.
 */
#include "export_run.h"

#include <optional>

namespace runoff {

FinishedRun LoadExportRun(const ExportOptions& options) {
  const FinishedRun run = LoadFinishedRun(
      options.runFolder, options.startGiven ? std::optional<CivilDate>(options.start) : std::nullopt);
  for (ResultKind kind : {ResultKind::DailyMean, ResultKind::DailyMax, ResultKind::Hourly}) {
    CheckedResultFile(run, kind);
  }
  return run;
}

}  // namespace runoff
