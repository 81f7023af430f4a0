/*
 * Reads a run folder's parameters and result frames, and stops with a message naming the trouble
 * instead of returning an error. The parameters come first: their rows, columns and duration
 * determine how large a result file must be and where a frame lies in it. CheckedResultFile hands
 * back a path, not an open stream, and ReadFrame takes that path for each frame.
 */
#include "run_folder_input.h"

#include "stop.h"

namespace runoff {

std::string InRunFolder(const std::string& runFolder, const std::string& relative) {
  // An empty folder adds no slash, which would turn the relative path into one from the root.
  if (runFolder.empty() || runFolder.back() == '/') return runFolder + relative;
  return runFolder + "/" + relative;
}

RunParameters ReadRunFolderParameters(const std::string& runFolder) {
  const std::string path = InRunFolder(runFolder, kParameterFileName);
  const ParameterReading reading = ReadParameterFile(path, kParameterCount);
  if (!reading.opened) Stop(path + " cannot be opened: is " + runFolder + " a run folder?");
  // The values read so far give the place of the trouble: after 7 good values the message names
  // value 8. The range rules run only on a full set.
  if (reading.valuesRead < kParameterCount) {
    Stop(path + ": value " + std::to_string(reading.valuesRead + 1) +
         " is missing or not a number.");
  }
  const RunParameters parameters = ToRunParameters(reading);
  const std::string violation = FirstRangeViolation(parameters, AllRangeRules());
  if (!violation.empty()) Stop(violation);
  return parameters;
}

std::string CheckedResultFile(const std::string& runFolder, ResultKind kind,
                              const RunParameters& parameters) {
  const std::string path =
      InRunFolder(runFolder, std::string(kOutputFolder) + ResultFileName(kind));
  ResultStream stream;
  if (!OpenResultStream(stream, path)) {
    Stop(path + " cannot be opened: has runoff_simulation run in " + runFolder + "?");
  }
  const ResultSize size = MeasureResultStream(stream, parameters.areaRows, parameters.areaColumns);
  CloseResultStream(stream);
  const std::int64_t frames = ResultFrameCount(kind, parameters.durationDays);
  // Only a shortfall or an unknown size stops; extra frames are accepted.
  if (!size.known || size.wholeFrames < static_cast<std::uint64_t>(frames)) {
    Stop(path + " is shorter than the run: " + std::to_string(frames) + " frames of " +
         std::to_string(parameters.areaRows) + " x " + std::to_string(parameters.areaColumns) +
         " values expected, " + std::to_string(size.wholeFrames) + " found.");
  }
  return path;
}

std::vector<float> ReadFrame(const std::string& path, const RunParameters& parameters,
                             std::int64_t index) {
  std::vector<float> frame;
  if (!ReadResultFrameAt(path, parameters.areaRows, parameters.areaColumns, index, frame)) {
    // The index counts from 0, the message from 1.
    Stop(path + ": frame " + std::to_string(index + 1) + " cannot be read.");
  }
  return frame;
}

}  // namespace runoff
