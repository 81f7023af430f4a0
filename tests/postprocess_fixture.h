// Fixtures for the post-processor tests: a run folder with a parameter file and an
// output/ folder holding a discharge result, the expected console echo, a runner
// that keeps standard input open (to see whether a program waits for a key), a
// picture reader and SHA-256.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "test_support.h"

namespace runoff {

// Parameter file text: areaColumns, areaRows, the fixed values 3 to 10 below,
// durationDays, then the simulator's values 12 to 22.
std::string ParameterText(int columns, int rows, int days);

// Console echo of ParameterText(columns, rows, days): the image program's (with
// headings and the closing empty line) or the extractor's.
std::string ImageEcho(int columns, int rows, int days);
std::string ExtractEcho(int columns, int rows, int days);

// A scratch run folder with param-event.dat and output/; the programs run in
// output/. values (if any) become output/dischargeHourly.bin.
struct PostprocessFolder {
  std::string root;
  std::string output;  // root + "/output"
};
PostprocessFolder MakePostprocessFolder(const std::string& label, const std::string& parameters);
void WriteDischarge(const PostprocessFolder& folder, const std::vector<float>& values);

// Frames of a discharge result: value(k, r, c) for hour k, stored row r and column
// c, all counted from 1.
template <typename Value>
std::vector<float> Frames(int hours, int rows, int columns, Value value) {
  std::vector<float> values;
  for (int k = 1; k <= hours; ++k)
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= columns; ++c) values.push_back(value(k, r, c));
  return values;
}

// A program started in a folder with standard input left open.
struct RunningProgram {
  pid_t pid = -1;
  int input = -1;   // write end of the program's standard input
  int output = -1;  // read end of its standard output
  std::string collected;
  bool exited = false;
  int status = -1;
};
RunningProgram StartProgram(const std::string& program, const std::string& folder);
void SendInput(RunningProgram& running, const std::string& text);
void CloseInput(RunningProgram& running);
// How long a program is waited on before it counts as hanging: far past what any
// run here takes on a loaded two-core machine, so that only a hang fails by it.
constexpr double kHangSeconds = 300;

// Collects output until text has appeared; false after timeoutSeconds or at exit.
bool ReadUntil(RunningProgram& running, const std::string& text, double timeoutSeconds);
// Collects output; true when the program has ended within timeoutSeconds.
bool ExitsWithin(RunningProgram& running, double timeoutSeconds);
// Closes the input, collects the rest of the output and waits for the end.
ProgramResult Finish(RunningProgram& running);

// Runs program with input and standard input left open. waitedForKey tells whether
// it came to wait in a read of its input (rather than ending on its own); it then
// gets one key and is finished.
struct KeyWaitResult {
  ProgramResult result;
  bool waitedForKey = false;
};
KeyWaitResult RunWatchingKeyWait(const std::string& program, const std::string& folder,
                                 const std::string& input = "");

// A raw PPM picture taken apart.
struct Picture {
  std::string header;  // up to and including the line feed after "255"
  int width = 0;
  int height = 0;
  std::string pixels;
};
Picture ReadPicture(const std::string& path);
struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};
// The colour of the 5 x 5 block of cell (cellColumn from the left, cellRow from the
// top), or {-1, -1, -1} when its pixels are not all the same.
Rgb CellColour(const Picture& picture, int cellColumn, int cellRow);

std::string Sha256Hex(const std::string& bytes);

// Files of a folder by name, sorted.
std::vector<std::string> FileNames(const std::string& folder);

}  // namespace runoff
