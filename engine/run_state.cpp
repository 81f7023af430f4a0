/*
 * Takes the state of a run out of the loop's arrays, identifies the run it belongs to, and puts
 * such a state back into a plan. The identity combines the area, a checksum over the cells in run
 * order and the parameters; IdentityDifference is meant to be asked before ApplyRunState, which
 * copies without comparing. The water held is computed from the node discharges by inverting the
 * stage-discharge relation, and is stored beside them but not read back into the plan.
 */
#include "run_state.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <zlib.h>

#include "cell_grid.h"
#include "program_version.h"

namespace runoff {

namespace {

// Depth of water over a slope whose discharge per unit width is q: the inverse of
// the slope's stage-discharge relation (capillary layer, then non-capillary layer,
// then overland flow, where the depth is found by Newton's method).
double SlopeDepth(double q, const LoopCell& cell, const LoopConstants& k) {
  const double vs = cell.saturatedVelocity, beta = k.conductivityExponent;
  const double dc = k.capillaryDepth, d = k.soilDepth, alpha = cell.coefficient, m = k.manningExponent;
  // Written as negated comparisons so that a NaN also gives depth 0. It also keeps the divisions
  // by vs below away from zero.
  if (!(q > 0) || !(vs > 0)) return 0;
  // The discharge with the capillary layer just full. With vs 1, beta 2 and dc 1 it is 0.5, and q
  // = 0.125 gives a depth of sqrt(0.25) = 0.5.
  const double qc = vs / beta * dc;
  if (q < qc) return dc * std::pow(q * beta / (vs * dc), 1 / beta);
  // The discharge with the soil just full. With d = 3 in the same example it is 2.5, and q = 1.5
  // lies in the linear part at depth 1 + (1.5 - 0.5) / 1 = 2.
  const double soilTop = qc + (d - dc) * vs;
  // Without a positive surface coefficient there is no overland term to solve for, so the linear
  // relation is carried on above the soil.
  if (q < soilTop || !(alpha > 0)) return dc + (q - qc) / vs;
  // The first guess leaves out the vs * over term, so it is never below the true depth: f starts
  // at vs * over, which is zero or more.
  double h = d + std::pow((q - soilTop) / alpha, 1 / m);
  for (int step = 0; step < 200; ++step) {
    const double over = h - d;
    const double f = soilTop + vs * over + alpha * std::pow(over, m) - q;
    const double slope = vs + alpha * m * std::pow(over, m - 1);
    // Held at d or above, because a negative over raised to a fractional power would be NaN.
    const double next = std::max(d, h - f / slope);
    // The tolerance is relative to the depth. If 200 steps do not reach it, the last estimate is
    // returned.
    if (std::fabs(next - h) <= 1e-13 * h) return next;
    h = next;
  }
  return h;
}

std::string Area(const RunIdentity& id) {
  std::ostringstream text;
  text << id.areaColumns << " x " << id.areaRows << " cells at " << id.areaSouthWestLongitude << ", "
       << id.areaSouthWestLatitude;
  return text.str();
}

}  // namespace

// Inverts the result slots: they give a position for each frame cell, this gives a cell for each
// position. A position that no slot names keeps -1.
std::vector<std::int64_t> CellIndexes(const std::vector<std::int32_t>& resultSlots, int count, int areaColumns) {
  std::vector<std::int64_t> index(std::size_t(count), -1);
  const std::int64_t cells = std::int64_t(resultSlots.size());
  const std::int64_t rows = areaColumns > 0 ? cells / areaColumns : 0;
  for (std::int64_t k = 0; k < cells; ++k) {
    const std::int32_t slot = resultSlots[std::size_t(k)];
    // Passes over the two negative markers and positions beyond count.
    if (slot < 0 || slot >= count) continue;
    // In an area of 3 rows and 4 columns, frame index 9 is (3 - 1 - 2) * 4 + 1 = cell 1.
    index[std::size_t(slot)] = CellOfFrameIndex(k, int(rows), areaColumns);
  }
  return index;
}

std::vector<std::int64_t> PlanCellIndexes(const RunPlan& plan, int areaColumns) {
  return CellIndexes(plan.resultSlots, plan.Count(), areaColumns);
}

// The initial runoff height is not part of the identity, since ApplyRunState overwrites the
// discharges set from it.
RunIdentity MakeRunIdentity(const std::vector<std::int64_t>& cellIndex, const RunParameters& parameters) {
  RunIdentity id;
  id.areaColumns = parameters.areaColumns;
  id.areaRows = parameters.areaRows;
  id.areaSouthWestLongitude = parameters.areaSouthWestLongitude;
  id.areaSouthWestLatitude = parameters.areaSouthWestLatitude;
  id.cellCount = std::int64_t(cellIndex.size());
  // zlib's starting value. The checksum then runs on over the cells, so the same cells in another
  // order give a different one, as they must: the state is stored by position.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::int64_t i : cellIndex) {
    unsigned char bytes[8];
    // Lowest byte first whatever the machine's byte order, so that the checksum agrees between
    // machines. Index 258 gives the bytes 2, 1 and six zeros.
    for (int b = 0; b < 8; ++b) bytes[b] = static_cast<unsigned char>(std::uint64_t(i) >> (8 * b));
    crc = crc32(crc, bytes, 8);
  }
  id.cellChecksum = std::uint32_t(crc);
  id.timeStepSeconds = parameters.timeStepSeconds;
  id.spaceStep = parameters.spaceStep;
  id.differenceWeight = parameters.differenceWeight;
  id.slopeManning = parameters.slopeManning;
  id.hydraulicConductivity = parameters.hydraulicConductivity;
  id.soilDepth = parameters.soilDepth;
  id.capillaryDepth = parameters.capillaryDepth;
  id.conductivityExponent = parameters.conductivityExponent;
  id.channelManning = parameters.channelManning;
  id.channelAreaThreshold = parameters.channelAreaThreshold;
  return id;
}

RunIdentity MakeRunIdentity(const RunPlan& plan, const RunParameters& parameters) {
  return MakeRunIdentity(PlanCellIndexes(plan, parameters.areaColumns), parameters);
}

// A different area or set of cells is reported alone, as the first reason found; differing
// parameters are gathered into one text.
std::string IdentityDifference(const RunIdentity& state, const RunIdentity& run) {
  if (state.areaColumns != run.areaColumns || state.areaRows != run.areaRows ||
      state.areaSouthWestLongitude != run.areaSouthWestLongitude ||
      state.areaSouthWestLatitude != run.areaSouthWestLatitude) {
    return "the study area differs (" + Area(state) + " in the state, " + Area(run) + " in this run)";
  }
  if (state.cellCount != run.cellCount || state.cellChecksum != run.cellChecksum) {
    std::ostringstream text;
    // std::hex stays in force on the stream, so std::dec has to come before the second cell count.
    text << "the cells that run differ (" << state.cellCount << " cells, checksum " << std::hex
         << state.cellChecksum << std::dec << " in the state, " << run.cellCount << " cells, checksum "
         << std::hex << run.cellChecksum << " in this run)";
    return text.str();
  }
  std::string differs;
  auto compare = [&](const char* name, double a, double b) {
    // Compared exactly, without a tolerance, because a continued run must repeat the original one
    // to the last bit. The integer parameters convert to double without loss.
    if (a == b) return;
    // The shortest text that reads back as the value: exact, and short where it can be.
    auto shortest = [](double value) {
      char text[32];
      // to_chars writes no terminating zero, so the text is bounded by the end pointer it returns;
      // 32 characters are enough for the shortest form of a double.
      return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
    };
    differs += (differs.empty() ? "" : "; ") + std::string(name) + " " + shortest(a) + " in the state, " +
               shortest(b) + " in this run";
  };
  compare("timeStepSeconds", state.timeStepSeconds, run.timeStepSeconds);
  compare("spaceStep", state.spaceStep, run.spaceStep);
  compare("differenceWeight", state.differenceWeight, run.differenceWeight);
  compare("slopeManning", state.slopeManning, run.slopeManning);
  compare("hydraulicConductivity", state.hydraulicConductivity, run.hydraulicConductivity);
  compare("soilDepth", state.soilDepth, run.soilDepth);
  compare("capillaryDepth", state.capillaryDepth, run.capillaryDepth);
  compare("conductivityExponent", state.conductivityExponent, run.conductivityExponent);
  compare("channelManning", state.channelManning, run.channelManning);
  compare("channelAreaThreshold", state.channelAreaThreshold, run.channelAreaThreshold);
  return differs.empty() ? differs : "the parameters differ: " + differs;
}

// Applies the trapezoidal rule to the wetted section at the nodes. Sections of 2, 4 and 6 m2 at
// steps of 10 m hold 30 + 50 = 80 m3. nodes must give spaceSteps + 1 values.
double CellWaterHeld(const LoopCell& cell, const LoopConstants& constants, const double* nodes) {
  if (cell.kind != kChannelCell && cell.kind != kSlopeCell) return 0;
  const int n = constants.spaceSteps;
  auto section = [&](double q) {
    if (cell.kind == kChannelCell) {
      // Q = a A^m over the channel's cross-section A.
      return q > 0 && cell.coefficient > 0 ? std::pow(q / cell.coefficient, 1 / constants.manningExponent) : 0.0;
    }
    // The slope relation works per unit width, so the discharge is divided by the flow width and
    // the depth multiplied by it to give an area.
    return SlopeDepth(q / cell.flowWidth, cell, constants) * cell.flowWidth;
  };
  double held = 0;
  double above = section(nodes[0]);
  for (int j = 1; j <= n; ++j) {
    const double here = section(nodes[j]);
    held += (above + here) * 0.5 * cell.spaceStepLength;
    // Carried over to the next interval, so that the inversion, which may iterate, runs once per
    // node.
    above = here;
  }
  return held;
}

// nodes is laid out like plan.nodeState but passed separately, so a captured copy can be summed
// too.
double PlanWaterHeld(const RunPlan& plan, const double* nodes) {
  const std::size_t perCell = std::size_t(plan.constants.spaceSteps) + 1;
  double held = 0;
  for (int p = 0; p < plan.Count(); ++p) {
    held += CellWaterHeld(plan.cells[std::size_t(p)], plan.constants, nodes + std::size_t(p) * perCell);
  }
  return held;
}

// The arrays are copied, so the caller may reuse them. They must cover as many positions as
// cellIndex, and nodes must have identity.spaceStep + 1 values for each.
RunState MakeRunState(const RunIdentity& identity, std::vector<std::int64_t> cellIndex, const double* nodes,
                      const double* lateralInflow, const double* waterHeld, int day, const std::string& date) {
  RunState state;
  state.identity = identity;
  state.day = day;
  state.date = date;
  state.version = ProgramVersionLine("runoff_simulation");
  state.cellIndex = std::move(cellIndex);
  // Counted from the state's own vector, as the parameter has just been moved from.
  const std::size_t count = state.cellIndex.size();
  state.discharge.assign(nodes, nodes + count * (std::size_t(identity.spaceStep) + 1));
  state.lateralInflow.assign(lateralInflow, lateralInflow + count);
  state.waterHeld.assign(waterHeld, waterHeld + count);
  return state;
}

// Works out the water held and the cell indexes from the plan, then hands over to the overload
// above.
RunState MakeRunState(const RunPlan& plan, const RunParameters& parameters, const double* nodes,
                      const double* lateralInflow, int day, const std::string& date) {
  const std::size_t count = std::size_t(plan.Count());
  const std::size_t perCell = std::size_t(plan.constants.spaceSteps) + 1;
  std::vector<double> held(count);
  for (std::size_t p = 0; p < count; ++p) held[p] = CellWaterHeld(plan.cells[p], plan.constants, nodes + p * perCell);
  return MakeRunState(MakeRunIdentity(plan, parameters), PlanCellIndexes(plan, parameters.areaColumns), nodes,
                      lateralInflow, held.data(), day, date);
}

std::vector<double> ApplyRunState(const RunState& state, RunPlan& plan) {
  // Writes into the existing node state without resizing it, so the state must have the plan's
  // cells and space steps. Agreeing identities ensure that.
  std::copy(state.discharge.begin(), state.discharge.end(), plan.nodeState.begin());
  return state.lateralInflow;
}

}  // namespace runoff
