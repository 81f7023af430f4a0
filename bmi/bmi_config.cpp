/*
 * Turns the path given to Initialize into a BmiConfig, reading a file line by line until its end
 * or the first line at fault. Each value passes through a helper that checks the number or
 * resolves the path; a key given twice keeps its last value.
 */
#include "bmi_config.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace runoff {

namespace {

// The carriage return counts as blank, so files with Windows line ends read the same.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

int PositiveInteger(const std::string& value, const std::string& where) {
  std::size_t used = 0;
  int number = 0;
  try {
    number = std::stoi(value, &used);
  } catch (const std::exception&) {
    // An empty value has size 0 too, so it is number, still 0, that gets it refused below.
    used = 0;
  }
  // stoi stops at the first non-digit: "4x" gives 4 with used 1 of 2, and is refused.
  if (used != value.size() || number < 1) throw std::runtime_error(where + ": threads must be a positive integer");
  return number;
}

std::string FromFolderOf(const std::filesystem::path& file, const std::string& value) {
  const std::filesystem::path path(value);
  return path.is_absolute() ? value : (file.parent_path() / path).string();
}

}  // namespace

BmiConfig ReadBmiConfig(const std::string& path) {
  BmiConfig config;
  // With an error code, a missing path yields false instead of throwing, and fails at the open
  // below.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    config.runFolder = path;
    return config;
  }
  std::ifstream file(path);
  if (!file) throw std::runtime_error("Initialize: cannot open the configuration " + path);
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    const std::string where = "Initialize: " + path + " line " + std::to_string(number);
    // Only the first colon splits, so "run_folder: C:/runs" keeps "C:/runs" whole.
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error(where + ": not a line \"key: value\"");
    const std::string key = Trimmed(text.substr(0, colon));
    const std::string value = Trimmed(text.substr(colon + 1));
    if (key == "run_folder") {
      config.runFolder = FromFolderOf(path, value);
    } else if (key == "threads") {
      config.threads = PositiveInteger(value, where);
    } else if (key == "warm_start") {
      config.warmStart = FromFolderOf(path, value);
    } else if (key == "scheme" || key == "save_state" || key == "evapotranspiration" || key == "parameter_maps") {
      throw std::runtime_error(where + ": " + key + " is not available through the BMI in this build");
    } else {
      throw std::runtime_error(where + ": unknown key \"" + key + "\"");
    }
  }
  if (config.runFolder.empty()) throw std::runtime_error("Initialize: " + path + " names no run_folder");
  return config;
}

}  // namespace runoff
