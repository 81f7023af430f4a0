// The water a cell's flow path holds and the discharge it gives: the storage per
// metre of flow length A (m2) and the discharge Q (m3/s) of a node, related by the
// cell's own stage-discharge relation:
// - a channel cell: Manning's law over its cross-section, Q = a A^m;
// - a slope cell: A = W h over the flow width W, with the discharge per unit width
//   q(h) of the capillary layer (qc (h/Dc)^beta), then the non-capillary layer
//   (+ vs (h - Dc)), then overland flow on top (+ alpha (h - D)^m), Q = W q(h).
// Both are monotone in A, so each discharge has one storage.
//
// The kinematic wave schemes a run can take:
// - specified: the discharge-form update of kinematic_wave.h, the default, whose
//   results are those the model has always given;
// - conservative: each node solved for its storage (conservative_solver.h), so that
//   the water of the rain, the outflow and the water held balance to rounding.
#pragma once

#include <string>

#include "run_parameters.h"
#include "run_plan.h"

namespace runoff {

constexpr int kSpecifiedScheme = 0;
constexpr int kConservativeScheme = 1;

// "specified" or "conservative".
const char* SchemeName(int scheme);
// The scheme of a name; -1 for any other text.
int SchemeOfName(const std::string& name);

// Stops when the parameters do not suit their scheme: the conservative scheme
// needs a time step that divides the hour (each hour's rain enters within it).
void CheckScheme(const RunParameters& parameters);

// A cell's relation with its constants formed once.
struct StorageRelation {
  bool channel = false;
  double m = 0, mMinusOne = 0;
  double coefficient = 0, coefficientM = 0;  // a or alpha, and that times m
  double width = 0, inverseWidth = 0;        // slope cells: the flow width W
  double vs = 0, betaMinusOne = 0, dc = 0, inverseDc = 0, d = 0, qc = 0;
  double emptySlope = 0;                     // dQ/dA of an empty node
};
StorageRelation MakeStorageRelation(const LoopCell& cell, const LoopConstants& constants);

// Discharge of a node holding A m2 per metre, and dQ/dA at A when derivative is
// not null.
double DischargeOfStorage(const StorageRelation& relation, double storage, double* derivative = nullptr);
double DischargeOfStorage(const LoopCell& cell, const LoopConstants& constants, double storage,
                          double* derivative = nullptr);
// The storage per metre whose discharge is Q (0 for Q of 0 or less), found to the
// last bits by a bracketed Newton iteration.
double StorageOfDischarge(const LoopCell& cell, const LoopConstants& constants, double discharge);

}  // namespace runoff
