/*
 * Reads the river list into the numbers in file order and a sorted copy without duplicates, on
 * which membership is tested. Of a parsed record only the river number is kept.
 */
#include "river_list.h"

#include <algorithm>

#include "river_list_file.h"
#include "stop.h"

namespace runoff {

RiverList ReadRiverList(const std::string& path, const EngineLog& log) {
  std::string text;
  if (!ReadRiverListText(path, text)) Stop("riverNumList.dat cannot open.");
  const int count = static_cast<int>(SplitRiverList(text).records.size());
  Tell(log, "Number of rivers for simulation : " + std::to_string(count) + "\n\n");

  if (!ReadRiverListText(path, text)) Stop("riverNumList.dat cannot open.");
  const RiverListText lines = SplitRiverList(text);
  RiverList rivers;
  for (std::size_t k = 0; k < lines.records.size(); ++k) {
    RiverRecord record;
    // Records are parsed after the count was told, so a bad line stops the run below the count
    // line.
    if (!ParseRiverRecord(lines.records[k], record)) {
      Stop("riverNumList.dat: line " + std::to_string(lines.lineNumbers[k]) +
           " does not hold eight numbers.");
    }
    rivers.riverNumbers.push_back(record.riverNumber);
  }
  rivers.sortedNumbers = rivers.riverNumbers;
  // For 7, 3, 7 the copy becomes 3, 7, while riverNumbers keeps all three.
  std::sort(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end());
  rivers.sortedNumbers.erase(std::unique(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end()),
                             rivers.sortedNumbers.end());
  return rivers;
}

bool IsListed(const RiverList& rivers, int riverNumber) {
  // The binary search relies on sortedNumbers being in ascending order; an empty list holds no
  // river.
  return std::binary_search(rivers.sortedNumbers.begin(), rivers.sortedNumbers.end(), riverNumber);
}

}  // namespace runoff
