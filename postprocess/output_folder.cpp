/*
 * Moves the process into a run's output folder and words the stops for a run without results.
 * Paths given by the user must pass through PathFromHere before EnterOutputFolder, while
 * StopWithoutResult looks up a relative name and belongs after it.
 */
#include "output_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "result_frames.h"
#include "stop.h"

namespace runoff {

void EnterOutputFolder(const std::string& runFolder) {
  const std::string output = runFolder + "/" + kOutputFolder;
  if (chdir(output.c_str()) != 0) {
    // Saved at once, because later calls may change errno.
    const int reason = errno;
    const bool runFolderThere = reason == ENOENT && std::filesystem::is_directory(runFolder);
    Stop("cannot enter the output folder " + output + ": " + std::strerror(reason) +
         (runFolderThere ? "; run runoff_simulation on " + runFolder + " first" : ""));
  }
}

void StopWithoutResult(const std::string& runFolder) {
  std::error_code error;
  // Links are not followed, so a dangling link counts as present and gets the general message
  // below.
  if (std::filesystem::symlink_status(kHourlyFile, error).type() == std::filesystem::file_type::not_found) {
    Stop(runFolder + "/" + kOutputFolder + kHourlyFile + " does not exist; run runoff_simulation on " +
         runFolder + " first.");
  }
  Stop("Discharge data cannot open.");
}

std::string PathFromHere(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  // If the current folder cannot be found, the path stays relative.
  return error ? path : (here / path).string();
}

}  // namespace runoff
