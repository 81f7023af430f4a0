/*
 * Carries a group of files from preparing their folder to their final names. The constructor pairs
 * final and temporary names by index, the caller writes the temporaries, and Commit renames them;
 * a destructor reached without a commit deletes them instead.
 */
#include "staged_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "stop.h"

namespace runoff {

namespace fs = std::filesystem;

namespace {

void CheckWritable(const std::string& folder) {
  // Creating or renaming entries in a folder needs search permission as well as write permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Stop(folder + " cannot be written: " + std::strerror(errno) + ".");
  }
}

}  // namespace

void PrepareOutputFolder(const std::string& folder) {
  std::error_code error;
  // With an error code, a failed query returns false instead of throwing.
  if (fs::is_directory(folder, error)) {
    CheckWritable(folder);
    return;
  }
  if (fs::exists(folder, error)) Stop(folder + " cannot be written: it is no folder.");
  fs::create_directories(folder, error);
  if (error) Stop(folder + " cannot be created: " + error.message() + ".");
}

StagedFiles::StagedFiles(const std::string& folder, const std::vector<std::string>& names) {
  RemoveStaleTemporaries(folder);
  for (const std::string& name : names) {
    finals.push_back((fs::path(folder) / name).string());
    temporaries.push_back(TemporaryNameFor(folder, name));
    pending.push_back(std::make_unique<PendingTemporary>(temporaries.back()));
  }
}

StagedFiles::~StagedFiles() {
  if (committed) return;
  std::error_code ignored;
  // A temporary that was never written is no error here.
  for (const std::string& path : temporaries) fs::remove(path, ignored);
  pending.clear();
}

void StagedFiles::Commit() {
  for (const std::string& path : finals) {
    std::error_code error;
    if (fs::is_directory(path, error)) Stop(path + " cannot be written: a folder has its name.");
  }
  for (std::size_t i = 0; i < finals.size(); ++i) {
    std::error_code error;
    // Both names lie in the same folder, and an existing file under the final name is replaced.
    fs::rename(temporaries[i], finals[i], error);
    if (error) Stop(finals[i] + " cannot be written: " + error.message() + ".");
  }
  // Set only after the last rename, so that the destructor then has nothing to remove.
  committed = true;
  pending.clear();
}

}  // namespace runoff
