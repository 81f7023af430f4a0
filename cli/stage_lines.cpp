#include "stage_lines.h"

#include <iostream>
#include <unistd.h>

namespace runoff {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void ShowStage(bool shown, std::string_view program, std::string_view text) {
  if (!shown) return;
  // The console's lines so far first, so that the stage stands after them.
  std::cout << std::flush;
  std::cerr << program << ": " << text << std::endl;
}

}  // namespace runoff
