/*
 * Keeps a small text record of which files a program wrote into a folder and for which run, and
 * uses it to clear out stale ones. RecordOutputFiles groups paths by folder and hands each group
 * to RecordOutputSet, which reads the earlier record, removes or carries over its files, and then
 * overwrites the record. The new outputs must already be in place by then.
 */
#include "output_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "output_file.h"

namespace runoff {

namespace fs = std::filesystem;

namespace {

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A name of the record is one file in the folder, never a path out of it.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void RemoveFile(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so links and directories are left alone. A failed
  // removal is ignored and does not stop the program.
  if (fs::is_regular_file(fs::symlink_status(path, error))) fs::remove(path, error);
}

}  // namespace

std::string OutputSetPath(const std::string& folder, const std::string& program) {
  return (fs::path(folder) / (program + ".run")).string();
}

bool ReadOutputSet(const std::string& path, OutputSet& set) {
  std::ifstream in(path);
  if (!in) return false;
  set = OutputSet{};
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("run ", 0) == 0) {
      set.identity = line.substr(4);
    } else if (line.rfind("settings ", 0) == 0) {
      set.settings = line.substr(9);
    } else if (line.rfind("file ", 0) == 0 && PlainName(line.substr(5))) {
      set.files.push_back(line.substr(5));
    }
  }
  return true;
}

void RecordOutputSet(const std::string& folder, const std::string& program, const OutputSet& written,
                     SetReplacement replacement) {
  const std::string recordPath = OutputSetPath(folder, program);
  const std::string recordName = fs::path(recordPath).filename().string();
  OutputSet record = written;
  OutputSet earlier;
  const bool hadEarlier = ReadOutputSet(recordPath, earlier);
  if (replacement == SetReplacement::Whole) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // The earlier record plays no part here: whatever the folder holds goes, except dot files,
      // the record itself and the new files.
      if (name[0] != '.' && name != recordName && !Holds(written.files, name)) RemoveFile(entry.path());
    }
  } else if (hadEarlier) {
    // Suppose the record lists a.svg and b.csv and only a.svg is written now. Under OtherRun with
    // an equal identity b.csv stays and is listed again; with another identity, or under Earlier,
    // it is removed.
    const bool sameRun = replacement == SetReplacement::OtherRun && earlier.identity == written.identity;
    for (const std::string& name : earlier.files) {
      if (Holds(written.files, name)) continue;
      if (sameRun) {
        std::error_code error;
        // A file deleted since then drops out of the record.
        if (fs::exists(fs::path(folder) / name, error)) record.files.push_back(name);
      } else {
        RemoveFile(fs::path(folder) / name);
      }
    }
  }
  std::string text = "run " + record.identity + "\n";
  if (!record.settings.empty()) text += "settings " + record.settings + "\n";
  for (const std::string& name : record.files) text += "file " + name + "\n";
  WriteOutputFile(recordPath, text);
}

void RecordOutputFiles(const std::string& program, const std::string& identity,
                       const std::vector<std::string>& paths, SetReplacement replacement) {
  // Grouping first gives one call per folder. Under Earlier, a call per file would make the second
  // file's call remove the first.
  std::map<std::string, OutputSet> byFolder;
  for (const std::string& path : paths) {
    const fs::path file(path);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    OutputSet& set = byFolder[folder];
    set.identity = identity;
    const std::string name = file.filename().string();
    if (!Holds(set.files, name)) set.files.push_back(name);
  }
  for (const auto& [folder, set] : byFolder) RecordOutputSet(folder, program, set, replacement);
}

}  // namespace runoff
