// The simulator over the ranks of an MPI job. The shares of the cell forest are
// checked as a function: every cell owned once, whole trees kept, cuts only at
// confluences and only where a tree is heavier than a share, the work balanced.
// The program is checked under mpirun with 1 to 4 ranks against runoff_simulation:
// the same console and the same result files, byte for byte, each rank writing its
// part or rank 0 writing all, on basins of many trees, of one tree that must be
// cut, with solver warnings, and without hourly grids but with the series of
// chosen cells; and a stop on one rank or on all of them (a result file that
// cannot be written among them) ends every rank once, with status 1. States written by either program serve
// as the warm start of either, whatever the rank count.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "forest_shares.h"
#include "network_area.h"
#include "share_setup.h"
#include "generated_basin.h"
#include "mpi_jobs.h"
#include "processing_levels.h"
#include "rain_blocks.h"
#include "rain_grid.h"
#include "river_list.h"
#include "run_parameters.h"
#include "run_plan.h"
#include "state_file.h"
#include "study_area.h"
#include "window_writes.h"
#include "test_support.h"

namespace runoff {

namespace {

// A forest given by the reader of each position (readers come after their sources).
struct Forest {
  std::vector<int> reader;
  std::vector<int> sourceBegin;
  std::vector<int> sources;
  std::vector<std::int64_t> work;
};

Forest FromReaders(const std::vector<int>& reader, std::int64_t cellWork = 4) {
  Forest forest;
  forest.reader = reader;
  const int count = int(reader.size());
  forest.sourceBegin.assign(std::size_t(count) + 1, 0);
  for (int p = 0; p < count; ++p) {
    forest.sourceBegin[std::size_t(p)] = int(forest.sources.size());
    for (int q = 0; q < p; ++q) {
      if (reader[std::size_t(q)] == p) forest.sources.push_back(q);
    }
  }
  forest.sourceBegin[std::size_t(count)] = int(forest.sources.size());
  forest.work.assign(std::size_t(count), cellWork);
  return forest;
}

struct Lcg {
  unsigned state;
  int Below(int n) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % unsigned(n));
  }
};

// trees trees of 1 .. maxCells cells, their positions interleaved as levels mix them.
std::vector<int> ManyTrees(int trees, int maxCells, unsigned seed) {
  Lcg random{seed};
  std::vector<std::vector<int>> local;  // reader within the tree, or -1
  for (int t = 0; t < trees; ++t) {
    const int n = 1 + random.Below(maxCells);
    std::vector<int> reader(std::size_t(n), -1);
    for (int i = 0; i + 1 < n; ++i) reader[std::size_t(i)] = i + 1 + random.Below(std::min(4, n - 1 - i));
    local.push_back(reader);
  }
  std::vector<int> next(std::size_t(trees), 0);
  std::vector<std::vector<int>> positionOf(static_cast<std::size_t>(trees));
  std::vector<std::pair<int, int>> order;  // (tree, index)
  for (int left = 0; ; ) {
    left = 0;
    for (int t = 0; t < trees; ++t) left += next[std::size_t(t)] < int(local[std::size_t(t)].size());
    if (left == 0) break;
    int t = random.Below(trees);
    while (next[std::size_t(t)] >= int(local[std::size_t(t)].size())) t = (t + 1) % trees;
    order.emplace_back(t, next[std::size_t(t)]++);
  }
  for (int t = 0; t < trees; ++t) positionOf[std::size_t(t)].resize(local[std::size_t(t)].size());
  for (std::size_t p = 0; p < order.size(); ++p) positionOf[std::size_t(order[p].first)][std::size_t(order[p].second)] = int(p);
  std::vector<int> reader(order.size(), -1);
  for (std::size_t p = 0; p < order.size(); ++p) {
    const auto [t, i] = order[p];
    const int r = local[std::size_t(t)][std::size_t(i)];
    reader[p] = r < 0 ? -1 : positionOf[std::size_t(t)][std::size_t(r)];
  }
  return reader;
}

// One tree of n cells, each feeding one of the next few: many confluences.
std::vector<int> OneTree(int n, unsigned seed) {
  Lcg random{seed};
  std::vector<int> reader(std::size_t(n), -1);
  for (int i = 0; i + 1 < n; ++i) reader[std::size_t(i)] = i + 1 + random.Below(std::min(6, n - 1 - i));
  return reader;
}

std::vector<int> Chain(int n) {
  std::vector<int> reader(static_cast<std::size_t>(n));
  std::iota(reader.begin(), reader.end(), 1);
  reader.back() = -1;
  return reader;
}

int RootOf(const Forest& forest, int p) {
  while (forest.reader[std::size_t(p)] >= 0) p = forest.reader[std::size_t(p)];
  return p;
}

// What must hold of any shares; gives the largest load over the share.
double ExpectValidShares(const Forest& forest, const ForestShares& shares, int ranks, const std::string& label) {
  const int count = int(forest.reader.size());
  EXPECT_EQ(int(shares.owner.size()), count) << label;
  std::vector<std::int64_t> load(std::size_t(ranks), 0), treeWork(std::size_t(count), 0);
  for (int p = 0; p < count; ++p) {
    const int r = shares.owner[std::size_t(p)];
    EXPECT_TRUE(r >= 0 && r < ranks) << label << ": cell " << p;
    if (r < 0 || r >= ranks) return 0;
    load[std::size_t(r)] += forest.work[std::size_t(p)];
    treeWork[std::size_t(RootOf(forest, p))] += forest.work[std::size_t(p)];
  }
  EXPECT_EQ(load, shares.load) << label;
  const std::int64_t total = std::accumulate(load.begin(), load.end(), std::int64_t(0));
  const double share = double(total) / ranks;
  std::vector<int> cuts;
  for (int p = 0; p < count; ++p) {
    const int next = forest.reader[std::size_t(p)];
    if (next < 0 || shares.owner[std::size_t(p)] == shares.owner[std::size_t(next)]) continue;
    cuts.push_back(p);
    EXPECT_GE(forest.sourceBegin[std::size_t(next) + 1] - forest.sourceBegin[std::size_t(next)], 2)
        << label << ": cut above cell " << next << ", which is no confluence";
    EXPECT_GT(double(treeWork[std::size_t(RootOf(forest, p))]), share)
        << label << ": a tree no heavier than a share was cut at " << p;
  }
  EXPECT_EQ(shares.cuts, cuts) << label;
  return double(*std::max_element(load.begin(), load.end())) / share;
}

TEST(ForestShares, KeepWholeTreesAndBalanceTheirWork) {
  struct Case {
    int trees, maxCells;
    unsigned seed;
  };
  for (const Case c : {Case{40, 20, 1}, Case{200, 8, 2}, Case{7, 30, 3}}) {
    const Forest forest = FromReaders(ManyTrees(c.trees, c.maxCells, c.seed));
    std::int64_t heaviestTree = 0;
    std::map<int, std::int64_t> trees;
    for (int p = 0; p < int(forest.reader.size()); ++p) trees[RootOf(forest, p)] += forest.work[std::size_t(p)];
    for (const auto& [root, work] : trees) heaviestTree = std::max(heaviestTree, work);
    for (int ranks : {1, 2, 3, 4}) {
      const std::string label = std::to_string(c.trees) + " trees on " + std::to_string(ranks) + " ranks";
      const ForestShares shares = ShareForest(forest.reader, forest.sourceBegin, forest.sources, forest.work, ranks);
      ExpectValidShares(forest, shares, ranks, label);
      // Largest first to the least loaded: no rank carries more than a tree over the lightest.
      const auto [lightest, heaviest] = std::minmax_element(shares.load.begin(), shares.load.end());
      if (heaviestTree * ranks <= std::accumulate(shares.load.begin(), shares.load.end(), std::int64_t(0))) {
        EXPECT_TRUE(shares.cuts.empty()) << label;
        EXPECT_LE(*heaviest - *lightest, heaviestTree) << label;
      }
    }
  }
}

TEST(ForestShares, CutATreeHeavierThanAShareAtConfluences) {
  const Forest forest = FromReaders(OneTree(400, 5));
  for (int ranks : {2, 3, 4, 7}) {
    const std::string label = "one tree on " + std::to_string(ranks) + " ranks";
    const ForestShares shares = ShareForest(forest.reader, forest.sourceBegin, forest.sources, forest.work, ranks);
    const double heaviest = ExpectValidShares(forest, shares, ranks, label);
    EXPECT_FALSE(shares.cuts.empty()) << label;
    EXPECT_LE(heaviest, 1.25) << label;
  }
  // Without confluences nothing can be cut: the chain stays on one rank.
  const Forest chain = FromReaders(Chain(50));
  const ForestShares shares = ShareForest(chain.reader, chain.sourceBegin, chain.sources, chain.work, 3);
  ExpectValidShares(chain, shares, 3, "chain");
  EXPECT_TRUE(shares.cuts.empty());
}

TEST(ForestShares, ExtractedSharesRunEveryCellOnceWithItsSourcesInSlotOrder) {
  const Forest forest = FromReaders(ManyTrees(5, 150, 9));
  RunPlan whole;
  whole.constants.spaceSteps = 2;
  whole.reader = forest.reader;
  whole.sourceBegin = forest.sourceBegin;
  whole.sources = forest.sources;
  const int count = int(forest.reader.size());
  whole.cells.resize(std::size_t(count));
  whole.level.resize(std::size_t(count));
  whole.nodeState.resize(std::size_t(count) * 3);
  for (int p = 0; p < count; ++p) {
    whole.level[std::size_t(p)] = p / 3;
    whole.nodeState[std::size_t(p) * 3 + 2] = p;
    if (forest.sourceBegin[std::size_t(p)] == forest.sourceBegin[std::size_t(p) + 1]) whole.startOrder.push_back(p);
  }
  const int ranks = 3;
  const ForestShares shares = ShareForest(forest.reader, forest.sourceBegin, forest.sources, forest.work, ranks);
  ASSERT_FALSE(shares.cuts.empty());
  std::vector<int> runs(std::size_t(count), 0), arrivals(std::size_t(count), 0);
  for (int rank = 0; rank < ranks; ++rank) {
    const SharePlan share = ExtractShare(whole, shares, rank);
    const RunPlan& plan = share.plan;
    ASSERT_TRUE(std::is_sorted(share.whole.begin(), share.whole.end()));
    for (int q = 0; q < plan.Count(); ++q) {
      const int p = share.whole[std::size_t(q)];
      EXPECT_EQ(plan.nodeState[std::size_t(q) * 3 + 2], p);
      EXPECT_EQ(plan.level[std::size_t(q)], whole.level[std::size_t(p)]);
      if (share.arriving[std::size_t(q)]) {
        ++arrivals[std::size_t(p)];
        EXPECT_EQ(share.whole[std::size_t(plan.reader[std::size_t(q)])], forest.reader[std::size_t(p)]);
        EXPECT_EQ(share.LinkOf(q).position, q);
        EXPECT_EQ(share.LinkOf(q).peer, shares.owner[std::size_t(p)]);
        EXPECT_EQ(shares.cuts.at(std::size_t(share.LinkOf(q).cut)), p);
        continue;
      }
      ++runs[std::size_t(p)];
      EXPECT_EQ(shares.owner[std::size_t(p)], rank);
      std::vector<int> sources;
      for (int s = plan.sourceBegin[std::size_t(q)]; s < plan.sourceBegin[std::size_t(q) + 1]; ++s) {
        sources.push_back(share.whole[std::size_t(plan.sources[std::size_t(s)])]);
      }
      EXPECT_EQ(sources, std::vector<int>(forest.sources.begin() + forest.sourceBegin[std::size_t(p)],
                                          forest.sources.begin() + forest.sourceBegin[std::size_t(p) + 1]));
      const int next = forest.reader[std::size_t(p)];
      EXPECT_EQ(bool(share.leaving[std::size_t(q)]), next >= 0 && shares.owner[std::size_t(next)] != rank);
      if (share.leaving[std::size_t(q)]) {
        EXPECT_EQ(share.LinkOf(q).position, q);
        EXPECT_EQ(share.LinkOf(q).peer, shares.owner[std::size_t(next)]);
        EXPECT_EQ(shares.cuts.at(std::size_t(share.LinkOf(q).cut)), p);
      }
    }
  }
  for (int p = 0; p < count; ++p) {
    EXPECT_EQ(runs[std::size_t(p)], 1) << "cell " << p;
    const bool cut = std::binary_search(shares.cuts.begin(), shares.cuts.end(), p);
    EXPECT_EQ(arrivals[std::size_t(p)], cut ? 1 : 0) << "cell " << p;
  }
}

// ---- Runs under mpirun ----

const char* const kOutputs[] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin",
                                "series.csv", "series.nc"};

struct Outcome {
  ProgramResult console;  // standard output
  std::string files[std::size(kOutputs)];
};

Outcome RunCopy(const std::string& source, const std::vector<std::string>& command) {
  const std::string run = MakeScratchFolder("distributed");
  CopyTree(source, run);
  Outcome outcome;
  ChildProgram child = StartChild(command, run);
  close(child.input);
  outcome.console = CollectOutput(child.pid, child.output);
  for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
    const std::string path = run + "/output/" + kOutputs[i];
    outcome.files[i] = FileExists(path) ? ReadWholeFile(path) : "(missing)";
  }
  RemoveTree(run);
  return outcome;
}

struct Expected {
  int status = 0;
  std::string consoleHolds = "Runoff simulation ends.";
  std::vector<int> ranks = {1, 2, 3, 4};
  std::string fileSizeLimit;  // in blocks of 1 kB, for the programs only (MPI needs its files)
  std::vector<std::string> arguments;  // for both programs
  std::vector<int> gatheredRanks;       // runs with --gather as well (rank 0 writes alone)
};

// The program as started: directly, or by a shell that lowers its file-size limit.
std::vector<std::string> Program(const std::string& path, const Expected& expected) {
  std::vector<std::string> words = {path};
  words.insert(words.end(), expected.arguments.begin(), expected.arguments.end());
  if (expected.fileSizeLimit.empty()) return words;
  std::string command = "ulimit -f " + expected.fileSizeLimit + "; exec";
  for (const std::string& word : words) command += " " + word;
  return {"/bin/sh", "-c", command};
}

// Runs the copies of a written run folder, which it removes when all went well.
void ExpectSameAsOneProcessIn(const std::string& source, const std::string& label, const Expected& expected) {
  const Outcome reference = RunCopy(source, Program(RUNOFF_SIMULATION_PATH, expected));
  ASSERT_EQ(reference.console.status, expected.status) << label << "\n" << reference.console.output;
  ASSERT_NE(reference.console.output.find(expected.consoleHolds), std::string::npos) << label;
  std::vector<std::pair<int, bool>> runs;  // ranks, gathered
  for (int ranks : expected.ranks) runs.emplace_back(ranks, false);
  for (int ranks : expected.gatheredRanks) runs.emplace_back(ranks, true);
  for (const auto& [ranks, gathered] : runs) {
    Expected program = expected;
    if (gathered) program.arguments.push_back("--gather");
    std::vector<std::string> command = MpiRun(ranks);
    for (const std::string& word : Program(RUNOFF_SIMULATION_MPI_PATH, program)) command.push_back(word);
    const Outcome outcome = RunCopy(source, command);
    const std::string run = label + ", " + std::to_string(ranks) + " ranks" + (gathered ? ", gathered" : "");
    EXPECT_EQ(outcome.console.status, expected.status) << run;
    EXPECT_EQ(outcome.console.output, reference.console.output) << run;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
      EXPECT_TRUE(outcome.files[i] == reference.files[i]) << run << ", " << kOutputs[i];
    }
  }
  if (!testing::Test::HasFailure()) RemoveTree(source);
}

void ExpectSameAsOneProcess(const RunFolder& folder, const std::string& label, const Expected& expected = {}) {
  const std::string source = MakeScratchFolder("distributed_source");
  WriteRunFolder(source, folder);
  ExpectSameAsOneProcessIn(source, label, expected);
}

RunFolder Basin(int rows, int columns, int outlets, unsigned seed) {
  RunFolder folder;
  folder.parameters.areaRows = rows;
  folder.parameters.areaColumns = columns;
  folder.parameters.durationDays = 2;
  folder.parameters.timeStepSeconds = 600;
  folder.parameters.spaceStep = 3;
  folder.parameters.channelAreaThreshold = 8;
  folder.basin = GenerateBasin(rows, columns, BasinOptions{outlets, seed, 2.0, 4});
  folder.stormPeak = 30;
  return folder;
}

// The whole-area setup of the run folder in the working folder, as the one-process
// run makes it.
struct WholeSetup {
  RunParameters parameters;
  RiverList rivers;
  StudyArea area;
  RainGrid rainGrid;
  ProcessingLevels levels;
  RunPlan plan;
};
void SetUpWhole(WholeSetup& whole) {
  whole.parameters = ReadRunParameters("./param-event.dat", EngineLog{});
  whole.rivers = ReadRiverList("./topoData/riverNumList.dat", EngineLog{});
  whole.area = CreateStudyArea(whole.parameters.areaRows, whole.parameters.areaColumns);
  whole.rainGrid = CreateRainGrid(whole.parameters, false);
  LoadStudyArea(whole.area, "./topoData/");
  whole.levels = BuildProcessingLevels(whole.area.accumulation);
  whole.plan = MakeRunPlan(whole.area, whole.rivers, whole.levels, whole.rainGrid, whole.parameters);
}

// The shares the program forms for a run folder, from the plan of the whole run.
ForestShares SharesOf(const RunFolder& folder, int ranks) {
  const std::string run = MakeScratchFolder("distributed_plan");
  WriteRunFolder(run, folder);
  ForestShares shares;
  const ProgramResult result = RunInFolder(run, [&] {
    WholeSetup whole;
    SetUpWhole(whole);
    const RunPlan& plan = whole.plan;
    shares = ShareForest(plan.reader, plan.sourceBegin, plan.sources, CellWork(plan), ranks);
    return 0;
  });
  EXPECT_EQ(result.status, 0) << result.output;
  RemoveTree(run);
  return shares;
}

// The setup by parts against the whole-area setup: the same shares, and for every
// rank the same cells, constants, node state and links; a rank reads only the
// elevations of its cells and of the cells they drain into.
void ExpectSetUpByPartsAsWhole(const RunFolder& folder, const std::string& label) {
  const std::string run = MakeScratchFolder("distributed_setup");
  WriteRunFolder(run, folder);
  const ProgramResult result = RunInFolder(run, [&] {
    WholeSetup setup;
    SetUpWhole(setup);
    const RunParameters& parameters = setup.parameters;
    const RiverList& rivers = setup.rivers;
    const StudyArea& area = setup.area;
    RainGrid& rainGrid = setup.rainGrid;
    const ProcessingLevels& levels = setup.levels;
    const RunPlan& whole = setup.plan;

    const NetworkArea network = LoadNetworkArea(parameters.areaRows, parameters.areaColumns, rivers, "./topoData/");
    const NetworkArea inMemory = NetworkOf(area, rivers);
    EXPECT_EQ(network.links, inMemory.links) << label;
    EXPECT_EQ(network.accumulation, inMemory.accumulation) << label;
    const RunOrder order = MakeRunOrder(network, rivers, levels);
    EXPECT_EQ(ResultSlotsOf(network, rivers, order), whole.resultSlots) << label;
    EXPECT_EQ(order.level, whole.level) << label;
    std::vector<std::int64_t> everyValue(whole.resultSlots.size());
    for (std::size_t k = 0; k < everyValue.size(); ++k) everyValue[k] = std::int64_t(k);
    EXPECT_EQ(SeriesSlotsOf(network, order, everyValue), whole.resultSlots) << label;
    for (int ranks : {1, 2, 3, 4}) {
      const std::string where = label + ", " + std::to_string(ranks) + " ranks";
      const ForestShares shares = ShareForest(whole.reader, whole.sourceBegin, whole.sources, CellWork(whole), ranks);
      const ForestShares byParts =
          ShareForest(order.reader, order.sourceBegin, order.sources, OrderWorkPerCell(parameters.spaceStep), ranks);
      EXPECT_EQ(byParts.owner, shares.owner) << where;
      EXPECT_EQ(byParts.cuts, shares.cuts) << where;
      for (int rank = 0; rank < ranks; ++rank) {
        const SharePlan expected = ExtractShare(whole, shares, rank);
        std::vector<std::int64_t> asked;
        const SharePlan share = SetUpShareByParts(order, network, byParts, rank, rainGrid, parameters,
                                                  [&](const std::vector<std::int64_t>& cells) {
                                                    asked = cells;
                                                    std::vector<float> heights;
                                                    for (std::int64_t cell : cells) heights.push_back(area.elevation[std::size_t(cell)]);
                                                    return heights;
                                                  });
        const RunPlan& a = share.plan;
        const RunPlan& b = expected.plan;
        EXPECT_EQ(share.whole, expected.whole) << where;
        EXPECT_EQ(share.cutLinks, expected.cutLinks) << where;
        EXPECT_EQ(share.arriving, expected.arriving) << where;
        EXPECT_EQ(share.leaving, expected.leaving) << where;
        EXPECT_EQ(share.ownedCount, expected.ownedCount) << where;
        EXPECT_EQ(a.level, b.level) << where;
        EXPECT_EQ(a.reader, b.reader) << where;
        EXPECT_EQ(a.sourceBegin, b.sourceBegin) << where;
        EXPECT_EQ(a.sources, b.sources) << where;
        EXPECT_EQ(a.startOrder, b.startOrder) << where;
        EXPECT_EQ(a.nodeState, b.nodeState) << where;
        const LoopConstants& k = a.constants;
        const LoopConstants& l = b.constants;
        EXPECT_TRUE(k.spaceSteps == l.spaceSteps && k.stepsPerHour == l.stepsPerHour &&
                    k.timeStepSeconds == l.timeStepSeconds && k.differenceWeight == l.differenceWeight &&
                    k.soilDepth == l.soilDepth && k.capillaryDepth == l.capillaryDepth &&
                    k.conductivityExponent == l.conductivityExponent && k.manningExponent == l.manningExponent)
            << where;
        EXPECT_EQ(a.cells.size(), b.cells.size()) << where;
        if (a.cells.size() != b.cells.size()) continue;
        for (std::size_t q = 0; q < a.cells.size(); ++q) {
          const LoopCell& x = a.cells[q];
          const LoopCell& y = b.cells[q];
          EXPECT_TRUE(x.spaceStepLength == y.spaceStepLength && x.flowLength == y.flowLength &&
                      x.flowWidth == y.flowWidth && x.saturatedVelocity == y.saturatedVelocity &&
                      x.coefficient == y.coefficient && x.width == y.width && x.rainPoint == y.rainPoint &&
                      x.kind == y.kind)
              << where << ", rank " << rank << ", cell " << q;
        }
        // Its rain points alone, each cell reading the point it read before.
        RunPlan narrowed = share.plan;
        const std::vector<int> points = NarrowRainPoints(narrowed);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end())) << where;
        std::vector<int> read;
        for (std::size_t q = 0; q < a.cells.size(); ++q) {
          const int point = narrowed.cells[q].rainPoint;
          EXPECT_EQ(point < 0 ? -1 : points.at(std::size_t(point)), a.cells[q].rainPoint) << where << ", cell " << q;
          if (point >= 0) read.push_back(point);
        }
        std::sort(read.begin(), read.end());
        read.erase(std::unique(read.begin(), read.end()), read.end());
        EXPECT_EQ(read.size(), points.size()) << where;
        // Only its cells and the cells below them.
        std::vector<std::int64_t> needed;
        for (int p : share.whole) {
          const std::int64_t cell = order.cellOf[std::size_t(p)];
          needed.push_back(cell);
          const std::int64_t below = DownstreamIndex(area, int(cell / area.columns), int(cell % area.columns));
          if (below >= 0) needed.push_back(below);
        }
        std::sort(needed.begin(), needed.end());
        needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
        EXPECT_EQ(asked, needed) << where << ", rank " << rank;

        // Its part of the frames from the network alone: its own cells, and the cells
        // without results in its band, as the whole run's result slots give them.
        const FramePart part = FramePartOf(network, share, CellsOfShare(order, share), rank, ranks);
        const std::int64_t frame = std::int64_t(whole.resultSlots.size());
        std::vector<std::int64_t> indices;
        std::vector<std::int32_t> slots;
        for (std::int64_t k = 0; k < frame; ++k) {
          const std::int32_t slot = whole.resultSlots[std::size_t(k)];
          if (slot >= 0 ? shares.owner[std::size_t(slot)] != rank : BandOf(k, frame, ranks) != rank) continue;
          indices.push_back(k);
          slots.push_back(slot >= 0 ? std::int32_t(std::lower_bound(share.whole.begin(), share.whole.end(), slot) -
                                                   share.whole.begin())
                                    : slot);
        }
        EXPECT_EQ(part.frameValues, frame) << where;
        EXPECT_EQ(part.indices, indices) << where << ", rank " << rank;
        EXPECT_EQ(part.slots, slots) << where << ", rank " << rank;
      }
    }
    return 0;
  });
  EXPECT_EQ(result.status, 0) << result.output;
  if (!testing::Test::HasFailure()) RemoveTree(run);
}

TEST(SetUpByParts, GivesEveryRankTheShareOfTheWholeAreaSetup) {
  ExpectSetUpByPartsAsWhole(Basin(18, 22, 10, 21), "ten basins");
  ExpectSetUpByPartsAsWhole(Basin(17, 19, 1, 22), "one basin");
  // A river outside the list, and cells draining into it.
  RunFolder partly = Basin(16, 20, 4, 27);
  partly.riverList = {partly.basin.riverNumbers[0], partly.basin.riverNumbers[2]};
  ExpectSetUpByPartsAsWhole(partly, "two of four rivers");
}

TEST(DistributedRun, EqualsTheOneProcessRunOnManyTrees) {
  const RunFolder folder = Basin(18, 22, 10, 21);
  for (int ranks : {2, 3, 4}) EXPECT_TRUE(SharesOf(folder, ranks).cuts.empty()) << ranks << " ranks";
  ExpectSameAsOneProcess(folder, "ten basins");
}

TEST(DistributedRun, EqualsTheOneProcessRunWhenItsOnlyTreeIsCut) {
  const RunFolder folder = Basin(17, 19, 1, 22);
  for (int ranks : {2, 3, 4}) EXPECT_FALSE(SharesOf(folder, ranks).cuts.empty()) << ranks << " ranks";
  Expected expected;
  expected.gatheredRanks = {3};
  ExpectSameAsOneProcess(folder, "one basin", expected);
}

TEST(DistributedRun, EqualsTheOneProcessRunWithoutHourlyGridsWithTheSeriesOfCells) {
  RunFolder folder = Basin(17, 19, 1, 22);
  folder.parameters.durationDays = 1;
  const std::string source = MakeScratchFolder("distributed_series");
  WriteRunFolder(source, folder);
  const std::string netcdfSource = MakeScratchFolder("distributed_series_nc");
  WriteRunFolder(netcdfSource, folder);
  // Cells of every rank (the one tree is cut on 2 to 4 ranks), border cells and repeats.
  std::string cells;
  for (int row = 1; row <= 17; row += 2) {
    for (int column = 1; column <= 19; column += 3) cells += std::to_string(column) + "," + std::to_string(row) + "\n";
  }
  WriteTextFile(source + "/cells.txt", cells + "10,9\n10,9\n");
  WriteTextFile(netcdfSource + "/cells.txt", cells + "10,9\n10,9\n");
  Expected expected;
  expected.arguments = {"--hourly", "none", "--series", "cells.txt"};
  expected.consoleHolds = "Write ./output/series.csv";
  expected.gatheredRanks = {2};
  // A cell outside the area stops every rank, the message printed once.
  const std::string bad = MakeScratchFolder("distributed_series_bad");
  WriteRunFolder(bad, folder);
  WriteTextFile(bad + "/cells.txt", "3,4\n20,1\n");
  std::vector<std::string> command = MpiRun(3);
  command.insert(command.end(), {RUNOFF_SIMULATION_MPI_PATH, "--series", "cells.txt"});
  const ProgramResult result = RunCommand(command, bad);
  EXPECT_EQ(result.status, 1) << result.output;
  const std::string message = "runoff_simulation_mpi: " + bad +
                              "/cells.txt: line 2: the cell 20-1 lies outside the study area of 19 columns and 17 rows.\n";
  const std::size_t first = result.output.find(message);
  EXPECT_NE(first, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(message, first + 1), std::string::npos) << result.output;
  if (!HasFailure()) RemoveTree(bad);
  ExpectSameAsOneProcessIn(source, "series", expected);
  // The NetCDF form, written by rank 0 from the same means: the same file.
  if (SeriesNetcdfBuilt()) {
    expected.arguments.insert(expected.arguments.end(), {"--series-format", "nc"});
    expected.consoleHolds = "Write ./output/series.nc";
    expected.ranks = {2};
    expected.gatheredRanks = {};
    ExpectSameAsOneProcessIn(netcdfSource, "series as NetCDF", expected);
  }
}

TEST(DistributedRun, ReadsRainNcWithTheResultsOfRainDat) {
  if (!RainNcBuilt()) GTEST_SKIP() << "this build has no netCDF library";
  const RunFolder folder = Basin(17, 19, 1, 22);
  const std::string text = MakeScratchFolder("distributed_rain_dat");
  WriteRunFolder(text, folder);
  const Outcome fromText = RunCopy(text, {RUNOFF_SIMULATION_PATH, "."});
  ASSERT_EQ(fromText.console.status, 0) << fromText.console.output;
  RemoveTree(text);
  const std::string binary = MakeScratchFolder("distributed_rain_nc");
  WriteRunFolder(binary, folder);
  ASSERT_TRUE(RewriteRainAsNc(binary, folder.parameters));
  for (int ranks : {1, 3}) {
    std::vector<std::string> command = MpiRun(ranks);
    command.insert(command.end(), {RUNOFF_SIMULATION_MPI_PATH, "."});
    const Outcome fromNc = RunCopy(binary, command);
    EXPECT_EQ(fromNc.console.status, 0) << fromNc.console.output;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
      EXPECT_TRUE(fromNc.files[i] == fromText.files[i]) << ranks << " ranks, " << kOutputs[i];
    }
  }
  // Both rain files: a usage error on every rank, printed once.
  WriteTextFile(binary + "/input/rain.dat", "");
  std::vector<std::string> command = MpiRun(2);
  command.insert(command.end(), {RUNOFF_SIMULATION_MPI_PATH, binary});
  const ProgramResult both = RunCommand(command, binary);
  EXPECT_EQ(both.status, 2) << both.output;
  EXPECT_NE(both.output.find("runoff_simulation_mpi: the run folder holds both " + binary + "/input/rain.dat and " +
                             binary + "/input/rain.nc"),
            std::string::npos)
      << both.output;
  if (!HasFailure()) RemoveTree(binary);
}

TEST(DistributedRun, PrintsTheSolverWarningsOfEveryRankInLevelOrder) {
  // A negative initial runoff height: the Newton iteration of every slope node warns.
  RunFolder folder = Basin(9, 11, 1, 23);
  folder.parameters.durationDays = 1;
  folder.parameters.timeStepSeconds = 1200;
  folder.parameters.spaceStep = 2;
  folder.parameters.initialRunoffHeight = -0.5;
  folder.parameters.channelAreaThreshold = 3;
  Expected expected;
  expected.consoleHolds = "Warning at PropagationSpeed.\n\nC : ";
  ExpectSameAsOneProcess(folder, "warnings", expected);
}

TEST(DistributedRun, StopsEveryRankOnceWithTheMessageOfTheOneProcessRun) {
  // The rain file ends a day early: every rank finds it, rank 0 prints it.
  RunFolder folder = Basin(10, 12, 3, 24);
  ParameterValues shorter = folder.parameters;
  shorter.durationDays = 1;
  folder.rainText = StormRainText(shorter, 20.0);
  Expected expected;
  expected.status = 1;
  expected.consoleHolds = "rain.dat ends early or holds a value that is not a number: day 2, hour 1.";
  expected.ranks = {1, 3};  // a job with a failed rank takes mpirun a second or two to end
  ExpectSameAsOneProcess(folder, "short rain", expected);
}

TEST(DistributedRun, StopsEveryRankWhenAResultFileFailsDuringTheRun) {
  // The hourly file may not grow past 2 MB: its first buffer (4 MB) goes out on
  // day 5 of 6 and fails, and every rank must leave the loop, as the one process does.
  RunFolder folder = Basin(100, 100, 3, 26);
  folder.parameters.durationDays = 6;
  folder.parameters.timeStepSeconds = 1800;
  folder.parameters.spaceStep = 1;
  Expected expected;
  expected.status = 1;
  expected.consoleHolds = "./output/dischargeHourly.bin cannot be written.";
  expected.ranks = {1, 3};
  expected.fileSizeLimit = "2048";
  ExpectSameAsOneProcess(folder, "hourly file too large", expected);
  // Rank 0 writing alone (the stop then goes to standard error, in both programs).
  Expected gathered = expected;
  gathered.arguments = {"--hourly", "all"};
  gathered.consoleHolds = "Write ./output/dischargeHourly.bin\n";
  gathered.ranks = {};
  gathered.gatheredRanks = {3};
  ExpectSameAsOneProcess(folder, "hourly file too large, gathered", gathered);
}

TEST(DistributedRun, StopsEveryRankWhenOneRankStops) {
  // The last rank runs in a folder whose elevation raster is missing: the others
  // must not wait for it, and its stop is printed once, by rank 0.
  const RunFolder folder = Basin(10, 12, 3, 25);
  const std::string good = MakeScratchFolder("distributed_good");
  const std::string bad = MakeScratchFolder("distributed_bad");
  WriteRunFolder(good, folder);
  WriteRunFolder(bad, folder);
  ASSERT_EQ(unlink((bad + "/topoData/modDem.bin").c_str()), 0);
  std::vector<std::string> command = MpiRun(2);
  command.insert(command.end(), {RUNOFF_SIMULATION_MPI_PATH, good, ":", "-np", "1", RUNOFF_SIMULATION_MPI_PATH, bad});
  const ProgramResult result = RunCommand(command, good);
  EXPECT_EQ(result.status, 1) << result.output;
  const std::string message = "runoff_simulation_mpi: modDem.bin cannot open.";
  const std::size_t first = result.output.find(message);
  EXPECT_NE(first, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(message, first + 1), std::string::npos) << result.output;
  EXPECT_FALSE(FileExists(good + "/output/dischargeHourly.bin"));
  if (!HasFailure()) {
    RemoveTree(good);
    RemoveTree(bad);
  }
}

// ---- States ----

// Two days of rain from 2021-03-01 with a burst on one rain point across the day
// boundary strong enough for the slope cells under it to warn; days [first, first + days).
std::string BurstRain(const ParameterValues& p, int first, int days) {
  std::string text;
  std::vector<float> values(std::size_t(p.inputRows) * p.inputColumns);
  for (int d = first; d < first + days; ++d) {
    for (int h = 1; h <= 24; ++h) {
      const int hour = (d - 1) * 24 + h;
      for (std::size_t v = 0; v < values.size(); ++v) values[v] = float(((hour * 5 + int(v)) % 7) * 2.0);
      if (hour == 24 || hour == 25) values[5] = 1e14f;
      AppendRainBlock(text, DatedHeading(AddDays(CivilDate{2021, 3, 1}, d - 1), h), values.data(), p.inputRows,
                      p.inputColumns);
    }
  }
  return text;
}

RunFolder StateBasin(int days, int firstDay) {
  RunFolder folder = Basin(17, 19, 1, 22);  // one tree, cut on 2 to 4 ranks
  folder.parameters.durationDays = days;
  folder.rainText = BurstRain(folder.parameters, firstDay, days);
  return folder;
}

// The run folder, its run's status and output, and its files afterwards.
struct StateRun {
  std::string folder;
  ProgramResult result;
  std::string Results() const {
    std::string bytes;
    for (std::size_t i = 0; i < 3; ++i) bytes += ReadWholeFile(folder + "/output/" + kOutputs[i]) + "|";
    return bytes;
  }
};

StateRun RunStateFolder(const RunFolder& folder, std::vector<std::string> command) {
  StateRun run{MakeScratchFolder("distributed_state"), {}};
  WriteRunFolder(run.folder, folder);
  command.push_back(run.folder);
  run.result = RunCommand(command, run.folder);
  return run;
}

std::string Joined(const StateRun& first, const StateRun& second) {
  std::string bytes;
  for (std::size_t i = 0; i < 3; ++i) {
    bytes += ReadWholeFile(first.folder + "/output/" + kOutputs[i]) +
             ReadWholeFile(second.folder + "/output/" + kOutputs[i]) + "|";
  }
  return bytes;
}

// Either program writes the same states and starts from the other's: the two halves
// of a run, each by either program on 1 to 4 ranks, give the whole run's files.
class DistributedStates : public testing::TestWithParam<int> {};

TEST_P(DistributedStates, AreTheOneProcessRunsAndServeAsItsWarmStarts) {
  if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  const int ranks = GetParam();
  const StateRun whole = RunStateFolder(StateBasin(2, 1), {RUNOFF_SIMULATION_PATH});
  ASSERT_EQ(whole.result.status, 0) << whole.result.output;
  ASSERT_NE(whole.result.output.find("Warning at PropagationSpeed."), std::string::npos);
  const StateRun first = RunStateFolder(StateBasin(1, 1), {RUNOFF_SIMULATION_PATH, "--save-state", "end"});
  ASSERT_EQ(first.result.status, 0) << first.result.output;
  const std::string state = first.folder + "/output/state_2021-03-01.nc";
  const RunState written = ReadStateFile(state);
  std::vector<std::string> folders = {whole.folder, first.folder};
  {
    std::vector<std::string> mpi = MpiRun(ranks);
    mpi.push_back(RUNOFF_SIMULATION_MPI_PATH);
    std::vector<std::string> save = mpi, warm = mpi;
    save.insert(save.end(), {"--save-state", "end"});
    warm.insert(warm.end(), {"--warm-start", state});
    const StateRun mpiFirst = RunStateFolder(StateBasin(1, 1), save);
    ASSERT_EQ(mpiFirst.result.status, 0) << mpiFirst.result.output;
    const std::string mpiState = mpiFirst.folder + "/output/state_2021-03-01.nc";
    const RunState gathered = ReadStateFile(mpiState);
    EXPECT_TRUE(gathered.cellIndex == written.cellIndex);
    EXPECT_TRUE(gathered.discharge == written.discharge);
    EXPECT_TRUE(gathered.lateralInflow == written.lateralInflow);
    EXPECT_TRUE(gathered.waterHeld == written.waterHeld);
    const StateRun mpiSecond = RunStateFolder(StateBasin(1, 2), warm);
    ASSERT_EQ(mpiSecond.result.status, 0) << mpiSecond.result.output;
    EXPECT_TRUE(Joined(first, mpiSecond) == whole.Results());
    const StateRun oneSecond =
        RunStateFolder(StateBasin(1, 2), {RUNOFF_SIMULATION_PATH, "--warm-start", mpiState});
    ASSERT_EQ(oneSecond.result.status, 0) << oneSecond.result.output;
    EXPECT_TRUE(Joined(mpiFirst, oneSecond) == whole.Results());
    folders.insert(folders.end(), {mpiFirst.folder, mpiSecond.folder, oneSecond.folder});
  }
  if (!HasFailure()) {
    for (const std::string& folder : folders) RemoveTree(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, DistributedStates, testing::Values(1, 2, 3, 4));

// What the program says of itself names it: its notes, once.
TEST(DistributedRun, NamesItselfInItsNotes) {
  std::vector<std::string> mpi = MpiRun(2);
  mpi.push_back(RUNOFF_SIMULATION_MPI_PATH);
  std::vector<std::string> folders;
  if (StateFilesBuilt()) {
    const StateRun first = RunStateFolder(StateBasin(1, 1), {RUNOFF_SIMULATION_PATH, "--save-state", "end"});
    ASSERT_EQ(first.result.status, 0) << first.result.output;
    const std::string state = first.folder + "/output/state_2021-03-01.nc";
    // The state of the rain's first day itself, not of the day before.
    std::vector<std::string> warm = mpi;
    warm.insert(warm.end(), {"--warm-start", state});
    const StateRun again = RunStateFolder(StateBasin(1, 1), warm);
    EXPECT_EQ(again.result.status, 0) << again.result.output;
    const std::string note = "runoff_simulation_mpi: note: " + state +
                             " is the state of 2021-03-01, not of 2021-02-28, the day before the rain's first day.\n";
    const std::size_t at = again.result.output.find(note);
    EXPECT_NE(at, std::string::npos) << again.result.output;
    EXPECT_EQ(again.result.output.find(note, at + 1), std::string::npos) << again.result.output;
    EXPECT_EQ(again.result.output.find("runoff_simulation: "), std::string::npos) << again.result.output;
    folders.insert(folders.end(), {first.folder, again.folder});
  }
  if (!HasFailure()) {
    for (const std::string& folder : folders) RemoveTree(folder);
  }
}

// ---- Checkpoints, resumes and the water balance ----

// Every output of the run folder, by name (the checkpoint is gone after a run).
std::map<std::string, std::string> OutputFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/output")) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

// The same water balance, states and checkpointed result files as runoff_simulation,
// byte for byte, on 1 to 4 ranks (checkpoints every day, a state saved on a day
// between them and at the end, the series of a few cells, solver warnings).
class DistributedCheckpoints : public testing::TestWithParam<int> {};

TEST_P(DistributedCheckpoints, WriteTheFilesOfTheOneProcessRun) {
  if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  const int ranks = GetParam();
  const std::string cells = MakeScratchFolder("distributed_checkpoint_cells") + "/cells.txt";
  WriteTextFile(cells, "3,4\n10,9\n10,9\n");
  const std::vector<std::string> options = {"--checkpoint-days", "1", "--water-balance", "--save-state", "2,end",
                                            "--series",          cells, "--resume"};
  RunFolder folder = StateBasin(3, 1);
  std::vector<std::string> command = {RUNOFF_SIMULATION_PATH};
  command.insert(command.end(), options.begin(), options.end());
  const StateRun one = RunStateFolder(folder, command);
  ASSERT_EQ(one.result.status, 0) << one.result.output;
  const std::map<std::string, std::string> expected = OutputFiles(one.folder);
  ASSERT_EQ(expected.count("water_balance.csv"), 1u);
  ASSERT_EQ(expected.count("state_2021-03-03.nc"), 1u);
  command = MpiRun(ranks);
  command.push_back(RUNOFF_SIMULATION_MPI_PATH);
  command.insert(command.end(), options.begin(), options.end());
  const StateRun spread = RunStateFolder(folder, command);
  ASSERT_EQ(spread.result.status, 0) << spread.result.output;
  // The console and the note of a resume without checkpoint, under the program's name.
  std::string console = one.result.output;
  console.replace(console.find("runoff_simulation: note:"), std::strlen("runoff_simulation"), "runoff_simulation_mpi");
  EXPECT_NE(spread.result.output.find(console), std::string::npos) << spread.result.output;
  const std::map<std::string, std::string> files = OutputFiles(spread.folder);
  EXPECT_EQ(files.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name;
  }
  if (!HasFailure()) {
    RemoveTree(one.folder);
    RemoveTree(spread.folder);
    RemoveTree(cells.substr(0, cells.rfind('/')));
  }
}

INSTANTIATE_TEST_SUITE_P(Ranks, DistributedCheckpoints, testing::Values(1, 2, 3, 4));

// The processes whose parent is pid.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// The ranks of a job started under MpiRun: the program's processes below it.
std::vector<int> RanksBelow(int pid) {
  std::vector<int> ranks;
  std::vector<int> level = {pid};
  for (int depth = 0; depth < 4 && ranks.empty(); ++depth) {
    std::vector<int> next;
    for (int parent : level) {
      for (int child : ChildrenOf(parent)) {
        const std::string command = ReadWholeFile("/proc/" + std::to_string(child) + "/comm");
        if (command.rfind("runoff_simulati", 0) == 0) ranks.push_back(child);
        next.push_back(child);
      }
    }
    level = next;
  }
  return ranks;
}

// A job of three ranks killed in one of its ranks once its first checkpoint is
// there goes on, on two ranks, from its last checkpoint and ends with the files of
// the uninterrupted one-process run.
TEST(DistributedRun, AJobWhoseRankIsKilledResumesFromItsLastCheckpoint) {
  if (!StateFilesBuilt()) GTEST_SKIP() << "built without netCDF";
  RunFolder folder = Basin(40, 40, 2, 33);
  folder.parameters.durationDays = 6;
  folder.parameters.timeStepSeconds = 60;
  folder.parameters.spaceStep = 6;
  const std::vector<std::string> options = {"--checkpoint-days", "1", "--water-balance", "--resume"};
  std::vector<std::string> command = {RUNOFF_SIMULATION_PATH};
  command.insert(command.end(), options.begin(), options.end());
  const StateRun one = RunStateFolder(folder, command);
  ASSERT_EQ(one.result.status, 0) << one.result.output;
  const std::map<std::string, std::string> expected = OutputFiles(one.folder);

  const std::string killed = MakeScratchFolder("distributed_killed");
  WriteRunFolder(killed, folder);
  command = MpiRun(3);
  command.push_back(RUNOFF_SIMULATION_MPI_PATH);
  command.insert(command.end(), options.begin(), options.end());
  std::vector<std::string> first = command;
  first.push_back(killed);
  const ChildProgram job = StartChild(first, killed, true);
  while (!FileExists(killed + "/output/checkpoint.nc") && ::waitpid(job.pid, nullptr, WNOHANG) == 0) {
    ::usleep(200);
  }
  const std::vector<int> ranks = RanksBelow(job.pid);
  ASSERT_FALSE(ranks.empty()) << "the job ended before a rank could be killed";
  ::kill(ranks.back(), SIGKILL);
  const ProgramResult ended = CollectOutput(job.pid, job.output);
  EXPECT_NE(ended.status, 0) << ended.output;
  ASSERT_TRUE(FileExists(killed + "/output/checkpoint.nc"));

  command = MpiRun(2);
  command.push_back(RUNOFF_SIMULATION_MPI_PATH);
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(killed);
  const ProgramResult resumed = RunCommand(command, killed);
  ASSERT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_EQ(resumed.output.find("note:"), std::string::npos) << resumed.output;  // it went on from the checkpoint
  const std::map<std::string, std::string> files = OutputFiles(killed);
  EXPECT_EQ(files.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name;
  }
  if (!HasFailure()) {
    RemoveTree(one.folder);
    RemoveTree(killed);
  }
}

}  // namespace

}  // namespace runoff
