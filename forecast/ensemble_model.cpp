#include "ensemble_model.h"

#include <fstream>

#include "model_geometry.h"
#include "stop.h"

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
    // A line that does not parse is passed over without a stop.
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
  return ReadRunParameters(path, EngineLog{});  // without the simulator's echo
}

void LoadEnsembleModel(EnsembleModel& model, const std::string& runFolder,
                       const RunParameters& parameters, int horizonDays) {
  model.runFolder = runFolder;
  LoadOptions load;
  load.durationDays = horizonDays;
  load.tellDuration = false;
  load.keepStudyArea = true;
  // The river records are read between the river list and the study area, so that
  // their stops come where the simulator's would.
  load.afterRivers = [&](const RunParameters&, const RiverList&) {
    model.riverRecords = ReadRiverRecords(InFolder(runFolder, kTopoFolder) + kRiverListFile);
  };
  LoadBasin(model.basin, runFolder, load, EngineLog{});
  (void)parameters;  // as LoadBasin reads them again, without the echo
  const RunParameters& p = model.parameters;
  const StudyArea& area = model.basin.area;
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
  // The flow accumulation of each position's cell, for snapping a gauge onto its
  // river. Result order runs from the south; the study area's row 0 is the north.
  model.accumulation.assign(count, 0);
  for (std::size_t i = 0; i < model.plan.resultSlots.size(); ++i) {
    const std::int32_t position = model.plan.resultSlots[i];
    if (position < 0) continue;
    const std::size_t row = std::size_t(p.areaRows) - 1 - i / std::size_t(p.areaColumns);
    const std::size_t column = i % std::size_t(p.areaColumns);
    model.accumulation[std::size_t(position)] = area.accumulation[row * std::size_t(p.areaColumns) + column];
  }
}

std::int32_t CellPosition(const EnsembleModel& model, int column, int row) {
  const RunParameters& p = model.parameters;
  // Checked before the slot is computed, as row 0 would wrap round in the unsigned arithmetic.
  if (column < 1 || column > p.areaColumns || row < 1 || row > p.areaRows) return -1;
  // With 4 columns, column 2 of row 3 is slot 2 * 4 + 1 = 9.
  const std::size_t slot = std::size_t(row - 1) * std::size_t(p.areaColumns) + std::size_t(column - 1);
  const std::int32_t position = model.plan.resultSlots[slot];
  return position >= 0 ? position : -1;
}

}  // namespace runoff
