// The picture renderer's early stop with a key wait: the message, an empty line and
// "Program ends. Hit any key!" go to standard output, one character is read from
// standard input and discarded, then the program ends with exit status 1.
//
// The character read is often the line end that the last dialogue answer left in
// the input, so after the dialogue the wait usually returns at once.
#pragma once

#include <string_view>

[[noreturn]] void StopAfterKey(std::string_view message);
