/*
 * Turns one or more rain files into the hourly rain of a run folder and enters the matching grid
 * in param-event.dat. The sources are opened, compared and planned first; then a stream delivers
 * the hours one after another to either the text or the NetCDF writer, and each hour also goes
 * into the summary. Both outputs are built under temporary names and renamed at the end, so the
 * rain and its parameters change nearly together.
 */
#include "rain_preparation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <thread>
#include <iostream>

#include "hourly_rain.h"
#include "interruption.h"
#include "program_version.h"
#include "rain_nc_file.h"
#include "rain_source.h"
#include "rain_summary.h"
#include "run_folder.h"
#include "run_parameters_text.h"
#include "stop.h"

namespace runoff {

namespace {

// Describes the whole file by the length of its first step: 10800 seconds print as "3 h" and 1800
// seconds as "30 min".
std::string StepText(const RainSource& source) {
  if (source.intervals.empty()) return "no time steps";
  const TimeInterval first = source.intervals.front();
  const UtcSeconds length = first.end - first.start;
  const std::string each = length % kSecondsPerHour == 0
                               ? std::to_string(length / kSecondsPerHour) + " h"
                               : std::to_string(length / 60) + " min";
  return std::to_string(source.intervals.size()) + " steps of " + each + ", " +
         FormatUtcRange(first.start, source.intervals.back().end);
}

// Removes the temporary files of a run that stops.
struct PartialFiles {
  // Paths still listed when the object goes out of scope are deleted, so the list must be emptied
  // once the files have their final names.
  std::vector<std::string> paths;
  ~PartialFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
};

// Replaces a file that already has the target name. Source and target lie in the same folder here,
// so no data has to be copied.
void Rename(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) Stop("Cannot write " + to + ": " + error.message());
}

// rain.dat, one block per hour, formatted on all cores and written at once.
void WriteRainDatFile(HourlyRainStream& stream, const RainStack& grid, const CivilDate& first,
                      const std::string& rainPath, const std::string& partialPath, RainSummary& summary) {
  // Error messages name the final path, which the user knows, although the data goes to the
  // partial file.
  std::FILE* file = std::fopen(partialPath.c_str(), "wb");
  if (file == nullptr) Stop("Cannot create " + rainPath + ": " + std::strerror(errno));
  std::vector<float> frame;
  std::string text;
  bool written = true;
  for (int hour = 0; hour < grid.hours && written; ++hour) {
    // The stream has no hour argument: each call gives the next hour, so the calls must follow the
    // order of the blocks, one per hour.
    NextRainHour(stream, frame);
    AddRainHour(summary, frame, hour);
    FormatRainBlock(text, DatedHeading(AddDays(first, hour / 24), hour % 24 + 1), frame.data(), grid.rows,
                    grid.columns);
    written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  }
  // Closing comes first in the condition so that it also happens after a failed write. It can fail
  // itself, when buffered data no longer fits on the disk.
  if (std::fclose(file) != 0 || !written) Stop("Cannot write " + rainPath + ": " + std::strerror(errno));
}

// rain.nc: the very floats that rain.dat would hold as text, hour by hour.
void WriteRainNcFile(HourlyRainStream& stream, const RainStack& grid, const CivilDate& first,
                     const std::string& rainPath, const std::string& partialPath, RainSummary& summary) {
  RainNcGrid described;
  described.columns = grid.columns;
  described.rows = grid.rows;
  described.cellSizeX = grid.cellSizeX;
  described.cellSizeY = grid.cellSizeY;
  // The stack stores outer edges, but this file wants the centre of the south-west cell: west edge
  // 10 with cells of 0.5 gives 10.25.
  described.southWestLongitude = grid.westLongitude + grid.cellSizeX / 2;
  described.southWestLatitude = grid.northLatitude - grid.rows * grid.cellSizeY + grid.cellSizeY / 2;
  RainNcWriter writer;
  std::string why;
  // On failure the loop is skipped, and why keeps the cause for the message at the end.
  bool written = CreateRainNc(writer, partialPath, described, grid.hours, first,
                              ProgramVersionLine("prepare_rain"), why);
  // The hours go to the writer a few at a time, which deflates them side by side.
  const int batch = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  const std::size_t points = std::size_t(grid.rows) * std::size_t(grid.columns);
  std::vector<float> frame, frames;
  for (int hour = 0; hour < grid.hours && written; hour += batch) {
    // The last batch may be shorter: 24 hours in batches of 7 go out as 7, 7, 7 and 3.
    const int count = std::min(batch, grid.hours - hour);
    frames.resize(points * std::size_t(count));
    for (int k = 0; k < count; ++k) {
      NextRainHour(stream, frame);
      AddRainHour(summary, frame, hour + k);
      // Hours lie one behind the other in frames, hour k starting at points * k.
      std::copy(frame.begin(), frame.end(), frames.begin() + std::ptrdiff_t(points * std::size_t(k)));
    }
    written = AppendRainNcHours(writer, frames.data(), count, why);
  }
  std::string closing;
  // The writer is closed even after an error, and the separate string keeps a failure in closing
  // from hiding the first cause.
  if (!CloseRainNc(writer, closing) && written) {
    written = false;
    why = closing;
  }
  if (!written) Stop("Cannot write " + rainPath + ": " + why);
}

}  // namespace

// Takes words by value because it overwrites the rain-grid values in its own copy. The run folder
// is not touched until the sources have been checked and the hours and grid planned.
void PrepareRunRain(const RainOptions& options, std::vector<std::string> words,
                    const StudyAreaEdges& area, const std::string& parameterPath) {
  RainSourceOptions sourceOptions;
  sourceOptions.variable = options.variable;
  sourceOptions.units = options.units;
  sourceOptions.stackStart = options.start;
  sourceOptions.stamp = options.stamp;
  std::vector<RainSource> sources;
  for (const std::string& path : options.rainPaths) {
    sources.push_back(OpenRainSource(path, sourceOptions));
    // Taken anew in each turn, since the next push_back may move the elements.
    const RainSource& source = sources.back();
    if (!SameRainGrid(source, sources.front())) {
      Stop(source.path + " lies on another grid than " + sources.front().path +
           "; all rain files must share one grid");
    }
    if (source.hasTimeAxis != sources.front().hasTimeAxis) {
      Stop(source.path + " and " + sources.front().path +
           " cannot be read together: one has a time axis, the other is a stack of hourly bands");
    }
  }
  // Works on the complete list of sources, so it follows the loop; StepText later prints the
  // intervals.
  ResolveRainIntervals(sources);
  if (options.startGiven) CheckBandTimesAgainstStart(sources, options.start);
  HourlyRainOptions hourly;
  hourly.steps = options.steps;
  hourly.missing = options.missing;
  // A stack without a time axis starts at --start: its days are the run.
  hourly.startGiven = options.startGiven && sources.front().hasTimeAxis;
  hourly.start = options.start;
  hourly.endGiven = options.endGiven;
  hourly.end = options.end;
  const HourlyRainPlan plan = PlanHourlyRain(sources, hourly);
  const RainRegrid regrid = PlanRainRegrid(sources.front(), area, GridChoiceOf(options.grid));
  // The regridding gives the points and the plan gives the hours. The copy combines both and
  // leaves regrid as it was for StartHourlyRain.
  RainStack grid = regrid.grid;
  grid.hours = plan.hours;
  for (const RainSource& source : sources) {
    std::cout << "Rain file " << source.path << ": " << source.variable << " in " << source.unitsText
              << " (" << (source.units.quantity == RainQuantity::Rate ? "a rate" : "an amount per step")
              << "), " << source.width << " x " << source.height << " points, " << StepText(source)
              << std::endl;
    for (const std::string& note : source.notes) std::cout << note << std::endl;
    if (source.unitsAssumed) {
      std::cout << "Note: " << source.path << " names no units; its values are taken as mm/h"
                << std::endl;
    }
  }

  std::cout << "Rain grid: " << grid.columns << " x " << grid.rows << " points "
            << FormatDegrees(grid.cellSizeX) << " x " << FormatDegrees(grid.cellSizeY)
            << " degrees apart, " << grid.hours << " hours (" << grid.hours / 24 << " days) from "
            << FormatDate(DateOf(plan.start)) << std::endl;
  for (const std::string& note : plan.notes) std::cout << note << std::endl;
  if (!regrid.note.empty()) std::cout << regrid.note << std::endl;

  std::error_code error;
  std::filesystem::create_directories(options.runFolder + "/input", error);
  const std::string rainPath = options.runFolder + "/" + (options.netcdfRain ? kRainNcFile : kRainFile);
  const std::string otherPath = options.runFolder + "/" + (options.netcdfRain ? kRainFile : kRainNcFile);
  PartialFiles partial;
  const std::string rainPartial = rainPath + ".partial";
  const std::string parameterPartial = parameterPath + ".partial";
  partial.paths = {rainPartial, parameterPartial};
  const PendingTemporary pendingRain(rainPartial), pendingParameters(parameterPartial);  // SIGINT, SIGTERM
  RainSummary summary = StartRainSummary(grid, area);
  // The weights come from the summary, so the summary must be started before the stream that uses
  // them.
  hourly.pointWeights = summary.pointArea;
  HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, hourly);
  const CivilDate first = DateOf(plan.start);
  if (options.netcdfRain) {
    WriteRainNcFile(stream, grid, first, rainPath, rainPartial, summary);
  } else {
    WriteRainDatFile(stream, grid, first, rainPath, rainPartial, summary);
  }
  // Can judge the rain only after the last hour has passed through the stream. It stands before
  // the renames, so a stop here leaves the earlier rain in place.
  CheckNotAccumulated(stream);
  if (stream.missing > 0) {
    std::cout << "Note: " << stream.missing << " no-data or negative values are written as 0" << std::endl;
  }
  for (const std::string& line : MissingRainHoursText(stream)) std::cerr << line << std::endl;
  const std::vector<std::string> rainValues = RainGridParameterValues(grid);
  // words[4] is value 5, and the seven rain values fill words[4] to words[10], values 5 to 11. The
  // list must hold at least that many words.
  for (std::size_t i = 0; i < rainValues.size(); ++i) words[4 + i] = rainValues[i];
  SaveTextFile(parameterPartial, FormatParameterFile(words));
  // Both partial files are complete at this point, so a failure while writing either of them
  // leaves the old pair as it was.
  Rename(rainPartial, rainPath);
  Rename(parameterPartial, parameterPath);
  // Nothing is left to delete under the temporary names.
  partial.paths.clear();
  // The simulator refuses a folder with both; the earlier one is not this rain.
  const bool replaced = std::filesystem::exists(otherPath, error);
  // Done after the renames, so the old rain in the other format goes away only once the new rain
  // is in place.
  if (replaced && !std::filesystem::remove(otherPath, error)) {
    Stop("Cannot remove " + otherPath + ": " + error.message());
  }
  std::cout << "Wrote " << rainPath << " and values 5 to 11 of " << parameterPath << std::endl;
  if (replaced) std::cout << "Removed " << otherPath << " of an earlier run" << std::endl;
  std::cout << RainSummaryText(summary, grid, plan.start) << std::endl;
}

}  // namespace runoff
