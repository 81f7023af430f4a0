// The console of the time loop of a distributed run, printed by rank 0 alone: what
// each rank's loop collected (the cells that finished and their solver warnings)
// is gathered after the loop and printed as the one-process loop prints it, the
// warnings of each cell after the progress lines of the levels up to its own, in
// the order of the whole run.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "engine.h"
#include "forest_shares.h"

namespace runoff {

// What this rank's loop collected, by positions of the whole run.
std::vector<char> PackLoopConsole(const SharePlan& share, const RemoteLinks& links);
// Rank 0: the packs of every rank into the finished flags and warnings of the whole run.
void UnpackLoopConsole(const std::vector<char>& pack, std::vector<char>& finished,
                       std::map<int, std::string>& warnings);
// The level of each position of the whole run, held as the first position of each
// level that has cells (the levels ascend along the positions): a few bytes per
// level instead of four per position.
struct PositionLevels {
  int count = 0;                   // positions
  std::vector<int> firstPosition;  // ascending
  std::vector<int> level;          // of the positions from firstPosition[k] on
};
PositionLevels PositionLevelsOf(const std::vector<int>& levelOf);

// The lines between "Runoff simulation starts." and "Runoff simulation ends.": up to
// the first cell that did not finish, then every progress line still due.
void TellLoopConsole(const EngineLog& log, const PositionLevels& levels, int levelCount,
                     const std::vector<char>& finished, const std::map<int, std::string>& warnings);

}  // namespace runoff
