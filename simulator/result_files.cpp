/*
 * Reduces step outflows to hourly means and hourly means to daily figures, and writes the figures
 * of the whole grid to three files. The writing reads each cell's hourlyMeans, which must hold 24
 * values per day unless it is empty. It first settles one source pointer per cell in file order,
 * then follows these pointers day by day. A file that fails to open, write or close leads to Stop
 * with its path.
 */
#include "result_files.h"

#include <iostream>

#include "stop.h"

namespace {

// A failure (creation, a write, the closing) stops the run naming the file: results
// must never be lost silently.
struct NamedResultFile {
  std::string path;
  ResultWriter writer;
};

void OpenResultFile(NamedResultFile& out, const std::string& path) {
  out.path = path;
  std::cout << "Write " << path << std::endl;
  if (!OpenResultWriter(out.writer, path)) Stop(path + " cannot be written.");
}

inline void Put(NamedResultFile& out, float value) {
  if (!PutResultValue(out.writer, value)) Stop(out.path + " cannot be written.");
}

void CloseResultFile(NamedResultFile& out) {
  if (!CloseResultWriter(out.writer)) Stop(out.path + " cannot be written.");
}

}  // namespace

// Step s of the hour lies at (d * 24 + h) * stepsPerHour + s: with 6 steps per hour, day 1 and
// hour 2 cover 156 to 161. A cell without a series gives 0; stepsPerHour must not be 0.
float HourlyMeanDischarge(const GridCell& cell, int d, int h, int stepsPerHour) {
  float sum = 0;
  if (!cell.outflowSeries.empty()) {
    const float* steps =
        cell.outflowSeries.data() + (std::size_t(d) * 24 + h) * std::size_t(stepsPerHour);
    for (int s = 0; s < stepsPerHour; ++s) sum += steps[s];
  }
  return sum / static_cast<float>(stepsPerHour);
}

float DailyMeanDischarge(const float* hourlyMeans) {
  float sum = 0;
  for (int h = 0; h < 24; ++h) sum += hourlyMeans[h];
  return sum / 24;
}

// A NaN among the means fails the comparison and is passed over, whereas it carries through the
// daily mean.
float DailyMaxDischarge(const float* hourlyMeans) {
  float maximum = 0;
  for (int h = 0; h < 24; ++h) {
    if (hourlyMeans[h] > maximum) maximum = hourlyMeans[h];
  }
  return maximum;
}

std::vector<float> HourlyMeans(const GridCell& cell, int durationDays, int stepsPerHour) {
  std::vector<float> means(std::size_t(durationDays) * 24);
  for (int d = 0; d < durationDays; ++d) {
    for (int h = 0; h < 24; ++h) means[std::size_t(d) * 24 + h] = HourlyMeanDischarge(cell, d, h, stepsPerHour);
  }
  return means;
}

void WriteResultFiles(const CellGrid& grid, const RiverList& rivers,
                      const RunParameters& parameters, const std::string& folder) {
  NamedResultFile daily, dailyMax, hourly;
  OpenResultFile(daily, folder + kDailyMeanFile);
  OpenResultFile(dailyMax, folder + kDailyMaxFile);
  OpenResultFile(hourly, folder + kHourlyFile);

  // File order of the cells: the southernmost row first, each row west to east; a
  // cell that is not selected is written as no data.
  const std::vector<float> neverSimulated(std::size_t(parameters.durationDays) * 24, 0.0f);
  // Null stands for a cell that is not selected; the other pointers borrow from the cells or from
  // neverSimulated, so neither may be resized during the writing.
  std::vector<const float*> cellMeans;
  cellMeans.reserve(grid.cells.size());
  for (int r = grid.rows - 1; r >= 0; --r) {
    for (int c = 0; c < grid.columns; ++c) {
      const GridCell& cell = grid.At(r, c);
      const float* means = nullptr;
      if (IsSelected(cell, rivers)) {
        means = cell.hourlyMeans.empty() ? neverSimulated.data() : cell.hourlyMeans.data();
      }
      cellMeans.push_back(means);
    }
  }
  // With 6 cells and 2 days, the two daily files get 12 values each and the hourly file 288.
  for (int d = 0; d < parameters.durationDays; ++d) {
    for (const float* means : cellMeans) {
      Put(daily, means ? DailyMeanDischarge(means + std::size_t(d) * 24) : kNoData);
      Put(dailyMax, means ? DailyMaxDischarge(means + std::size_t(d) * 24) : kNoData);
    }
    for (int h = 0; h < 24; ++h) {
      for (const float* means : cellMeans) {
        Put(hourly, means ? means[std::size_t(d) * 24 + h] : kNoData);
      }
    }
  }
  CloseResultFile(daily);
  CloseResultFile(dailyMax);
  CloseResultFile(hourly);
}

// Belongs after the writing of the results: once hourlyMeans is empty, WriteResultFiles would
// write a selected cell as 0.
void ReleaseCellStorage(GridCell& cell) {
  cell.dischargeOld = {};
  cell.dischargeNew = {};
  cell.outflowSeries = {};
  cell.hourlyMeans = {};
}
