// rain.dat: blocks read by the shared reader against plain stream extraction, for a
// rain grid of a size taken from the input; then the simulator's reading.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rain_blocks.h"
#include "rain_grid.h"
#include "stop.h"

using namespace runoff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{std::string_view(reinterpret_cast<const char*>(data), size)};
  // The sizes use up the first bytes, and what is left is the rain text. Rows and columns run from
  // 1 to 4 and days from 0 to 2, so at most 48 blocks of 16 values are read.
  const int rows = 1 + input.Small(3);
  const int columns = 1 + input.Small(3);
  const int days = input.Small(2);
  const std::string text(input.rest);
  const std::string path = FuzzFolder() + "/rain.dat";
  WriteFuzzFile(path, text);

  RainFileReader reader;
  Require(OpenRainFile(reader, path), "the file opens");
  std::istringstream in(text);
  std::vector<float> values(static_cast<std::size_t>(rows * columns));
  for (int block = 0; block < days * 24; ++block) {
    RainBlockHeading heading;
    const bool ok = ReadRainBlock(reader, rows, columns, heading, values.data());
    // streamOk carries over from the heading to the values, so a block cut off in its heading
    // compares no rain. Values are compared as they are extracted: even in a block that fails
    // later, those before the failure must match.
    bool streamOk = true;
    for (int k = 0; k < kRainHeadingCount && streamOk; ++k) {
      int value = 0;
      streamOk = static_cast<bool>(in >> value);
      if (streamOk) Require(value == heading.values[k], "heading as >> reads it");
    }
    for (std::size_t k = 0; k < values.size() && streamOk; ++k) {
      float value = 0;
      streamOk = static_cast<bool>(in >> value);
      if (streamOk) Require(std::memcmp(&value, &values[k], sizeof value) == 0, "rain as >> reads it");
    }
    Require(ok == streamOk, "a block ends where >> fails");
    // After a failed block the stream yields nothing more, so there is no later block to compare.
    if (!ok) break;
  }
  CloseRainFile(reader);

  RunParameters parameters;
  parameters.inputRows = rows;
  parameters.inputColumns = columns;
  parameters.inputCellSizeX = parameters.inputCellSizeY = 0.1;
  parameters.durationDays = days;
  SilentConsole console;
  // The same file now goes through the simulator's reading, where a stop is an accepted outcome.
  try {
    RainGrid grid = CreateRainGrid(parameters);
    ReadRainFile(grid, days, {path, {}}, EngineLog{});
  } catch (const RunStop&) {
  }
  return 0;
}
