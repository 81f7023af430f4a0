/*
 * Builds one line of text from a run's parameter words and from what the file system reports about
 * its files. Result files are not opened: their size and time of change stand for their contents.
 */
#include "run_identity.h"

#include <cstdio>
#include <sys/stat.h>

#include "parameter_file.h"
#include "result_frames.h"
#include "run_start.h"

namespace runoff {

std::string FileStamp(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return "missing";
  char changed[64];
  // The nine padded digits keep the fraction true: 5 s and 42 ns reads 5.000000042, not 5.42.
  std::snprintf(changed, sizeof changed, "%lld.%09ld", static_cast<long long>(status.st_mtim.tv_sec),
                static_cast<long>(status.st_mtim.tv_nsec));
  return std::to_string(static_cast<long long>(status.st_size)) + " bytes, changed " + changed;
}

std::string RunIdentity(const std::string& runFolder, const std::vector<std::string>& files) {
  std::string text = std::string(kParameterFileName) + ":";
  std::vector<std::string> words;
  if (ReadParameterWords(InRunFolder(runFolder, kParameterFileName), words)) {
    // Words after the first kParameterCount are left out, so further text in the parameter file
    // does not change the identity.
    for (std::size_t k = 0; k < words.size() && k < std::size_t(kParameterCount); ++k) {
      text += " " + words[k];
    }
  } else {
    text += " missing";
  }
  for (const std::string& file : files) text += "; " + file + ": " + FileStamp(InRunFolder(runFolder, file));
  return text;
}

std::string ResultsIdentity(const FinishedRun& run) {
  std::vector<std::string> files;
  for (ResultKind kind : {ResultKind::DailyMean, ResultKind::DailyMax, ResultKind::Hourly}) {
    files.push_back(std::string(kOutputFolder) + ResultFileName(kind));
  }
  return RunIdentity(run.runFolder, files);
}

}  // namespace runoff
