#include "stop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

bool stopsToStandardError = false;

// Standard output goes out first, so that a message on the same console follows it.
std::ostream& StopStream() {
  if (!stopsToStandardError) return std::cout;
  std::cout.flush();
  return std::cerr;
}

// Ends the process at once: a stop may come from a worker thread of the time loop
// while others still run, where running the exit handlers would not be safe.
[[noreturn]] void EndWithFailure() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

void SendStopsToStandardError() { stopsToStandardError = true; }

void Stop(std::string_view message) {
  StopStream() << message << '\n';
  EndWithFailure();
}

void StopWithText(std::string_view text) {
  StopStream() << text;
  EndWithFailure();
}
