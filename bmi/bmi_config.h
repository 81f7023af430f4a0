// What BMI's Initialize is given: a run folder, or a file of "key: value" lines
// naming run_folder and the run's options. Blank lines and lines starting with #
// are skipped; a relative run_folder or warm_start is taken from the file's folder.
#pragma once

#include <string>

namespace runoff {

struct BmiConfig {
  std::string runFolder;
  int threads = 0;          // 0: as many as the process may use
  std::string warmStart;    // a state file; empty: a cold start
};

// Throws std::runtime_error naming the line at fault: an unknown key, a value that
// is not one, an option this build does not have.
BmiConfig ReadBmiConfig(const std::string& path);

}  // namespace runoff
