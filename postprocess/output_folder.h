// Where the post-processors run when a script names the run folder: inside its
// output/ folder, as when they are started there by hand, so that they read
// "../param-event.dat" and "./dischargeHourly.bin" and print the same paths.
#pragma once

#include <string>

namespace runoff {

// Changes the working folder to RUN_FOLDER/output; stops when that is not possible,
// telling to run the simulator first when the folder does not exist.
void EnterOutputFolder(const std::string& runFolder);

// The stop of a run folder whose hourly result cannot be opened, once inside its
// output folder: a result that is not there is named, with the simulator to run
// first; any other failure is the dialogue's "Discharge data cannot open.".
[[noreturn]] void StopWithoutResult(const std::string& runFolder);

// path as seen from the current working folder, made to survive a change of it.
std::string PathFromHere(const std::string& path);

}  // namespace runoff
