/*
 * Gives the fuzz targets their scratch folder, file writing, silenced output, checks and input
 * splitting. FuzzInput consumes its view from the front, so the order of the calls decides which
 * bytes mean what.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>


const std::string& FuzzFolder() {
  // The process number keeps fuzzers that run side by side out of each other's files.
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("runoff_fuzz_" + std::to_string(::getpid())))
                           .string();
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

void WriteFuzzFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// Reports each character and block as written, so that std::cout does not go into a failed state
// while it is silenced.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
NullBuffer nullBuffer;
}  // namespace

SilentConsole::SilentConsole()
    : saved(std::cout.rdbuf(&nullBuffer)), flags(std::cout.flags()), precision(std::cout.precision()) {}

SilentConsole::~SilentConsole() {
  std::cout.rdbuf(saved);
  std::cout.flags(flags);
  std::cout.precision(precision);
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::string_view FuzzInput::Take(std::string_view separator) {
  // From "a\n--\nb" the default separator takes "a" and leaves "b"; without a separator the whole
  // rest is taken.
  const std::size_t at = rest.find(separator);
  std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + separator.size());
  return part;
}

int FuzzInput::Small(int limit) {
  // Used-up input gives 0 instead of failing, so short inputs still run through.
  if (rest.empty()) return 0;
  const int value = static_cast<unsigned char>(rest.front()) % (limit + 1);
  rest.remove_prefix(1);
  return value;
}
