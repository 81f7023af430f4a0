// What the engine tells while it works, to whoever runs it. No part of the engine
// writes to the console: the caller gives a log, and a member left empty hears
// nothing. The texts are the run's own, exact to the byte and in the order of the
// run; a program that shows them on standard output shows each at once (flushed),
// and its console is then the one the simulator has always printed.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace runoff {

struct EngineLog {
  // The console of the run: echo lines, counts, the time loop's opening, progress
  // and closing lines, solver warnings, the "Write" lines. Each text carries its own
  // line ends. Called from one thread at a time, though not always the caller's
  // (the loop's workers tell the lines of the cells they finish).
  std::function<void(std::string_view text)> console;
  // A note about the run that is no part of its console (a warm start of another
  // date, a resume without checkpoint): the note alone, without line end.
  std::function<void(std::string_view note)> note;
  // A warning about the run's input that lets it run all the same (a rain grid that
  // leaves cells of the study area out): the warning alone, without line end.
  std::function<void(std::string_view warning)> warning;
  // The time loop's work, for a progress display: called once before the first cell
  // runs with the node updates of the whole run and the counter of those done (which
  // workers add to), and once with nullptr when the loop is through.
  std::function<void(long long total, const std::atomic<long long>* done)> progress;
};

inline void Tell(const EngineLog& log, std::string_view text) {
  if (log.console) log.console(text);
}
inline void Note(const EngineLog& log, std::string_view note) {
  if (log.note) log.note(note);
}
inline void Warn(const EngineLog& log, std::string_view warning) {
  if (log.warning) log.warning(warning);
}

}  // namespace runoff
