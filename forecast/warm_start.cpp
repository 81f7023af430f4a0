/*
 * Turns a state file into the model's starting water. The state is read and compared with the
 * identity of the model's own plan and parameters, then its date with the forecast's first day,
 * and only after both checks is it applied.
 */
#include "warm_start.h"

#include <iostream>

#include "option_mode.h"
#include "engine.h"
#include "state_file.h"
#include "state_run.h"
#include "stop.h"

namespace runoff {

WarmStart ApplyWarmStart(EnsembleModel& model, const std::string& statePath, bool forecastDated,
                         const CivilDate& forecastStart) {
  if (!StateFilesBuilt()) {
    Stop("--warm-start: state files need the netCDF library, which this build does not have.");
  }
  const RunState state = ReadStateFile(statePath);
  CheckStateIdentity(statePath, state, MakeRunIdentity(model.plan, model.parameters));
  WarmStart start;
  // A date text that does not parse counts as no date: the day check then gives way to the note
  // below instead of a stop.
  start.dated = !state.date.empty() && ParseDate(state.date, start.stateDate);
  if (start.dated && forecastDated) {
    // A state of 2020-02-28 fits only a forecast that starts on 2020-02-29.
    const CivilDate next = AddDays(start.stateDate, 1);
    if (FormatDate(next) != FormatDate(forecastStart)) {
      Stop("the forecast starts on " + FormatDate(forecastStart) + ", not on the day after the " +
           "state " + statePath + " of " + state.date + " (" + FormatDate(next) + ").");
    }
  } else {
    std::cerr << ProgramMessage("runoff_ensemble",
                                "note: " + std::string(start.dated ? "the members name no date" : "the state names no date") +
                                    ": that the forecast starts on the day after " + statePath + " is not checked.")
              << std::flush;
  }
  // The call works on the plan and hands back the lateral inflow, which the model keeps apart from
  // the plan.
  model.startLateralInflow = ApplyRunState(state, model.plan);
  return start;
}

}  // namespace runoff
