// The part of the run-parameter file that the post-processors need: the first
// eleven values of "../param-event.dat" (the post-processors run inside the
// simulator's output folder), read with formatted extraction and echoed on the
// console, plus the hour count of the run.
//
// Unlike the simulator, the post-processors keep every real value as a double; only
// the two corner coordinates could echo differently from the simulator's echo, in
// their last digits. Values 12 to 22 of the file are never read.
#pragma once

#include <cstdint>

namespace runoff {

struct ParameterPrefix {
  int areaColumns = 0;                  // values per stored row of a frame
  int areaRows = 0;                     // stored rows per frame
  double areaSouthWestLongitude = 0.0;  // degrees, echo only
  double areaSouthWestLatitude = 0.0;   // degrees, echo only
  int inputColumns = 0;                 // echo only
  int inputRows = 0;                    // echo only
  double inputCellSizeX = 0.0;          // degrees, echo only
  double inputCellSizeY = 0.0;          // degrees, echo only
  double inputSouthWestLongitude = 0.0; // degrees, echo only
  double inputSouthWestLatitude = 0.0;  // degrees, echo only
  int durationDays = 0;
  // Hourly frames in the discharge result: durationDays x 24. Kept in 64 bits so
  // that no duration the file can state overflows it.
  std::int64_t Max_time_counter = 0;
};

// The two programs echo the prefix differently: the image program adds the
// "1)" and "2)" heading lines and an empty line after the duration.
enum class PrefixEcho { Image, Extract };

// Prints the start-up line, reads and echoes the eleven values and checks their
// ranges. Stops when the file cannot be opened (the image program with a key
// wait), when a value is missing or not a number (right at that value), and when
// areaColumns or areaRows is below 1 or durationDays below 0 (after the echo).
ParameterPrefix ReadParameterPrefix(PrefixEcho echo);

}  // namespace runoff
