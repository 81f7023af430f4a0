// Hydraulic setup of the cells that take part in the run: flow path length and
// slope to the downstream cell, flow width, space discretisation, the coefficients
// of the slope or channel stage-discharge relation, and the initial steady state.
//
// The constants and the order of every evaluation are part of the results: they
// are written out as the model defines them and must not be simplified.
#pragma once

#include "cell_grid.h"
#include "run_parameters.h"

namespace runoff {

// Manning exponent m of every cell.
constexpr double kManningExponent = 1.666667;

// Sets the flow path, coefficients and storage of the cell. allocateOutflow says
// whether the step-resolution outflow series is allocated (zeroed) now.
void InitHydraulics(GridCell& cell, const RunParameters& parameters, bool allocateOutflow = true);

// Sets both discharge arrays to the steady profile of a uniform runoff of
// initialRunoffHeight (mm/h), and the lateral inflow to that runoff.
void InitFlowState(GridCell& cell, double initialRunoffHeight);

// Flow length of the path in the given D8 direction (0: no downstream cell, taken
// as a diagonal).
double FlowLength(int flowDirection, float width);
// Sine of the slope angle toward the downstream cell (or the fixed slope without one).
double SlopeSine(float elevation, const GridCell* downstream, double flowLength);

}  // namespace runoff
