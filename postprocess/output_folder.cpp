/*
 * Moves the process into a run's output folder and makes relative paths absolute; a path given
 * relative to the starting folder must pass through PathFromHere before that move.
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
    Stop("cannot enter the output folder " + output + ": " + std::strerror(errno));
  }
}

std::string PathFromHere(const std::string& path) {
  // An empty path stays empty; joined below, it would turn into the current folder.
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? path : (here / path).string();
}

}  // namespace runoff
