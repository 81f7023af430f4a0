#include "rain_window.h"

#include <algorithm>
#include <memory>

#include "stop.h"

namespace runoff {

RainBlockReader OpenRainFileBlocks(const std::string& path, int rows, int columns) {
  auto file = std::make_shared<RainFileReader>();
  if (!OpenRainFile(*file, path)) StopWithText("ROF file cannot open.\n");
  // The reader counts the hours it has handed over, so that a file that ends early
  // (it was read whole before the run; it can only fail if it changed) is named with
  // its kind and the hour, whoever asked for the block.
  auto hours = std::make_shared<int>(0);
  return [file, hours, rows, columns](RainBlockHeading& heading, float* northFirst) {
    if (!ReadRainBlock(*file, rows, columns, heading, northFirst)) {
      StopOnShortRain(*hours / 24 + 1, *hours % 24 + 1, RainFileLabel(*file));
    }
    ++*hours;
    return true;
  };
}

void OpenRainWindows(RainWindows& rain, const RainGrid& grid, int durationDays, int windowHours,
                     int slots, RainBlockReader reader, std::vector<int> keptPoints) {
  rain.rows = grid.rows;
  rain.columns = grid.columns;
  rain.kept = std::move(keptPoints);
  rain.points = rain.kept.empty() ? grid.rows * grid.columns : int(rain.kept.size());
  rain.windowHours = windowHours;
  rain.slots = slots;
  rain.durationHours = durationDays * 24;
  rain.hoursRead = 0;
  rain.block.assign(std::size_t(grid.rows) * std::size_t(grid.columns), 0.0f);
  rain.previousHour.assign(std::size_t(rain.points), 0.0f);  // the dry day before the run
  rain.values.assign(std::size_t(slots) * std::size_t(windowHours + 1) * std::size_t(rain.points),
                     0.0f);
  rain.reader = std::move(reader);
}

void LoadRainWindow(RainWindows& rain, int w) {
  if (rain.allHeld) return;
  const std::size_t points = std::size_t(rain.points);
  float* slot = rain.values.data() +
                std::size_t(w % rain.slots) * std::size_t(rain.windowHours + 1) * points;
  std::copy(rain.previousHour.begin(), rain.previousHour.end(), slot);
  const int last = std::min(rain.durationHours, (w + 1) * rain.windowHours);
  RainBlockHeading heading;
  for (int hour = w * rain.windowHours; hour < last; ++hour) {
    // The file was read whole before the run; it can only fail here if it changed.
    if (!rain.reader(heading, rain.block.data())) {
      StopOnShortRain(hour / 24 + 1, hour % 24 + 1);
    }
    float* out = slot + std::size_t(hour - w * rain.windowHours + 1) * points;
    // The block's rows run from north to south; point row 0 is the south.
    if (rain.kept.empty()) {
      const float* value = rain.block.data();
      for (int j = rain.rows - 1; j >= 0; --j) {
        for (int i = 0; i < rain.columns; ++i) out[std::size_t(j) * rain.columns + i] = *value++;
      }
    } else {
      for (std::size_t n = 0; n < points; ++n) {
        const int point = rain.kept[n];
        out[n] = rain.block[std::size_t(rain.rows - 1 - point / rain.columns) * rain.columns +
                            std::size_t(point % rain.columns)];
      }
    }
    std::copy(out, out + points, rain.previousHour.begin());
  }
  rain.hoursRead = last;
}

void HoldAllRainWindows(RainWindows& rain, const RainGrid& grid, int durationDays, int windowHours) {
  rain.rows = grid.rows;
  rain.columns = grid.columns;
  rain.points = grid.rows * grid.columns;
  rain.windowHours = windowHours;
  rain.durationHours = durationDays * 24;
  rain.slots = std::max(1, (rain.durationHours + windowHours - 1) / windowHours);
  rain.hoursRead = rain.durationHours;
  rain.allHeld = true;
  const std::size_t points = std::size_t(rain.points);
  rain.values.assign(std::size_t(rain.slots) * std::size_t(windowHours + 1) * points, 0.0f);
  for (int w = 0; w < rain.slots; ++w) {
    float* slot = rain.values.data() + std::size_t(w) * std::size_t(windowHours + 1) * points;
    // Offset 0 is the hour before the window: hour -1 is the last of the dry day 0.
    const int last = std::min(rain.durationHours, (w + 1) * windowHours);
    for (int hour = w * windowHours - 1; hour < last; ++hour) {
      const int day = (hour + 24) / 24, hourIndex = (hour + 24) % 24;
      float* out = slot + std::size_t(hour - w * windowHours + 1) * points;
      for (std::size_t point = 0; point < points; ++point) {
        out[point] = grid.points[point].Rain(day, hourIndex);
      }
    }
  }
}

}  // namespace runoff
