// The messages of one rank while its share of the time loop runs. One thread of the
// rank (the pump) makes every MPI call of the loop, so that MPI needs no more than
// serialized threads: the loop's workers hand it what leaves (cut outflow, the
// means of a window, a stop) and wait on it for what must come (the verdict on a
// window); it hands the loop what arrives as it comes.
//
// No rank waits for one that has stopped: a stop goes to every rank, which then
// ends its loop at once, and the ranks leave the loop together by counting what
// they sent each other and taking in everything still under way.
#pragma once

#include <mpi.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cut_exchange.h"
#include "engine.h"
#include "window_gather.h"
#include "window_writes.h"

namespace runoff {

enum MessageTag : int {
  kStopTag = 1,     // the text of a stop
  kMeansTag = 2,    // a rank's hourly means of a window, to rank 0
  kVerdictTag = 3,  // from rank 0: whether a window was written
  kWriteTag = 4,    // from rank 0: write the next window together (writes by parts)
  kLastWriteTag = 5,  // from rank 0 at the end: the count of its write orders
  kFirstCutTag = 8  // + cut id: a cut's step outflow of a window
};

struct PumpMessage {
  int to = 0;
  int tag = 0;
  std::vector<char> bytes;
};

struct SharePump {
  MPI_Comm comm = MPI_COMM_WORLD;
  int rank = 0;
  int ranks = 1;
  std::thread thread;
  std::mutex guard;                // everything below
  std::condition_variable wake;    // the pump: something to send, or the loop is over
  std::condition_variable moved;   // workers waiting in a window
  std::vector<PumpMessage> outbox;
  bool loopOver = false;
  bool halted = false;             // a stop here or elsewhere ends the run
  RemoteInbox inbox;
  bool inboxOpen = false;
  bool inboxClosed = false;
  long long arrivalsDue = 0;
  CutExchange cuts;
  WindowGather gather;
  WindowWrites writes;
  std::vector<long long> sentTo;
  std::vector<long long> receivedFrom;
};

void SetUpPump(SharePump& pump, MPI_Comm comm);
// The loop's connect: starts the pump thread, which then hands arrivals to inbox.
void StartPump(SharePump& pump, const RemoteInbox& inbox);
// A stop on this rank: every other rank hears of it, and this loop takes no more.
void ReportLocalStop(SharePump& pump, const std::string& stopText);
// After the loop (also when it threw): the last messages go out, those still under
// way come in, and the pump thread ends. Collective: every rank calls it.
void FinishPump(SharePump& pump);

// For the concerns that use the pump; guard must be held.
void PostLocked(SharePump& pump, int to, int tag, std::vector<char> bytes);
void CloseArrivalsLocked(SharePump& pump);

}  // namespace runoff
