// The engine driven through its face in this process: it writes nothing to
// standard output or standard error, works in the run folder it is given and not
// in the working folder, tells the console of the simulator through its log, and
// gives the results of the plain level-pass loop (the oracle) byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "output_sinks.h"
#include "generated_basin.h"
#include "simulation.h"
#include "test_support.h"

namespace runoff {

namespace {

const char* const kResultNames[3] = {"dischargeDaily.bin", "dischargeHourlyMaxInDay.bin", "dischargeHourly.bin"};

RunFolder SmallBasin() {
  RunFolder folder;
  folder.parameters.areaRows = 14;
  folder.parameters.areaColumns = 17;
  folder.parameters.durationDays = 2;
  folder.parameters.timeStepSeconds = 300;
  folder.parameters.channelAreaThreshold = 8;
  folder.basin = GenerateBasin(14, 17, BasinOptions{3, 21, 2.0, 4});
  folder.stormPeak = 25;
  return folder;
}

// What the log heard, in order.
struct HeardLog {
  std::string console, notes;
  int progressCalls = 0;
  EngineLog Log() {
    EngineLog log;
    log.console = [this](std::string_view text) { console += text; };
    log.note = [this](std::string_view note) { notes += std::string(note) + "\n"; };
    log.progress = [this](long long, const std::atomic<long long>*) { ++progressCalls; };
    return log;
  }
};

struct Oracle {
  std::string console;
  std::string files[3];
};

// The plain loop, as runoff_simulation runs it inside a copy of source.
Oracle LevelPasses(const std::string& source) {
  const std::string run = MakeScratchFolder("engine_oracle");
  CopyTree(source, run);
  SimulationOptions options;
  options.levelPasses = true;
  options.runFolder = run;
  Oracle oracle;
  HeardLog heard;
  RunSimulation(options, heard.Log());
  oracle.console = heard.console;
  for (int i = 0; i < 3; ++i) oracle.files[i] = ReadWholeFile(run + "/output/" + kResultNames[i]);
  RemoveTree(run);
  return oracle;
}

class EngineFace : public testing::Test {
 protected:
  void SetUp() override {
    source = MakeScratchFolder("engine_source");
    WriteRunFolder(source, SmallBasin());
    oracle = LevelPasses(source);
    ASSERT_FALSE(oracle.files[2].empty());
  }
  void TearDown() override { RemoveTree(source); }
  std::string source;
  Oracle oracle;
};

TEST_F(EngineFace, RunsInAFolderOutsideTheWorkingFolderSilentlyWithTheOraclesBytes) {
  const std::string run = MakeScratchFolder("engine_run");
  CopyTree(source, run);
  // The working folder holds no run: whatever the engine took from it would fail.
  const std::string elsewhere = MakeScratchFolder("engine_elsewhere");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere);
  for (int threads : {1, 2, 0}) {
    HeardLog heard;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
      Basin basin;
      LoadOptions load;
      load.checkOutputFolder = true;
      LoadBasin(basin, run, load, heard.Log());
      const ResultOutputs files;
      const StateOptions states;
      OutputSinks written;
      RunOptions options;
      options.threads = threads;
      RunBasin(basin, RainFromFile(), {AttachOutputs(written, basin, files, states, heard.Log())}, options,
               heard.Log());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << threads;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << threads;
    EXPECT_EQ(heard.console, oracle.console) << threads;
    EXPECT_EQ(heard.progressCalls, 2) << threads;  // started and ended
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(ReadWholeFile(run + "/output/" + kResultNames[i]) == oracle.files[i]) << kResultNames[i];
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::filesystem::current_path(before);
  RemoveTree(elsewhere);
  RemoveTree(run);
}

TEST_F(EngineFace, TellsTheConsoleOfTheProgramStartedInsideTheFolder) {
  const std::string run = MakeScratchFolder("engine_program");
  CopyTree(source, run);
  const ProgramResult program = RunProgram(RUNOFF_SIMULATION_PATH, run);
  ASSERT_EQ(program.status, 0) << program.output;
  EXPECT_EQ(program.output, oracle.console);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ReadWholeFile(run + "/output/" + kResultNames[i]) == oracle.files[i]) << kResultNames[i];
  }
  RemoveTree(run);
}

TEST_F(EngineFace, TakesTheWindowsWithoutFilesAndFromHeldRain) {
  const std::string run = MakeScratchFolder("engine_windows");
  CopyTree(source, run);
  std::filesystem::remove_all(run + "/output");  // nothing is written, so no folder is needed
  Basin basin;
  LoadBasin(basin, run, {}, EngineLog{});
  const int hours = basin.parameters.durationDays * 24;
  // The hourly means of every cell that runs, from the file's rain and from the
  // same rain held in memory (as an ensemble member holds its own).
  auto collect = [&](const RunRain& rain, RunPlan& plan) {
    std::vector<float> means(std::size_t(basin.plan.Count()) * std::size_t(hours));
    const RunSinks sinks = {WindowCallback([&](int window, int dayCount, const float* values, std::size_t stride) {
      for (int p = 0; p < basin.plan.Count(); ++p) {
        for (int h = 0; h < dayCount * 24; ++h) {
          means[std::size_t(p) * std::size_t(hours) + std::size_t(window * 24 + h)] =
              values[std::size_t(p) * stride + std::size_t(h)];
        }
      }
      return true;
    })};
    RunOptions options;
    options.windowDays = 1;
    RunBasin(basin, plan, rain, sinks, options, EngineLog{});
    return means;
  };
  const RunPlan initial = basin.plan;  // each run below changes the node state of its plan
  RunPlan copy = initial;
  const std::vector<float> fromFile = collect(RainFromFile(), copy);
  RainGrid whole = CreateRainGrid(basin.parameters);
  ReadRainFile(whole, basin.parameters.durationDays, {run + "/input/rain.dat", {}}, EngineLog{});
  RainWindows held;
  HoldAllRainWindows(held, whole, basin.parameters.durationDays, 24);
  const std::vector<float> fromMemory = collect(RainHeld(held), basin.plan);
  EXPECT_TRUE(fromFile == fromMemory);
  // A reader of hour blocks of its own (as a binary rain file or a coupled model
  // gives them): the blocks north first, from values set in memory.
  const RunRain blocks = RainFromBlocks([&](const Basin& b) -> RainBlockReader {
    auto hour = std::make_shared<int>(0);
    return [&b, &whole, hour](RainBlockHeading&, float* northFirst) {
      const int day = *hour / 24 + 1, index = *hour % 24;
      ++*hour;
      for (int j = b.rainPoints.rows - 1; j >= 0; --j) {
        for (int i = 0; i < b.rainPoints.columns; ++i) *northFirst++ = whole.At(j, i).Rain(day, index);
      }
      return true;
    };
  });
  RunPlan again = initial;
  EXPECT_TRUE(collect(blocks, again) == fromFile);
  EXPECT_FALSE(std::filesystem::exists(run + "/output"));
  // The oracle's hourly grids hold those means for the cells that run.
  const std::string& hourly = oracle.files[2];
  const std::size_t frame = basin.plan.resultSlots.size();
  ASSERT_EQ(hourly.size(), frame * std::size_t(hours) * sizeof(float));
  int compared = 0;
  for (std::size_t k = 0; k < frame; ++k) {
    const std::int32_t p = basin.plan.resultSlots[k];
    if (p < 0) continue;
    for (int h = 0; h < hours; ++h) {
      float value;
      std::memcpy(&value, hourly.data() + (std::size_t(h) * frame + k) * sizeof(float), sizeof value);
      EXPECT_EQ(value, fromFile[std::size_t(p) * std::size_t(hours) + std::size_t(h)]);
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  RemoveTree(run);
}

// A rank of a run over processes loads its share (shareCells) with the console of
// the whole basin and opens its rain before the run (OpenBasinRain): held, that
// rain gives the means of the run that opens the file itself.
TEST_F(EngineFace, LoadsAShareWithTheWholesConsoleAndRunsOnRainOpenedBeforehand) {
  const std::string run = MakeScratchFolder("engine_share");
  CopyTree(source, run);
  HeardLog whole, share;
  Basin basin;
  LoadBasin(basin, run, {}, whole.Log());
  Basin shared;
  LoadOptions load;
  std::size_t networkCells = 0;
  load.shareCells = [&](Basin& b, const NetworkArea& network) {
    EXPECT_EQ(b.levels.levels.size(), basin.levels.levels.size()) << "the levels are formed before the share";
    networkCells = network.accumulation.size();
  };
  LoadBasin(shared, run, load, share.Log());
  EXPECT_EQ(share.console, whole.console);
  EXPECT_EQ(networkCells, std::size_t(basin.parameters.areaRows) * std::size_t(basin.parameters.areaColumns));
  EXPECT_EQ(shared.plan.Count(), 0) << "the share sets up its own plan";

  const int hours = basin.parameters.durationDays * 24;
  auto collect = [&](const RunRain& rain, RunPlan& plan) {
    std::vector<float> means;
    const RunSinks sinks = {WindowCallback([&](int, int dayCount, const float* values, std::size_t stride) {
      for (int p = 0; p < plan.Count(); ++p) means.insert(means.end(), values + std::size_t(p) * stride,
                                                          values + std::size_t(p) * stride + std::size_t(dayCount) * 24);
      return true;
    })};
    RunBasin(basin, plan, rain, sinks, RunOptions{}, EngineLog{});
    return means;
  };
  const RunPlan initial = basin.plan;
  RunPlan copy = initial;
  const std::vector<float> fromFile = collect(RainFromFile(), copy);
  RainWindows opened;
  OpenBasinRain(opened, basin, RainFromFile(), 0, basin.parameters.durationDays, RunOptions{});
  RunPlan again = initial;
  const std::vector<float> fromOpened = collect(RainHeld(opened), again);
  EXPECT_EQ(fromFile.size(), std::size_t(basin.plan.Count()) * std::size_t(hours));
  EXPECT_TRUE(fromOpened == fromFile);
  RemoveTree(run);
}

TEST_F(EngineFace, StopsAsValuesWithTheSimulatorsTexts) {
  const std::string run = MakeScratchFolder("engine_stops");
  CopyTree(source, run);
  std::filesystem::remove(run + "/input/rain.dat");
  HeardLog heard;
  Basin basin;
  LoadBasin(basin, run, {}, heard.Log());
  const ResultOutputs files;
  const StateOptions states;
  OutputSinks written;
  const RunSinks sinks = {AttachOutputs(written, basin, files, states, heard.Log())};
  EXPECT_EQ(StopText([&] { RunBasin(basin, RainFromFile(), sinks, {}, heard.Log()); }), "ROF file cannot open.\n");
  EXPECT_TRUE(heard.console.ends_with("Read ./input/rain.dat\n")) << heard.console;
  EXPECT_EQ(StopText([&] { Basin other; LoadBasin(other, run + "/missing", {}, EngineLog{}); }),
            "param-event.dat cannot open.\n");
  RemoveTree(run);
}

}  // namespace

}  // namespace runoff
