#include "forest_shares.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace runoff {

namespace {

// A tree heavier than a share is cut into pieces of at most a quarter share where
// its confluences allow: handed out heaviest first, they fill the ranks to within
// a quarter share of each other, for a few messages of a few kB per window more.
constexpr std::int64_t kPiecesPerShare = 4;

int SourceCount(const std::vector<int>& sourceBegin, int p) {
  return sourceBegin[std::size_t(p) + 1] - sourceBegin[std::size_t(p)];
}

// Marks the roots of the pieces (root) and gives the work of each piece at its
// root: every tree's outlet, and in a tree heavier than share the sources cut off
// at a confluence whose sub-tree would still be heavier than a piece, heaviest
// first. Sources run before their reader, so one pass in position order sees each
// sub-tree's weight complete; the weight left at a cell is that of the cells of
// its piece so far, and at a root that of its whole piece. One array of weights
// serves first the trees' weights and then the pieces', so that the whole run is
// held in 10 bytes a cell besides its links.
template <typename Work>
std::vector<std::int64_t> PieceRoots(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                                     const std::vector<int>& sources, const Work& work, std::int64_t share,
                                     std::vector<char>& root) {
  const int count = int(reader.size());
  std::vector<std::int64_t> rest(std::size_t(count), 0);
  for (int p = 0; p < count; ++p) {
    std::int64_t weight = work(p);
    for (int s = sourceBegin[std::size_t(p)]; s < sourceBegin[std::size_t(p) + 1]; ++s) {
      weight += rest[std::size_t(sources[std::size_t(s)])];
    }
    rest[std::size_t(p)] = weight;
  }
  // Whether each cell's tree is heavier than a share: its outlet's weight.
  std::vector<char> heavyTree(std::size_t(count), 0);
  for (int p = count - 1; p >= 0; --p) {
    const int next = reader[std::size_t(p)];
    heavyTree[std::size_t(p)] = next < 0 ? rest[std::size_t(p)] > share : heavyTree[std::size_t(next)];
  }
  const std::int64_t target = std::max<std::int64_t>(1, share / kPiecesPerShare);
  root.assign(std::size_t(count), 0);
  std::vector<int> inlets;
  for (int p = 0; p < count; ++p) {
    std::int64_t weight = work(p);
    const int first = sourceBegin[std::size_t(p)];
    for (int s = first; s < sourceBegin[std::size_t(p) + 1]; ++s) weight += rest[std::size_t(sources[std::size_t(s)])];
    if (SourceCount(sourceBegin, p) >= 2 && weight > target && heavyTree[std::size_t(p)]) {
      inlets.assign(sources.begin() + first, sources.begin() + sourceBegin[std::size_t(p) + 1]);
      std::sort(inlets.begin(), inlets.end(), [&](int a, int b) {
        return rest[std::size_t(a)] != rest[std::size_t(b)] ? rest[std::size_t(a)] > rest[std::size_t(b)] : a < b;
      });
      for (int s : inlets) {
        if (weight <= target) break;
        root[std::size_t(s)] = 1;
        weight -= rest[std::size_t(s)];
      }
    }
    rest[std::size_t(p)] = weight;
    if (reader[std::size_t(p)] < 0) root[std::size_t(p)] = 1;
  }
  return rest;
}

template <typename Work>
ForestShares ShareForestOf(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                           const std::vector<int>& sources, const Work& work, int ranks) {
  ForestShares shares;
  shares.ranks = ranks;
  const int count = int(reader.size());
  std::int64_t total = 0;
  for (int p = 0; p < count; ++p) total += work(p);
  const std::int64_t share = (total + ranks - 1) / ranks;
  std::vector<char> root;
  std::vector<std::int64_t> pieceWork = PieceRoots(reader, sourceBegin, sources, work, share, root);

  std::vector<int> roots;
  for (int p = 0; p < count; ++p) {
    if (root[std::size_t(p)]) roots.push_back(p);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [&](int a, int b) { return pieceWork[std::size_t(a)] > pieceWork[std::size_t(b)]; });
  // Heaviest piece first to the least loaded rank (the lowest rank among equals).
  using Load = std::pair<std::int64_t, int>;
  std::priority_queue<Load, std::vector<Load>, std::greater<Load>> least;
  for (int r = 0; r < ranks; ++r) least.emplace(0, r);
  shares.owner.assign(std::size_t(count), -1);
  shares.load.assign(std::size_t(ranks), 0);
  for (int p : roots) {
    const auto [load, r] = least.top();
    least.pop();
    shares.owner[std::size_t(p)] = r;
    shares.load[std::size_t(r)] = load + pieceWork[std::size_t(p)];
    least.emplace(shares.load[std::size_t(r)], r);
  }
  roots = {};
  pieceWork = {};
  // A cell that is no root is in its reader's piece (readers come later).
  for (int p = count - 1; p >= 0; --p) {
    if (!root[std::size_t(p)]) shares.owner[std::size_t(p)] = shares.owner[std::size_t(reader[std::size_t(p)])];
  }
  for (int p = 0; p < count; ++p) {
    const int next = reader[std::size_t(p)];
    if (next >= 0 && shares.owner[std::size_t(next)] != shares.owner[std::size_t(p)]) shares.cuts.push_back(p);
  }
  return shares;
}

}  // namespace

ForestShares ShareForest(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                         const std::vector<int>& sources, const std::vector<std::int64_t>& work,
                         int ranks) {
  return ShareForestOf(reader, sourceBegin, sources, [&](int p) { return work[std::size_t(p)]; }, ranks);
}

ForestShares ShareForest(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                         const std::vector<int>& sources, std::int64_t workPerCell, int ranks) {
  return ShareForestOf(reader, sourceBegin, sources, [workPerCell](int) { return workPerCell; }, ranks);
}

std::vector<std::int64_t> CellWork(const RunPlan& plan) {
  std::vector<std::int64_t> work(std::size_t(plan.Count()), 1);
  for (int p = 0; p < plan.Count(); ++p) {
    const int kind = plan.cells[std::size_t(p)].kind;
    if (kind == kSlopeCell || kind == kChannelCell) work[std::size_t(p)] = std::max(1, plan.constants.spaceSteps);
  }
  return work;
}

SharePlan ShareStructure(const ShareLinks& whole, const ForestShares& shares, int rank) {
  SharePlan share;
  const int count = int(whole.reader.size());
  auto owned = [&](int p) { return shares.owner[std::size_t(p)] == rank; };
  auto arrives = [&](int p) {
    const int next = whole.reader[std::size_t(p)];
    return !owned(p) && next >= 0 && owned(next);
  };
  for (int p = 0; p < count; ++p) {
    if (owned(p) || arrives(p)) share.whole.push_back(p);
  }
  share.whole.shrink_to_fit();
  // Positions here and cut ids by search (both lists ascend), so that nothing of the
  // size of the whole run is added to it.
  auto here = [&](int p) {
    return int(std::lower_bound(share.whole.begin(), share.whole.end(), p) - share.whole.begin());
  };
  auto cutOf = [&](int p) {
    return int(std::lower_bound(shares.cuts.begin(), shares.cuts.end(), p) - shares.cuts.begin());
  };

  const int local = int(share.whole.size());
  RunPlan& plan = share.plan;
  plan.level.resize(std::size_t(local));
  plan.reader.assign(std::size_t(local), -1);
  plan.sourceBegin.assign(std::size_t(local) + 1, 0);
  share.arriving.assign(std::size_t(local), 0);
  share.leaving.assign(std::size_t(local), 0);
  for (int q = 0; q < local; ++q) {
    const int p = share.whole[std::size_t(q)];
    plan.level[std::size_t(q)] = whole.level[std::size_t(p)];
    plan.sourceBegin[std::size_t(q)] = int(plan.sources.size());
    const int next = whole.reader[std::size_t(p)];
    if (arrives(p)) {
      share.arriving[std::size_t(q)] = 1;
      share.cutLinks.push_back({q, cutOf(p), shares.owner[std::size_t(p)]});
      plan.reader[std::size_t(q)] = here(next);
      continue;
    }
    ++share.ownedCount;
    if (next >= 0 && owned(next)) {
      plan.reader[std::size_t(q)] = here(next);
    } else if (next >= 0) {
      share.leaving[std::size_t(q)] = 1;
      share.cutLinks.push_back({q, cutOf(p), shares.owner[std::size_t(next)]});
    }
    // Every source of a cell run here is run here or arrives: the slot order stays.
    for (int s = whole.sourceBegin[std::size_t(p)]; s < whole.sourceBegin[std::size_t(p) + 1]; ++s) {
      plan.sources.push_back(here(whole.sources[std::size_t(s)]));
    }
  }
  plan.sourceBegin[std::size_t(local)] = int(plan.sources.size());
  plan.sources.shrink_to_fit();
  for (int p : whole.startOrder) {
    if (owned(p)) plan.startOrder.push_back(here(p));
  }
  plan.startOrder.shrink_to_fit();
  return share;
}

SharePlan ExtractShare(const RunPlan& whole, const ForestShares& shares, int rank) {
  SharePlan share =
      ShareStructure({whole.level, whole.reader, whole.sourceBegin, whole.sources, whole.startOrder}, shares, rank);
  const int local = int(share.whole.size());
  const std::size_t nodes = std::size_t(whole.constants.spaceSteps + 1);
  RunPlan& plan = share.plan;
  plan.constants = whole.constants;
  plan.cells.resize(std::size_t(local));
  plan.nodeState.resize(std::size_t(local) * nodes);
  for (int q = 0; q < local; ++q) {
    const int p = share.whole[std::size_t(q)];
    plan.cells[std::size_t(q)] = whole.cells[std::size_t(p)];
    const double* state = whole.nodeState.data() + std::size_t(p) * nodes;
    std::copy(state, state + nodes, plan.NodeState(q));
  }
  return share;
}

}  // namespace runoff
