// The model as a BMI 2.0 component (bmi.hxx) over the engine's face: a run folder
// loaded by Initialize, stepped by Update and UpdateUntil hour by hour through the
// engine's loop, its discharge read and its rain set in memory. docs/bmi.md lists
// the variables, the grids and what a step does.
//
// Hosts that load the shared library librunoff_bmi.so look for the two factory
// functions below (NextGen's default names). Create does not initialize; Finalize
// comes before destroy. Two models in one process share nothing.
#pragma once

#include <memory>
#include <string>

#include "bmi.hxx"

namespace runoff {

// A model not yet initialized.
std::unique_ptr<bmi::Bmi> MakeRunoffBmi();

// The values of a variable of a model of MakeRunoffBmi, as GetValuePtr gives them,
// held by the pointer returned: they stay valid after Finalize as long as it lives
// (a numpy view that outlives the run). Throws as GetValuePtr does.
std::shared_ptr<void> SharedValues(bmi::Bmi& model, const std::string& name);

}  // namespace runoff

extern "C" bmi::Bmi* bmi_model_create();
extern "C" void bmi_model_destroy(bmi::Bmi* model);
