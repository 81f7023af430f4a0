#include "time_loop.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "cell_solver.h"
#include "progress_meter.h"

#ifdef RUNOFF_HAVE_TBB
#include <functional>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace {

// Hours a cell runs before the cells downstream may go on with them.
constexpr int kHoursPerBlock = 6;

// The cells to run, in the order of the levels, and who reads whose outflow.
struct RunPlan {
  std::vector<GridCell*> cells;      // by position in the order of the levels
  std::vector<int> level;            // level index of each position
  std::vector<int> reader;           // position of the cell reading its outflow, or -1
  std::vector<int> sourceBegin;      // sources of position p: sources[sourceBegin[p] ..
  std::vector<int> sources;          //   sourceBegin[p + 1]), in upstream slot order
  std::vector<int> startOrder;       // positions without sources, branch by branch
};

RunPlan MakeRunPlan(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels) {
  RunPlan plan;
  const std::vector<int>& values = levels.levels;
  // Selected cells with a positive accumulation, bucketed by level in grid order
  // (north to south, west to east): the order in which the level passes run them.
  std::vector<int> levelOfCell(grid.cells.size(), -1);
  std::vector<int> perLevel(values.size() + 1, 0);
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    const GridCell& cell = grid.cells[i];
    if (cell.flowAccumulation <= 0 || !IsSelected(cell, rivers)) continue;
    auto found = std::lower_bound(values.begin(), values.end(), cell.flowAccumulation);
    levelOfCell[i] = int(found - values.begin());
    ++perLevel[levelOfCell[i] + 1];
  }
  for (std::size_t k = 1; k < perLevel.size(); ++k) perLevel[k] += perLevel[k - 1];
  const int count = perLevel.back();
  plan.cells.resize(count);
  plan.level.resize(count);
  std::vector<int> positionOfCell(grid.cells.size(), -1);
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    if (levelOfCell[i] < 0) continue;
    int p = perLevel[levelOfCell[i]]++;
    plan.cells[p] = &grid.cells[i];
    plan.level[p] = levelOfCell[i];
    positionOfCell[i] = p;
  }

  plan.reader.assign(count, -1);
  plan.sourceBegin.assign(count + 1, 0);
  for (int p = 0; p < count; ++p) {
    plan.sourceBegin[p] = int(plan.sources.size());
    const GridCell& cell = *plan.cells[p];
    for (int k = 0; k < cell.upstreamCount; ++k) {
      int q = positionOfCell[std::size_t(cell.upstream[k] - grid.cells.data())];
      if (q >= 0 && q < p) {  // runs before this cell
        plan.sources.push_back(q);
        plan.reader[q] = p;
      }
    }
  }
  plan.sourceBegin[count] = int(plan.sources.size());

  // Start cells branch by branch: a depth-first walk from each outlet (a cell that
  // nobody reads) up through its sources, so that neighbouring headwaters start
  // close together and their outflow is read and freed soon.
  std::vector<int> stack;
  for (int root = 0; root < count; ++root) {
    if (plan.reader[root] >= 0) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      int p = stack.back();
      stack.pop_back();
      if (plan.sourceBegin[p] == plan.sourceBegin[p + 1]) plan.startOrder.push_back(p);
      for (int s = plan.sourceBegin[p + 1] - 1; s >= plan.sourceBegin[p]; --s) {
        stack.push_back(plan.sources[s]);
      }
    }
  }
  return plan;
}

// Prints the progress lines and the warnings of the cells in the order of the
// levels, as far as the cells have finished.
struct ConsoleOrder {
  const RunPlan& plan;
  int levelCount;
  ProgressMeter* meter = nullptr;  // wiped from the terminal before the console prints
  std::vector<std::string> warnings;
  std::vector<std::atomic<bool>> finished;
  std::mutex printing;
  int nextPosition = 0;
  int nextLevel = 0;

  ConsoleOrder(const RunPlan& p, int levels)
      : plan(p), levelCount(levels), warnings(p.cells.size()), finished(p.cells.size()) {}

  void PrintLevelsUpTo(int level) {
    for (; nextLevel <= level && nextLevel < levelCount; ++nextLevel) {
      WipeProgressLine(meter);
      std::cout << ProgressLine(nextLevel, levelCount);
    }
  }

  void PrintFinished() {
    const int count = int(plan.cells.size());
    while (nextPosition < count && finished[nextPosition].load(std::memory_order_acquire)) {
      PrintLevelsUpTo(plan.level[nextPosition]);
      if (!warnings[nextPosition].empty()) {
        WipeProgressLine(meter);
        std::cout << warnings[nextPosition] << std::flush;
        std::string().swap(warnings[nextPosition]);
      }
      ++nextPosition;
    }
  }

  void Finish(int position) {
    finished[position].store(true, std::memory_order_release);
    if (printing.try_lock()) {  // whoever prints catches up with the others later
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

}  // namespace

std::string ProgressLine(int k, int levelCount) {
  // The console runs with three significant digits from the first progress line on.
  char text[64];
  std::snprintf(text, sizeof text, "  %.3g%% ends.\n", (k + 1.0) / levelCount * 100);
  return text;
}

void RunTimeLoop(CellGrid& grid, const RiverList& rivers, const ProcessingLevels& levels,
                 const RunParameters& parameters, int threads, CellRunCounters* counters,
                 bool showProgress) {
  std::cout << "Runoff simulation starts." << std::endl;
  const int levelCount = int(levels.levels.size());
  if (levelCount > 0) std::cout.precision(3);

  const RunPlan plan = MakeRunPlan(grid, rivers, levels);
  const int count = int(plan.cells.size());
  // A cell runs in blocks of hours; block g of a cell can run once its block g - 1
  // and block g of each of its sources are done, so that a river's cells work on
  // the period side by side instead of one after the other.
  const int hours = parameters.durationDays * 24;
  const int blockCount = std::max(1, (hours + kHoursPerBlock - 1) / kHoursPerBlock);
  std::vector<std::atomic<int>> waitingFor(std::size_t(count) * blockCount);
  for (int p = 0; p < count; ++p) {
    const int sources = plan.sourceBegin[p + 1] - plan.sourceBegin[p];
    for (int g = 0; g < blockCount; ++g) {
      waitingFor[std::size_t(p) * blockCount + g].store(sources + (g > 0 ? 1 : 0),
                                                        std::memory_order_relaxed);
    }
  }
  std::vector<CellRunPointer> runs(count);
  ConsoleOrder console(plan, levelCount);
  ProgressMeter meter;
  ProgressMeter* const progress = showProgress ? &meter : nullptr;
  // Node updates of a cell per hour; cells of no kind run no steps.
  auto updatesPerHour = [&](const GridCell& cell) -> long long {
    const bool steps = cell.kind == kChannelCell || cell.kind == kSlopeCell;
    return steps ? (long long)cell.spaceSteps * parameters.stepsPerHour : 0;
  };
  if (progress) {
    long long total = 0;
    for (const GridCell* cell : plan.cells) total += updatesPerHour(*cell) * hours;
    console.meter = progress;
    StartProgressMeter(meter, total, console.printing);
  }
  std::atomic<long long> nodeUpdates{0}, powCalls{0};
  // Counts down one of the conditions of block g of cell p; true when it was the last.
  auto delivered = [&](int p, int g) {
    return waitingFor[std::size_t(p) * blockCount + g].fetch_sub(1, std::memory_order_acq_rel) == 1;
  };

  // Runs block g of cell p, then whatever it makes ready: the same block of the cell
  // downstream here and now (finishing a branch first), the cell's next block
  // through spawn.
  auto runBlocks = [&](int p, int g, auto&& spawn) {
    while (p >= 0) {
      GridCell& cell = *plan.cells[p];
      if (g == 0) {
        std::vector<const float*> inflows;
        for (int s = plan.sourceBegin[p]; s < plan.sourceBegin[p + 1]; ++s) {
          inflows.push_back(plan.cells[plan.sources[s]]->outflowSeries.data());
        }
        runs[p] = StartCellRun(cell, parameters, std::move(inflows), plan.reader[p] >= 0);
      }
      ContinueCellRun(*runs[p], kHoursPerBlock, console.warnings[p]);
      if (progress) {
        const int blockHours = std::min(kHoursPerBlock, hours - g * kHoursPerBlock);
        CountNodeUpdates(progress, updatesPerHour(cell) * std::max(blockHours, 0));
      }
      if (g + 1 == blockCount) {
        CellRunCounters cellCounters;
        FinishCellRun(std::move(runs[p]), &cellCounters);
        nodeUpdates += cellCounters.nodeUpdates;
        powCalls += cellCounters.powCalls;
        for (int s = plan.sourceBegin[p]; s < plan.sourceBegin[p + 1]; ++s) {
          std::vector<float>().swap(plan.cells[plan.sources[s]]->outflowSeries);
        }
        console.Finish(p);
      } else if (delivered(p, g + 1)) {
        spawn(p, g + 1);
      }
      const int next = plan.reader[p];
      if (next < 0 || !delivered(next, g)) break;
      p = next;
    }
  };

#ifdef RUNOFF_HAVE_TBB
  const int concurrency = threads > 0 ? threads : tbb::this_task_arena::max_concurrency();
  tbb::task_arena arena(concurrency);
  arena.execute([&] {
    tbb::task_group group;
    std::function<void(int, int)> spawn = [&](int p, int g) {
      group.run([&, p, g] { runBlocks(p, g, spawn); });
    };
    for (int p : plan.startOrder) spawn(p, 0);
    group.wait();
  });
#else
  (void)threads;
  std::vector<std::pair<int, int>> ready;
  auto spawn = [&](int p, int g) { ready.emplace_back(p, g); };
  for (auto it = plan.startOrder.rbegin(); it != plan.startOrder.rend(); ++it) spawn(*it, 0);
  while (!ready.empty()) {
    auto [p, g] = ready.back();
    ready.pop_back();
    runBlocks(p, g, spawn);
  }
#endif

  if (progress) StopProgressMeter(meter);
  console.meter = nullptr;
  console.PrintRest();
  std::cout << std::endl << "Runoff simulation ends." << std::endl;
  if (counters) {
    counters->nodeUpdates += nodeUpdates;
    counters->powCalls += powCalls;
  }
}
