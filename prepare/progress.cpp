/*
 * Prints a stage's name, its progress in tenths and its time on one console line, keeping its
 * state in the caller's Progress. BeginStage has to come first, as it sets the marks and the start
 * time that the other functions use.
 */
#include "progress.h"

#include <cstdio>
#include <iostream>

namespace runoff {

void BeginStage(Progress* progress, std::string_view name, std::int64_t total) {
  if (progress == nullptr) return;
  progress->total = total;
  progress->tenthsShown = 0;
  progress->nextMark = total / 10;
  progress->showSteps = total >= kProgressGridCells;
  progress->stageStart = std::chrono::steady_clock::now();
  std::cout << name << " ..." << std::flush;
}

void ShowNextTenth(Progress& progress, std::int64_t done) {
  // With a total of 1000000 the marks are 100000, 200000 and so on; a jump to 350000 prints 10, 20
  // and 30 at once.
  while (progress.tenthsShown < 9 && done >= progress.nextMark) {
    ++progress.tenthsShown;
    std::cout << ' ' << progress.tenthsShown * 10 << '%';
    progress.nextMark = progress.total * (progress.tenthsShown + 1) / 10;
  }
  // After 90% the mark lies beyond the total, so Advance makes no more calls for work within it.
  if (progress.tenthsShown >= 9) progress.nextMark = progress.total + 1;
  std::cout << std::flush;
}

void EndStage(Progress* progress, std::string_view note) {
  if (progress == nullptr) return;
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - progress->stageStart)
          .count();
  char time[32];
  std::snprintf(time, sizeof time, " %.2f s", seconds);
  std::cout << " done," << time;
  if (!note.empty()) std::cout << "; " << note;
  std::cout << std::endl;
}

}  // namespace runoff
