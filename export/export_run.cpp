#include "export_run.h"

#include <filesystem>

#include "rain_blocks.h"
#include "stop.h"

namespace runoff {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

RunParameters ReadRunParameters(const std::string& runFolder) {
  const std::string path = InFolder(runFolder, kParameterFileName);
  // Read as the simulator reads them, so that the corner (values 3 and 4) is the
  // single-precision value the simulator placed its cells from.
  const ParameterReading reading = ReadParameterFile(path, kParameterCount, RealValues::AsDeclared);
  if (!reading.opened) Stop(path + " cannot be opened.");
  if (reading.valuesRead < kParameterCount) {
    Stop(path + ": value " + std::to_string(reading.valuesRead + 1) + " (" +
         kParameterFields[static_cast<std::size_t>(reading.valuesRead)].name +
         ") is missing or not a number.");
  }
  const RunParameters parameters = ToRunParameters(reading);
  const std::string violation = FirstRangeViolation(parameters, {1, 2, 11});
  if (!violation.empty()) Stop(InFolder(runFolder, violation));
  if (parameters.durationDays == 0) {
    Stop(path + ": durationDays is 0, so the run has no results to export.");
  }
  return parameters;
}

void CheckResultFile(const ExportRun& run, ResultKind kind) {
  const std::string path = ResultPath(run, kind);
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  const RunParameters& p = run.parameters;
  const ResultSize size = MeasureResultStream(stream, p.areaRows, p.areaColumns);
  const auto expected = static_cast<std::uint64_t>(FrameCount(run, kind));
  if (!size.known) Stop(path + " is not a regular file.");
  if (size.wholeFrames == expected && size.exact) return;
  const bool shorter = size.wholeFrames < expected;
  Stop(path + " is " + (shorter ? "shorter" : "longer") + " than the " +
       std::to_string(expected) + (kind == ResultKind::Hourly ? " hourly" : " daily") +
       " frames of " + std::to_string(p.areaColumns) + " x " + std::to_string(p.areaRows) +
       " cells that a run of " + std::to_string(p.durationDays) + " days writes.");
}


}  // namespace

std::string ResultPath(const ExportRun& run, ResultKind kind) {
  return InFolder(InFolder(run.runFolder, kOutputFolder), ResultFileName(kind));
}

std::int64_t FrameCount(const ExportRun& run, ResultKind kind) {
  return ResultFrameCount(kind, run.parameters.durationDays);
}

ExportRun LoadExportRun(const ExportOptions& options) {
  std::error_code error;
  if (!std::filesystem::is_directory(options.runFolder, error)) {
    Stop(options.runFolder + " is no run folder: no such folder.");
  }
  ExportRun run;
  run.runFolder = options.runFolder;
  run.parameters = ReadRunParameters(run.runFolder);
  for (ResultKind kind : {ResultKind::DailyMean, ResultKind::DailyMax, ResultKind::Hourly}) {
    CheckResultFile(run, kind);
  }
  if (options.startGiven) {
    run.start = options.start;
    run.startSource = StartSource::Option;
  } else if (FirstHeadingDate(InFolder(run.runFolder, kRainFile), run.start)) {
    run.startSource = StartSource::RainHeading;
  } else {
    run.start = CivilDate{};
    run.startSource = StartSource::Default;
  }
  return run;
}

}  // namespace runoff
