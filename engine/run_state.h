// The state of a run at the end of a day: everything the time loop carries from the
// last hour of one day into the first hour of the next, for every cell that runs,
// in the precision held in memory (nothing is rounded), so that a run started from
// it goes on exactly as the run that wrote it would have:
// - the discharge at each node of the cell's flow path after the day's last step
//   (node 0 is the upstream inflow of that step), m3/s;
// - the lateral inflow per metre of flow length of the day's last hour, m2/s, which
//   the first step of the next day averages with that day's first hour.
// The rest of the scheme is set up afresh from the inputs and is the same as long
// as the run's identity is: the study area, the cells that run (their count and a
// checksum of their positions) and the parameters that shape the state.
//
// The water held in a cell, m3, follows from its node discharges through the
// cell's stage-discharge relation (the cross-section of a channel, the water depth
// over the flow width of a slope), integrated along the flow path node to node.
//
// Cells are held by position, the order in which the loop runs them (run_plan.h);
// cellIndex gives each position's study-area cell (row x columns + column, row 0
// in the north).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run_parameters.h"
#include "run_plan.h"

namespace runoff {

struct RunIdentity {
  int areaColumns = 0;
  int areaRows = 0;
  float areaSouthWestLongitude = 0;
  float areaSouthWestLatitude = 0;
  std::int64_t cellCount = 0;
  std::uint32_t cellChecksum = 0;  // CRC-32 of the cells' study-area indexes in position order
  int timeStepSeconds = 0;
  int spaceStep = 0;
  double differenceWeight = 0;
  double slopeManning = 0;
  double hydraulicConductivity = 0;
  double soilDepth = 0;
  double capillaryDepth = 0;
  double conductivityExponent = 0;
  double channelManning = 0;
  int channelAreaThreshold = 0;
};

struct RunState {
  RunIdentity identity;
  int day = 0;             // days of its run done
  std::string date;        // YYYY-MM-DD of the last day done; empty when the run has no date
  std::string version;     // the line of the program that wrote it ("NAME VERSION")
  std::vector<std::int64_t> cellIndex;  // by position
  std::vector<double> discharge;        // spaceStep + 1 per position
  std::vector<double> lateralInflow;    // by position
  std::vector<double> waterHeld;        // by position
  // Further text attributes that travel with the state (a checkpoint's run).
  std::vector<std::pair<std::string, std::string>> notes;
};

// The study-area cell of each of count positions, from the result slots of the run
// (RunPlan::resultSlots), or of the plan's.
std::vector<std::int64_t> CellIndexes(const std::vector<std::int32_t>& resultSlots, int count, int areaColumns);
std::vector<std::int64_t> PlanCellIndexes(const RunPlan& plan, int areaColumns);
// The identity of a run of the cells cellIndex (the study-area cell of each position).
RunIdentity MakeRunIdentity(const std::vector<std::int64_t>& cellIndex, const RunParameters& parameters);
RunIdentity MakeRunIdentity(const RunPlan& plan, const RunParameters& parameters);

// What differs between the identity of a state and that of a run, as a sentence
// part ("the parameters differ: spaceStep 2 in the state, 3 in this run"); empty
// when they agree.
std::string IdentityDifference(const RunIdentity& state, const RunIdentity& run);

// Water held in one cell with the given node discharges, m3.
double CellWaterHeld(const LoopCell& cell, const LoopConstants& constants, const double* nodes);

// The state of a plan from its node state and the lateral inflow of the last hour.
RunState MakeRunState(const RunPlan& plan, const RunParameters& parameters, const double* nodes,
                      const double* lateralInflow, int day, const std::string& date);
// The same from values gathered by position (the water held included).
RunState MakeRunState(const RunIdentity& identity, std::vector<std::int64_t> cellIndex, const double* nodes,
                      const double* lateralInflow, const double* waterHeld, int day, const std::string& date);

// Puts the state's node discharges into the plan and gives the lateral inflow the
// first hour takes as its previous hour's, by position. The identities must agree.
std::vector<double> ApplyRunState(const RunState& state, RunPlan& plan);

// Sum of the water held in the plan's cells with the given node state, in position
// order.
double PlanWaterHeld(const RunPlan& plan, const double* nodes);

}  // namespace runoff
