// A forecast's start from a state file (state_file.h) instead of the initial runoff
// height: every member starts from the same node discharges and the same lateral
// inflow of the hour before the horizon, so that each member's hours are those of
// runoff_simulation --warm-start over the member's rain.
//
// The state must be one of this run folder (the study area, the cells that run and
// the parameters that shape the state, as the simulator checks them), and the
// forecast must start on the day after the state's date when both are dated: a
// forecast from a state of another day would start from water that is not there.
#pragma once

#include <string>

#include "civil_date.h"
#include "ensemble_model.h"

namespace runoff {

struct WarmStart {
  bool dated = false;
  CivilDate stateDate;  // the last day the state's run had done
};

// Puts the state into the model; stops, naming the file and what differs, before
// anything is written. forecastDated and forecastStart are the members' first day.
WarmStart ApplyWarmStart(EnsembleModel& model, const std::string& statePath, bool forecastDated,
                         const CivilDate& forecastStart);

}  // namespace runoff
