// How the cells of a run are shared out among the processes of a distributed run.
//
// The cells form a forest: each reads the outflow of its sources and feeds at most
// one reader. A process owns whole trees, so that no message is needed inside one;
// the trees go to the processes balanced by work (cells x space steps), the
// heaviest first to the least loaded. A tree heavier than a process's share is cut
// first, at confluences only, into sub-trees of a quarter share at most where the
// confluences allow it; the outlet of a sub-tree that lands on another process than
// the cell downstream is a cut, whose step outflow travels once per window.
//
// Pure functions of the plan: every process computes the same shares from the same
// inputs, and the tests call them without processes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine.h"

namespace runoff {

struct ForestShares {
  int ranks = 0;
  std::vector<int> owner;          // rank of each position of the whole run
  std::vector<int> cuts;           // positions read on another rank, ascending; index = cut id
  std::vector<std::int64_t> load;  // work of each rank
};

// reader, sourceBegin and sources as in RunPlan; work of each position.
ForestShares ShareForest(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                         const std::vector<int>& sources, const std::vector<std::int64_t>& work,
                         int ranks);
// The same with the same work for every position (a run's cells all step through
// its space steps).
ForestShares ShareForest(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                         const std::vector<int>& sources, std::int64_t workPerCell, int ranks);
// The work of the cells of a plan: its space steps for a cell that steps, 1 else.
std::vector<std::int64_t> CellWork(const RunPlan& plan);

// The part of the whole run that one rank runs: its cells and, standing before
// their readers, the cells of other ranks whose outflow they read, in the order of
// the whole run. The loop's links mark which of them arrive and which leave.
// An arriving or leaving position of a share: its cut, and the rank that a leaving
// position feeds or that an arriving one comes from.
struct CutLink {
  int position = 0;
  int cut = 0;
  int peer = 0;
  bool operator==(const CutLink&) const = default;
};
struct SharePlan {
  RunPlan plan;
  std::vector<int> whole;          // position in the whole run of each position here
  std::vector<CutLink> cutLinks;   // the arriving and leaving positions (few), ascending
  std::vector<char> arriving;
  std::vector<char> leaving;
  int ownedCount = 0;              // positions run here

  // The link of an arriving or leaving position.
  const CutLink& LinkOf(int q) const {
    return *std::lower_bound(cutLinks.begin(), cutLinks.end(), q,
                             [](const CutLink& link, int position) { return link.position < position; });
  }
};

SharePlan ExtractShare(const RunPlan& whole, const ForestShares& shares, int rank);

// The links of the whole run that a share takes (RunPlan and RunOrder name them).
struct ShareLinks {
  const std::vector<int>& level;
  const std::vector<int>& reader;
  const std::vector<int>& sourceBegin;
  const std::vector<int>& sources;
  const std::vector<int>& startOrder;
};
// A share without its cells' constants and node state (plan.cells, plan.nodeState
// and plan.constants are left empty), for a setup that makes them by parts.
SharePlan ShareStructure(const ShareLinks& whole, const ForestShares& shares, int rank);

}  // namespace runoff
