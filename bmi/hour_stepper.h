// The basin run hour by hour for a caller that sets the rain of an hour before it
// runs and reads the discharge after it (the BMI): the engine's time loop runs on a
// thread of its own over windows of one hour without run-ahead, and stands still at
// the end of every hour until the caller asks for the next. At that point every cell
// has run exactly the hours asked, nothing beyond, so the whole area's state is that
// of the hour's end. The loop's order and steps are those of a run in days; only its
// windows are shorter, so the hourly means are the run's bit for bit.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine.h"

namespace runoff {

class HourStepper {
 public:
  // basin must outlive the stepper; startLateralInflow (by position, a warm start)
  // may be null and must live as long.
  HourStepper(Basin& basin, int threads, const double* startLateralInflow);
  // Stops the loop where it stands and waits for its thread.
  ~HourStepper();
  HourStepper(const HourStepper&) = delete;
  HourStepper& operator=(const HourStepper&) = delete;

  // Runs the next hour with rainSouthFirst (mm/h by rain point, row 0 the south).
  // Rethrows what stopped the loop (a RunStop or another exception).
  void RunHour(const float* rainSouthFirst);
  int HoursDone() const { return done_; }
  int Hours() const { return hours_; }
  // Of the last hour run, by position: the hourly mean, the outflow at its end.
  const std::vector<float>& Means() const { return means_; }
  const std::vector<float>& Outflow() const { return outflow_; }
  // By position, lateral inflow added to every step of the hours run next (m2/s per
  // metre of flow length, CellBlock::addedLateralInflow); zero: none. Changed only
  // between hours.
  std::vector<double>& AddedInflow() { return added_; }

 private:
  void RunLoop();
  bool ReadHour(float* northFirst);
  bool TakeHour(int hour, const float* means, std::size_t stride);

  Basin& basin_;
  int threads_;
  const double* startLateralInflow_;
  int hours_;
  std::vector<float> rainNorthFirst_;
  std::vector<float> means_, outflow_;
  std::vector<double> added_;

  std::mutex guard_;
  std::condition_variable changed_;
  int asked_ = 0;  // hours the caller asked for
  int done_ = 0;   // hours whose end the loop reached
  bool cancel_ = false;
  bool ended_ = false;  // the loop's thread is through
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace runoff
