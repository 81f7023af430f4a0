/*
 * Runs programs as child processes and captures their console text and exit status, and gives
 * tests scratch folders, file helpers and a reader for recorded runs. StartChild joins a child to
 * the test by two pipes; RunProgram and RunCommand close its input and leave draining and reaping
 * to CollectOutput. SignalWhen instead polls a condition such as SleepsInOpen or WaitsForInput,
 * sends a signal, then drains and reaps the child itself. RunInFolder stays in the test process,
 * so it borrows the process-wide working folder and std::cout and puts both back.
 */
#include "test_support.h"

#include <iostream>
#include <sstream>

#include "raster_file.h"
#include "stop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runoff {

namespace fs = std::filesystem;

// Runs command[0] with folder as its working directory. execv does no PATH search, so the program
// needs a path, and a relative one is resolved inside folder because chdir comes first. The caller
// owns both returned descriptors and has to reap the pid.
ChildProgram StartChild(const std::vector<std::string>& command, const std::string& folder,
                        bool errorsToOutput) {
  ChildProgram child;
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return child;
  if (pipe(fromChild) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return child;
  }
  child.pid = fork();
  if (child.pid == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (errorsToOutput) dup2(fromChild[1], STDERR_FILENO);
    // Once duplicated, the originals must go: a child still holding toChild[1] would keep its own
    // standard input open and never see its end.
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
    // _exit, unlike exit, leaves the stdio buffers and exit handlers copied from the test process
    // alone. 127 is also what a shell reports for a command it can't find.
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  // The parent drops the child's ends. With fromChild[1] still open here, reading the output would
  // never reach end of file.
  close(toChild[0]);
  close(fromChild[1]);
  child.input = toChild[1];
  child.output = fromChild[0];
  return child;
}

// write may take only part of the text, so the loop resumes at the first unsent byte. It gives up
// silently on an error.
void SendAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
}

// Reads to end of file before waiting: a child that fills the pipe blocks until someone reads, so
// waiting first could hang both sides. Takes over the descriptor and the pid. A child killed by a
// signal has no exit code and gets status -1.
ProgramResult CollectOutput(int pid, int output) {
  ProgramResult result;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(output, chunk, sizeof chunk);
    if (n <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(output);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

SignalledProgram SignalWhen(const std::vector<std::string>& command, const std::string& folder,
                            const std::function<bool()>& ready, int signal) {
  return SignalWhen(StartChild(command, folder, true), ready, signal);
}

ChildProgram StartChildWithFifo(const std::vector<std::string>& command, const std::string& folder,
                                const std::function<std::string(int pid)>& fifoPath) {
  // The child waits on a gate until the pipe is there (only calls that are safe
  // after a fork until it runs the program).
  int gate[2];
  if (pipe(gate) != 0) return {};
  // With sh -c, the first word after the script becomes $0 and the rest $@, so exec runs the
  // command with its arguments unchanged, spaces included.
  std::vector<std::string> gated = {"/bin/sh", "-c", "read gate; exec \"$0\" \"$@\""};
  gated.insert(gated.end(), command.begin(), command.end());
  ChildProgram child;
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    // Standard input is the gate, not toChild. The program inherits it after exec and finds it at
    // its end once the parent has closed gate[1].
    dup2(gate[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    dup2(fromChild[1], STDERR_FILENO);
    for (int fd : {gate[0], gate[1], toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> arguments;
    for (const std::string& argument : gated) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  close(gate[0]);
  close(toChild[0]);
  close(fromChild[1]);
  // The shell reads its line, then becomes the program under the same process id.
  mkfifo(fifoPath(child.pid).c_str(), 0600);
  // Sent only after mkfifo, so the program can't look for the pipe before it exists. The path may
  // contain the pid because exec keeps it.
  SendAll(gate[1], "go\n");
  close(gate[1]);
  child.input = toChild[1];
  child.output = fromChild[0];
  return child;
}

// The kernel puts the number of the system call a process is blocked in first in
// /proc/<pid>/syscall. For a running process the file holds a word instead, the extraction fails
// and the answer is false. Opening a fifo blocks like this until its other end is opened.
bool SleepsInOpen(int pid) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::ifstream call(process + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;
  return number == SYS_openat || number == SYS_open;
}

// Takes over the child: closes both descriptors and reaps it. status is the raw value from
// waitpid, to be taken apart with WIFEXITED or WIFSIGNALED, unlike the decoded one in
// ProgramResult. The wait has no time limit, so either ready must turn true or the child must end.
SignalledProgram SignalWhen(ChildProgram child, const std::function<bool()>& ready, int signal) {
  SignalledProgram result;
  // The output pipe is read after the signal: what the program prints before it
  // waits in the pipe (the programs in these tests print little while they work).
  for (;;) {
    if (ready()) break;
    // WNOHANG makes this a poll. Success has already reaped the child, so ended also keeps the
    // code below from signalling or waiting for a pid that is no longer ours.
    if (waitpid(child.pid, &result.status, WNOHANG) == child.pid) {
      result.ended = true;
      break;
    }
    usleep(1000);
  }
  if (!result.ended) kill(child.pid, signal);
  close(child.input);  // open until then: a program may wait for its input
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(child.output, chunk, sizeof chunk);
    if (n <= 0) break;
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(child.output);
  if (!result.ended) waitpid(child.pid, &result.status, 0);
  return result;
}

// Looks at the folder itself, not at its subfolders; the names come in no particular order.
std::vector<std::string> TemporariesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const auto endsWith = [&](const std::string& end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".tmp") || endsWith(".partial")) names.push_back(name);
  }
  return names;
}

// True when the process sleeps in a read of descriptor 0, its standard input.
bool WaitsForInput(int pid) {
  const std::string process = "/proc/" + std::to_string(pid);
  std::ifstream status(process + "/stat");
  std::string line;
  std::getline(status, line);
  // The state follows the parenthesised command name.
  const std::size_t name = line.rfind(')');
  // Searching from the right copes with command names that contain a parenthesis. In "12 (a) b) S
  // 1" the last one is at index 7 and the state at 9. S is an interruptible sleep.
  if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] != 'S') return false;
  std::ifstream call(process + "/syscall");
  long number = -1;
  std::string descriptor;
  // The call's first argument follows its number in hexadecimal; for read that is the descriptor.
  if (!(call >> number >> descriptor)) return false;  // "running", or gone
  return number == SYS_read && descriptor == "0x0";
}

ProgramResult RunProgram(const std::string& program, const std::string& folder,
                         const std::string& input) {
  ChildProgram child = StartChild({program}, folder);
  if (child.pid < 0) return {};
  // The input is small: write it all, then close so that the program sees its end.
  SendAll(child.input, input);
  close(child.input);
  return CollectOutput(child.pid, child.output);
}

ProgramResult RunCommand(const std::vector<std::string>& command, const std::string& folder) {
  ChildProgram child = StartChild(command, folder, true);
  if (child.pid < 0) return {};
  // Closed at once, so a command that reads its input finds the end instead of waiting.
  close(child.input);
  return CollectOutput(child.pid, child.output);
}

// Returns the text of the RunStop that body throws, or an empty string if it returns normally.
// Other exceptions pass through.
std::string StopText(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunStop& stop) {
    return stop.text;
  }
  return "";
}

std::string MakeScratchFolder(const std::string& label) {
  std::string pattern = (fs::temp_directory_path() / ("runoff_" + label + "_XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) std::abort();
  return name.data();
}

// Errors are dropped, so a failed cleanup doesn't fail a test.
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void CopyTree(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that can't be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

void WriteInt32File(const std::string& path, const std::vector<std::int32_t>& values) {
  WriteInt32Values(path, values);
}

void WriteFloat32File(const std::string& path, const std::vector<float>& values) {
  WriteFloatValues(path, values);
}

std::vector<float> ReadFloat32File(const std::string& path) { return ReadFloatValues(path); }

namespace {

// Reads the JSON string that starts at text[position] (the opening quote).
std::string ReadJsonString(const std::string& text, std::size_t& position) {
  // Leaves position just past the closing quote, where the caller goes on parsing. The default
  // case below covers escaped quotes and backslashes, which stand for themselves.
  std::string value;
  for (++position; position < text.size() && text[position] != '"'; ++position) {
    char c = text[position];
    if (c == '\\' && position + 1 < text.size()) {
      char escaped = text[++position];
      switch (escaped) {
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        default: value += escaped; break;
      }
    } else {
      value += c;
    }
  }
  ++position;
  return value;
}

}  // namespace

std::vector<ConformanceRun> ReadConformanceRuns(const std::string& runsJsonPath) {
  // runs.json is a list of flat objects whose values are strings or integers.
  std::string text = ReadWholeFile(runsJsonPath);
  std::vector<ConformanceRun> runs;
  std::size_t position = 0;
  while ((position = text.find('{', position)) != std::string::npos) {
    ConformanceRun run;
    std::size_t end = text.find('}', position);
    while (true) {
      // The next quote opens a key only if it lies before the object's closing brace; otherwise
      // the object is finished.
      std::size_t keyStart = text.find('"', position);
      if (keyStart == std::string::npos || keyStart > end) break;
      position = keyStart;
      std::string key = ReadJsonString(text, position);
      position = text.find(':', position) + 1;
      while (text[position] == ' ') ++position;
      std::string value;
      if (text[position] == '"') {
        value = ReadJsonString(text, position);
      } else {
        std::size_t stop = text.find_first_of(",}\n", position);
        value = text.substr(position, stop - position);
        position = stop;
      }
      // Searched again after each value, since a string may contain a brace. In {"console": "a}b",
      // "status": 0} the first search stops inside the string; the one made after that value finds
      // the real end.
      end = text.find('}', position);
      if (key == "program") run.program = value;
      else if (key == "folder") run.folder = value;
      else if (key == "stdin") run.input = value;
      else if (key == "status") run.status = std::atoi(value.c_str());
      else if (key == "console") run.console = value;
      else if (key == "file") run.file = value;
      else if (key == "pictures") run.pictures = value;
      else if (key == "first_picture") run.firstPicture = value;
    }
    runs.push_back(run);
    position = end + 1;
  }
  return runs;
}

std::vector<std::string> ListConformanceCases(const std::string& conformanceFolder) {
  std::vector<std::string> cases;
  for (const auto& entry : fs::directory_iterator(conformanceFolder)) {
    if (entry.is_directory()) cases.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order; sorting keeps the case list the same between runs.
  std::sort(cases.begin(), cases.end());
  return cases;
}

// Runs body inside the test process with everything it writes to std::cout captured. The working
// folder and the stream belong to the whole process, so no other thread should rely on them
// meanwhile.
ProgramResult RunInFolder(const std::string& folder, const std::function<int()>& body) {
  const fs::path previous = fs::current_path();
  std::ostringstream console;
  std::streambuf* const standardOutput = std::cout.rdbuf(console.rdbuf());
  const std::ios::fmtflags flags = std::cout.flags();
  const std::streamsize precision = std::cout.precision();
  ProgramResult result;
  fs::current_path(folder);
  result.status = RunUntilStop(std::cout, body);
  fs::current_path(previous);
  // body may change the number format of std::cout, which would otherwise leak into later output.
  // The old buffer must be back before console is destroyed, or std::cout would point at a dead
  // one.
  std::cout.flags(flags);
  std::cout.precision(precision);
  std::cout.rdbuf(standardOutput);
  result.output = console.str();
  return result;
}

}  // namespace runoff
