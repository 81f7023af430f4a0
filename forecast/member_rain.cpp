/*
 * Builds the members of a forecast from a folder with one rain file each. Every file taken is read
 * through once up front, so that a bad block, a part day or a disagreement between members stops
 * the program before any member runs. The rain itself is dropped after that pass; the load
 * function returned reads a member's file a second time when that member starts and fills its
 * windows. Member numbers are positions in the sorted file list, shared by the names and the
 * paths.
 */
#include "member_rain.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine.h"
#include "stop.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

// The directory gives its entries in no set order, so the sort is what fixes the member numbers.
// Names compare character by character: member_10 comes before member_2 unless the numbers are
// padded. Subfolders and names starting with a dot are passed over.
std::vector<fs::path> MemberFiles(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) Stop(folder + " cannot be read: " + error.message() + ".");
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : entries) {
    if (entry.is_regular_file(error) && entry.path().filename().string()[0] != '.') {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int CountRainHours(const std::string& path, int rows, int columns) {
  RainFileReader reader;
  if (!OpenRainFile(reader, path)) Stop(path + " cannot be opened.");
  // One block is reused for all hours, since only their number matters here.
  std::vector<float> block(std::size_t(rows) * std::size_t(columns));
  RainBlockHeading heading;
  int hours = 0;
  while (!AtEndOfText(reader.scanner)) {
    if (!ReadRainBlock(reader, rows, columns, heading, block.data())) {
      // The count holds the complete blocks so far, so the block at fault is one further, counted
      // from 1.
      Stop(path + ": hour block " + std::to_string(hours + 1) + " is cut short or holds a value "
           "that is not a number (" + std::to_string(rows) + " x " + std::to_string(columns) +
           " rain points after a heading of 6 numbers).");
    }
    ++hours;
  }
  CloseRainFile(reader);
  return hours;
}

EnsembleRain ReadMemberFolder(const std::string& folder, const RunParameters& parameters,
                              int memberLimit, int windowHours) {
  const std::vector<fs::path> files = MemberFiles(folder);
  if (files.empty()) Stop(folder + " holds no rain file of a member.");
  if (memberLimit > int(files.size())) {
    Stop(folder + " holds " + std::to_string(files.size()) + " members, fewer than the " +
         std::to_string(memberLimit) + " of --members.");
  }
  const std::size_t count = memberLimit > 0 ? std::size_t(memberLimit) : files.size();
  EnsembleRain rain;
  std::string firstName;
  for (std::size_t m = 0; m < count; ++m) {
    const std::string path = files[m].string();
    const int hours = CountRainHours(path, parameters.inputRows, parameters.inputColumns);
    // An empty file needs its own test, because 0 is also a multiple of 24.
    if (hours == 0 || hours % 24 != 0) {
      Stop(path + " holds " + std::to_string(hours) + " hours of rain, not whole days.");
    }
    CivilDate date;
    const bool dated = FirstHeadingDate(path, date);
    if (m == 0) {
      // The first file sets the length and the date that the others are held to: 72 hours make 3
      // days, and a later file of 96 hours stops the program.
      rain.days = hours / 24;
      rain.dated = dated;
      rain.start = date;
      firstName = path;
    } else if (hours != rain.days * 24) {
      Stop("members of different lengths: " + firstName + " holds " +
           std::to_string(rain.days * 24) + " hours, " + path + " " + std::to_string(hours) + ".");
    } else if (dated != rain.dated || (dated && FormatDate(date) != FormatDate(rain.start))) {
      Stop("members starting on different days: " + firstName + " on " +
           (rain.dated ? FormatDate(rain.start) : std::string("no date")) + ", " + path + " on " +
           (dated ? FormatDate(date) : std::string("no date")) + ".");
    }
  }
  // The grid made in the load function takes its length from durationDays, so the copy holds the
  // members' days and not those of the run folder.
  RunParameters horizon = parameters;
  horizon.durationDays = rain.days;
  rain.members.resize(count);
  std::vector<std::string> paths;
  for (std::size_t m = 0; m < count; ++m) {
    rain.members[m].name = files[m].filename().string();
    paths.push_back(files[m].string());
  }
  rain.windowHours = windowHours;
  // Paths and parameters are captured by value, as the function outlives this call. It makes its
  // own grid, reader and block each time, so one member leaves nothing behind for the next.
  rain.load = [paths, horizon, windowHours](int m, RainWindows& windows) {
    RainGrid grid = CreateRainGrid(horizon);
    const std::string& path = paths[std::size_t(m)];
    RainFileReader reader;
    if (!OpenRainFile(reader, path)) Stop(path + " cannot be opened.");
    std::vector<float> block(std::size_t(grid.rows) * std::size_t(grid.columns));
    RainBlockHeading heading;
    // Reads exactly the hours counted earlier; blocks added to the file since then are not looked
    // at.
    for (int hour = 0; hour < horizon.durationDays * 24; ++hour) {
      if (!ReadRainBlock(reader, grid.rows, grid.columns, heading, block.data())) {
        // The same block was readable during the first pass, so a failure now means that the file
        // is no longer what was checked.
        Stop(path + " changed while the forecast ran.");
      }
      // The block's rows run from north to south; the rain grid's row 0 is the south.
      const float* value = block.data();
      for (int j = grid.rows - 1; j >= 0; --j) {
        // Hour 0 goes to slot 24, after 24 slots that are not filled here; the last hour of 3
        // days, hour 71, goes to slot 95.
        for (int i = 0; i < grid.columns; ++i) grid.At(j, i).hourlyRain[std::size_t(24 + hour)] = *value++;
      }
    }
    HoldAllRainWindows(windows, grid, horizon.durationDays, windowHours);
  };
  return rain;
}

}  // namespace runoff
