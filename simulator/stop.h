// Early stops of the programs. Every stop goes through here so that the texts stay
// exact: the message and a line break go to standard output (to standard error in
// the tools that call SendStopsToStandardError), then the program ends with exit
// status 1.
#pragma once

#include <string_view>

[[noreturn]] void Stop(std::string_view message);
// For tools whose console is their own: from now on stops print on standard error.
void SendStopsToStandardError();
// For the few messages that carry their own line end: text goes out as it is.
[[noreturn]] void StopWithText(std::string_view text);
