// One time step of the kinematic wave equation in discharge form,
//   dQ/dt + c dQ/dx = c q_l,
// over the nodes 0 (upstream end) to n (downstream end) of one cell, weighted
// between the old and the new time level by the difference weight theta. Node 0
// takes the summed outflow of the upstream cells; the nodes are solved one by one
// from upstream to downstream. Channel cells take the celerity c from Manning's law,
// slope cells from the stage-discharge relation of a capillary soil layer, a
// non-capillary layer and overland flow (PropagationSpeed).
//
// Every evaluation order here is part of the results: do not reorder, fold or
// factor the expressions.
#pragma once

#include <string>

#include "cell_grid.h"

namespace runoff {

// Result of PropagationSpeed: the celerity dq/dh before the lower bound, and whether
// the Newton iteration of the overland regime gave up unconverged.
struct Celerity {
  double value;
  bool converged;
};

Celerity PropagationSpeed(const GridCell& cell, double meanDischargePerWidth);

// day and hour from 1, step from 0. A slope step appends the warnings of an
// unconverged iteration to warnings, in the console's text.
void ChannelKinematicStep(GridCell& cell, int day, int hour, int step);
void SlopeKinematicStep(GridCell& cell, int day, int hour, int step, std::string& warnings);

// The warning of an unconverged iteration; previousCelerity is the celerity used at
// the node before (0 at node 1), printed with three significant digits.
void AppendPropagationWarning(std::string& warnings, double previousCelerity);

// The tolerance factor of the Newton iteration: 1e-6 / 3600 in double.
constexpr double kNewtonToleranceFactor = 2.7777777777777777e-10;
constexpr int kNewtonStepLimit = 10000;
constexpr double kMinimumSlopeCelerity = 0.000001;

}  // namespace runoff
