#include "ensemble_run.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "time_loop.h"

#ifdef RUNOFF_HAVE_TBB
#include <oneapi/tbb/info.h>
#endif

namespace runoff {

namespace {

// Cores given to each member: measured with bench_ensemble (300 x 300 cells, 10
// days, 15 cores): see docs/forecasts.md.
constexpr int kThreadsPerMember = 3;

int AvailableThreads(int threads) {
  if (threads > 0) return threads;
#ifdef RUNOFF_HAVE_TBB
  return std::max(1, tbb::info::default_concurrency());
#else
  return std::max(1, int(std::thread::hardware_concurrency()));
#endif
}

}  // namespace

int MembersAtOnce(int members, int threads) {
  const int available = AvailableThreads(threads);
  return std::clamp(available / kThreadsPerMember, 1, std::max(1, members));
}

EnsembleRun RunEnsemble(const EnsembleModel& model, EnsembleRain& rain,
                        const std::vector<std::int32_t>& gaugePositions, int threads) {
  const int members = int(rain.members.size());
  const std::size_t positions = std::size_t(model.plan.Count());
  const std::size_t hours = std::size_t(rain.days) * 24;
  EnsembleRun run;
  run.peaks = MakeEnsemblePeaks(members, positions);
  std::fill(run.peaks.peak.begin(), run.peaks.peak.end(), std::numeric_limits<float>::lowest());
  run.gaugeSeries.assign(gaugePositions.size(), std::vector<float>(std::size_t(members) * hours, 0.0f));
  const int available = AvailableThreads(threads);
  run.membersAtOnce = MembersAtOnce(members, threads);
  run.threadsPerMember = std::max(1, available / run.membersAtOnce);

  std::atomic<int> nextMember{0};
  std::atomic<bool> failed{false};
  std::mutex failureGuard;
  std::exception_ptr failure;
  auto work = [&] {
    RunPlan plan = model.plan;  // each member changes the node state
    try {
      for (int m = nextMember++; m < members && !failed.load(); m = nextMember++) {
        std::copy(model.plan.nodeState.begin(), model.plan.nodeState.end(), plan.nodeState.begin());
        float* peak = run.peaks.Member(m);
        const std::size_t windowHours = std::size_t(rain.members[std::size_t(m)].windows.windowHours);
        LoopOptions loop;
        loop.threads = run.threadsPerMember;
        loop.windowDays = int(windowHours / 24);
        loop.quiet = true;
        if (!model.startLateralInflow.empty()) loop.startLateralInflow = model.startLateralInflow.data();
        loop.takeWindow = [&](int window, int dayCount, const float* means, std::size_t stride) {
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
          return true;
        };
        ResultFileSet unused;  // never opened: every window goes to the sink
        RunTimeLoop(plan, model.levels, model.parameters, rain.members[std::size_t(m)].windows,
                    unused, loop);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureGuard);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };
  std::vector<std::thread> workers;
  for (int k = 1; k < run.membersAtOnce; ++k) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  return run;
}

}  // namespace runoff
