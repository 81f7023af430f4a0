#include "stop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Ends the process at once: a stop may come from a worker thread of the time loop
// while others still run, where running the exit handlers would not be safe.
[[noreturn]] void EndWithFailure() {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(1);
}

}  // namespace

void Stop(std::string_view message) {
  std::cout << message << '\n';
  EndWithFailure();
}

void StopWithText(std::string_view text) {
  std::cout << text;
  EndWithFailure();
}
