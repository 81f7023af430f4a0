/*
 * Ties the result files and the state run to a run's callbacks. The callbacks hold everything but
 * the log by reference, so those objects must outlive the sink. Prepare must come first, since
 * takeWindow reads its slots through the plan pointer stored there.
 */
#include "output_sinks.h"

namespace runoff {

RunSink AttachOutputs(OutputSinks& outputs, const Basin& basin, const ResultOutputs& files,
                      const StateOptions& states, const EngineLog& log) {
  RunSink sink;
  sink.prepare = [&outputs, &basin, &files, &states, log](RunPlan& plan, StartOfRun& start) {
    outputs.plan = &plan;
    PrepareStateRun(outputs.states, basin.folder, states, basin.parameters, files, plan, log);
    start.daysDone = outputs.states.daysDone;
    // A temporary LoopOptions carries the start values through UseStateRun; a capture already in
    // start survives if none is set.
    LoopOptions loop;
    loop.windowsAhead = start.windowsAhead;
    loop.startLateralInflow = start.lateralInflow;
    UseStateRun(outputs.states, loop);
    start.lateralInflow = loop.startLateralInflow;
    if (loop.capture) start.capture = loop.capture;
  };
  sink.open = [&outputs, &basin, &files](RainWindows& rain, const StartOfRun&) {
    OpenResultFileSet(outputs.files, InBasin(basin.folder, kOutputFolder), ShownInBasin(kOutputFolder), files,
                      basin.parameters.areaColumns);
    StartStateRun(outputs.states, rain, outputs.files);
    return outputs.files.failedFile < 0;
  };
  sink.takeWindow = [&outputs](int, int dayCount, const float* means, std::size_t stride) {
    return AppendResultDays(outputs.files, dayCount, outputs.plan->resultSlots, means, stride);
  };
  sink.close = [&outputs, log] {
    EndStateLoop(outputs.states);
    // Results are committed before states, so a result file that fails stops the run with the
    // states uncommitted.
    CommitResultFiles(outputs.files, log);
    CommitStateRun(outputs.states);
  };
  return sink;
}

}  // namespace runoff
