// Progress for a person watching a terminal: lines on standard error, shown only
// when standard error is a terminal, so that nothing of it reaches standard output,
// a file or a pipe of a script.
#pragma once

#include <string_view>

namespace runoff {

bool StandardErrorIsTerminal();

// "NAME: TEXT" and a line break on standard error, when shown is set.
void ShowStage(bool shown, std::string_view program, std::string_view text);

}  // namespace runoff
