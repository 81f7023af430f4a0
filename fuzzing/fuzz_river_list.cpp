// riverNumList.dat: the shared reader's records and their line numbers against a
// reading of each line with plain stream extraction; then the simulator's reading.
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "river_list.h"
#include "river_list_file.h"
#include "stop.h"

using namespace runoff;

namespace {

// Extracting a word skips white space, so a line of spaces or tabs is blank too, as is one holding
// just a carriage return.
bool IsBlankLine(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  return !(in >> word);
}

// A record is six integers, then two reals, then nothing but white space. river is set before the
// check for further text, so it means something only when the result is true.
bool StreamRecord(const std::string& line, int& river) {
  std::istringstream in(line);
  int integers[6];
  double reals[2];
  for (int& value : integers) {
    if (!(in >> value)) return false;
  }
  for (double& value : reals) {
    if (!(in >> value)) return false;
  }
  river = integers[0];
  std::string more;
  return !(in >> more);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const RiverListText list = SplitRiverList(text);

  std::vector<int> lineNumbers;
  std::vector<std::string> lines;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines are counted but not kept, so the numbers are those of the file: records on the
    // first and third lines around a blank one give 1 and 3.
    ++number;
    if (IsBlankLine(line)) continue;
    lineNumbers.push_back(number);
    lines.push_back(line);
  }
  Require(lineNumbers == list.lineNumbers, "records are the lines that are not blank");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    RiverRecord record;
    int river = 0;
    const bool streamOk = StreamRecord(lines[k], river);
    Require(ParseRiverRecord(list.records[k], record) == streamOk, "a record as >> reads it");
    // Of the eight values just the river number is compared; the others only have to be readable.
    if (streamOk) Require(record.riverNumber == river, "the river number as >> reads it");
  }

  const std::string path = FuzzFolder() + "/riverNumList.dat";
  WriteFuzzFile(path, text);
  SilentConsole console;
  try {
    const RiverList rivers = ReadRiverList(path, EngineLog{});
    // A list that is accepted may neither drop nor merge records.
    Require(rivers.riverNumbers.size() == lines.size(), "one river per record");
  } catch (const RunStop&) {
  }
  return 0;
}
