/*
 * Opens the folder of a completed run and guards access to its results. LoadFinishedRun checks the
 * folder, then its parameters, then finds the first day, and the other functions take paths and
 * frame counts from the FinishedRun it returns. CheckedResultFile is meant to come before
 * ReadFrame, which does not compare the file's size or the index with the run's duration.
 */
#include "finished_run.h"

#include <filesystem>

#include "rain_blocks.h"
#include "stop.h"

namespace runoff {

namespace {

RunParameters ReadRunParameters(const std::string& runFolder) {
  const std::string path = InRunFolder(runFolder, kParameterFileName);
  const ParameterReading reading = ReadParameterFile(path, kParameterCount, RealValues::AsDeclared);
  if (!reading.opened) Stop(path + " cannot be opened.");
  // This test must precede the conversion, which needs every value. The number of values read is
  // also the index of the first one missing: after 2 good values the message names value 3, field
  // [2].
  if (reading.valuesRead < kParameterCount) {
    Stop(path + ": value " + std::to_string(reading.valuesRead + 1) + " (" +
         kParameterFields[static_cast<std::size_t>(reading.valuesRead)].name +
         ") is missing or not a number.");
  }
  const RunParameters parameters = ToRunParameters(reading);
  const std::string violation = FirstRangeViolation(parameters, AllRangeRules());
  if (!violation.empty()) Stop(InRunFolder(runFolder, violation));
  if (parameters.durationDays == 0) {
    Stop(path + ": durationDays is 0, so the run has no results.");
  }
  return parameters;
}

}  // namespace

FinishedRun LoadFinishedRun(const std::string& runFolder, const std::optional<CivilDate>& start) {
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing, so an unreadable
  // path ends in the same message.
  if (!std::filesystem::is_directory(runFolder, error)) {
    Stop(runFolder + " is no run folder: no such folder.");
  }
  FinishedRun run;
  run.runFolder = runFolder;
  run.parameters = ReadRunParameters(runFolder);
  const RunStart found = FindRunStart(runFolder, start);
  run.start = found.date;
  run.startSource = found.source;
  return run;
}

std::string ResultPath(const FinishedRun& run, ResultKind kind) {
  return InRunFolder(run.runFolder, std::string(kOutputFolder) + ResultFileName(kind));
}

std::int64_t FrameCount(const FinishedRun& run, ResultKind kind) {
  return ResultFrameCount(kind, run.parameters.durationDays);
}

std::string CheckedResultFile(const FinishedRun& run, ResultKind kind) {
  const std::string path = ResultPath(run, kind);
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  const RunParameters& p = run.parameters;
  const ResultSize size = MeasureResultStream(stream, p.areaRows, p.areaColumns);
  CloseResultStream(stream);
  const auto expected = static_cast<std::uint64_t>(FrameCount(run, kind));
  if (!size.known) Stop(path + " is not a regular file.");
  // Both conditions are needed: the right number of whole frames can still be followed by extra
  // bytes. With 48 frames expected, 47 whole ones are reported as shorter, while 48 that are not
  // exact count as longer.
  if (size.wholeFrames == expected && size.exact) return path;
  const bool shorter = size.wholeFrames < expected;
  Stop(path + " is " + (shorter ? "shorter" : "longer") + " than the " +
       std::to_string(expected) + (kind == ResultKind::Hourly ? " hourly" : " daily") +
       " frames of " + std::to_string(p.areaColumns) + " x " + std::to_string(p.areaRows) +
       " cells that a run of " + std::to_string(p.durationDays) + " days writes.");
}

std::vector<float> ReadFrame(const std::string& path, const RunParameters& parameters,
                             std::int64_t index) {
  std::vector<float> frame;
  if (!ReadResultFrameAt(path, parameters.areaRows, parameters.areaColumns, index, frame)) {
    // The index counts from 0 and the message from 1, so index 0 is reported as frame 1.
    Stop(path + ": frame " + std::to_string(index + 1) + " cannot be read.");
  }
  return frame;
}

}  // namespace runoff
