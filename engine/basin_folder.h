// Where the files of a run lie: in the run folder that the caller names, never in
// an assumed working folder. The console and the messages keep naming the files as
// from inside the run folder ("./input/rain.dat", "./output/dischargeDaily.bin"),
// whichever folder the run is in, as the simulator started inside it names them.
#pragma once

#include <string>
#include <string_view>

namespace runoff {

struct BasinFolder {
  std::string root = ".";  // as given: relative to the caller's working folder, or absolute
};

// The path of a file of the run folder, relative given as "input/rain.dat" or
// "output/": "./input/rain.dat" for the folder ".", else ROOT/input/rain.dat.
inline std::string InBasin(const BasinFolder& folder, std::string_view relative) {
  std::string root = folder.root.empty() ? std::string(".") : folder.root;
  if (root.back() != '/') root += '/';
  return root + std::string(relative);
}
// The name the console and the messages give the file.
inline std::string ShownInBasin(std::string_view relative) { return "./" + std::string(relative); }

}  // namespace runoff
