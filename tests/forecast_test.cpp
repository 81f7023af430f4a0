// runoff_ensemble: the members' statistics as functions, the members' rain read
// from a folder, and the ensemble run against runoff_simulation's own results.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ensemble_model.h"
#include "finished_run.h"
#include "gauge_placement.h"
#include "upstream_basin.h"
#include "ensemble_run.h"
#include "ensemble_statistics.h"
#include "generated_basin.h"
#include "member_rain.h"
#include "result_files.h"
#include "result_frames.h"
#include "stop.h"
#include "test_support.h"

namespace runoff {

namespace {

// The rank of a point is percent / 100 * (n - 1), counted from 0 in the sorted values, with a
// straight line between neighbours. Five values at 10 percent give rank 0.4, so 1 + 0.4 * (2 - 1)
// = 1.4; four values at 50 give rank 1.5 and 2.5. A single value is its own percentile whatever
// the percent.
TEST(EnsembleStatistics, PercentilePointsInterpolateBetweenRanks) {
  struct Case {
    std::vector<float> values;
    double percent;
    double point;
  };
  const Case cases[] = {
      {{3, 1, 2}, 50, 2},     {{5, 4, 3, 2, 1}, 10, 1.4}, {{1, 2, 3, 4, 5}, 90, 4.6},
      {{4, 1, 3, 2}, 50, 2.5}, {{7}, 10, 7},              {{7}, 90, 7},
      {{1, 2}, 0, 1},         {{1, 2}, 100, 2},
  };
  for (const Case& c : cases) {
    std::vector<float> values = c.values;
    // The tolerance is far below single precision (1.4 as a float is off by about 2e-8), so the
    // interpolation has to be done and returned in double.
    EXPECT_NEAR(PercentilePoint(values, c.percent), c.point, 1e-12) << c.percent;
  }
}

// At the first position the peaks are 1, 2, 3, 4: two of four lie above level 2, hence 0.5. At the
// second every peak equals the level 5, and equality does not count, hence 0. A level of kNoData
// gives kNoData, while -1 is an ordinary level that a peak of 0 exceeds.
TEST(EnsembleStatistics, SharesCountMembersStrictlyAboveTheLevel) {
  EnsemblePeaks peaks = MakeEnsemblePeaks(4, 3);
  const float byMember[4][3] = {{1, 5, 0}, {2, 5, 0}, {3, 5, 0}, {4, 5, 0}};
  // Member(m) points at the start of that member's row, one float per position.
  for (int m = 0; m < 4; ++m) std::copy(byMember[m], byMember[m] + 3, peaks.Member(m));
  EXPECT_EQ(ExceedanceShares(peaks, {2, 5, kNoData}), (std::vector<float>{0.5f, 0.0f, kNoData}));
  EXPECT_EQ(ExceedanceShares(peaks, {0.5f, 4.9f, -1}), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(PeakPercentiles(peaks, 50), (std::vector<float>{2.5f, 5.0f, 0.0f}));
  // Onto the grid and back: no data, a cell that never runs (0) and two positions.
  const std::vector<std::int32_t> slots = {kNoDataSlot, 1, kNeverRunSlot, 0};
  // Positions are not in grid order here: the second cell takes value 1 (8) and the last takes
  // value 0 (7). The third argument is what a never-run cell receives.
  EXPECT_EQ(SpreadOnGrid({7, 8}, slots, 0), (std::vector<float>{kNoData, 8, 0, 7}));
  // The inverse takes the number of positions instead and drops the cells that have none, so the
  // values come back in position order, 7 before 8.
  EXPECT_EQ(GatherFromGrid({kNoData, 8, 0, 7}, slots, 2), (std::vector<float>{7, 8}));
}

// A generated basin with a storm over two days, run once by runoff_simulation.
struct ForecastBasin {
  // Scratch folder with the run's inputs; the test that made the basin removes it at its end.
  std::string root;
  RunFolder run;
};

// Writes the inputs only. A test that needs the simulator's output starts the program itself, and
// the members' rain is written later from the same run.parameters, so that its length matches the
// run.
ForecastBasin MakeBasin(const std::string& label) {
  ForecastBasin basin;
  basin.root = MakeScratchFolder(label);
  basin.run.parameters.durationDays = 2;  // two windows of the loop
  basin.run.parameters.timeStepSeconds = 300;
  basin.run.basin = GenerateBasin(16, 20, BasinOptions{});
  WriteRunFolder(basin.root, basin.run);
  return basin;
}

// Writes one rain file per entry of peaks, all with the same parameters and differing only in the
// storm's peak. Numbering starts at 10 so that the names keep two digits and sort as text in the
// order of peaks, up to 90 members.
void WriteMembers(const std::string& folder, const ParameterValues& parameters,
                  const std::vector<double>& peaks) {
  MakeFolder(folder);
  for (std::size_t m = 0; m < peaks.size(); ++m) {
    WriteTextFile(folder + "/member_" + std::to_string(10 + m) + ".dat",
                  StormRainText(parameters, peaks[m]));
  }
}

struct Ensemble {
  EnsembleModel model;
  EnsembleRain rain;
};

// The order matters: the parameters are needed to read the rain, and the model is then built for
// the number of days found in that rain. A memberLimit of 0 takes every member in the folder.
void LoadEnsemble(Ensemble& ensemble, const std::string& root, const std::string& members,
                  int memberLimit = 0) {
  const RunParameters parameters = ReadEnsembleParameters(root);
  ensemble.rain = ReadMemberFolder(members, parameters, memberLimit, 24);
  LoadEnsembleModel(ensemble.model, root, parameters, ensemble.rain.days);
}

// The simulated cell with the largest accumulation (slot in the result files).
std::size_t OutletSlot(const EnsembleModel& model) {
  std::size_t best = 0;
  float most = -1;
  for (std::size_t i = 0; i < model.plan.resultSlots.size(); ++i) {
    const std::int32_t p = model.plan.resultSlots[i];
    // A slot is a cell of the grid, and a position is an index among the simulated cells; negative
    // entries have no position and must not index upstreamArea. On a tie the first slot wins, and
    // with no simulated cell the result stays 0.
    if (p >= 0 && model.upstreamArea[std::size_t(p)] > most) {
      most = model.upstreamArea[std::size_t(p)];
      best = i;
    }
  }
  return best;
}

// One area per basin: the forecast's upstream area of every simulated cell is the
// hydrograph's and the calibration's, the model's own cell areas of the simulated
// cells that drain through it.
TEST(EnsembleModel, UpstreamAreasAreThoseOfTheHydrographAndTheCalibration) {
  const ForecastBasin basin = MakeBasin("forecast_areas");
  const std::string members = basin.root + "/members";
  // LoadEnsemble needs a member folder to learn the number of days; one member is enough, since no
  // ensemble is run here.
  WriteMembers(members, basin.run.parameters, {10.0});
  Ensemble ensemble;
  LoadEnsemble(ensemble, basin.root, members);
  // Keeps whatever loading prints out of the test log; the captured text is thrown away. The
  // capture must be ended before another one can begin.
  testing::internal::CaptureStdout();
  BasinModel model = LoadBasinModel(LoadFinishedRun(basin.root, std::nullopt));
  testing::internal::GetCapturedStdout();
  const RunParameters& p = model.parameters;
  int compared = 0;
  for (std::size_t i = 0; i < ensemble.model.plan.resultSlots.size(); ++i) {
    const std::int32_t position = ensemble.model.plan.resultSlots[i];
    if (position < 0) continue;
    // Slots run row by row from 0, gauge cells count from 1. With 20 columns, slot 45 is column 45
    // % 20 + 1 = 6 and row 45 / 20 + 1 = 3.
    const GaugeCell cell{int(i % std::size_t(p.areaColumns)) + 1, int(i / std::size_t(p.areaColumns)) + 1};
    const double calibration = UpstreamAreaKm2(model, cell);
    const double hydrograph = FindUpstreamBasin(model, cell).areaSquareMetres / 1e6;
    EXPECT_NEAR(hydrograph, calibration, 1e-9 * calibration) << cell.column << "," << cell.row;
    // Summed in another order, in double, kept in single precision.
    EXPECT_NEAR(ensemble.model.upstreamArea[std::size_t(position)], calibration, 1e-6 * calibration)
        << cell.column << "," << cell.row;
    ++compared;
  }
  // Without this the test would pass with nothing compared, if no slot held a position.
  EXPECT_GT(compared, 100);
  RemoveTree(basin.root);
}

// The comparisons are exact, not within a tolerance: a member must give the same floats as the
// simulator, whatever the number of threads.
TEST(EnsembleRun, EachMemberIsTheSimulatorsRunOfItsRain) {
  ForecastBasin basin = MakeBasin("ensemble_exact");
  ASSERT_EQ(RunProgram(RUNOFF_SIMULATION_PATH, basin.root).status, 0);
  const std::vector<float> hourly = ReadFloat32File(basin.root + "/output/dischargeHourly.bin");
  const std::string members = basin.root + "/members";
  // The peak of 20.0 has to reproduce the rain in the run folder itself, or the exact comparison
  // below could not hold.
  WriteMembers(members, basin.run.parameters, {20.0, 20.0, 20.0});
  Ensemble ensemble;
  LoadEnsemble(ensemble, basin.root, members);
  ASSERT_EQ(ensemble.rain.members.size(), 3u);
  ASSERT_EQ(ensemble.rain.days, 2);
  ASSERT_TRUE(ensemble.rain.dated);
  EXPECT_EQ(FormatDate(ensemble.rain.start), "2020-07-01");
  const EnsembleModel& model = ensemble.model;
  const std::size_t cells = model.plan.resultSlots.size();
  const std::size_t outlet = OutletSlot(model);
  const std::int32_t gauge = model.plan.resultSlots[outlet];
  // One thread takes the three members in turn; four are more threads than there are members.
  for (int threads : {1, 4}) {
    const EnsembleRun run = RunEnsemble(model, ensemble.rain, {gauge}, threads);
    // The expected peak is the largest hourly value of the cell. Starting from kNoData leaves that
    // mark on cells that hold it every hour, as SpreadOnGrid does, and relies on kNoData being
    // lower than any discharge.
    std::vector<float> peak(cells, kNoData);
    for (std::size_t k = 0; k < hourly.size() / cells; ++k) {
      for (std::size_t i = 0; i < cells; ++i) peak[i] = std::max(peak[i], hourly[k * cells + i]);
    }
    for (int m = 0; m < 3; ++m) {
      // A gauge's series holds the members one after another, 48 hours each: hour index 5 of
      // member 2 is at 2 * 48 + 5 = 101. The hourly file is laid out hour by hour instead, with a
      // whole grid for each.
      const float* series = run.gaugeSeries[0].data() + std::size_t(m) * 48;
      for (std::size_t k = 0; k < 48; ++k) {
        ASSERT_EQ(series[k], hourly[k * cells + outlet]) << "member " << m << " hour " << k + 1;
      }
      const std::vector<float> own(run.peaks.Member(m), run.peaks.Member(m) + run.peaks.positions);
      EXPECT_EQ(SpreadOnGrid(own, model.plan.resultSlots, 0), peak) << "member " << m;
    }
  }
  RemoveTree(basin.root);
}

// Four equal members are above a level together or not at all, so the shares can only be 0 or 1.
TEST(EnsembleRun, SharesOfEqualMembersAreTheSingleRunsExceedances) {
  ForecastBasin basin = MakeBasin("ensemble_equal");
  const std::string single = basin.root + "/single", members = basin.root + "/members";
  WriteMembers(single, basin.run.parameters, {20.0});
  WriteMembers(members, basin.run.parameters, {20.0, 20.0, 20.0, 20.0});
  Ensemble one, four;
  LoadEnsemble(one, basin.root, single);
  LoadEnsemble(four, basin.root, members);
  const EnsembleRun reference = RunEnsemble(one.model, one.rain, {}, 2);
  // Levels just below the single run's peak at every other cell, just above elsewhere.
  std::vector<float> level(reference.peaks.positions);
  for (std::size_t p = 0; p < level.size(); ++p) {
    const float peak = reference.peaks.Member(0)[p];
    // The factor moves the level by one percent, and the added 1e-6 keeps it off the peak where
    // the peak is 0: there 0 > -1e-6 counts and 0 > 1e-6 does not. For a peak of 2 the levels are
    // about 1.98 and 2.02.
    level[p] = p % 2 == 0 ? peak * 0.99f - 1e-6f : peak * 1.01f + 1e-6f;
  }
  const std::vector<float> shares = ExceedanceShares(RunEnsemble(four.model, four.rain, {}, 3).peaks, level);
  for (std::size_t p = 0; p < level.size(); ++p) {
    EXPECT_EQ(shares[p], p % 2 == 0 ? 1.0f : 0.0f) << p;
  }
  RemoveTree(basin.root);
}

TEST(EnsembleRun, SharesGrowWithTheMembersRain) {
  ForecastBasin basin = MakeBasin("ensemble_monotone");
  const std::string single = basin.root + "/single";
  WriteMembers(single, basin.run.parameters, {20.0});
  Ensemble one;
  LoadEnsemble(one, basin.root, single);
  const EnsembleRun reference = RunEnsemble(one.model, one.rain, {}, 2);
  // The levels are the peaks of a single run with a storm of 20, against which the scaled
  // ensembles are counted.
  const std::vector<float> level(reference.peaks.Member(0),
                                 reference.peaks.Member(0) + reference.peaks.positions);
  std::vector<float> previous;
  for (double scale : {0.5, 1.0, 2.0}) {
    const std::string folder = basin.root + "/scaled_" + std::to_string(int(scale * 100));
    std::vector<double> peaks;
    // The storms are 6, 9, 12, 15 at scale 0.5, then 12, 18, 24, 30, then 24, 36, 48, 60: none,
    // two and four of them are above the reference storm of 20.
    for (double factor : {0.6, 0.9, 1.2, 1.5}) peaks.push_back(20.0 * scale * factor);
    WriteMembers(folder, basin.run.parameters, peaks);
    Ensemble ensemble;
    LoadEnsemble(ensemble, basin.root, folder);
    const std::vector<float> shares = ExceedanceShares(RunEnsemble(ensemble.model, ensemble.rain, {}, 0).peaks, level);
    if (!previous.empty()) {
      // No position may lose share as the rain grows. The sums must also rise strictly, otherwise
      // shares that never change would pass.
      for (std::size_t p = 0; p < shares.size(); ++p) EXPECT_GE(shares[p], previous[p]) << p;
      EXPECT_GT(std::accumulate(shares.begin(), shares.end(), 0.0),
                std::accumulate(previous.begin(), previous.end(), 0.0));
    }
    previous = shares;
  }
  RemoveTree(basin.root);
}

// The remainder goes to the lowest ranks, one member each: 5 members on 3 ranks are 1 each with 2
// left over, so 2, 2, 1. A rank beyond the members gets an empty share that starts at the end, as
// {5, 0}.
TEST(EnsembleRun, MembersAreSharedInContiguousBlocksInRankOrder) {
  struct Case {
    int members, ranks;
    std::vector<MemberShare> shares;
  };
  const Case cases[] = {
      {5, 3, {{0, 2}, {2, 2}, {4, 1}}},
      {5, 2, {{0, 3}, {3, 2}}},
      {5, 6, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 0}}},
      {51, 3, {{0, 17}, {17, 17}, {34, 17}}},
      {3, 1, {{0, 3}}},
  };
  for (const Case& c : cases) {
    for (int r = 0; r < c.ranks; ++r) {
      const MemberShare share = ShareOfMembers(c.members, r, c.ranks);
      EXPECT_EQ(share.first, c.shares[std::size_t(r)].first) << c.members << " on " << c.ranks << ", rank " << r;
      EXPECT_EQ(share.count, c.shares[std::size_t(r)].count) << c.members << " on " << c.ranks << ", rank " << r;
    }
  }
  // Laid end to end, the blocks are the members in order, none more than one longer.
  for (int members = 0; members <= 12; ++members) {
    for (int ranks = 1; ranks <= 7; ++ranks) {
      // next is where the following block must begin. shortest can start at members because no
      // share is larger than that. With 0 members every block is empty and starts at 0.
      int next = 0, longest = 0, shortest = members;
      for (int r = 0; r < ranks; ++r) {
        const MemberShare share = ShareOfMembers(members, r, ranks);
        EXPECT_EQ(share.first, next) << members << " on " << ranks;
        next += share.count;
        longest = std::max(longest, share.count);
        shortest = std::min(shortest, share.count);
      }
      EXPECT_EQ(next, members) << members << " on " << ranks;
      EXPECT_LE(longest - shortest, 1) << members << " on " << ranks;
    }
  }
}

// Rows are counted from the start of the share, not of the ensemble: with share {1, 2}, row 0 is
// member 1 and row 1 is member 2.
TEST(EnsembleRun, AShareOfTheMembersIsTheirRowsOfTheWholeRun) {
  ForecastBasin basin = MakeBasin("ensemble_share");
  const std::string members = basin.root + "/members";
  WriteMembers(members, basin.run.parameters, {10.0, 20.0, 30.0, 40.0});
  Ensemble ensemble;
  LoadEnsemble(ensemble, basin.root, members);
  const std::int32_t gauge = ensemble.model.plan.resultSlots[OutletSlot(ensemble.model)];
  const EnsembleRun whole = RunEnsemble(ensemble.model, ensemble.rain, {gauge}, 2);
  const std::size_t positions = whole.peaks.positions, hours = 48;
  struct Case {
    MemberShare share;
    int rows;
  };
  // A rank's own members; rank 0, with rows for every member.
  for (const Case& c : {Case{{1, 2}, 0}, Case{{0, 2}, 4}}) {
    MemberRunOptions options;
    options.threads = 2;
    options.share = c.share;
    options.rows = c.rows;
    int watched = 0;
    // The watch is called during the run. Its argument says whether a member has stopped here, and
    // its result whether a stop elsewhere should end the run; false lets it go on. The counter has
    // no lock, so the calls must not overlap.
    options.watch = [&](bool stoppedHere) {
      EXPECT_FALSE(stoppedHere);
      ++watched;
      return false;
    };
    const EnsembleRun part = RunEnsemble(ensemble.model, ensemble.rain, {gauge}, options);
    EXPECT_GT(watched, 0);
    EXPECT_FALSE(part.stoppedElsewhere);
    // The larger of the two decides the size: max(0, 2) = 2 rows for the plain share, max(4, 2) =
    // 4 when rows asks for more. Only the first share.count rows are compared.
    const std::size_t rows = std::size_t(std::max(c.rows, c.share.count));
    ASSERT_EQ(part.peaks.peak.size(), rows * positions);
    ASSERT_EQ(part.gaugeSeries[0].size(), rows * hours);
    for (int k = 0; k < c.share.count; ++k) {
      const int m = c.share.first + k;
      EXPECT_TRUE(std::equal(part.peaks.Member(k), part.peaks.Member(k) + positions, whole.peaks.Member(m)))
          << "member " << m;
      EXPECT_TRUE(std::equal(part.gaugeSeries[0].begin() + std::ptrdiff_t(std::size_t(k) * hours),
                             part.gaugeSeries[0].begin() + std::ptrdiff_t(std::size_t(k + 1) * hours),
                             whole.gaugeSeries[0].begin() + std::ptrdiff_t(std::size_t(m) * hours)))
          << "member " << m;
    }
  }
  RemoveTree(basin.root);
}

TEST(EnsembleRun, AStopHereIsToldAndAStopElsewhereEndsTheMembers) {
  ForecastBasin basin = MakeBasin("ensemble_watch");
  const std::string members = basin.root + "/members";
  WriteMembers(members, basin.run.parameters, {10.0, 20.0, 30.0, 40.0, 50.0, 60.0});
  Ensemble ensemble;
  LoadEnsemble(ensemble, basin.root, members);
  // Another rank has stopped: the members after the one under way when the watch
  // heard of it do not run, and nothing is thrown.
  std::vector<int> loaded;
  std::mutex guard;
  std::condition_variable wake;
  bool watched = false;
  // A copy of the real loader, so that the replacements below can call it without calling
  // themselves.
  auto load = ensemble.rain.load;
  ensemble.rain.load = [&](int m, RainWindows& windows) {
    // Recorded outside the lock, which relies on the single worker thread set below.
    loaded.push_back(m);
    std::unique_lock<std::mutex> lock(guard);
    // Member 0 loads at once; a later member waits until the watch has been called, so that the
    // run cannot get through its members before it hears of the stop.
    wake.wait(lock, [&] { return m == 0 || watched; });
    load(m, windows);
  };
  MemberRunOptions options;
  options.threads = 1;  // one member at a time
  options.watch = [&](bool) {
    std::lock_guard<std::mutex> lock(guard);
    watched = true;
    wake.notify_all();
    return true;
  };
  const EnsembleRun ended = RunEnsemble(ensemble.model, ensemble.rain, {}, options);
  EXPECT_TRUE(ended.stoppedElsewhere);
  // One or two loads are both right: the stop may be heard during member 0, or while member 1
  // waits for the watch.
  EXPECT_LE(loaded.size(), 2u);
  // A member here stops: the watch hears of it, and the stop is thrown.
  ensemble.rain.load = [&](int m, RainWindows& windows) {
    // Members count from 0 in the code and from 1 in the message.
    if (m == 2) Stop("member 3 cannot be read.");
    load(m, windows);
  };
  bool told = false;
  options.watch = [&](bool stoppedHere) {
    // The watch may be called more than once, so a single true is remembered.
    told = told || stoppedHere;
    return false;
  };
  // The text must reach the caller of RunEnsemble unchanged, although the stop was raised inside a
  // member's load.
  EXPECT_EQ(StopText([&] { RunEnsemble(ensemble.model, ensemble.rain, {}, options); }),
            "member 3 cannot be read.\n");
  EXPECT_TRUE(told);
  RemoveTree(basin.root);
}

TEST(MemberRain, RefusesMembersThatDoNotAgree) {
  ForecastBasin basin = MakeBasin("ensemble_members");
  const RunParameters parameters = ReadEnsembleParameters(basin.root);
  const std::string folder = basin.root + "/members";
  WriteMembers(folder, basin.run.parameters, {20.0, 20.0});
  // Three days make 72 hours against the 48 of members 10 and 11.
  ParameterValues longer = basin.run.parameters;
  longer.durationDays = 3;
  WriteTextFile(folder + "/member_12.dat", StormRainText(longer, 20.0));
  EXPECT_EQ(StopText([&] { ReadMemberFolder(folder, parameters, 0, 24); }),
            "members of different lengths: " + folder + "/member_10.dat holds 48 hours, " +
                folder + "/member_12.dat 72.\n");
  // The first two agree; --members 3 asks for more than the other two.
  EXPECT_EQ(ReadMemberFolder(folder, parameters, 2, 24).members.size(), 2u);
  // The file now has the right length of 48 whole blocks, followed by 3 of the 18 numbers (6 + 3 *
  // 4) that a block needs, so the refusal is about block 49 and not about the length.
  WriteTextFile(folder + "/member_12.dat", StormRainText(basin.run.parameters, 20.0) + "1 2 3\n");
  EXPECT_EQ(StopText([&] { ReadMemberFolder(folder, parameters, 0, 24); }),
            folder + "/member_12.dat: hour block 49 is cut short or holds a value that is not a "
                     "number (3 x 4 rain points after a heading of 6 numbers).\n");
  // member_12.dat is still cut short here, so the number of members has to be checked before the
  // contents are read.
  EXPECT_EQ(StopText([&] { ReadMemberFolder(folder, parameters, 4, 24); }),
            folder + " holds 3 members, fewer than the 4 of --members.\n");
  RemoveTree(basin.root);
}

}  // namespace

}  // namespace runoff
