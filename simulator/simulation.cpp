/*
 * Connects a run's options to the engine: it decides which outputs are wanted, builds the log
 * callbacks that print to the console and standard error, and starts either the scheduled loop or
 * the level passes. The choice of outputs needs the parameters and the river list, so it is made
 * in a callback while the basin loads, and the sinks are attached only after that.
 */
#include "simulation.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "model_geometry.h"
#include "option_mode.h"
#include "progress_meter.h"
#include "run_start.h"

namespace runoff {

ResultOutputs ChosenOutputs(const SimulationOptions& options, const RunParameters& parameters,
                            const BasinFolder& folder) {
  ResultOutputs outputs;
  outputs.hourlyGrids = options.hourlyGrids;
  // Without a series the run start and the cell places are not looked up; only the choice about
  // hourly grids is passed on.
  if (options.seriesSource.empty()) return outputs;
  outputs.seriesCells = ReadSeriesCells(options.seriesSource, parameters,
                                        InBasin(folder, std::string(kTopoFolder) + kRiverListFile));
  outputs.seriesFormat = options.seriesFormat;
  SeriesPlaces& places = outputs.seriesPlaces;
  places.start = FindRunStart(folder.root, std::nullopt);
  // Only the NetCDF form gets coordinates; for CSV the two lists stay empty.
  if (options.seriesFormat != SeriesFormat::Netcdf) return outputs;
  for (const TableCell& cell : outputs.seriesCells) {
    // Table cells count columns and rows from 1, the geometry functions are given them from 0:
    // column 1 becomes 0.
    places.longitudes.push_back(CellCentreLongitude(parameters, cell.column - 1));
    places.latitudes.push_back(CellCentreLatitude(parameters, cell.row - 1));
  }
  return outputs;
}

struct ProgramLog::Progress {
  std::mutex console;  // held while the console prints or the progress line is drawn
  ProgressMeter meter;
  bool shown = false;
};

ProgramLog MakeProgramLog(std::ostream* console, const char* program, bool showProgress) {
  ProgramLog made;
  // Shared with the callbacks, which keep it alive. That is why StandardOutputLog can return the
  // log alone and drop the rest of ProgramLog.
  auto progress = std::make_shared<ProgramLog::Progress>();
  made.progress = progress;
  // A copy, so the note and warning callbacks do not depend on the caller's pointer. The console
  // stream is kept as a pointer and must outlive the log.
  const std::string name = program;
  if (console) {
    made.log.console = [console, progress](std::string_view text) {
      std::lock_guard<std::mutex> lock(progress->console);
      // Wipes a drawn progress line first, or the text would be appended to it. The lock keeps the
      // meter from drawing in between.
      if (progress->shown) WipeProgressLine(&progress->meter);
      *console << text << std::flush;
    };
  }
  made.log.note = [name](std::string_view note) {
    std::cerr << ProgramMessage(name.c_str(), "note: " + std::string(note)) << std::flush;
  };
  made.log.warning = [name](std::string_view warning) {
    std::cerr << ProgramMessage(name.c_str(), "warning: " + std::string(warning)) << std::flush;
  };
  if (showProgress) {
    made.log.progress = [progress](long long total, const std::atomic<long long>* done) {
      // A counter starts the meter with the given total; a null pointer ends it.
      if (done) {
        StartProgressMeter(progress->meter, total, *done, progress->console);
        progress->shown = true;
      } else {
        StopProgressMeter(progress->meter);
        progress->shown = false;
      }
    };
  }
  return made;
}

EngineLog StandardOutputLog() { return MakeProgramLog(&std::cout, "runoff_simulation", false).log; }

namespace {

// The results in bounded memory: the study area in compact arrays until the cells
// that run are set up, then only those, run window by window on all cores while
// the rain is read and the results are written as the windows finish.
void RunScheduled(const SimulationOptions& options, const LoadOptions& load, const ResultOutputs& outputs,
                  const EngineLog& log) {
  Basin basin;
  // Loading runs the afterRivers callback, which fills the object that outputs refers to.
  // AttachOutputs must therefore stay behind this call, or it would see default outputs.
  LoadBasin(basin, options.runFolder, load, log);
  OutputSinks written;
  const RunSinks sinks = {AttachOutputs(written, basin, outputs, options.state, log)};
  RunOptions run;
  run.threads = options.threads;
  run.windowDays = options.windowDays;
  run.windowsAhead = options.windowsAhead;
  run.counters = options.counters;
  RunBasin(basin, RainFromFile(), sinks, run, log);
}

}  // namespace

int RunSimulation(const SimulationOptions& options, const EngineLog& log) {
  ResultOutputs outputs;
  LoadOptions load;
  load.checkOutputFolder = true;
  // Captures outputs and options by reference; both outlive the load, which happens inside one of
  // the calls below.
  load.afterRivers = [&](const RunParameters& parameters, const RiverList&) {
    outputs = ChosenOutputs(options, parameters, BasinFolder{options.runFolder});
  };
  load.createOutputFolder = options.createOutputFolder;
  load.checkRainCover = true;
  load.requireRainCover = options.requireRainCover;
  // The level passes get neither the thread and window settings nor the state options; these take
  // effect only in RunScheduled.
  if (options.levelPasses) {
    RunBasinInLevelPasses(options.runFolder, load, outputs, log);
  } else {
    RunScheduled(options, load, outputs, log);
  }
  return 0;
}

}  // namespace runoff
