// The rain file "input/rain.dat": one block per hour of the period, day by day, each
// block a heading of six integers, then one value in mm/h per point of the rain grid,
// the rows from north to south, each row from west to east. The simulator skips the
// headings; the preparation writes the block's date and hour into them (year, month,
// day, hour 1 to 24, 0, 0), so tools can date a run from its first block.
//
// A run folder may hold its rain as "input/rain.nc" instead (rain_nc_file.h): the
// reader below reads either, hour block by hour block, by the file's name, and gives
// the blocks of rain.nc with the heading the preparation would have written.
#pragma once

#include <memory>
#include <string>

#include "civil_date.h"
#include "parameter_file.h"
#include "rain_nc_file.h"
#include "text_scanner.h"

namespace runoff {

inline constexpr const char* kRainFile = "input/rain.dat";
inline constexpr const char* kRainNcFile = "input/rain.nc";
inline constexpr int kRainHeadingCount = 6;

struct RainBlockHeading {
  int values[kRainHeadingCount] = {};
};
// The date a heading names, when its first three values are a valid date.
bool HeadingDate(const RainBlockHeading& heading, CivilDate& date);

// The date in the heading of the file's first block, as the preparation writes it;
// false when the file cannot be read that far or the heading names no valid date.
bool FirstHeadingDate(const std::string& path, CivilDate& date);

// The run folder's rain file: input/rain.dat, or input/rain.nc when only that one
// is there (runFolder + "/" + the file).
std::string RunRainFile(const std::string& runFolder);
// The same file as named inside the run folder: kRainFile or kRainNcFile.
const char* RunRainFileName(const std::string& runFolder);
// True when the run folder holds both: a program run with arguments refuses that
// (RainFileChoiceProblem), the plain run reads rain.dat as it always did.
bool HoldsBothRainFiles(const std::string& runFolder);
// The usage error of a run folder that holds both, or empty.
std::string RainFileChoiceProblem(const std::string& runFolder);

struct RainFileReader {
  TextScanner scanner;
  std::shared_ptr<RainNcFile> netcdf;  // set for rain.nc
  std::string problem;                 // a rain.nc that cannot serve, why
};

// Opens rain.dat, or rain.nc when the path ends in ".nc"; false when the file is not
// there or cannot be opened. A rain.nc that is there but holds no rain of its layout
// opens with its problem, which RainFileMismatch gives.
bool OpenRainFile(RainFileReader& reader, const std::string& path);
// The rain grid of the run's parameters (values 5 to 10).
RainNcGrid RunRainGrid(const RunParameters& parameters);
// Why the open file cannot be the rain of that grid and that many hours, naming what
// differs; empty when it can. A rain.dat is read as it stands (its blocks are not
// counted ahead), so only a rain.nc can differ.
std::string RainFileMismatch(const RainFileReader& reader, const RainNcGrid& grid, int hours);
// "rain.dat" or "rain.nc", for messages.
const char* RainFileLabel(const RainFileReader& reader);
void CloseRainFile(RainFileReader& reader);
// Reads the next block: its heading and rows x columns values in file order (rows
// north to south) into northFirst. False when the file ends early or holds something
// that is not a number; the values read up to there are kept.
bool ReadRainBlock(RainFileReader& reader, int rows, int columns, RainBlockHeading& heading,
                   float* northFirst);

// Appends one block: the heading on a line, then a line per row, each value the
// shortest text that reads back as the same float.
void AppendRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns);
// The same text, the rows formatted side by side on up to threads threads (0: as
// many as the machine has), for one write of the whole block.
void FormatRainBlock(std::string& text, const RainBlockHeading& heading, const float* northFirst,
                     int rows, int columns, int threads = 0);
// The heading the preparation writes: date, hour 1 to 24, 0, 0.
RainBlockHeading DatedHeading(const CivilDate& date, int hour);

}  // namespace runoff
