// The conservative kinematic wave step: each node j >= 1 of a cell is solved for its
// storage per metre A (cell_storage.h) from
//   dx (A1_j - A0_j) = dt (q_l dx + F_{j-1} - F_j),  F_j = theta f(A1_j) + (1 - theta) f(A0_j),
// with f the cell's discharge of a storage, theta the difference weight, F_0 the
// upstream inflow of the step. f is monotone, so a Newton iteration kept inside a
// bracket finds the one root; the storage is then formed from the fluxes, so that
// the water of every node balances to rounding whatever the iteration left. Where
// the explicit part would drain more than a node holds, the node is taken fully
// implicit for that step (theta 1 there), which never drains it below empty.
//
// No celerity and no floor enter. The flux handed to the cell below is the step's
// outflow flux F_n as the step outflow holds it (single precision): the last node
// books exactly that, so that no water is lost between cells. Each hour's rain
// enters within its own hour.
//
// The plan's node state holds the storages at nodes 1..n (m2) and the inflow of the
// last step at node 0 (m3/s).
#pragma once

#include "cell_solver.h"

namespace runoff {

void RunConservativeCellBlock(const CellBlock& block, const LoopConstants& run, const RainWindows& rain,
                              CellRunCounters& counters);

}  // namespace runoff
