// SIGINT and SIGTERM in every program: the temporary files a program has under way
// are removed, "NAME: interrupted" goes to standard error (after a line break when a
// progress line stands open there), and the process then ends by the same signal,
// as it would have ended without the handler (a shell shows status 130 or 143, and
// a script that loops over runs stops with it).
//
// The handler may only read what it finds and unlink, so the temporary names wait
// in fixed slots of their own; a file under way takes a slot for as long as it is
// temporary (PendingTemporary) and gives it back when it is renamed or removed.
//
// Temporaries are named ".NAME.PID.tmp" beside their final name. A process killed
// outright (SIGKILL, a power cut) leaves them behind; the next program that writes
// into the folder removes those whose process is gone (RemoveStaleTemporaries).
#pragma once

#include <string>

namespace runoff {

// Installs the handler for SIGINT and SIGTERM, with the name the message carries.
// Called again, it only changes the name.
void HandleInterrupts(const char* programName);

// Run by the handler before its own work: a program's own async-signal-safe
// removal of files that it tracks elsewhere (nullptr: none).
void SetInterruptHook(void (*hook)());

// A progress line without its line end stands on standard error (or no longer).
void SetProgressLineOpen(bool open);

// A file under a temporary name that the handler removes; the slot is given back
// by the destructor (the file itself stays: its owner renames or removes it).
class PendingTemporary {
 public:
  explicit PendingTemporary(const std::string& path);
  PendingTemporary(const PendingTemporary&) = delete;
  PendingTemporary& operator=(const PendingTemporary&) = delete;
  ~PendingTemporary();

 private:
  int slot = -1;  // -1: every slot was taken, or the path too long for one
};

// ".NAME.PID.tmp" for folder/NAME and this process.
std::string TemporaryNameFor(const std::string& folder, const std::string& name);

// Removes the files ".NAME.PID.tmp" of folder whose process no longer runs (the
// first time it is asked for that folder in this process).
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace runoff
