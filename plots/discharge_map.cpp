/*
 * Draws maps of a finished run's discharge: one picture of the peak, an hour or a day, or one
 * picture for each hour. RunMapTool loads the run and either hands over to WriteFrames or fills
 * one MapPicture itself. Both start from EmptyMap, add values, title and scale, draw, and then
 * record the files written under the run's results identity. PeakFrame serves twice, as the
 * content of the peak map and as the source of the common scale for the hourly frames.
 */
#include "discharge_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "finished_run.h"
#include "map_picture.h"
#include "map_plot.h"
#include "number_text.h"
#include "output_set.h"
#include "run_identity.h"
#include "result_frames.h"
#include "run_dates.h"
#include "stop.h"

namespace runoff {

namespace {

std::string OutputPath(const std::string& runFolder, const std::string& name) {
  return InRunFolder(runFolder, std::string(kOutputFolder) + name);
}

// For Frames the name is a pattern, not a file: FramePicturePath turns map_hour.png into
// map_hour_0001.png and so on. The other views use their name as it stands.
std::string DefaultPicture(const MapOptions& options) {
  switch (options.view) {
    case MapView::Peak: return OutputPath(options.runFolder, "map_peak.png");
    case MapView::Hour:
      return OutputPath(options.runFolder, "map_hour_" + std::to_string(options.hour) + ".png");
    case MapView::Day:
      return OutputPath(options.runFolder, (options.dailyMax ? "map_daymax_" : "map_day_") +
                                               std::to_string(options.day) + ".png");
    case MapView::Frames: return OutputPath(options.runFolder, "map_hour.png");
  }
  return {};
}

std::string ScaleNote(const ColourScale& scale) {
  return std::string(scale.logarithmic ? "logarithmic" : "square-root") + " scale " +
         General(scale.minimum) + " to " + General(scale.maximum) + " m3/s";
}

// Sets what depends on the run alone; the caller still has to give values, title and scale before
// drawing.
MapPicture EmptyMap(const FinishedRun& run) {
  const RunParameters& p = run.parameters;
  MapPicture map;
  map.overlay = ReadMapOverlay(run.runFolder, p);
  map.rows = p.areaRows;
  map.columns = p.areaColumns;
  map.west = p.areaSouthWestLongitude;
  map.south = p.areaSouthWestLatitude;
  return map;
}

// With a fixed range automaticFrom is not looked at, so a caller may pass an empty vector.
ColourScale ChosenScale(const MapOptions& options, const std::vector<float>& automaticFrom) {
  if (!options.fixedRange) return AutomaticScale(automaticFrom, options.logarithmic);
  return {options.logarithmic, options.minimum, options.maximum};
}

void WriteFrames(const MapOptions& options, const FinishedRun& run, std::ostream& out) {
  const RunParameters& p = run.parameters;
  const CivilDate& start = run.start;
  const std::string path = CheckedResultFile(run, ResultKind::Hourly);
  MapPicture map = EmptyMap(run);
  // One scale is set before the loop, so a colour means the same discharge in every frame. Taken
  // from the peaks, it covers the largest hour. A fixed range needs no peaks, and the pass over
  // the daily maxima is then skipped.
  map.scale = ChosenScale(options, options.fixedRange ? std::vector<float>{} : PeakFrame(run));
  const std::string pattern = options.picture.empty() ? DefaultPicture(options) : options.picture;
  const std::int64_t hours = std::int64_t{p.durationDays} * 24;
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  // The buffer is sized once and overwritten by each frame; the stream is read in order, so hour
  // and frame advance together.
  map.values.resize(std::size_t(p.areaRows) * std::size_t(p.areaColumns));
  for (std::int64_t hour = 1; hour <= hours; ++hour) {
    if (!ReadResultFrame(stream, p.areaRows, p.areaColumns, map.values.data())) {
      Stop(path + ": frame " + std::to_string(hour) + " cannot be read.");
    }
    map.title = "Hourly discharge, hour " + std::to_string(hour) + " of " +
                std::to_string(hours) + ": " + HourSpan(start, hour);
    DrawDischargeMap(FramePicturePath(pattern, hour), map);
    // Once the first frame stands (its folder can be written), the set of frames
    // is recorded and the frames of another run beside them go, so that a frame
    // left by an earlier, longer run is never taken for one of this run.
    if (hour == 1) {
      // The list names the frames of all hours, including those still to be drawn: a run of 2 days
      // records _0001 to _0048 after the first picture.
      std::vector<std::string> frames;
      for (std::int64_t k = 1; k <= hours; ++k) frames.push_back(FramePicturePath(pattern, k));
      RecordOutputFiles(kMapProgram.name, ResultsIdentity(run), frames, SetReplacement::OtherRun);
    }
  }
  CloseResultStream(stream);
  out << hours << " maps " << FramePicturePath(pattern, 1) << " to "
      << FramePicturePath(pattern, hours) << " (" << ScaleNote(map.scale) << ")" << std::endl;
}

}  // namespace

std::vector<float> PeakFrame(const FinishedRun& run) {
  // The daily maxima are the largest hourly means of each day, so their largest is
  // that of the hourly file, read in a 24th of the time.
  const RunParameters& parameters = run.parameters;
  const std::string path = CheckedResultFile(run, ResultKind::DailyMax);
  const std::size_t count = std::size_t(parameters.areaRows) * std::size_t(parameters.areaColumns);
  // Starting from kNoData lets any larger value replace it, while a cell that never has one keeps
  // kNoData. std::max returns its first argument when the second is NaN, so a NaN in one day does
  // not wipe out the peak found so far.
  std::vector<float> peak(count, kNoData), frame(count);
  ResultStream stream;
  if (!OpenResultStream(stream, path)) Stop(path + " cannot be opened.");
  for (int day = 1; day <= parameters.durationDays; ++day) {
    if (!ReadResultFrame(stream, parameters.areaRows, parameters.areaColumns, frame.data())) {
      Stop(path + ": frame " + std::to_string(day) + " cannot be read.");
    }
    for (std::size_t k = 0; k < count; ++k) peak[k] = std::max(peak[k], frame[k]);
  }
  CloseResultStream(stream);
  return peak;
}

std::string FramePicturePath(const std::string& path, std::int64_t hour) {
  char number[24];
  // Padding to four digits keeps the files in hour order when sorted by name; hours above 9999
  // simply take more digits.
  std::snprintf(number, sizeof number, "_%04lld", static_cast<long long>(hour));
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, not to an extension. For hour 7, out/map.png
  // becomes out/map_0007.png, while run.v2/map becomes run.v2/map_0007.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

int RunMapTool(const MapOptions& options, std::ostream& out) {
  const FinishedRun run = LoadFinishedRun(options.runFolder, StartDateOption(options.start));
  const RunParameters& p = run.parameters;
  const CivilDate& start = run.start;
  const std::int64_t hours = std::int64_t{p.durationDays} * 24;
  // Frames leaves here, so the switch below sees only the views of a single picture; its Frames
  // case just completes the list.
  if (options.view == MapView::Frames) {
    WriteFrames(options, run, out);
    return 0;
  }
  MapPicture map = EmptyMap(run);
  switch (options.view) {
    case MapView::Peak:
      map.values = PeakFrame(run);
      // The last day is the start plus one less than the duration: 3 days from 2020-02-27 end on
      // 2020-02-29.
      map.title = "Largest hourly discharge, " + FormatDate(start) + " to " +
                  FormatDate(AddDays(start, p.durationDays - 1)) + " (" +
                  std::to_string(hours) + " hours)";
      break;
    case MapView::Hour: {
      // The range is checked before the number becomes a frame index. Hours count from 1 and
      // frames from 0, so hour 25, the first of the second day, is frame 24.
      if (options.hour < 1 || options.hour > hours) {
        Stop("--hour " + std::to_string(options.hour) + ": the run has hours 1 to " +
             std::to_string(hours) + ".");
      }
      const std::string path = CheckedResultFile(run, ResultKind::Hourly);
      map.values = ReadFrame(path, p, options.hour - 1);
      map.title = "Hourly discharge, hour " + std::to_string(options.hour) + ": " +
                  HourSpan(start, options.hour);
      break;
    }
    case MapView::Day: {
      if (options.day < 1 || options.day > p.durationDays) {
        Stop("--day " + std::to_string(options.day) + ": the run has days 1 to " +
             std::to_string(p.durationDays) + ".");
      }
      // Both daily files hold one frame a day, so the index is the same whichever is chosen.
      const ResultKind kind = options.dailyMax ? ResultKind::DailyMax : ResultKind::DailyMean;
      const std::string path = CheckedResultFile(run, kind);
      map.values = ReadFrame(path, p, options.day - 1);
      map.title = std::string(options.dailyMax ? "Largest hourly discharge" : "Mean discharge") +
                  ", day " + std::to_string(options.day) + ": " +
                  FormatDate(AddDays(start, options.day - 1));
      break;
    }
    case MapView::Frames: break;
  }
  // An automatic scale comes from this picture's own values, so maps of two hours can differ in
  // their colours; a fixed range makes them comparable.
  map.scale = ChosenScale(options, map.values);
  const std::string picture = options.picture.empty() ? DefaultPicture(options) : options.picture;
  DrawDischargeMap(picture, map);
  // Recorded only after the drawing has succeeded, so a stop on the way leaves the earlier record
  // untouched.
  RecordOutputFiles(kMapProgram.name, ResultsIdentity(run), {picture}, SetReplacement::OtherRun);
  out << "map " << picture << " (" << ScaleNote(map.scale) << ")" << std::endl;
  return 0;
}

}  // namespace runoff
