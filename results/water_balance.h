// The water balance of a run, day by day, in output/water_balance.csv: the rain on
// the cells that run, the outflow through the basins' outlets (cells whose outflow
// no cell reads), the water held in the cells at the end of the day, the residual
// rain - outflow - (held - held the day before; the first day against the water held
// at the start) and the residual as a share of the rain (empty on a day without
// rain). It shows how well the scheme keeps mass on a basin.
//
// Rain is taken as it falls: mm/h over the cell's area (926.6 m x its width) for an
// hour; the outflow as each outlet's hourly mean over the hour's steps.
#pragma once

#include <cstddef>
#include <string>

#include "rain_window.h"
#include "run_plan.h"

namespace runoff {

inline constexpr const char* kWaterBalanceFile = "water_balance.csv";
inline constexpr const char* kWaterBalanceHeader = "day,rain_m3,outflow_m3,held_m3,residual_m3,residual_share\n";

// Rain on the plan's cells in the hours [firstHour, firstHour + hours) of window w, m3.
double WindowRainVolume(const RunPlan& plan, const RainWindows& rain, int window, int firstHour, int hours);
// Outflow through the plan's outlets over the window's hours, from its hourly means.
double WindowOutflowVolume(const RunPlan& plan, const float* means, std::size_t stride, int hours);
// Water held by the plan's cells, one value per position, summed in position order.
double HeldVolume(const double* held, int count);

// One line of the file.
std::string WaterBalanceLine(int day, double rain, double outflow, double held, double heldBefore);

}  // namespace runoff
