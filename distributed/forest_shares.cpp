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

// Marks the roots of the pieces: every tree's outlet, and in a tree heavier than
// share the sources cut off at a confluence whose sub-tree would still be heavier
// than a piece, heaviest first. Sources run before their reader, so one pass in
// position order sees each sub-tree's weight complete.
std::vector<char> PieceRoots(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                             const std::vector<int>& sources, const std::vector<std::int64_t>& work,
                             std::int64_t share) {
  const int count = int(reader.size());
  std::vector<int> treeOf(std::size_t(count), -1);
  std::vector<std::int64_t> treeWork(std::size_t(count), 0);
  for (int p = count - 1; p >= 0; --p) {
    const int next = reader[std::size_t(p)];
    treeOf[std::size_t(p)] = next < 0 ? p : treeOf[std::size_t(next)];
    treeWork[std::size_t(treeOf[std::size_t(p)])] += work[std::size_t(p)];
  }
  const std::int64_t target = std::max<std::int64_t>(1, share / kPiecesPerShare);
  std::vector<std::int64_t> rest(std::size_t(count), 0);
  std::vector<char> root(std::size_t(count), 0);
  std::vector<int> inlets;
  for (int p = 0; p < count; ++p) {
    std::int64_t weight = work[std::size_t(p)];
    const int first = sourceBegin[std::size_t(p)];
    for (int s = first; s < sourceBegin[std::size_t(p) + 1]; ++s) weight += rest[std::size_t(sources[std::size_t(s)])];
    if (SourceCount(sourceBegin, p) >= 2 && weight > target &&
        treeWork[std::size_t(treeOf[std::size_t(p)])] > share) {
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
  return root;
}

}  // namespace

ForestShares ShareForest(const std::vector<int>& reader, const std::vector<int>& sourceBegin,
                         const std::vector<int>& sources, const std::vector<std::int64_t>& work,
                         int ranks) {
  ForestShares shares;
  shares.ranks = ranks;
  const int count = int(reader.size());
  std::int64_t total = 0;
  for (std::int64_t w : work) total += w;
  const std::int64_t share = (total + ranks - 1) / ranks;
  const std::vector<char> root = PieceRoots(reader, sourceBegin, sources, work, share);

  // Each cell's piece: its own root, or its reader's piece (readers come later).
  std::vector<int> piece(std::size_t(count), -1);
  std::vector<std::int64_t> pieceWork(std::size_t(count), 0);
  for (int p = count - 1; p >= 0; --p) {
    piece[std::size_t(p)] = root[std::size_t(p)] ? p : piece[std::size_t(reader[std::size_t(p)])];
    pieceWork[std::size_t(piece[std::size_t(p)])] += work[std::size_t(p)];
  }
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
  std::vector<int> rankOfPiece(std::size_t(count), -1);
  shares.load.assign(std::size_t(ranks), 0);
  for (int p : roots) {
    const auto [load, r] = least.top();
    least.pop();
    rankOfPiece[std::size_t(p)] = r;
    shares.load[std::size_t(r)] = load + pieceWork[std::size_t(p)];
    least.emplace(shares.load[std::size_t(r)], r);
  }
  shares.owner.resize(std::size_t(count));
  for (int p = 0; p < count; ++p) shares.owner[std::size_t(p)] = rankOfPiece[std::size_t(piece[std::size_t(p)])];
  for (int p = 0; p < count; ++p) {
    const int next = reader[std::size_t(p)];
    if (next >= 0 && shares.owner[std::size_t(next)] != shares.owner[std::size_t(p)]) shares.cuts.push_back(p);
  }
  return shares;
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
  std::vector<int> here(std::size_t(count), -1);
  for (int p = 0; p < count; ++p) {
    if (owned(p) || arrives(p)) {
      here[std::size_t(p)] = int(share.whole.size());
      share.whole.push_back(p);
    }
  }
  std::vector<int> cutOf(std::size_t(count), -1);
  for (std::size_t k = 0; k < shares.cuts.size(); ++k) cutOf[std::size_t(shares.cuts[k])] = int(k);

  const int local = int(share.whole.size());
  RunPlan& plan = share.plan;
  plan.level.resize(std::size_t(local));
  plan.reader.assign(std::size_t(local), -1);
  plan.sourceBegin.assign(std::size_t(local) + 1, 0);
  share.cutId.assign(std::size_t(local), -1);
  share.peer.assign(std::size_t(local), -1);
  share.arriving.assign(std::size_t(local), 0);
  share.leaving.assign(std::size_t(local), 0);
  for (int q = 0; q < local; ++q) {
    const int p = share.whole[std::size_t(q)];
    plan.level[std::size_t(q)] = whole.level[std::size_t(p)];
    plan.sourceBegin[std::size_t(q)] = int(plan.sources.size());
    const int next = whole.reader[std::size_t(p)];
    if (arrives(p)) {
      share.arriving[std::size_t(q)] = 1;
      share.peer[std::size_t(q)] = shares.owner[std::size_t(p)];
      share.cutId[std::size_t(q)] = cutOf[std::size_t(p)];
      plan.reader[std::size_t(q)] = here[std::size_t(next)];
      continue;
    }
    ++share.ownedCount;
    if (next >= 0 && owned(next)) {
      plan.reader[std::size_t(q)] = here[std::size_t(next)];
    } else if (next >= 0) {
      share.leaving[std::size_t(q)] = 1;
      share.peer[std::size_t(q)] = shares.owner[std::size_t(next)];
      share.cutId[std::size_t(q)] = cutOf[std::size_t(p)];
    }
    // Every source of a cell run here is run here or arrives: the slot order stays.
    for (int s = whole.sourceBegin[std::size_t(p)]; s < whole.sourceBegin[std::size_t(p) + 1]; ++s) {
      plan.sources.push_back(here[std::size_t(whole.sources[std::size_t(s)])]);
    }
  }
  plan.sourceBegin[std::size_t(local)] = int(plan.sources.size());
  for (int p : whole.startOrder) {
    if (owned(p)) plan.startOrder.push_back(here[std::size_t(p)]);
  }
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
