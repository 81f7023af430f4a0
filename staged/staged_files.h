// Files written under temporary names in their folder and renamed into place all
// together once every one of them is complete, so that a tool that stops half-way
// leaves no partial file under a final name (and earlier files of those names stand
// until the new ones are whole).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interruption.h"

namespace runoff {

// Creates the folder when missing; stops when it is no folder or cannot be written.
void PrepareOutputFolder(const std::string& folder);

// Whatever is not committed is removed on the way out, and by SIGINT or SIGTERM
// (interruption.h). Staging into a folder first removes the temporaries that
// killed processes left there.
struct StagedFiles {
  std::vector<std::string> finals;       // folder/NAME
  std::vector<std::string> temporaries;  // folder/.NAME.PID.tmp, written by the caller
  std::vector<std::unique_ptr<PendingTemporary>> pending;
  bool committed = false;

  StagedFiles(const std::string& folder, const std::vector<std::string>& names);
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Renames every temporary to its final name. A final name that only a folder
  // holds would fail the renames half-way; it is refused before any file is replaced.
  void Commit();
};

}  // namespace runoff
