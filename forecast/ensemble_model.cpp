#include "ensemble_model.h"

#include <fstream>

#include "model_geometry.h"
#include "silent_console.h"
#include "stop.h"
#include "study_area.h"

namespace runoff {

namespace {

std::string InFolder(const std::string& folder, const std::string& relative) {
  return folder + "/" + relative;
}

std::vector<RiverRecord> ReadRiverRecords(const std::string& path) {
  std::string text;
  if (!ReadRiverListText(path, text)) Stop(path + " cannot be opened.");
  std::vector<RiverRecord> records;
  for (std::string_view line : SplitRiverList(text).records) {
    RiverRecord record;
    if (ParseRiverRecord(line, record)) records.push_back(record);
  }
  return records;
}

}  // namespace

RunParameters ReadEnsembleParameters(const std::string& runFolder) {
  // The simulator's own stop names the file alone, as its run folder is where it
  // runs; this run folder is one of the command line's.
  const std::string path = InFolder(runFolder, kParameterFileName);
  if (!std::ifstream(path)) Stop(path + " cannot be opened.");
  SilentConsole silent;  // the simulator's echo
  return ReadRunParameters(path);
}

void LoadEnsembleModel(EnsembleModel& model, const std::string& runFolder,
                       const RunParameters& parameters, int horizonDays) {
  model.runFolder = runFolder;
  model.parameters = parameters;
  model.parameters.durationDays = horizonDays;
  const RunParameters& p = model.parameters;
  const std::string topo = InFolder(runFolder, kTopoFolder);
  SilentConsole silent;  // the river count and the level count
  model.rivers = ReadRiverList(topo + kRiverListFile);
  model.riverRecords = ReadRiverRecords(topo + kRiverListFile);
  StudyArea area = CreateStudyArea(p.areaRows, p.areaColumns);
  LoadStudyArea(area, topo);
  model.levels = BuildProcessingLevels(area.accumulation);
  model.rainPoints = CreateRainGrid(p, false);
  model.plan = MakeRunPlan(area, model.rivers, model.levels, model.rainPoints, p);
  // The model's own cell areas of the simulated cells above each cell, as the
  // hydrograph and the calibration sum them: the plan runs the levels upstream
  // first, so each position has its sources' sums before it passes its own on.
  const std::size_t count = std::size_t(model.plan.Count());
  std::vector<double> above(count, 0.0);
  model.upstreamArea.assign(count, 0.0f);
  for (std::size_t position = 0; position < count; ++position) {
    above[position] += kCellLengthMetres * double(model.plan.cells[position].width);
    const int reader = model.plan.reader[position];
    if (reader >= 0) above[std::size_t(reader)] += above[position];
    model.upstreamArea[position] = float(above[position] / 1e6);
  }
}

std::int32_t CellPosition(const EnsembleModel& model, int column, int row) {
  const RunParameters& p = model.parameters;
  if (column < 1 || column > p.areaColumns || row < 1 || row > p.areaRows) return -1;
  const std::size_t slot = std::size_t(row - 1) * std::size_t(p.areaColumns) + std::size_t(column - 1);
  const std::int32_t position = model.plan.resultSlots[slot];
  return position >= 0 ? position : -1;
}

}  // namespace runoff
