// The water balance of a run, day by day, in output/water_balance.csv: the rain the
// scheme applied to the cells that run (the lateral inflow of every step at every
// node), the outflow through the basins' outlets (cells whose outflow no cell
// reads; each step's outflow as the cells below would read it), the water held in
// the cells at the end of the day (nodes 1..n, each dx of the flow path: node 0
// is the inflow, which no cell holds), the residual rain - outflow - (held - held
// the day before; the first day against the water held at the start) and the
// residual as a share of the rain (empty on a day without rain); then the same
// from the start of the run. Every volume is written with 17 significant digits, so
// that a residual of 1e-12 of the rain shows.
//
// For the conservative scheme the residual is rounding; for the specified scheme
// it is the water the scheme created or lost (docs/model.md).
#pragma once

#include <cstddef>
#include <string>

#include "rain_window.h"
#include "run_plan.h"

namespace runoff {

inline constexpr const char* kWaterBalanceFile = "water_balance.csv";
inline constexpr const char* kWaterBalanceHeader =
    "day,rain_m3,outflow_m3,held_m3,residual_m3,residual_share,"
    "run_rain_m3,run_outflow_m3,run_residual_m3,run_residual_share\n";

// Rain the plan's cells took over a captured day, m3, summed in position order.
double DayRainVolume(const RunPlan& plan, const double* rain);
// Outflow through the plan's outlets over a captured day, m3, in position order.
double DayOutflowVolume(const RunPlan& plan, const double* outflow);
// Water held by the plan's cells, one value per position, summed in position order.
double HeldVolume(const double* held, int count);

// The totals from the start of the run.
struct BalanceTotals {
  double rain = 0, outflow = 0;
  double heldAtStart = 0;
};

// One line of the file; adds the day to totals.
std::string WaterBalanceLine(int day, double rain, double outflow, double held, double heldBefore,
                             BalanceTotals& totals);
// The totals as a checkpoint keeps them, and back; false when text holds none.
std::string BalanceTotalsText(const BalanceTotals& totals);
bool ReadBalanceTotals(const std::string& text, BalanceTotals& totals);

}  // namespace runoff
