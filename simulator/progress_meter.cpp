/*
 * Keeps one line of progress current on standard error from a thread of its own until it is told
 * to stop. Each drawing reads the shared atomic count, forms the text and writes it under the
 * console's lock, which also guards the length on display. A separate mutex and condition variable
 * carry only the stop request, so that it ends the wait between two drawings at once.
 */
#include "progress_meter.h"

#include <cstdio>
#include <unistd.h>

#include "interruption.h"

namespace runoff {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(500);

std::string Duration(double seconds) {
  // Rounded to whole seconds before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60 s".
  const long long s = static_cast<long long>(seconds + 0.5);
  char text[48];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%lld s", s);
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  }
  return text;
}

void WriteToTerminal(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text; a failure drops the rest silently.
    const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// The caller holds the console's lock.
void Wipe(ProgressMeter& meter) {
  if (meter.shownLength == 0) return;
  std::string blank(meter.shownLength + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  WriteToTerminal(blank);
  meter.shownLength = 0;
  SetProgressLineOpen(false);
}

void Draw(ProgressMeter& meter) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - meter.start).count();
  std::string text =
      ProgressText(meter.done->load(std::memory_order_relaxed), meter.total, elapsed);
  std::lock_guard<std::mutex> lock(*meter.console);
  const std::size_t length = text.size();
  // Blanks over the rest of a longer line drawn before.
  if (length < meter.shownLength) text += std::string(meter.shownLength - length, ' ');
  WriteToTerminal("\r" + text);
  // Counts the padding too, so that a later wipe covers everything written.
  meter.shownLength = text.size();
  SetProgressLineOpen(true);  // an interruption ends the line before its word
}

void DrawUntilStopped(ProgressMeter& meter) {
  std::unique_lock<std::mutex> lock(meter.waking);
  while (!meter.wake.wait_for(lock, kRedrawInterval, [&] { return meter.stopping; })) {
    // Released while drawing, so that a stop request need not wait for the console or the
    // terminal.
    lock.unlock();
    Draw(meter);
    lock.lock();
  }
}

}  // namespace

std::string ProgressText(long long done, long long total, double elapsedSeconds) {
  const double share = total > 0 ? double(done) / double(total) : 1.0;
  char text[96];
  std::snprintf(text, sizeof text, "  %.1f%% of the node updates done, ", share * 100);
  std::string line = text;
  if (done <= 0 || total <= 0) return line + "time left not known yet";
  // Assumes that the pace so far holds: 250 of 1000 done after 30 s leaves 30 * 750 / 250 = 90 s.
  const double left = elapsedSeconds * double(total - done) / double(done);
  return line + "about " + Duration(left < 0 ? 0 : left) + " left";
}

void StartProgressMeter(ProgressMeter& meter, long long total, const std::atomic<long long>& done,
                        std::mutex& console) {
  meter.total = total;
  meter.done = &done;
  meter.console = &console;
  meter.consoleOnTerminal = isatty(STDOUT_FILENO) == 1;
  meter.start = std::chrono::steady_clock::now();
  Draw(meter);  // before any work, so that even a short run shows that it has started
  meter.drawer = std::thread(DrawUntilStopped, std::ref(meter));
}

void WipeProgressLine(ProgressMeter* meter) {
  if (meter != nullptr && meter->consoleOnTerminal) Wipe(*meter);
}

ProgressMeter::~ProgressMeter() {
  // Destroying a thread that is still joinable would end the program.
  if (drawer.joinable()) StopProgressMeter(*this);
}

void StopProgressMeter(ProgressMeter& meter) {
  if (!meter.drawer.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(meter.waking);
    meter.stopping = true;
  }
  meter.wake.notify_all();
  // Joined before the console's lock is taken: the drawer may need that lock for a last drawing,
  // and holding it here would deadlock.
  if (meter.drawer.joinable()) meter.drawer.join();
  std::lock_guard<std::mutex> lock(*meter.console);
  Wipe(meter);
}

}  // namespace runoff
