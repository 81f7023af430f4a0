/*
 * Reads and writes rain blocks, each a heading of six integers followed by rows x columns values,
 * and finds the rain file of a run folder. OpenRainFile chooses between text and NetCDF by the
 * ending ".nc"; afterwards reader.netcdf and reader.problem tell the other reader functions which
 * form they have. Blocks are read in sequence between OpenRainFile and CloseRainFile.
 * AppendRainBlock and FormatRainBlock turn a block into text, the second spreading large blocks
 * over threads.
 */
#include "rain_blocks.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include <sys/stat.h>

#include "run_start.h"

namespace runoff {

// The plain range test comes first because the chrono types hold only small numbers and would not
// keep an arbitrary int. ok() then refuses days that the month lacks, such as 30 February. date is
// set only on success, and the hour is not examined.
bool HeadingDate(const RainBlockHeading& heading, CivilDate& date) {
  const int year = heading.values[0], month = heading.values[1], day = heading.values[2];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  std::chrono::year_month_day ymd{std::chrono::year{year},
                                  std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return false;
  date = {year, month, day};
  return true;
}

bool FirstHeadingDate(const std::string& path, CivilDate& date) {
  RainFileReader reader;
  if (!OpenRainFile(reader, path)) return false;
  RainBlockHeading heading;
  // With 0 rows and columns the text form reads just the six heading numbers, so the null pointer
  // is never followed there.
  const bool read = ReadRainBlock(reader, 0, 0, heading, nullptr);
  CloseRainFile(reader);
  return read && HeadingDate(heading, date);
}

namespace {

// Any entry that stat reaches counts, a folder included; every failure of stat counts as absence.
bool IsThere(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The NetCDF name is given only when it stands alone; with both files or neither, the answer is
// kRainFile. RainFileChoiceProblem reports the case of both.
const char* RunRainFileName(const std::string& runFolder) {
  const bool onlyBinary = !IsThere(InRunFolder(runFolder, kRainFile)) && IsThere(InRunFolder(runFolder, kRainNcFile));
  return onlyBinary ? kRainNcFile : kRainFile;
}

std::string RunRainFile(const std::string& runFolder) {
  return InRunFolder(runFolder, RunRainFileName(runFolder));
}

bool HoldsBothRainFiles(const std::string& runFolder) {
  return IsThere(InRunFolder(runFolder, kRainFile)) && IsThere(InRunFolder(runFolder, kRainNcFile));
}

std::string RainFileChoiceProblem(const std::string& runFolder) {
  if (!HoldsBothRainFiles(runFolder)) return {};
  return "the run folder holds both " + InRunFolder(runFolder, kRainFile) + " and " +
         InRunFolder(runFolder, kRainNcFile) + "; remove the one that is not the run's rain";
}

bool OpenRainFile(RainFileReader& reader, const std::string& path) {
  reader.netcdf.reset();
  reader.problem.clear();
  if (!EndsWith(path, ".nc")) return OpenTextScanner(reader.scanner, path);
  // Opened once just to learn whether it can be read, so that an unreadable file gives false as in
  // the text form. Past this point the result is true even if OpenRainNc sets problem;
  // RainFileMismatch then passes that text on and ReadRainBlock fails.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    return false;
  }
  reader.netcdf = OpenRainNc(path, reader.problem);
  return true;
}

RainNcGrid RunRainGrid(const RunParameters& parameters) {
  return {parameters.inputColumns,    parameters.inputRows,
          parameters.inputCellSizeX,  parameters.inputCellSizeY,
          parameters.inputSouthWestLongitude, parameters.inputSouthWestLatitude};
}

// An earlier problem goes first. A text file gives an empty answer without any comparison.
std::string RainFileMismatch(const RainFileReader& reader, const RainNcGrid& grid, int hours) {
  if (!reader.problem.empty()) return reader.problem;
  return reader.netcdf ? RainNcMismatch(*reader.netcdf, grid, hours) : std::string();
}

// A NetCDF file that failed to open is recognised by its problem, which the text branch leaves
// empty. Ask before CloseRainFile, which resets netcdf.
const char* RainFileLabel(const RainFileReader& reader) {
  return reader.netcdf || !reader.problem.empty() ? "rain.nc" : "rain.dat";
}

void CloseRainFile(RainFileReader& reader) {
  reader.netcdf.reset();
  CloseTextScanner(reader.scanner);
}

// northFirst must have room for rows x columns floats. In the text form ok stops the scanning at
// the first bad token, so on false the heading and values may be partly overwritten.
bool ReadRainBlock(RainFileReader& reader, int rows, int columns, RainBlockHeading& heading,
                   float* northFirst) {
  if (!reader.problem.empty()) return false;
  if (reader.netcdf) {
    CivilDate date;
    int hour = 0;
    if (!ReadRainNcHour(*reader.netcdf, rows, columns, northFirst, date, hour)) return false;
    heading = DatedHeading(date, hour);
    return true;
  }
  bool ok = true;
  for (int& value : heading.values) ok = ok && ScanInt(reader.scanner, value);
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  for (std::size_t i = 0; i < count && ok; ++i) ok = ScanFloat(reader.scanner, northFirst[i]);
  return ok;
}

void AppendRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns) {
  char word[64];
  std::snprintf(word, sizeof word, "%d %d %d %d %d %d\n", heading.values[0], heading.values[1],
                heading.values[2], heading.values[3], heading.values[4], heading.values[5]);
  text += word;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) text += ' ';
      auto result = std::to_chars(
          word, word + sizeof word,
          northFirst[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)]);
      text.append(word, result.ptr);
    }
    text += '\n';
  }
}

namespace {

// The longest shortest text of a float ("-1.17549435e-38") and its separator.
constexpr std::size_t kLongestValue = 16;

// Rows [first, last) of a block, as AppendRainBlock writes them, from out on; gives
// the end. out must hold kLongestValue per value and a line end per row.
char* FormatRows(char* out, const float* northFirst, int first, int last, int columns) {
  for (int row = first; row < last; ++row) {
    const float* value = northFirst + std::size_t(row) * std::size_t(columns);
    for (int column = 0; column < columns; ++column) {
      if (column > 0) *out++ = ' ';
      out = std::to_chars(out, out + kLongestValue, value[column]).ptr;
    }
    *out++ = '\n';
  }
  return out;
}

}  // namespace

// Replaces the content of text, where AppendRainBlock adds to it. Each thread formats a band of
// rows into its own buffer, and the bands are then joined in order. threads of 0 or less means one
// per hardware thread.
void FormatRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns, int threads) {
  char word[64];
  const int length = std::snprintf(word, sizeof word, "%d %d %d %d %d %d\n", heading.values[0],
                                   heading.values[1], heading.values[2], heading.values[3],
                                   heading.values[4], heading.values[5]);
  text.assign(word, std::size_t(length));
  if (rows <= 0 || columns <= 0) return;
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  // Parts of at least a few hundred thousand values: below that a thread costs more
  // than it saves.
  const std::size_t values = std::size_t(rows) * std::size_t(columns);
  // A block of 1,000,000 values allows at most 1,000,000 / 200,000 = 5 threads, even if 8 were
  // asked for.
  threads = int(std::min<std::size_t>(std::size_t(threads), std::max<std::size_t>(1, values / 200000)));
  // With no more parts than rows, each part gets at least one row.
  threads = std::min(threads, rows);
  const std::size_t rowRoom = std::size_t(columns) * kLongestValue + 1;
  std::vector<std::string> parts(static_cast<std::size_t>(threads));
  std::vector<std::size_t> used(std::size_t(threads), 0);
  auto format = [&](int part) {
    // Each part starts where the one before ends: 10 rows in 3 parts give 0-3, 3-6 and 6-10. The
    // product is formed in 64 bits so that it cannot overflow int.
    const int first = int(std::int64_t(rows) * part / threads);
    const int last = int(std::int64_t(rows) * (part + 1) / threads);
    std::string& room = parts[std::size_t(part)];
    room.resize(std::size_t(last - first) * rowRoom);
    // Every part writes only its own elements of parts and used, so no lock is needed.
    used[std::size_t(part)] = std::size_t(FormatRows(room.data(), northFirst, first, last, columns) - room.data());
  };
  {
    // The jthreads join when this scope closes, so all parts are complete before their lengths are
    // summed. Part 0 runs on the calling thread.
    std::vector<std::jthread> workers;
    for (int part = 1; part < threads; ++part) workers.emplace_back(format, part);
    format(0);
  }
  std::size_t total = text.size();
  for (std::size_t n : used) total += n;
  text.resize(total);
  // Taken after the resize, which may move the text; the first length characters are the heading.
  char* out = text.data() + length;
  for (int part = 0; part < threads; ++part) {
    std::memcpy(out, parts[std::size_t(part)].data(), used[std::size_t(part)]);
    out += used[std::size_t(part)];
  }
}

RainBlockHeading DatedHeading(const CivilDate& date, int hour) {
  return RainBlockHeading{{date.year, date.month, date.day, hour, 0, 0}};
}

}  // namespace runoff
