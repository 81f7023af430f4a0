#include "rain_preparation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "hourly_rain.h"
#include "rain_source.h"
#include "rain_summary.h"
#include "run_folder.h"
#include "run_parameters_text.h"
#include "stop.h"

namespace runoff {

namespace {

RainGridChoice GridChoice(const RainOptions& options) {
  switch (options.grid) {
    case RainGridRequest::Source: return {RainGridMode::Source, 0.0};
    case RainGridRequest::Study: return {RainGridMode::Study, 0.0};
    case RainGridRequest::Degrees: return {RainGridMode::Degrees, options.gridDegrees};
    case RainGridRequest::Default: break;
  }
  return {};
}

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
  std::vector<std::string> paths;
  ~PartialFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
};

void Rename(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) Stop("Cannot write " + to + ": " + error.message());
}

}  // namespace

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
  const RainRegrid regrid = PlanRainRegrid(sources.front(), area, GridChoice(options));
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
  const std::string rainPath = options.runFolder + "/input/rain.dat";
  PartialFiles partial;
  const std::string rainPartial = rainPath + ".partial";
  const std::string parameterPartial = parameterPath + ".partial";
  partial.paths = {rainPartial, parameterPartial};
  std::FILE* file = std::fopen(rainPartial.c_str(), "wb");
  if (file == nullptr) Stop("Cannot create " + rainPath + ": " + std::strerror(errno));
  RainSummary summary = StartRainSummary(grid, area);
  hourly.pointWeights = summary.pointArea;
  HourlyRainStream stream = StartHourlyRain(sources, plan, regrid, hourly);
  std::vector<float> frame;
  std::string text;
  const CivilDate first = DateOf(plan.start);
  bool written = true;
  for (int hour = 0; hour < plan.hours && written; ++hour) {
    NextRainHour(stream, frame);
    AddRainHour(summary, frame, hour);
    text.clear();
    AppendRainBlock(text, DatedHeading(AddDays(first, hour / 24), hour % 24 + 1), frame.data(),
                    grid.rows, grid.columns);
    written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  }
  if (std::fclose(file) != 0 || !written) Stop("Cannot write " + rainPath + ": " + std::strerror(errno));
  CheckNotAccumulated(stream);
  if (stream.missing > 0) {
    std::cout << "Note: " << stream.missing << " no-data or negative values are written as 0" << std::endl;
  }
  for (const std::string& line : MissingRainHoursText(stream)) std::cerr << line << std::endl;
  const std::vector<std::string> rainValues = RainGridParameterValues(grid);
  for (std::size_t i = 0; i < rainValues.size(); ++i) words[4 + i] = rainValues[i];
  SaveTextFile(parameterPartial, FormatParameterFile(words));
  Rename(rainPartial, rainPath);
  Rename(parameterPartial, parameterPath);
  partial.paths.clear();
  std::cout << "Wrote " << rainPath << " and values 5 to 11 of " << parameterPath << std::endl;
  std::cout << RainSummaryText(summary, grid, plan.start) << std::endl;
}

}  // namespace runoff
