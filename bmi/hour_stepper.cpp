#include "hour_stepper.h"

#include <algorithm>
#include <cstring>

namespace runoff {

HourStepper::HourStepper(Basin& basin, int threads, const double* startLateralInflow)
    : basin_(basin),
      threads_(threads),
      startLateralInflow_(startLateralInflow),
      hours_(basin.parameters.durationDays * 24),
      rainNorthFirst_(std::size_t(basin.rainPoints.rows) * std::size_t(basin.rainPoints.columns)),
      means_(std::size_t(basin.plan.Count()), 0.0f),
      outflow_(std::size_t(basin.plan.Count()), 0.0f),
      added_(std::size_t(basin.plan.Count()), 0.0) {}

HourStepper::~HourStepper() {
  {
    std::lock_guard<std::mutex> lock(guard_);
    cancel_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HourStepper::RunHour(const float* rainSouthFirst) {
  const int rows = basin_.rainPoints.rows, columns = basin_.rainPoints.columns;
  std::unique_lock<std::mutex> lock(guard_);
  if (failure_) std::rethrow_exception(failure_);
  if (done_ >= hours_) Stop("The run has no hour left.");
  // The loop reads the hour as rain.dat lists it: rows from the north.
  for (int row = 0; row < rows; ++row) {
    std::memcpy(rainNorthFirst_.data() + std::size_t(rows - 1 - row) * std::size_t(columns),
                rainSouthFirst + std::size_t(row) * std::size_t(columns), sizeof(float) * std::size_t(columns));
  }
  asked_ = done_ + 1;
  // The loop starts with the first hour asked, so that it reads that hour's rain.
  if (!worker_.joinable()) worker_ = std::thread([this] { RunLoop(); });
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_ == asked_ || ended_; });
  if (failure_) std::rethrow_exception(failure_);
  if (done_ != asked_) Stop("The run ended before the hour asked.");
}

void HourStepper::RunLoop() {
  try {
    RunRain rain = RainFromBlocks([this](const Basin&) -> RainBlockReader {
      return [this](RainBlockHeading& heading, float* northFirst) {
        heading = RainBlockHeading{};
        return ReadHour(northFirst);
      };
    });
    const RunSinks sinks = {WindowCallback([this](int window, int, const float* means, std::size_t stride) {
      return TakeHour(window, means, stride);
    })};
    RunOptions options;
    options.threads = threads_;
    options.windowHours = 1;
    options.windowsAhead = 0;
    options.startLateralInflow = startLateralInflow_;
    options.addedLateralInflow = added_.data();
    RunBasin(basin_, rain, sinks, options, EngineLog{});
  } catch (...) {
    std::lock_guard<std::mutex> lock(guard_);
    if (!cancel_) failure_ = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(guard_);
    ended_ = true;
  }
  changed_.notify_all();
}

// Called by the loop for hour done_ once the caller asked for it (at the start, and
// after TakeHour of the hour before returned).
bool HourStepper::ReadHour(float* northFirst) {
  std::lock_guard<std::mutex> lock(guard_);
  if (cancel_) return false;
  std::copy(rainNorthFirst_.begin(), rainNorthFirst_.end(), northFirst);
  return true;
}

// The end of hour: every cell has run it and none has gone beyond, so the node
// states are those of its end. Waits there for the next hour to be asked.
bool HourStepper::TakeHour(int hour, const float* means, std::size_t stride) {
  const RunPlan& plan = basin_.plan;
  const int nodes = plan.constants.spaceSteps + 1;
  for (int p = 0; p < plan.Count(); ++p) {
    means_[std::size_t(p)] = means[std::size_t(p) * stride];
    const int kind = plan.cells[std::size_t(p)].kind;
    // Cells that do not step hand on nothing, whatever their state holds.
    outflow_[std::size_t(p)] =
        kind == kChannelCell || kind == kSlopeCell
            ? static_cast<float>(plan.nodeState[std::size_t(p) * std::size_t(nodes) + std::size_t(nodes - 1)])
            : 0.0f;
  }
  std::unique_lock<std::mutex> lock(guard_);
  done_ = hour + 1;
  changed_.notify_all();
  if (done_ >= hours_) return true;
  changed_.wait(lock, [&] { return asked_ > done_ || cancel_; });
  return !cancel_;
}

}  // namespace runoff
