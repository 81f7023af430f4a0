// What the fuzz targets share: a scratch folder of the fuzzing process, files
// written from the fuzzer's bytes, the console silenced, and a checked failure that
// aborts (so that libFuzzer keeps the input as a finding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <iostream>
#include <string_view>

// A folder of this process below the temporary folder, made once.
const std::string& FuzzFolder();
void WriteFuzzFile(const std::string& path, std::string_view bytes);

// Standard output goes nowhere while it lives; the console's format is restored.
struct SilentConsole {
  SilentConsole();
  ~SilentConsole();
  SilentConsole(const SilentConsole&) = delete;
  SilentConsole& operator=(const SilentConsole&) = delete;
  std::streambuf* saved;
  std::ios_base::fmtflags flags;
  std::streamsize precision;
};

// Aborts with the message when a reader and plain stream extraction disagree.
void Require(bool holds, const char* what);

// Splits the input at the first occurrences of a separator byte sequence.
struct FuzzInput {
  std::string_view rest;
  // The next part up to separator (or the rest when it does not occur).
  std::string_view Take(std::string_view separator = "\n--\n");
  // A small number from the next byte, from 0 to limit.
  int Small(int limit);
};
