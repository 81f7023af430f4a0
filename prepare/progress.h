// Console progress of the preparation stages. Each stage prints its name when it
// begins and its time when it ends; on grids of a million cells or more it also
// prints every tenth of the work done on the same line, so that a long run shows it
// is moving. Functions of the preparation take a Progress pointer that may be null
// (tests): then nothing is printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace runoff {

inline constexpr std::int64_t kProgressGridCells = 1000000;

struct Progress {
  bool showSteps = false;  // print tenths of the work (large grids)
  std::int64_t total = 0;
  std::int64_t nextMark = 0;  // work count at which the next tenth is printed
  int tenthsShown = 0;
  std::chrono::steady_clock::time_point stageStart;
};

void BeginStage(Progress* progress, std::string_view name, std::int64_t total);
void ShowNextTenth(Progress& progress, std::int64_t done);
inline void Advance(Progress* progress, std::int64_t done) {
  if (progress != nullptr && progress->showSteps && done >= progress->nextMark) {
    ShowNextTenth(*progress, done);
  }
}
// Ends the line of the stage with its time and an optional note.
void EndStage(Progress* progress, std::string_view note = {});

}  // namespace runoff
