// The results of a distributed run written by parts: every rank writes the values
// of its own cells into the shared result files itself, with MPI-IO, so that no
// rank holds the means of another. Each rank's part of a frame is one derived
// datatype (its values in file order, as blocks of consecutive cells) tiled frame
// after frame as the file's view; the no-data and never-run cells go to the rank of
// the band of the frame that holds them (the frame cut into equal runs of cells by
// rank), so that every value of every frame is written once, by one rank, as the
// one-process run writes it. The series table stays with rank 0, to which the other
// ranks send the means of their series cells.
//
// The writes of a window are collective: all ranks write it together, once rank 0
// has heard from each that its means are ready and has ordered the write. Every
// rank writes every window that rank 0 ordered, also after a stop (whatever it
// writes then is thrown away), so that no rank waits in a write for one that left;
// before the ranks part, rank 0 tells them how many it ordered. The ranks agree on
// the outcome of each window (the first file that failed anywhere), which is the
// verdict that lets their loops go on.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "forest_shares.h"
#include "engine.h"
#include "result_files.h"

namespace runoff {

struct SharePump;

struct WindowWrites {
  bool byParts = false;
  int windowDays = 1;
  int durationDays = 0;
  // This rank's values of a frame, in file order, as runs of one kind: its own
  // cells (slot 0: their positions here are the next of positions) or cells
  // without results (kNoDataSlot or kNeverRunSlot, result_files.h).
  struct SlotRun {
    std::int32_t slot = 0;
    std::int32_t length = 0;
  };
  std::vector<SlotRun> runs;
  std::vector<std::int32_t> positions;  // of its own cells, in file order
  std::int64_t valueCount = 0;          // its values of a frame
  std::int64_t frameValues = 0;         // values of a whole frame
  int chunks = 0;                       // collective writes per frame, as many on every rank
  MPI_Datatype frameType = MPI_DATATYPE_NULL;
  MPI_File files[3] = {MPI_FILE_NULL, MPI_FILE_NULL, MPI_FILE_NULL};
  std::int64_t framesWritten[3] = {0, 0, 0};
  std::vector<float> values;  // one chunk of this rank's values
  // The series cells run here: their columns and positions, in column order.
  std::vector<int> seriesColumns;
  std::vector<int> seriesPositions;

  // A window's means, handed over by the loop until its write is done. A stopped
  // loop takes them back (means empty) unless the write is under way.
  struct Job {
    int window = 0;
    int days = 0;
    const float* means = nullptr;
    std::size_t stride = 0;
  };
  std::deque<Job> jobs;
  bool writing = false;
  int windowsDone = 0;
  int ordersTaken = 0;   // rank 0: writes ordered; others: orders received
  int ordersDue = -1;    // others: the last count of rank 0, once it came
  std::vector<char> verdicts;  // by window

  // Rank 0: the series table and where its columns come from.
  ResultFileSet* results = nullptr;
  std::vector<std::int32_t> seriesSlots;         // column n: n, or kNoDataSlot / kNeverRunSlot
  std::vector<std::vector<int>> seriesColumnsOf;  // by rank
  std::map<int, std::vector<float>> seriesWindows;  // column-major, hours of the window each
  std::map<int, int> ranksIn;
  std::vector<int> windowsFrom;  // by rank
};

// The band of the frame whose cells without results rank writes: values
// [BandBegin(rank), BandBegin(rank + 1)); and the rank of the band that holds value k.
inline std::int64_t BandBegin(int rank, std::int64_t frameValues, int ranks) {
  return frameValues * rank / ranks;
}
inline int BandOf(std::int64_t k, std::int64_t frameValues, int ranks) {
  int rank = int(k * ranks / frameValues);
  while (rank + 1 < ranks && BandBegin(rank + 1, frameValues, ranks) <= k) ++rank;
  while (rank > 0 && BandBegin(rank, frameValues, ranks) > k) --rank;
  return rank;
}

// This rank's part of a frame: the values it writes in file order (ascending value
// indices), each a position here or kNoDataSlot or kNeverRunSlot: its own cells and
// the cells without results in its band, found from the network alone.
struct FramePart {
  std::vector<std::int64_t> indices;
  std::vector<std::int32_t> slots;
  std::int64_t frameValues = 0;
};
// cellsHere: the study-area cell of each position of share.
FramePart FramePartOf(const NetworkArea& network, const SharePlan& share,
                      const std::vector<std::int64_t>& cellsHere, int rank, int ranks);

// Collective, before the loop. part: this rank's part of a frame; seriesSlots: the
// whole run's result slot of each series column; results: the files as rank 0
// created them (the first three of the set; unwritten ones are not opened). Gives
// false on every rank when a file cannot be opened on any (rank 0 then marks it
// failed in results).
bool SetUpWindowWrites(WindowWrites& writes, const SharePlan& share, const ForestShares& shares, FramePart part,
                       const std::vector<std::int32_t>& seriesSlots, ResultFileSet* results, MPI_Comm comm,
                       int durationDays, int windowDays);
// Collective, after the pump is done: closes the files; a failure marks the set.
void CloseWindowWrites(WindowWrites& writes, MPI_Comm comm);

// The loop's takeWindow.
bool TakeShareWindowByParts(SharePump& pump, int window, int days, const float* means, std::size_t stride);
// From the pump with its guard held: a rank's series means of its next window (rank
// 0), an order to write the next window (the others), rank 0's count of orders.
void TakeSeriesMeans(SharePump& pump, int from, const std::vector<char>& bytes);
void TakeWriteOrder(SharePump& pump);
void TakeLastWriteOrder(SharePump& pump, const std::vector<char>& bytes);
// From the pump thread without the guard: the writes that may go now.
// sendPosted sends what the pump has posted (the orders, before the write).
void RunDueWrites(SharePump& pump, const std::function<void()>& sendPosted);
// Whether the writes ordered so far are all done (the others: and the count came).
bool WritesSettled(SharePump& pump);
// Rank 0 at the end of its pump: the count of orders to every other rank.
void PostLastWriteOrder(SharePump& pump);

}  // namespace runoff
