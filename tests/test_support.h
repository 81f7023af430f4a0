// Helpers for tests that run the programs in fixture folders: scratch folders,
// small files written from values, and a runner that starts a program in a folder
// with a given standard input and collects its standard output and exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runoff {

struct ProgramResult {
  int status = -1;     // exit status, or -1 when the program did not exit normally
  std::string output;  // everything printed on standard output
};

// A started program with its standard input and output on pipes.
struct ChildProgram {
  int pid = -1;
  int input = -1;   // write end of its standard input
  int output = -1;  // read end of its standard output
};

// Starts command[0] (a full path) with the other elements as its arguments, in
// folder; errorsToOutput sends its standard error to the output pipe as well.
ChildProgram StartChild(const std::vector<std::string>& command, const std::string& folder,
                        bool errorsToOutput = false);
void SendAll(int fd, const std::string& text);
// Reads the output until it ends and waits for the exit status.
ProgramResult CollectOutput(int pid, int output);
// Whether the running child pid sleeps in a read of its standard input (the kernel's
// record of the call it is in, /proc/PID/syscall), that is, waits for input that has
// not come: a fact about the program, however slowly a loaded machine runs it.
bool WaitsForInput(int pid);

// Starts command[0] with its arguments in folder (standard error with standard
// output, standard input open and empty), waits until ready() holds, checked between short pauses while the
// program runs, then sends it signal. Gives the status as waitpid reports it (0
// when the program ended before ready() held, with ended set) and its output.
struct SignalledProgram {
  bool ended = false;  // ended before it was signalled
  int status = 0;      // waitpid's status
  std::string output;
};
SignalledProgram SignalWhen(const std::vector<std::string>& command, const std::string& folder,
                            const std::function<bool()>& ready, int signal);
// The same for a child already started (with its standard error on the output).
SignalledProgram SignalWhen(ChildProgram child, const std::function<bool()>& ready, int signal);
// As StartChild with standard error on the output, but the program starts only
// once a named pipe is made at fifoPath(its process id): a program that opens that
// file to write sleeps in the open until someone reads it, at a point of its work
// that does not depend on how fast it runs.
ChildProgram StartChildWithFifo(const std::vector<std::string>& command, const std::string& folder,
                                const std::function<std::string(int pid)>& fifoPath);
// Whether the running child pid sleeps in an open (openat) of a file.
bool SleepsInOpen(int pid);
// Files of folder whose names end in ".tmp" or ".partial".
std::vector<std::string> TemporariesIn(const std::string& folder);

// Runs program (a full path) with the working folder folder, feeding input on
// standard input (then end of input).
ProgramResult RunProgram(const std::string& program, const std::string& folder,
                         const std::string& input = "");
// Runs command[0] with its arguments in folder, no input; the output holds
// standard output and standard error together.
ProgramResult RunCommand(const std::vector<std::string>& command, const std::string& folder);

// The text of the stop (RunStop) that body raises, or "" when it returns.
std::string StopText(const std::function<void()>& body);

// A new empty folder below the system's temporary folder, removed by the caller
// through RemoveTree (or left for inspection when a test fails).
std::string MakeScratchFolder(const std::string& label);
void RemoveTree(const std::string& path);
void CopyTree(const std::string& from, const std::string& to);
void MakeFolder(const std::string& path);

void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);

// Little-endian 4-byte rasters, values in file order.
void WriteInt32File(const std::string& path, const std::vector<std::int32_t>& values);
void WriteFloat32File(const std::string& path, const std::vector<float>& values);
std::vector<float> ReadFloat32File(const std::string& path);

// One run of a conformance case (tests/conformance/CASE/runs.json).
struct ConformanceRun {
  std::string program;        // runoff_simulation, discharge_extract or discharge_image
  std::string folder;         // "." or "output", relative to the run folder
  std::string input;          // standard input
  int status = 0;             // expected exit status
  std::string console;        // file in expected/ with the console output
  std::string file;           // extractor: the series file it writes
  std::string pictures;       // image program: SHA-256 list of the pictures
  std::string firstPicture;   // image program: the first picture itself
};

std::vector<ConformanceRun> ReadConformanceRuns(const std::string& runsJsonPath);
// Names of the case folders below the conformance folder, sorted.
std::vector<std::string> ListConformanceCases(const std::string& conformanceFolder);

// Runs a program's library entry in this process with folder as the working folder,
// collecting what it prints on standard output; the status is body's return value,
// or 1 after a stop, whose text is collected as the program would print it. The
// working folder and the console's format are restored afterwards.
ProgramResult RunInFolder(const std::string& folder, const std::function<int()>& body);

}  // namespace runoff
