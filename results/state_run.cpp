/*
 * Wraps the time loop so that a run can start from a saved state, write states and checkpoints as
 * days finish, resume after an interruption and keep a water balance. One StateRun carries
 * everything between the steps, which go in order: prepare, UseStateRun, StartStateRun, the loop,
 * EndStateLoop, CommitStateRun. During the loop each captured day reaches TakeStateDay, which
 * writes the balance line, then a state, then a checkpoint. A checkpoint records the byte length
 * of each result file, and a resume cuts the files back to those lengths before going on. Failures
 * inside the loop are kept as text and raised only after it.
 */
#include "state_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "arguments.h"
#include "option_mode.h"
#include "state_file.h"
#include "stop.h"
#include "water_balance.h"

namespace runoff {

namespace {

// The three names are looked up again by ResumeFromCheckpoint, so changing one makes existing
// checkpoints unusable.
constexpr const char* kInputsNote = "checkpoint_inputs";
constexpr const char* kBytesNote = "checkpoint_bytes";  // of each result file and the balance
constexpr const char* kBalanceNote = "checkpoint_balance";  // the water balance's totals so far
// A resume parks the counted files under this suffix, because the result files are opened anew
// under their temporary names before StartStateRun puts the parked ones back.
constexpr const char* kResumeSuffix = ".resume";
constexpr const char* kPartialSuffix = ".partial";

// CRC-32 of a file's bytes, or "missing".
std::string FileChecksum(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "missing";
  // Reading in pieces of 1 MiB (1 << 20 bytes) keeps memory use the same however large the grid
  // file is.
  std::vector<unsigned char> buffer(1 << 20);
  // With a null buffer zlib's crc32 returns the starting value, which each piece read then carries
  // forward.
  uLong crc = crc32(0L, Z_NULL, 0);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) crc = crc32(crc, buffer.data(), uInt(got));
  std::fclose(file);
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
  return text;
}

// The inputs and the options that make a run's results, one "name=value" per line.
std::string RunInputs(const BasinFolder& basin, const StateOptions& options, const ResultOutputs& outputs) {
  // The text is stored in the checkpoint and compared line by line on a resume, so the order of
  // the lines matters as much as their content. Input files enter by checksum: one with changed
  // bytes counts as different even under the same name, and a missing one enters as "missing"
  // instead of stopping here.
  std::string inputs;
  const char* rain = RunRainFileName(basin.root);
  for (const char* path : {"param-event.dat", "topoData/riverNumList.dat", "topoData/modDem.bin",
                           "topoData/flowDir.bin", "topoData/flowAcc.bin", "topoData/riverNum.bin",
                           rain}) {
    inputs += std::string(path) + "=" + FileChecksum(InBasin(basin, path)) + "\n";
  }
  std::ostringstream saved;
  for (int day : options.saveDays) saved << day << ',';
  if (options.saveAtEnd) saved << "end";
  inputs += "--save-state=" + saved.str() + "\n";
  // The warm start counts by its content and not its path, so the same state file may be moved
  // between the run and its resume.
  inputs += "--warm-start=" + (options.warmStart.empty() ? std::string() : FileChecksum(options.warmStart)) + "\n";
  inputs += "--checkpoint-days=" + std::to_string(options.checkpointDays) + "\n";
  inputs += std::string("--water-balance=") + (options.waterBalance ? "yes" : "no") + "\n";
  inputs += std::string("--hourly=") + (outputs.hourlyGrids ? "all" : "none") + "\n";
  inputs += "--series=" + SeriesTableHeader(outputs.seriesCells);
  // Only the NetCDF form adds a line, so that checkpoints of the text form made
  // before there was a choice still serve.
  if (outputs.seriesFormat == SeriesFormat::Netcdf) inputs += "--series-format=nc\n";
  return inputs;
}

// The names whose lines differ between two RunInputs texts.
std::string InputsDiffering(const std::string& before, const std::string& now) {
  // Lines are paired by position, not by name. An optional line therefore has to come last, as
  // --series-format does: there it is paired with an empty string and is the only name reported,
  // while further up it would shift every later line.
  auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  const std::vector<std::string> a = lines(before), b = lines(now);
  std::string differs;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // When a[i] is chosen the conditional still yields a temporary copy, whose life the reference
    // extends to the end of the loop body.
    const std::string& x = i < a.size() ? a[i] : std::string();
    const std::string& y = i < b.size() ? b[i] : std::string();
    if (x == y) continue;
    // A line that only the earlier text has is named from that text, since the present one is
    // empty there.
    const std::string& named = y.empty() ? x : y;
    differs += (differs.empty() ? "" : ", ") + named.substr(0, named.find('='));
  }
  return differs;
}

// Gives -1 for a missing path and for anything but a regular file. Recorded lengths are 0 or more
// when this is compared with them, so a missing candidate can never pass as long enough.
std::int64_t FileBytes(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? std::int64_t(status.st_size) : -1;
}

std::string StatePath(const StateRun& run, int day) {
  return StateFileOfDay(run.folder, run.dated, run.firstDay, day);
}

// A file of the output folder as the messages name it ("./output/...").
std::string Shown(const StateRun& run, const std::string& path) {
  // Only paths that begin with the output folder are rewritten; others, such as a warm start's,
  // are shown as they are.
  if (path.compare(0, run.folder.size(), run.folder) != 0) return path;
  return run.shownFolder + path.substr(run.folder.size());
}

std::string DayDate(const StateRun& run, int day) { return DateOfDay(run.dated, run.firstDay, day); }

// The binary search relies on saveDays being ascending, which ParseSaveDays sees to. "end" means
// the last day of the whole run, also after a resume, because parameters keeps the full duration.
bool SavesDay(const StateRun& run, int day) {
  const StateOptions& o = run.options;
  return (o.saveAtEnd && day == run.parameters.durationDays) ||
         std::binary_search(o.saveDays.begin(), o.saveDays.end(), day);
}

// The last day gets no checkpoint, as nothing would be left to resume. With N = 5 and 10 days only
// day 5 qualifies: day 10 divides evenly but is not below the duration.
bool ChecksDay(const StateRun& run, int day) {
  return run.options.checkpointDays > 0 && day % run.options.checkpointDays == 0 &&
         day < run.parameters.durationDays;
}

// The result frames of the days done, flushed to the disk.
bool MakeResultsDurable(ResultFileSet& results) {
  for (int i = 0; i < kResultTargets; ++i) {
    ResultTarget& target = results.files[i];
    if (!results.written[i]) continue;
    // The order follows the data downwards: the writer's own buffer, then the stdio buffer, then
    // fsync. An fsync made earlier would miss what the upper buffers still hold.
    if (!target.writer.file || !FlushResultWriter(target.writer) || std::fflush(target.writer.file) != 0 ||
        ::fsync(::fileno(target.writer.file)) != 0) {
      return false;
    }
  }
  return true;
}

// Goes on from the checkpoint when its run is this one and its files are all there;
// false (with a note) when the run must start from its beginning.
bool ResumeFromCheckpoint(StateRun& run, const RunIdentity& identity) {
  // Everything that can refuse the checkpoint by its inputs, identity or day is tested before a
  // file is touched. The files are then handled in two passes, finding all of them first and
  // renaming and cutting afterwards, so that returning false leaves them as they were.
  const std::string file = run.folder + kCheckpointFile;
  const std::string path = Shown(run, file);
  if (FileBytes(file) < 0) {
    Note(run.log, "no checkpoint " + path + ": the run starts from its beginning.");
    return false;
  }
  const RunState state = ReadStateFile(file, path);
  std::string inputs;
  std::vector<long long> bytes;
  BalanceTotals totals;
  bool totalsRead = false;
  for (const auto& [name, text] : state.notes) {
    if (name == kInputsNote) inputs = text;
    if (name == kBalanceNote) totalsRead = ReadBalanceTotals(text, totals);
    if (name == kBytesNote) {
      std::istringstream in(text);
      for (long long value; in >> value;) bytes.push_back(value);
    }
  }
  // The count is fixed because files the run did not write are recorded as -1 rather than left
  // out; the last number is the water balance's.
  if (inputs.empty() || bytes.size() != std::size_t(kResultTargets) + 1) {
    Stop(path + " is no checkpoint: it does not tell the run it belongs to.");
  }
  const std::string differs = InputsDiffering(inputs, run.inputs);
  if (!differs.empty()) {
    Stop(path + " is the checkpoint of another run: " + differs + " differ; remove it to start anew.");
  }
  CheckStateIdentity(path, state, identity);
  // A checkpoint is written only for days from 1 to the one before the last, see ChecksDay, so a
  // day outside that range cannot belong to this run.
  if (state.day < 1 || state.day >= run.parameters.durationDays) {
    Stop(path + " is the checkpoint of another run: it is of day " + std::to_string(state.day) + ".");
  }
  // The files it counted, under the temporary names of the run it interrupted (or
  // out of the way where a resume was interrupted before they were back).
  const char* names[kResultTargets + 1] = {kDailyMeanFile, kDailyMaxFile, kHourlyFile, run.seriesFile,
                                           kWaterBalanceFile};
  std::string kept[kResultTargets + 1];
  for (int i = 0; i <= kResultTargets; ++i) {
    // A negative length marks a file that the interrupted run did not have, so nothing is looked
    // for.
    if (bytes[std::size_t(i)] < 0) continue;
    const std::string base = run.folder + names[i];
    for (const std::string& candidate : {base + kPartialSuffix, base + kResumeSuffix}) {
      // A longer file is fine, since frames may have been added after the checkpoint. With 4000
      // bytes counted, a file of 5200 is taken and later cut to 4000, while one of 3000 has lost
      // counted frames and is passed over.
      if (FileBytes(candidate) >= bytes[std::size_t(i)]) {
        kept[i] = candidate;
        break;
      }
    }
    if (kept[i].empty()) {
      Note(run.log, "the files counted by " + path + " are gone: the run starts from its beginning.");
      return false;
    }
  }
  for (int i = 0; i <= kResultTargets; ++i) {
    if (kept[i].empty()) continue;
    run.resumedFiles[i] = run.folder + names[i] + kResumeSuffix;
    // A file already under the resume suffix, left by an earlier resume that was interrupted,
    // needs no renaming and is only cut.
    if (kept[i] != run.resumedFiles[i] && std::rename(kept[i].c_str(), run.resumedFiles[i].c_str()) != 0) {
      Stop(Shown(run, kept[i]) + " cannot be renamed: " + std::strerror(errno) + ".");
    }
    // Cutting drops what was written after the checkpoint; those days are computed again and would
    // otherwise stand in the file twice.
    if (::truncate(run.resumedFiles[i].c_str(), bytes[std::size_t(i)]) != 0) {
      Stop(Shown(run, run.resumedFiles[i]) + " cannot be cut: " + std::strerror(errno) + ".");
    }
  }
  run.balanceBytes = bytes[kResultTargets];
  run.daysDone = state.day;
  // A run over processes puts the checkpoint into each process's share itself.
  if (run.plan) run.startInflow = ApplyRunState(state, *run.plan);
  // The next day's balance line compares its held water with that at the end of the checkpoint's
  // day.
  run.heldBefore = HeldVolume(state.waterHeld.data(), int(state.waterHeld.size()));
  if (run.options.waterBalance && !totalsRead) {
    Stop(path + " is the checkpoint of another run: it does not hold the water balance's totals.");
  }
  run.totals = totals;
  return true;
}

// Used when the plan covers the whole run. The pointers handed on lead into the capture's storage
// for this window, and they are set only on days that write a state, because otherwise the capture
// may not have kept node values.
bool TakeDay(StateRun& run, int window) {
  DayValues values;
  if (run.options.waterBalance) {
    values.rainVolume = DayRainVolume(*run.plan, CapturedRain(run.capture, window));
    values.outflowVolume = DayOutflowVolume(*run.plan, CapturedOutflow(run.capture, window));
    values.heldVolume = HeldVolume(CapturedHeld(run.capture, window), run.plan->Count());
  }
  // Windows count from 0 within this loop and days from 1 within the whole run: after a resume
  // from day 10, window 0 is day 11.
  const int day = run.daysDone + window + 1;
  if (SavesDay(run, day) || ChecksDay(run, day)) {
    values.nodes = CapturedNodes(run.capture, window);
    values.inflow = CapturedInflow(run.capture, window);
  }
  return TakeStateDay(run, window, values);
}

}  // namespace

// Answers from the options alone, without a StateRun. With only the water balance asked for, it
// returns true for every day but sets states to false, so no node discharges are needed.
bool DayTakenByStates(const StateOptions& options, int durationDays, int day, bool& states) {
  const bool saves = (options.saveAtEnd && day == durationDays) ||
                     std::binary_search(options.saveDays.begin(), options.saveDays.end(), day);
  const bool checks = options.checkpointDays > 0 && day % options.checkpointDays == 0 && day < durationDays;
  states = saves || checks;
  return states || options.waterBalance;
}

bool TakeStateDay(StateRun& run, int window, const DayValues& values) {
  const int day = run.daysDone + window + 1;
  try {
    if (run.options.waterBalance) {
      const double held = values.heldVolume;
      const std::string line =
          WaterBalanceLine(day, values.rainVolume, values.outflowVolume, held, run.heldBefore, run.totals);
      run.heldBefore = held;
      if (std::fwrite(line.data(), 1, line.size(), run.balance) != line.size()) {
        Stop(Shown(run, run.balancePath) + " cannot be written.");
      }
      run.balanceBytes += (long long)line.size();
    }
    const bool save = SavesDay(run, day), check = ChecksDay(run, day);
    if (!save && !check) return true;
    // Without a plan, the identity and cell index prepared for the whole run stand in for it, and
    // the held water must come from the caller in values.held.
    RunState state = run.plan ? MakeRunState(*run.plan, run.parameters, values.nodes, values.inflow, day, DayDate(run, day))
                              : MakeRunState(run.identity, run.cellIndex, values.nodes, values.inflow, values.held, day,
                                             DayDate(run, day));
    if (save) WriteStateFile(StatePath(run, day), state, Shown(run, StatePath(run, day)));
    if (check) {
      // Result frames and balance lines must be on the disk before the checkpoint that counts
      // them. Otherwise a crash could leave a checkpoint whose lengths exceed the files, and the
      // resume would have to start over.
      if (!MakeResultsDurable(*run.results)) Stop(run.shownFolder + " cannot take the result frames of a checkpoint.");
      if (run.balance && (std::fflush(run.balance) != 0 || ::fsync(::fileno(run.balance)) != 0)) {
        Stop(Shown(run, run.balancePath) + " cannot be written.");
      }
      std::string bytes;
      for (int i = 0; i < kResultTargets; ++i) {
        const ResultTarget& target = run.results->files[i];
        // The buffers were flushed just above, so the position is the length that is now on the
        // disk. -1 stands for a file this run does not write.
        const long long length =
            run.results->written[i] && target.writer.file ? (long long)std::ftell(target.writer.file) : -1;
        bytes += std::to_string(length) + " ";
      }
      bytes += std::to_string(run.balance ? run.balanceBytes : -1);
      // The notes are set after the dated state has been written, so they go into the checkpoint
      // only.
      state.notes = {{kInputsNote, run.inputs}, {kBytesNote, bytes}};
      if (run.balance) state.notes.emplace_back(kBalanceNote, BalanceTotalsText(run.totals));
      // Written last: a crash before this leaves the former checkpoint, whose smaller lengths the
      // longer files still satisfy.
      WriteStateFile(run.folder + kCheckpointFile, state, run.shownFolder + kCheckpointFile);
    }
  } catch (const RunStop& stop) {
    run.failure = stop.text;
    return false;
  }
  return true;
}

std::string StateFileOfDay(const std::string& folder, bool dated, const CivilDate& firstDay, int day) {
  // Day 1 is firstDay itself, hence day - 1: with a first day of 2020-03-01, day 3 gives
  // state_2020-03-03.nc.
  if (dated) return folder + "state_" + FormatDate(AddDays(firstDay, day - 1)) + ".nc";
  return folder + "state_day" + std::to_string(day) + ".nc";
}

std::string DateOfDay(bool dated, const CivilDate& firstDay, int day) {
  return dated ? FormatDate(AddDays(firstDay, day - 1)) : std::string();
}

std::vector<double> WarmStartPlan(const std::string& path, RunPlan& plan, const RunParameters& parameters,
                                  const std::string& rainFile, const EngineLog& log) {
  return ApplyRunState(ReadWarmStart(path, MakeRunIdentity(plan, parameters), rainFile, log), plan);
}

RunState ReadWarmStart(const std::string& path, const RunIdentity& identity, const std::string& rainFile,
                       const EngineLog& log) {
  RunState state = ReadStateFile(path);
  CheckStateIdentity(path, state, identity);
  CivilDate firstDay;
  // The dates are compared only when both the rain file and the state have one. A difference gives
  // just a note, so a run may start from a state of another date; a rain file beginning on
  // 2020-03-01 expects 2020-02-29.
  if (FirstHeadingDate(rainFile, firstDay) && !state.date.empty()) {
    const std::string before = FormatDate(AddDays(firstDay, -1));
    if (state.date != before) {
      Note(log, path + " is the state of " + state.date + ", not of " + before +
                     ", the day before the rain's first day.");
    }
  }
  return state;
}

// Days are added to those already in options, so a repeated --save-state extends the list.
// "5,2,end,5" gives the days 2 and 5 and sets saveAtEnd.
void ParseSaveDays(const std::string& option, const std::string& text, StateOptions& options) {
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (part == "end") {
      options.saveAtEnd = true;
    } else {
      try {
        options.saveDays.push_back(ParseWholeNumber(option, part, 1));
      } catch (const UsageError&) {
        // Replaces the number parser's message with one that quotes the whole list and also
        // mentions "end".
        FailUsage(option + " takes days of the run from 1 and \"end\", separated by commas, not \"" + text + "\"");
      }
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // unique removes only neighbouring duplicates, so the sort has to come first; the binary
  // searches for a day need the order too.
  std::sort(options.saveDays.begin(), options.saveDays.end());
  options.saveDays.erase(std::unique(options.saveDays.begin(), options.saveDays.end()), options.saveDays.end());
}

// Returns false without taking anything from the command line when the argument is not a state
// option, so the caller can try it elsewhere.
bool TakeStateArgument(CommandLine& line, const Argument& argument, StateOptions& options) {
  if (argument.name == "--save-state") {
    ParseSaveDays(argument.name, OptionValue(line, argument), options);
  } else if (argument.name == "--warm-start") {
    options.warmStart = OptionValue(line, argument);
    if (options.warmStart.empty()) FailUsage("--warm-start needs a file");
  } else if (argument.name == "--checkpoint-days") {
    options.checkpointDays = ParseWholeNumber(argument.name, OptionValue(line, argument), 1);
  } else if (argument.name == "--resume") {
    ExpectNoValue(argument);
    options.resume = true;
  } else if (argument.name == "--water-balance") {
    ExpectNoValue(argument);
    options.waterBalance = true;
  } else {
    return false;
  }
  return true;
}

void CheckStateFilesBuilt(const StateOptions& options) {
  // --resume counts because the checkpoint is itself a state file. The water balance is left out:
  // it is plain text and works without netCDF.
  const bool states = !options.saveDays.empty() || options.saveAtEnd || !options.warmStart.empty() ||
                      options.checkpointDays > 0 || options.resume;
  if (states && !StateFilesBuilt()) {
    Stop("--save-state, --warm-start, --checkpoint-days and --resume need the netCDF library, "
         "which this build does not have.");
  }
}

void StateFilesFromStart(StateOptions& options) {
  std::string& warm = options.warmStart;
  // Absolute paths stay as they are, and so does a relative one when the current folder cannot be
  // determined.
  if (warm.empty() || warm[0] == '/') return;
  char here[4096];
  if (getcwd(here, sizeof here)) warm = std::string(here) + "/" + warm;
}

// Closes the balance when a run ends early; CommitStateRun clears the pointer after its own close,
// so the file is not closed twice.
StateRun::~StateRun() {
  if (balance) std::fclose(balance);
}

// What every state run holds, whether it asks for states or not.
static void HoldRunSettings(StateRun& run, const BasinFolder& basin, const StateOptions& options,
                            const RunParameters& parameters, const ResultOutputs& outputs,
                            const EngineLog& log) {
  // Done before the callers test Any(), so the folder, the parameters and the series file's name
  // are set even when no state option is given.
  run.options = options;
  run.basin = basin;
  run.folder = InBasin(basin, kOutputFolder);
  run.log = log;
  run.parameters = parameters;
  run.loopParameters = parameters;
  run.plan = nullptr;
  run.seriesFile = SeriesTableFile(outputs.seriesFormat);
}

void CheckStateRequest(const StateOptions& options, const RunParameters& parameters) {
  CheckStateFilesBuilt(options);
  // Only the upper bound is tested, as ParseSaveDays asks for days from 1. In a run of 10 days,
  // day 10 passes and day 11 stops.
  for (int day : options.saveDays) {
    if (day > parameters.durationDays) {
      Stop("--save-state: day " + std::to_string(day) + " is after the run's last day, day " +
           std::to_string(parameters.durationDays) + ".");
    }
  }
}

void PrepareStateRun(StateRun& run, const BasinFolder& basin, const StateOptions& options,
                     const RunParameters& parameters, const ResultOutputs& outputs, RunPlan& plan,
                     const EngineLog& log) {
  HoldRunSettings(run, basin, options, parameters, outputs, log);
  run.plan = &plan;
  if (!options.Any()) return;
  CheckStateRequest(options, parameters);
  run.dated = FirstHeadingDate(InBasin(basin, RunRainFileName(basin.root)), run.firstDay);
  run.identity = MakeRunIdentity(plan, parameters);
  const RunIdentity& identity = run.identity;
  // The water held in the plan's initial state, which holds if neither a checkpoint nor a warm
  // start replaces it below.
  run.heldBefore = PlanWaterHeld(plan, plan.nodeState.data());
  if (options.checkpointDays > 0 || options.resume) run.inputs = RunInputs(basin, options, outputs);
  // A checkpoint that can be used takes precedence over the warm start, whose effect is already
  // contained in its state. The warm start is applied only when the run begins at its beginning.
  const bool resumed = options.resume && ResumeFromCheckpoint(run, identity);
  if (!resumed && !options.warmStart.empty()) {
    run.startInflow = WarmStartPlan(options.warmStart, plan, parameters, InBasin(basin, RunRainFileName(basin.root)), log);
    run.heldBefore = PlanWaterHeld(plan, plan.nodeState.data());
  }
  // After a resume the totals come from the checkpoint and already hold the water at the start of
  // the whole run, which must not be overwritten with that of the checkpoint's day.
  if (!resumed) run.totals.heldAtStart = run.heldBefore;
  // The loop runs only the days left: 30 days resumed after day 10 leave 20.
  run.loopParameters.durationDays = parameters.durationDays - run.daysDone;
}

void PrepareSpreadStateRun(StateRun& run, const BasinFolder& basin, const StateOptions& options,
                           const RunParameters& parameters, const ResultOutputs& outputs,
                           std::vector<std::int64_t> cellIndex, const EngineLog& log) {
  HoldRunSettings(run, basin, options, parameters, outputs, log);
  if (!options.Any()) return;
  CheckStateRequest(options, parameters);
  run.dated = FirstHeadingDate(InBasin(basin, RunRainFileName(basin.root)), run.firstDay);
  // The identity has to be made before the next line moves cellIndex away.
  run.identity = MakeRunIdentity(cellIndex, parameters);
  run.cellIndex = std::move(cellIndex);
  if (options.checkpointDays > 0 || options.resume) run.inputs = RunInputs(basin, options, outputs);
  // run.plan is still null here, so ResumeFromCheckpoint checks the checkpoint and parks the files
  // but applies no state; the flag tells the caller that the shares need it.
  run.resumed = options.resume && ResumeFromCheckpoint(run, run.identity);
  run.loopParameters.durationDays = parameters.durationDays - run.daysDone;
}

void UseStateRun(StateRun& run, LoopOptions& loop) {
  if (!run.options.Any()) return;
  // One day per window makes each window's end a day's end, which the window-to-day arithmetic in
  // TakeDay and TakeStateDay depends on.
  loop.windowDays = 1;
  // The loop gets a pointer into run, as it does for the capture and the callback below, so run
  // must stay in place and startInflow unchanged until the loop is over.
  if (!run.startInflow.empty()) loop.startLateralInflow = run.startInflow.data();
  const int days = run.loopParameters.durationDays;
  run.capture.wanted.assign(std::size_t(std::max(days, 0)), 0);
  for (int w = 0; w < days; ++w) {
    const int day = run.daysDone + w + 1;
    const bool states = SavesDay(run, day) || ChecksDay(run, day);
    // Node values are kept for the whole loop as soon as one day writes a state, while wanted
    // chooses the single days.
    run.capture.keepNodes = run.capture.keepNodes || states;
    run.capture.wanted[std::size_t(w)] = states || run.options.waterBalance;
  }
  OpenDayCapture(run.capture, *run.plan, WindowsAhead(loop) + 1);
  run.capture.windowDone = [&run](int window, const float*, std::size_t) {
    return TakeDay(run, window);
  };
  loop.capture = &run.capture;
}

void StartStateRun(StateRun& run, RainWindows& rain, ResultFileSet& results) {
  run.rain = &rain;
  run.results = &results;
  if (!run.options.Any()) return;
  // The files under temporary names are what a later resume looks for, so they have to survive an
  // interrupt when checkpoints are made.
  if (run.options.checkpointDays > 0) KeepTemporaryResultsOnInterrupt();
  if (results.failedFile < 0 && run.daysDone > 0) {
    for (int i = 0; i < kResultTargets; ++i) {
      if (!results.written[i] || run.resumedFiles[i].empty()) continue;
      ResultWriter& writer = results.files[i].writer;
      const std::string& temporary = results.files[i].temporaryPath;
      // The newly opened file is closed and replaced by the parked one, which takes over its
      // temporary name.
      std::fclose(writer.file);
      writer.file = nullptr;
      writer.used = 0;  // what the opening put there (the series header) is in the file already
      // "r+b" keeps the existing bytes where "wb" would empty the file. Writing goes on from the
      // end, and positions still count from the file's start, so later checkpoints record full
      // lengths.
      if (std::rename(run.resumedFiles[i].c_str(), temporary.c_str()) != 0 ||
          (writer.file = std::fopen(temporary.c_str(), "r+b")) == nullptr ||
          std::fseek(writer.file, 0, SEEK_END) != 0) {
        Stop(Shown(run, temporary) + " cannot be written: " + std::strerror(errno) + ".");
      }
    }
    // The series already holds 24 hours for each day done: 10 days make 240.
    results.seriesHours = std::int64_t(run.daysDone) * 24;
  }
  if (run.options.waterBalance) {
    run.balancePath = run.folder + kWaterBalanceFile;
    const std::string temporary = run.balancePath + kPartialSuffix;
    // The slot after the result files belongs to the water balance, as in the checkpoint's list of
    // lengths.
    const std::string& resumed = run.resumedFiles[kResultTargets];
    if (!resumed.empty()) {
      if (std::rename(resumed.c_str(), temporary.c_str()) != 0) {
        Stop(Shown(run, temporary) + " cannot be written: " + std::strerror(errno) + ".");
      }
      run.balance = std::fopen(temporary.c_str(), "ab");
    } else {
      run.balance = std::fopen(temporary.c_str(), "wb");
      if (run.balance) {
        std::fputs(kWaterBalanceHeader, run.balance);
        // The header counts towards the recorded length; a resumed file already contains it and
        // keeps the checkpoint's count.
        run.balanceBytes = (long long)std::strlen(kWaterBalanceHeader);
      }
    }
    if (!run.balance) Stop(Shown(run, run.balancePath) + " cannot be written: " + std::strerror(errno) + ".");
  }
}

void EndStateLoop(StateRun& run) {
  // Raised here, outside the loop's callback, with the text TakeStateDay kept.
  if (!run.failure.empty()) StopWithText(run.failure);
}

void CommitStateRun(StateRun& run) {
  if (!run.options.Any()) return;
  if (run.balance) {
    // The result of closing is checked because the last buffered lines may only be written then.
    // The pointer is cleared before any Stop, so that the destructor does not close the file
    // again.
    const bool closed = std::fclose(run.balance) == 0;
    run.balance = nullptr;
    const std::string temporary = run.balancePath + kPartialSuffix;
    if (!closed || std::rename(temporary.c_str(), run.balancePath.c_str()) != 0) {
      Stop(Shown(run, run.balancePath) + " cannot be written.");
    }
  }
  // The checkpoint goes last, so a failure to put the balance in place leaves it there. The result
  // is ignored, as a short run may never have written one.
  if (run.options.checkpointDays > 0 || run.options.resume) ::unlink((run.folder + kCheckpointFile).c_str());
}

}  // namespace runoff
