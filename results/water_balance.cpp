/*
 * Reduces a window's rain, outflow and held water to m3 and formats a day's figures as one CSV
 * line; no state is kept between calls, so the caller supplies the earlier held volume.
 */
#include "water_balance.h"

#include <cstdio>

namespace runoff {

double WindowRainVolume(const RunPlan& plan, const RainWindows& rain, int window, int firstHour, int hours) {
  double volume = 0;
  for (const LoopCell& cell : plan.cells) {
    if (cell.rainPoint < 0) continue;
    const double area = 926.6 * double(cell.width);
    for (int h = firstHour; h < firstHour + hours; ++h) {
      // 10 mm in an hour on a cell of width 2 gives 10 * 0.001 * 1853.2 = 18.532 m3.
      volume += double(WindowRain(rain, window, h, cell.rainPoint)) * 0.001 * area;
    }
  }
  return volume;
}

double WindowOutflowVolume(const RunPlan& plan, const float* means, std::size_t stride, int hours) {
  const double stepsSeconds = double(plan.constants.stepsPerHour) * plan.constants.timeStepSeconds;
  double volume = 0;
  for (int p = 0; p < plan.Count(); ++p) {
    // Flow that another cell reads stays inside the basin; counting it would inflate the outflow.
    if (plan.reader[std::size_t(p)] >= 0) continue;
    const float* cellMeans = means + std::size_t(p) * stride;
    for (int h = 0; h < hours; ++h) volume += double(cellMeans[h]) * stepsSeconds;
  }
  return volume;
}

double HeldVolume(const double* held, int count) {
  double sum = 0;
  for (int p = 0; p < count; ++p) sum += held[p];
  return sum;
}

std::string WaterBalanceLine(int day, double rain, double outflow, double held, double heldBefore) {
  const double residual = rain - outflow - (held - heldBefore);
  char line[256];
  // Zero rain would divide by zero; the other format's trailing comma keeps six columns.
  if (rain != 0) {
    std::snprintf(line, sizeof line, "%d,%.3f,%.3f,%.3f,%.3f,%.6g\n", day, rain, outflow, held, residual,
                  residual / rain);
  } else {
    std::snprintf(line, sizeof line, "%d,%.3f,%.3f,%.3f,%.3f,\n", day, rain, outflow, held, residual);
  }
  return line;
}

}  // namespace runoff
