// The writers of a run folder's output/, attached to a run as one sink (engine.h):
// the result files and the series table (result_files.h), and the states,
// checkpoints and water balance (state_run.h). They go together because a resumed
// run takes the result frames and the water balance lines of its checkpoint back
// before its loop appends to them.
//
// Each file is written under a temporary name and renamed when the run has
// succeeded; the console is the simulator's: the "Write" lines after the loop,
// and a failure right after the line of its file.
#pragma once

#include "engine.h"
#include "result_files.h"
#include "series_cells.h"
#include "state_file.h"
#include "state_run.h"

namespace runoff {

struct OutputSinks {
  ResultFileSet files;
  StateRun states;
  const RunPlan* plan = nullptr;

  OutputSinks() = default;
  OutputSinks(const OutputSinks&) = delete;
  OutputSinks& operator=(const OutputSinks&) = delete;
};

// The sink that writes files (the outputs asked for) and states (the options) of
// basin's output/ into outputs, which must outlive the run.
RunSink AttachOutputs(OutputSinks& outputs, const Basin& basin, const ResultOutputs& files,
                      const StateOptions& states, const EngineLog& log);

// The same run in the model's plain form, kept as the oracle that the scheduled
// loop must equal byte for byte (tests and benchmarks compare the two): every cell
// of the study area as a full record, one pass per level, each cell's outflow for
// the whole period, the result files written at the end (outputs, which the
// options' afterRivers may fill). The console is the same.
void RunBasinInLevelPasses(const std::string& runFolder, const LoadOptions& options, const ResultOutputs& outputs,
                           const EngineLog& log);

}  // namespace runoff
