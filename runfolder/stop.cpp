/*
 * Builds the stops that failing code throws, and reports them once caught.
 */
#include "stop.h"

#include <iostream>

namespace runoff {

void Stop(std::string_view message) {
  std::string text(message);
  text += '\n';
  throw RunStop{std::move(text), false};
}

void StopWithText(std::string_view text) { throw RunStop{std::string(text), false}; }

void StopAfterKey(std::string_view message) {
  std::string text(message);
  text += "\n\nProgram ends. Hit any key!\n";
  throw RunStop{std::move(text), true};
}

int ReportStop(const RunStop& stop, std::ostream& console) {
  // The flush makes the message visible before the wait for a key begins.
  console << stop.text << std::flush;
  if (stop.waitForKey) std::cin.get();
  return 1;
}

}  // namespace runoff
