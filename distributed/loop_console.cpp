/*
 * Carries what each rank's loop has to say to rank 0 as one flat byte pack and prints it there in
 * whole-run order. The packing side turns share positions into whole-run positions; the unpacking
 * side adds one pack at a time to flags and texts common to all ranks, and the printing walks
 * these. Both sides must keep the same layout: the number of finished cells and their positions,
 * then the number of warnings, each as position, length and text.
 */
#include "loop_console.h"

#include <cstdint>
#include <cstring>
#include <ostream>

#include "engine.h"

namespace runoff {

namespace {

void PutInt(std::vector<char>& pack, std::int32_t value) {
  const std::size_t at = pack.size();
  pack.resize(at + sizeof value);
  std::memcpy(pack.data() + at, &value, sizeof value);
}

std::int32_t TakeInt(const std::vector<char>& pack, std::size_t& at) {
  std::int32_t value = 0;
  std::memcpy(&value, pack.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

std::vector<char> PackLoopConsole(const SharePlan& share, const RemoteLinks& links) {
  std::vector<char> pack;
  std::int32_t finished = 0;
  // Arriving positions are run by another rank and left out. The count must use the same test as
  // the loop below, or the reader loses its place in the pack.
  for (std::size_t q = 0; q < links.finished.size(); ++q) finished += !share.arriving[q] && links.finished[q];
  PutInt(pack, finished);
  for (std::size_t q = 0; q < links.finished.size(); ++q) {
    if (!share.arriving[q] && links.finished[q]) PutInt(pack, share.whole[q]);
  }
  PutInt(pack, std::int32_t(links.warnings.size()));
  for (const auto& [q, text] : links.warnings) {
    PutInt(pack, share.whole[std::size_t(q)]);
    PutInt(pack, std::int32_t(text.size()));
    pack.insert(pack.end(), text.begin(), text.end());
  }
  return pack;
}

void UnpackLoopConsole(const std::vector<char>& pack, std::vector<char>& finished,
                       std::map<int, std::string>& warnings) {
  // An empty pack has no counts to read and changes nothing.
  if (pack.empty()) return;
  std::size_t at = 0;
  for (std::int32_t k = TakeInt(pack, at); k > 0; --k) finished[std::size_t(TakeInt(pack, at))] = 1;
  for (std::int32_t k = TakeInt(pack, at); k > 0; --k) {
    const int p = TakeInt(pack, at);
    const std::size_t length = std::size_t(TakeInt(pack, at));
    warnings[p].assign(pack.data() + at, length);
    at += length;
  }
}

PositionLevels PositionLevelsOf(const std::vector<int>& levelOf) {
  PositionLevels levels;
  levels.count = int(levelOf.size());
  for (std::size_t p = 0; p < levelOf.size(); ++p) {
    // Levels 0,0,0,2,2 give firstPosition 0,3 and level 0,2; a level without cells gets no entry.
    if (p == 0 || levelOf[p] != levelOf[p - 1]) {
      levels.firstPosition.push_back(int(p));
      levels.level.push_back(levelOf[p]);
    }
  }
  return levels;
}

void TellLoopConsole(const EngineLog& log, const PositionLevels& levels, int levelCount,
                     const std::vector<char>& finished, const std::map<int, std::string>& warnings) {
  int nextLevel = 0;
  auto printLevelsUpTo = [&](int level) {
    for (; nextLevel <= level && nextLevel < levelCount; ++nextLevel) Tell(log, ProgressLine(nextLevel, levelCount));
  };
  std::size_t run = 0;
  for (std::size_t p = 0; p < finished.size() && finished[p]; ++p) {
    while (run + 1 < levels.firstPosition.size() && std::size_t(levels.firstPosition[run + 1]) <= p) ++run;
    // Levels without cells are caught up here: going from level 0 to level 2 prints the lines of 1
    // and 2.
    printLevelsUpTo(levels.level[run]);
    auto found = warnings.find(int(p));
    if (found != warnings.end() && !found->second.empty()) Tell(log, found->second);
  }
  printLevelsUpTo(levelCount - 1);
}

}  // namespace runoff
