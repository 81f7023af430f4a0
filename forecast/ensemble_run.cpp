#include "ensemble_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>


#ifdef RUNOFF_HAVE_TBB
#include <oneapi/tbb/info.h>
#endif

namespace runoff {

namespace {

// Cores given to each member: on 15 cores three members go at once, each on five.
// Each member under way holds its plan, its loop's windows and its rain, so the
// number at once bounds the memory (bench_ensemble: with five at once on three
// cores each a 300 x 300 forecast held 5.3 times a simulator run's memory, more
// than four runs of it; docs/forecasts.md).
constexpr int kThreadsPerMember = 5;

int AvailableThreads(int threads) {
  if (threads > 0) return threads;
#ifdef RUNOFF_HAVE_TBB
  return std::max(1, tbb::info::default_concurrency());
#else
  return std::max(1, int(std::thread::hardware_concurrency()));
#endif
}

}  // namespace

MemberShare ShareOfMembers(int members, int rank, int ranks) {
  const int base = members / ranks, extra = members % ranks;
  return MemberShare{rank * base + std::min(rank, extra), base + (rank < extra ? 1 : 0)};
}

int MembersAtOnce(int members, int threads) {
  const int available = AvailableThreads(threads);
  return std::clamp(available / kThreadsPerMember, 1, std::max(1, members));
}

EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions, int threads) {
  MemberRunOptions options;
  options.threads = threads;
  return RunEnsemble(model, rain, gaugePositions, options);
}

EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions,
                        const MemberRunOptions& options) {
  const MemberShare share =
      options.share.count < 0 ? MemberShare{0, int(rain.members.size())} : options.share;
  const int members = share.count;
  const int rows = std::max(options.rows, members);
  const std::size_t positions = std::size_t(model.plan.Count());
  const std::size_t hours = std::size_t(rain.days) * 24;
  EnsembleRun run;
  run.peaks = MakeEnsemblePeaks(rows, positions);
  std::fill(run.peaks.peak.begin(), run.peaks.peak.end(), std::numeric_limits<float>::lowest());
  run.gaugeSeries.assign(gaugePositions.size(), std::vector<float>(std::size_t(rows) * hours, 0.0f));
  const int available = AvailableThreads(options.threads);
  run.membersAtOnce = MembersAtOnce(members, options.threads);
  run.threadsPerMember = std::max(1, available / run.membersAtOnce);

  std::atomic<int> nextMember{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopping{false};  // a stop here or elsewhere: no more windows
  std::mutex failureGuard;
  std::exception_ptr failure;
  std::mutex loading;  // the readers of rain files (netCDF among them) run one at a time
  auto work = [&] {
    RunPlan plan = model.plan;  // each member changes the node state
    try {
      for (int m = nextMember++; m < members && !stopping.load(); m = nextMember++) {
        const int member = share.first + m;
        std::copy(model.plan.nodeState.begin(), model.plan.nodeState.end(), plan.nodeState.begin());
        float* peak = run.peaks.Member(m);
        RainWindows loaded;
        if (rain.load) {
          std::lock_guard<std::mutex> lock(loading);
          rain.load(member, loaded);
        }
        RainWindows& windows = rain.load ? loaded : rain.members[std::size_t(member)].windows;
        const std::size_t windowHours = std::size_t(windows.windowHours);
        RunOptions memberRun;
        memberRun.threads = run.threadsPerMember;
        if (!model.startLateralInflow.empty()) memberRun.startLateralInflow = model.startLateralInflow.data();
        const RunSinks sinks = {WindowCallback([&](int window, int dayCount, const float* means, std::size_t stride) {
          const std::size_t count = std::size_t(dayCount) * 24;
          for (std::size_t p = 0; p < positions; ++p) {
            const float* own = means + p * stride;
            for (std::size_t h = 0; h < count; ++h) peak[p] = std::max(peak[p], own[h]);
          }
          for (std::size_t g = 0; g < gaugePositions.size(); ++g) {
            const float* own = means + std::size_t(gaugePositions[g]) * stride;
            std::copy(own, own + count,
                      run.gaugeSeries[g].begin() +
                          std::ptrdiff_t(std::size_t(m) * hours + std::size_t(window) * windowHours));
          }
          // The ensemble has stopped: the rest of this member is of no use.
          return !stopping.load();
        })};
        RunBasin(model.basin, plan, RainHeld(windows), sinks, memberRun, EngineLog{});
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureGuard);
      if (!failure) failure = std::current_exception();
      failed.store(true);
      stopping.store(true);
    }
  };
  std::vector<std::thread> workers;
  if (!options.watch) {
    for (int k = 1; k < run.membersAtOnce; ++k) workers.emplace_back(work);
    work();
  } else {
    // The calling thread keeps watch, so that it alone talks to the other processes.
    std::mutex doneGuard;
    std::condition_variable doneWake;
    int done = 0;
    for (int k = 0; k < run.membersAtOnce; ++k) {
      workers.emplace_back([&] {
        work();
        std::lock_guard<std::mutex> lock(doneGuard);
        ++done;
        doneWake.notify_one();
      });
    }
    std::unique_lock<std::mutex> lock(doneGuard);
    while (done < run.membersAtOnce) {
      doneWake.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      if (options.watch(failed.load()) && !run.stoppedElsewhere) {
        run.stoppedElsewhere = true;
        stopping.store(true);
      }
      lock.lock();
    }
    // A stop in the last members is told too.
    if (failed.load()) options.watch(true);
  }
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return run;
}

}  // namespace runoff
