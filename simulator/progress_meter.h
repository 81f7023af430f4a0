// The time loop's progress for a person at a terminal: one line on standard error
// with the share of the node updates done and an estimate of the time left, drawn
// when the loop starts and redrawn in place twice a second by a thread of its own.
// It writes to the terminal only, never to standard output, and changes nothing in
// the run.
//
// The time loop's workers only add the node updates of each finished block to a
// relaxed atomic counter, which the loop hands over through its log (engine_log.h). When standard output goes to the same terminal, the line is
// wiped before the console prints (under the console's lock) and drawn again at
// the next tick, so that the console's lines stay whole.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace runoff {

struct ProgressMeter {
  long long total = 0;              // node updates of the whole run
  const std::atomic<long long>* done = nullptr;  // those done, counted by the loop
  std::mutex* console = nullptr;    // held while the line is drawn or the console prints
  bool consoleOnTerminal = false;   // standard output is a terminal too
  std::size_t shownLength = 0;      // characters of the line now on the terminal
  std::chrono::steady_clock::time_point start;
  std::thread drawer;
  std::mutex waking;
  std::condition_variable wake;
  bool stopping = false;

  ProgressMeter() = default;
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  ~ProgressMeter();  // a stop that leaves the loop ends the drawing too
};

// "  42.0% of the node updates done, about 1 min 05 s left".
std::string ProgressText(long long done, long long total, double elapsedSeconds);

void StartProgressMeter(ProgressMeter& meter, long long total, const std::atomic<long long>& done,
                        std::mutex& console);
// Before the console prints; the caller holds the console's lock.
void WipeProgressLine(ProgressMeter* meter);
// Ends the drawing and wipes the line.
void StopProgressMeter(ProgressMeter& meter);

}  // namespace runoff
