// Keeps the simulator's console lines (the readers' echo, the level count, the time
// loop's lines) off standard output while a tool that runs the model in its own
// process does its work: a failed stream writes nothing. The stream's state and
// precision (which the time loop changes) are restored at the end of the scope.
// Standard output is one object for the process: a scope is opened by one thread,
// around work that prints from that thread only.
#pragma once

#include <iostream>

namespace runoff {

struct SilentConsole {
  std::ios::iostate state = std::cout.rdstate();
  std::streamsize precision = std::cout.precision();
  SilentConsole() { std::cout.setstate(std::ios::badbit); }
  ~SilentConsole() {
    std::cout.clear(state);
    std::cout.precision(precision);
  }
  SilentConsole(const SilentConsole&) = delete;
  SilentConsole& operator=(const SilentConsole&) = delete;
};

}  // namespace runoff
