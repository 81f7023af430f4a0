#include "time_loop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "stop.h"

#ifdef RUNOFF_HAVE_TBB
#include <functional>
#include <optional>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace runoff {

namespace {

// Hours a cell runs before the cells downstream may go on with them: six, or fewer
// where six hours take more than kMostStepsPerBlock steps (a block of outflow is held
// until its reader has run it, so its size is what small time steps would multiply).
// Shorter blocks at larger steps only let more cells hold a block of outflow at once.
constexpr int kHoursPerBlock = 6;
constexpr int kMostStepsPerBlock = 360;
// Blocks of its outflow a cell may run ahead of its reader. Without a bound a cell
// whose sibling branch is still running could fill every block of its windows; with
// one, a cell's blocks under way need a ring of only kUnreadBlocks places. Measured
// with bench_simulator --memory (100 x 100 x 2 days, 8 threads): at a 10 s step
// (one-hour blocks) 25.7 MB with one block, 26.7 MB with two, 28.2 MB with three,
// against 22 MB at 60 s; on 200 x 200 x 2 days one block was no slower than eight
// (3.9 s against 4.6 s on 8 threads, 30.7 s against 38.3 s on one).
constexpr int kUnreadBlocks = 1;
// Blocks that become ready together (the headwaters at the start of a window) go
// out in branch order in runs of at least kMinBlocksPerTask, and in no more than
// kTasksPerThread tasks per thread. Measured: long runs spread the threads over
// more branches, so that more cells wait with a block for their reader (runs of 4
// hold a third fewer buffers than runs of 32); but a task per few blocks costs the
// task pool of every thread memory that it keeps, and on a basin with 30000
// headwaters that grew the peak by a fifth over a long run.
constexpr std::size_t kMinBlocksPerTask = 4;
constexpr std::size_t kTasksPerThread = 128;
// Measured with bench_simulator --windows (8 threads, 100 x 100 x 8 days and
// 200 x 200 x 4 days): windows of 2 or 4 days, or 2 windows ahead, were no faster
// than windows of one day and held up to twice the memory. Without run-ahead the
// speed was the same there, but every window then ends in a barrier during which
// one thread writes the window's frames (26 frames of the whole study area, about
// 1 GB for 10^7 cells) while the others wait; one window ahead keeps them busy for
// 96 bytes per cell that runs.
constexpr int kDefaultWindowDays = 1;
constexpr int kDefaultWindowsAhead = 1;

// Buffers of one block of step outflow, handed out again once read.
struct BlockBuffers {
  std::size_t size = 0;
  std::mutex guard;
  std::vector<float*> spare;
  std::vector<std::unique_ptr<float[]>> all;

  float* Take() {
    std::lock_guard<std::mutex> lock(guard);
    if (spare.empty()) {
      try {
        all.emplace_back(new float[size]);
      } catch (const std::bad_alloc&) {
        Stop("Not enough memory for the simulation.");
      }
      return all.back().get();
    }
    float* buffer = spare.back();
    spare.pop_back();
    return buffer;
  }
  void Give(float* buffer) {
    std::lock_guard<std::mutex> lock(guard);
    spare.push_back(buffer);
  }
};

// A cell of another process whose outflow a cell here reads. Its windows arrive
// whole, but its reader takes them block by block as from a cell run here: block g
// goes to the reader once it has come and the reader has run block g - 1.
struct ArrivingCell {
  std::mutex guard;
  std::vector<float*> blocks;  // block g at g % blocks.size(), from arrival to release
  int arrived = 0;             // blocks come so far
  int freed = 0;               // blocks the reader may take
  int released = 0;            // blocks handed to the reader
};

// Prints the progress lines and the warnings of the cells in the order of the
// levels, as far as the cells have finished.
struct ConsoleOrder {
  const RunPlan& plan;
  int levelCount;
  const EngineLog& log;
  std::vector<std::atomic<bool>> finished;
  std::mutex warningsGuard;
  std::map<int, std::string> warnings;  // few cells warn at all
  std::mutex printing;
  int nextPosition = 0;
  int nextLevel = 0;
  bool collect = false;  // a share of a distributed run: its process prints the console

  ConsoleOrder(const RunPlan& p, int levels, const EngineLog& l)
      : plan(p), levelCount(levels), log(l), finished(std::size_t(p.Count())) {}

  void AddWarnings(int position, const std::string& text) {
    std::lock_guard<std::mutex> lock(warningsGuard);
    warnings[position] += text;
  }

  void PrintLevelsUpTo(int level) {
    for (; nextLevel <= level && nextLevel < levelCount; ++nextLevel) {
      Tell(log, ProgressLine(nextLevel, levelCount));
    }
  }

  void PrintFinished() {
    const int count = plan.Count();
    while (nextPosition < count && finished[std::size_t(nextPosition)].load(std::memory_order_acquire)) {
      PrintLevelsUpTo(plan.level[std::size_t(nextPosition)]);
      std::string text;
      {
        std::lock_guard<std::mutex> lock(warningsGuard);
        auto found = warnings.find(nextPosition);
        if (found != warnings.end()) {
          text.swap(found->second);
          warnings.erase(found);
        }
      }
      if (!text.empty()) Tell(log, text);
      ++nextPosition;
    }
  }

  void Finish(int position) {
    finished[std::size_t(position)].store(true, std::memory_order_release);
    if (!collect && printing.try_lock()) {  // whoever prints catches up with the others later
      PrintFinished();
      printing.unlock();
    }
  }

  void PrintRest() {
    std::lock_guard<std::mutex> lock(printing);
    PrintFinished();
    PrintLevelsUpTo(levelCount - 1);
  }
};

// The state of the run shared by the threads.
struct Schedule {
  RunPlan& plan;
  std::atomic<long long>* progress = nullptr;  // node updates done, when the log follows them
  const LoopConstants& constants;
  RainWindows& rain;
  const WindowSink& takeWindow;
  RemoteLinks* remote = nullptr;
  DayCapture* capture = nullptr;
  const double* startLateralInflow = nullptr;
  const double* addedLateralInflow = nullptr;
  ConsoleOrder console;

  int count = 0;
  int hours = 0;
  int blockHours = 0;
  int blockCount = 0;
  int windowHours = 0;
  int blocksPerWindow = 0;
  int windowCount = 0;
  int slotCount = 0;   // windows held at once: the oldest unfinished one and those ahead
  int ringBlocks = 0;  // blocks of a cell under way at once: those it may run ahead of its reader

  // Conditions still missing for block g of cell p, at [p][g % ringBlocks].
  std::vector<std::atomic<int>> waitingFor;
  // Step outflow of block g of cell p, at [p][g % ringBlocks], until its reader ran it.
  std::vector<float*> outflow;
  BlockBuffers buffers;
  // Hourly means of window w at slot w % slotCount: [slot][p][hour of the window].
  std::vector<float> means;
  std::vector<std::atomic<int>> cellsInWindow;  // cells that have not finished window w
  std::vector<int> startRank;                   // index in plan.startOrder, for headwaters

  std::atomic<int> lastAllowedWindow{0};  // blocks of later windows wait
  std::mutex parkedGuard;
  std::vector<std::pair<int, int>> parked;
  std::mutex writing;
  int windowsWritten = 0;
  std::atomic<bool> stopped{false};
  std::mutex failureGuard;
  std::exception_ptr failure;  // a share's stop, thrown by the loop once the cells are idle
  std::map<int, ArrivingCell> arriving;  // by position; a share's arriving cells (few)

  std::atomic<long long> nodeUpdates{0}, powCalls{0};

  Schedule(RunPlan& p, const ProcessingLevels& levels, RainWindows& r, const WindowSink& sink, RemoteLinks* links, int days, int windowLength, int ahead, const EngineLog& log)
      : plan(p),
        constants(p.constants),
        rain(r),
        takeWindow(sink),
        remote(links),
        console(p, int(levels.levels.size()), log),
        count(p.Count()),
        hours(days * 24),
        blockHours(BlockHours(p.constants.stepsPerHour, windowLength)),
        blockCount((hours + blockHours - 1) / blockHours),
        windowHours(windowLength),
        blocksPerWindow(windowHours / blockHours),
        windowCount((hours + windowHours - 1) / windowHours),
        slotCount(ahead + 1),
        ringBlocks(kUnreadBlocks),
        waitingFor(std::size_t(count) * std::size_t(ringBlocks)),
        outflow(std::size_t(count) * std::size_t(ringBlocks), nullptr),
        cellsInWindow(std::size_t(windowCount)) {
    for (int p = 0; p < count; ++p) {
      for (int g = 0; g < ringBlocks; ++g) Waiting(p, g).store(Conditions(p, g));
    }
    int cellsRunHere = count;
    if (remote) {
      // A window arrives only when every process has finished the one before the
      // last (the run-ahead), so the windows held give room for all its blocks.
      for (int p = 0; p < count; ++p) {
        if (!remote->arriving[std::size_t(p)]) continue;
        ArrivingCell& cell = arriving[p];
        cell.blocks.assign(std::size_t(blocksPerWindow) * std::size_t(slotCount), nullptr);
        cell.freed = ringBlocks;
        --cellsRunHere;
      }
    }
    for (std::atomic<int>& cells : cellsInWindow) cells.store(cellsRunHere);
    startRank.assign(std::size_t(count), count);
    for (std::size_t k = 0; k < plan.startOrder.size(); ++k) {
      startRank[std::size_t(plan.startOrder[k])] = int(k);
    }
    buffers.size = std::size_t(blockHours) * std::size_t(constants.stepsPerHour);
    try {
      means.assign(std::size_t(slotCount) * std::size_t(count) * std::size_t(windowHours), 0.0f);
    } catch (const std::bad_alloc&) {
      Stop("Not enough memory for the simulation.");
    }
    lastAllowedWindow.store(std::min(windowCount, slotCount) - 1);
  }

  static int BlockHours(int stepsPerHour, int windowHours) {
    for (int hours : {kHoursPerBlock, 4, 3, 2}) {  // divisors of a window's hours
      if (hours * stepsPerHour <= kMostStepsPerBlock && windowHours % hours == 0) return hours;
    }
    return 1;
  }
  int WindowOf(int g) const { return g / blocksPerWindow; }
  // What block g of cell p waits for: its sources' block g, its own block g - 1, and
  // its reader having run block g - ringBlocks (so that its place in the ring is free).
  int Conditions(int p, int g) const {
    const int sources = plan.sourceBegin[std::size_t(p) + 1] - plan.sourceBegin[std::size_t(p)];
    const bool read = plan.reader[std::size_t(p)] >= 0;
    return sources + (g > 0 ? 1 : 0) + (read && g >= ringBlocks ? 1 : 0);
  }
  std::atomic<int>& Waiting(int p, int g) {
    return waitingFor[std::size_t(p) * std::size_t(ringBlocks) + std::size_t(g % ringBlocks)];
  }
  float*& Outflow(int p, int g) {
    return outflow[std::size_t(p) * std::size_t(ringBlocks) + std::size_t(g % ringBlocks)];
  }
  float* WindowMeans(int w) {
    return means.data() + std::size_t(w % slotCount) * std::size_t(count) * std::size_t(windowHours);
  }
  bool Leaves(int p) const { return remote && remote->leaving[std::size_t(p)]; }
  // Counts down one of the conditions of block g of cell p; true when it was the last.
  bool Delivered(int p, int g) { return Waiting(p, g).fetch_sub(1, std::memory_order_acq_rel) == 1; }

  // False when block g must wait for an earlier window to be written; it is then
  // kept and handed to spawn when its window may start.
  bool MayStart(int p, int g) {
    const int w = WindowOf(g);
    if (w <= lastAllowedWindow.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(parkedGuard);
    if (w <= lastAllowedWindow.load(std::memory_order_acquire)) return true;
    parked.emplace_back(p, g);
    return false;
  }

  // Writes the windows that every cell has finished, in order, and lets the cells
  // go on into the windows whose slots that frees.
  template <typename SpawnMany>
  void WriteFinishedWindows(SpawnMany&& spawnMany) {
    std::lock_guard<std::mutex> lock(writing);
    while (windowsWritten < windowCount && !stopped.load() &&
           cellsInWindow[std::size_t(windowsWritten)].load(std::memory_order_acquire) == 0) {
      const int w = windowsWritten;
      const int days = std::min(windowHours, hours - w * windowHours) / 24;
      const bool taken = takeWindow(w, days, WindowMeans(w), std::size_t(windowHours));
      if (!taken || (CapturesWindow(capture, w) && !capture->windowDone(w, WindowMeans(w), std::size_t(windowHours)))) {
        stopped.store(true);
        return;
      }
      ++windowsWritten;
      const int next = w + slotCount;
      if (next >= windowCount) continue;
      LoadRainWindow(rain, next);
      std::vector<std::pair<int, int>> released;
      {
        std::lock_guard<std::mutex> parkedLock(parkedGuard);
        lastAllowedWindow.store(next, std::memory_order_release);
        auto waits = [&](const std::pair<int, int>& task) { return WindowOf(task.second) > next; };
        auto split = std::partition(parked.begin(), parked.end(), waits);
        released.assign(split, parked.end());
        parked.erase(split, parked.end());
      }
      // In the order of the first start, branch by branch, rather than in the order
      // in which the cells came to wait.
      std::sort(released.begin(), released.end(), [&](const auto& a, const auto& b) {
        return startRank[std::size_t(a.first)] < startRank[std::size_t(b.first)];
      });
      spawnMany(std::move(released));
    }
  }

  // Runs block g of cell p, then whatever it makes ready: the same block of the cell
  // downstream here and now (finishing a branch first), the cell's next block
  // through spawn.
  template <typename Spawn, typename SpawnMany>
  void RunBlocks(int p, int g, Spawn&& spawn, SpawnMany&& spawnMany) {
    if (stopped.load(std::memory_order_relaxed) || !MayStart(p, g)) return;
    std::string warnings;
    CellRunCounters work;
    const float* inflows[kMaxUpstream];
    while (p >= 0) {
      if (stopped.load(std::memory_order_relaxed)) return;
      // Nothing delivers to this slot again before block g + ringBlocks may start.
      Waiting(p, g).store(Conditions(p, g + ringBlocks), std::memory_order_relaxed);
      const int w = WindowOf(g);
      CellBlock block;
      block.cell = &plan.cells[std::size_t(p)];
      block.nodeState = plan.NodeState(p);
      for (int s = plan.sourceBegin[std::size_t(p)]; s < plan.sourceBegin[std::size_t(p) + 1]; ++s) {
        inflows[block.inflowCount++] = Outflow(plan.sources[std::size_t(s)], g);
      }
      block.inflows = inflows;
      const bool read = plan.reader[std::size_t(p)] >= 0 || Leaves(p);
      if (read) Outflow(p, g) = block.outflow = buffers.Take();
      block.firstHour = g * blockHours;
      block.hourCount = std::min(blockHours, hours - block.firstHour);
      block.window = w;
      block.hourlyMeans = WindowMeans(w) + std::size_t(p) * std::size_t(windowHours) +
                          std::size_t(block.firstHour - w * windowHours);
      if (g == 0 && startLateralInflow) block.previousLateralInflow = startLateralInflow + p;
      if (CapturesWindow(capture, w)) {
        block.rainApplied = &capture->rainSoFar[std::size_t(p)];
        block.outflowVolume = &capture->outflowSoFar[std::size_t(p)];
      }
      if (addedLateralInflow) block.addedLateralInflow = addedLateralInflow + p;
      const long long updatesBefore = work.nodeUpdates;
      RunCellBlock(block, constants, rain, warnings, work);
      if (progress) progress->fetch_add(work.nodeUpdates - updatesBefore, std::memory_order_relaxed);
      if (Leaves(p)) {
        remote->leave(p, block.firstHour, block.hourCount, block.outflow);
        buffers.Give(block.outflow);
        Outflow(p, g) = nullptr;
      }
      for (int s = plan.sourceBegin[std::size_t(p)]; s < plan.sourceBegin[std::size_t(p) + 1]; ++s) {
        const int source = plan.sources[std::size_t(s)];
        float*& used = Outflow(source, g);
        buffers.Give(used);
        used = nullptr;
        const int freed = g + ringBlocks;
        if (Arrives(source)) {
          FreeArriving(source, freed + 1, spawn);
        } else if (freed < blockCount && Delivered(source, freed)) {
          spawn(source, freed);
        }
      }
      if (!warnings.empty()) {
        console.AddWarnings(p, warnings);
        warnings.clear();
      }
      if (g + 1 == blockCount) console.Finish(p);
      if (g + 1 == blockCount || WindowOf(g + 1) != w) {
        if (CapturesWindow(capture, w)) {
          CaptureCell(*capture, plan, rain, p, w, block.firstHour + block.hourCount - 1);
        }
        if (cellsInWindow[std::size_t(w)].fetch_sub(1, std::memory_order_acq_rel) == 1) {
          WriteFinishedWindows(spawnMany);
        }
      }
      if (g + 1 < blockCount && Delivered(p, g + 1)) spawn(p, g + 1);
      const int next = plan.reader[std::size_t(p)];
      if (next < 0 || !Delivered(next, g)) break;
      p = next;
    }
    nodeUpdates += work.nodeUpdates;
    powCalls += work.powCalls;
  }

  // A share's cells stop at their first stop, which goes to the other processes
  // before the loop throws it.
  template <typename Spawn, typename SpawnMany>
  void RunShareBlocks(int p, int g, Spawn&& spawn, SpawnMany&& spawnMany) {
    try {
      RunBlocks(p, g, spawn, spawnMany);
    } catch (const RunStop& stop) {
      if (Fail(std::current_exception())) remote->failed(stop.text);
    } catch (...) {
      if (Fail(std::current_exception())) remote->failed(std::string());
    }
  }
  bool Fail(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(failureGuard);
    stopped.store(true);
    if (failure) return false;
    failure = error;
    return true;
  }

  bool Arrives(int p) const { return remote && remote->arriving[std::size_t(p)]; }

  // The step outflow of arriving cell p for window w, cut into its blocks.
  template <typename Spawn>
  void Arrive(int p, int w, const float* steps, Spawn&& spawn) {
    if (stopped.load()) return;
    ArrivingCell& cell = arriving.at(p);
    const int first = w * blocksPerWindow;
    const int last = std::min(blockCount, first + blocksPerWindow);
    {
      std::lock_guard<std::mutex> lock(cell.guard);
      for (int g = first; g < last; ++g) {
        const std::size_t values =
            std::size_t(std::min(blockHours, hours - g * blockHours)) * std::size_t(constants.stepsPerHour);
        float* buffer = buffers.Take();
        std::copy(steps, steps + values, buffer);
        steps += values;
        cell.blocks[std::size_t(g) % cell.blocks.size()] = buffer;
      }
      cell.arrived = last;
    }
    ReleaseArrived(p, spawn);
  }
  // The reader of arriving cell p may take its blocks before block freed.
  template <typename Spawn>
  void FreeArriving(int p, int freed, Spawn&& spawn) {
    ArrivingCell& cell = arriving.at(p);
    {
      std::lock_guard<std::mutex> lock(cell.guard);
      cell.freed = std::max(cell.freed, freed);
    }
    ReleaseArrived(p, spawn);
  }
  // Hands the reader the blocks of p that have come and that it may take.
  template <typename Spawn>
  void ReleaseArrived(int p, Spawn&& spawn) {
    ArrivingCell& cell = arriving.at(p);
    const int reader = plan.reader[std::size_t(p)];
    std::vector<int> ready;
    {
      std::lock_guard<std::mutex> lock(cell.guard);
      while (cell.released < cell.arrived && cell.released < cell.freed) {
        const int g = cell.released++;
        Outflow(p, g) = cell.blocks[std::size_t(g) % cell.blocks.size()];
        if (Delivered(reader, g)) ready.push_back(g);
      }
    }
    for (int g : ready) spawn(reader, g);
  }
};

}  // namespace

int WindowDays(const LoopOptions& options) {
  return options.windowDays > 0 ? options.windowDays : kDefaultWindowDays;
}

int WindowHours(const LoopOptions& options) {
  return options.windowHours > 0 ? options.windowHours : WindowDays(options) * 24;
}

int WindowsAhead(const LoopOptions& options) {
  return options.windowsAhead >= 0 ? options.windowsAhead : kDefaultWindowsAhead;
}

std::string ProgressLine(int k, int levelCount) {
  // The console runs with three significant digits from the first progress line on.
  char text[64];
  std::snprintf(text, sizeof text, "  %.3g%% ends.\n", (k + 1.0) / levelCount * 100);
  return text;
}

void RunTimeLoop(RunPlan& plan, const ProcessingLevels& levels, const RunParameters& parameters,
                 RainWindows& rain, const LoopOptions& options) {
  RemoteLinks* const remote = options.remote;
  const bool prints = !remote && options.log.console;
  if (prints) Tell(options.log, "Runoff simulation starts.\n");

  Schedule schedule(plan, levels, rain, options.takeWindow, remote,
                    parameters.durationDays, WindowHours(options), WindowsAhead(options), options.log);
  schedule.console.collect = !prints;
  schedule.capture = options.capture;
  schedule.startLateralInflow = options.startLateralInflow;
  schedule.addedLateralInflow = options.addedLateralInflow;
  if (options.runNoCell || !options.takeWindow) schedule.stopped.store(true);
  for (int w = 0; w < std::min(schedule.windowCount, schedule.slotCount); ++w) LoadRainWindow(rain, w);

  std::atomic<long long> nodeUpdatesDone{0};
  if (options.log.progress) {
    long long cellsThatStep = 0;
    for (const LoopCell& cell : plan.cells) {
      cellsThatStep += cell.kind == kChannelCell || cell.kind == kSlopeCell;
    }
    const long long total = cellsThatStep * parameters.spaceStep * parameters.stepsPerHour *
                            (long long)parameters.durationDays * 24;
    schedule.progress = &nodeUpdatesDone;
    options.log.progress(total, &nodeUpdatesDone);
  }

  std::vector<std::pair<int, int>> starts;
  if (schedule.blockCount > 0) {
    for (int p : plan.startOrder) starts.emplace_back(p, 0);
  }

#ifdef RUNOFF_HAVE_TBB
  const int concurrency = options.threads > 0 ? options.threads : tbb::this_task_arena::max_concurrency();
  tbb::task_arena arena(concurrency);
  arena.execute([&] {
    tbb::task_group group;
    auto runBlocks = [&](int p, int g, auto& spawn, auto& spawnMany) {
      if (remote) {
        schedule.RunShareBlocks(p, g, spawn, spawnMany);
      } else {
        schedule.RunBlocks(p, g, spawn, spawnMany);
      }
    };
    using Tasks = std::vector<std::pair<int, int>>;
    std::function<void(int, int)> spawn;
    std::function<void(Tasks)> spawnMany;
    spawn = [&](int p, int g) { group.run([&, p, g] { runBlocks(p, g, spawn, spawnMany); }); };
    spawnMany = [&](Tasks tasks) {
      const std::size_t length = std::max(
          kMinBlocksPerTask, tasks.size() / (kTasksPerThread * std::size_t(concurrency)) + 1);
      for (std::size_t first = 0; first < tasks.size(); first += length) {
        Tasks run(tasks.begin() + std::ptrdiff_t(first),
                  tasks.begin() + std::ptrdiff_t(std::min(tasks.size(), first + length)));
        group.run([&, run = std::move(run)] {
          for (const auto& [p, g] : run) runBlocks(p, g, spawn, spawnMany);
        });
      }
    };
    // A share's arrivals come on a thread of their own; the group waits for them
    // through a task that is held back until the last has come.
    std::optional<tbb::task_handle> awaitArrivals;
    std::atomic<bool> arrivalsClosed{false};
    if (remote) {
      awaitArrivals = group.defer([] {});
      RemoteInbox inbox;
      inbox.arrive = [&](int p, int w, const float* steps) {
        schedule.Arrive(p, w, steps, [&](int reader, int g) {
          arena.enqueue(group.defer([&, reader, g] { runBlocks(reader, g, spawn, spawnMany); }));
        });
      };
      inbox.halt = [&](const std::string& stopText) {
        schedule.Fail(std::make_exception_ptr(RunStop{stopText, false}));
      };
      inbox.close = [&] {
        if (!arrivalsClosed.exchange(true)) arena.enqueue(std::move(*awaitArrivals));
      };
      remote->connect(inbox);
    }
    spawnMany(std::move(starts));
    group.wait();
  });
#else
  (void)options.threads;
  if (remote) Stop("A share of a distributed run needs oneTBB.");
  std::vector<std::pair<int, int>> ready;
  auto spawn = [&](int p, int g) { ready.emplace_back(p, g); };
  auto spawnMany = [&](std::vector<std::pair<int, int>> tasks) {
    ready.insert(ready.end(), tasks.rbegin(), tasks.rend());
  };
  spawnMany(std::move(starts));
  while (!ready.empty()) {
    auto [p, g] = ready.back();
    ready.pop_back();
    schedule.RunBlocks(p, g, spawn, spawnMany);
  }
#endif
  // Windows that need no cell (a run without cells) are written here.
  if (!schedule.stopped.load()) schedule.WriteFinishedWindows([](std::vector<std::pair<int, int>>) {});

  if (schedule.progress) options.log.progress(0, nullptr);
  if (options.counters) {
    options.counters->nodeUpdates += schedule.nodeUpdates;
    options.counters->powCalls += schedule.powCalls;
  }
  if (remote) {
    if (schedule.failure) std::rethrow_exception(schedule.failure);
    remote->finished.assign(std::size_t(plan.Count()), 0);
    for (int p = 0; p < plan.Count(); ++p) {
      remote->finished[std::size_t(p)] = schedule.console.finished[std::size_t(p)].load();
    }
    remote->warnings = std::move(schedule.console.warnings);
    return;
  }
  if (!prints) return;
  schedule.console.PrintRest();
  Tell(options.log, "\nRunoff simulation ends.\n");
}

}  // namespace runoff
