/*
 * Starts a program in a child process, collects its two output streams and notes whether it waits
 * for input. The parent polls both streams in one loop, so neither can fill up and block the child
 * while the other is read. The same loop watches for the child's exit and closes its standard
 * input once it is seen waiting. The run ends when both streams have closed and the child has been
 * reaped.
 */
#include "argument_runs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace runoff {

namespace {


// A pseudo-terminal: the master side, and the slave side opened (so that the master
// does not report a hang-up before the program has opened it).
bool OpenTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  return slave >= 0;
}

}  // namespace

bool TerminalAvailable() {
  int master = -1, slave = -1;
  const bool available = OpenTerminal(master, slave);
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
  return available;
}

ArgumentRun RunWithArguments(const std::vector<std::string>& command, const std::string& folder,
                             bool errorsOnTerminal) {
  ArgumentRun run;
  int input[2], output[2], errors[2];  // errors: read end, write end (or terminal sides)
  if (pipe(input) != 0 || pipe(output) != 0) return run;
  if (errorsOnTerminal ? !OpenTerminal(errors[0], errors[1]) : pipe(errors) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    // The child must drop its own copy of the input's write end, or its standard input would never
    // reach an end.
    for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) close(fd);
    // Status 127 reports a failed start; _exit leaves the parent's copied buffers unflushed.
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  // While the parent held the output's write end, its read would never see the end.
  close(input[0]);
  close(output[1]);
  int errorsWrite = errors[1];  // the terminal's slave side stays open until the end
  if (!errorsOnTerminal) {
    close(errorsWrite);
    errorsWrite = -1;
  }
  int stdinWrite = input[1];

  pollfd streams[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
  std::string* targets[2] = {&run.output, &run.errors};
  bool exited = false;
  int status = 0;
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    // The 50 ms limit lets the checks below run even while the program is silent.
    if (poll(streams, 2, 50) > 0) {
      for (int s = 0; s < 2; ++s) {
        if (streams[s].fd < 0 || streams[s].revents == 0) continue;
        char chunk[65536];
        const ssize_t n = read(streams[s].fd, chunk, sizeof chunk);
        if (n > 0) {
          targets[s]->append(chunk, std::size_t(n));
        } else if (n == 0 || errno != EINTR) {  // the end; a terminal says EIO
          close(streams[s].fd);
          streams[s].fd = -1;
        }
      }
    }
    // Once reaped, the pid must not be waited for again, hence the flag.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      if (errorsWrite >= 0) close(errorsWrite);  // the terminal ends once drained
      errorsWrite = -1;
    }
    if (!exited && stdinWrite >= 0 && WaitsForInput(pid)) {
      run.waitedForInput = true;
      close(stdinWrite);
      stdinWrite = -1;
    }
  }
  if (stdinWrite >= 0) close(stdinWrite);
  if (errorsWrite >= 0) close(errorsWrite);
  // A program can close both streams before it exits, so this wait may block.
  if (!exited) waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace runoff
