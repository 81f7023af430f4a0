// Early stops of the programs. Every stop goes through here so that the texts stay
// exact: the message and a line break go to standard output, then the program ends
// with exit status 1.
#pragma once

#include <string_view>

[[noreturn]] void Stop(std::string_view message);
// For the few messages that carry their own line end: text goes out as it is.
[[noreturn]] void StopWithText(std::string_view text);
