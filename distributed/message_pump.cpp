#include "message_pump.h"

#include <chrono>

#include "stop.h"

namespace runoff {

namespace {

// How long the pump sleeps when nothing is to be sent; messages that come in
// meanwhile wait that long at most. A rank sends and takes a few messages per window
// (seconds of work at the least), so a millisecond costs nothing there; waking more
// often takes a core from the loop's threads (every 100 us cost a few per cent).
constexpr auto kPollInterval = std::chrono::milliseconds(1);

struct Sending {
  std::vector<MPI_Request> requests;
  std::vector<std::vector<char>> bytes;
};

void HaltLocked(SharePump& pump, const std::string& stopText) {
  if (pump.halted) return;
  pump.halted = true;
  if (pump.inboxOpen && !pump.inboxClosed) pump.inbox.halt(stopText);
  CloseArrivalsLocked(pump);
  pump.moved.notify_all();
}

void SendOutbox(SharePump& pump, std::vector<PumpMessage>& messages, Sending& sending) {
  for (PumpMessage& message : messages) {
    sending.bytes.push_back(std::move(message.bytes));
    sending.requests.emplace_back();
    const std::vector<char>& bytes = sending.bytes.back();
    MPI_Isend(bytes.data(), int(bytes.size()), MPI_BYTE, message.to, message.tag, pump.comm,
              &sending.requests.back());
    ++pump.sentTo[std::size_t(message.to)];
  }
  messages.clear();
}

void ForgetSent(Sending& sending) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sending.requests.size(); ++i) {
    int done = 0;
    MPI_Test(&sending.requests[i], &done, MPI_STATUS_IGNORE);
    if (done) continue;
    sending.requests[kept] = sending.requests[i];
    sending.bytes[kept].swap(sending.bytes[i]);
    ++kept;
  }
  sending.requests.resize(kept);
  sending.bytes.resize(kept);
}

std::vector<char> Receive(SharePump& pump, const MPI_Status& status) {
  int count = 0;
  MPI_Get_count(&status, MPI_BYTE, &count);
  std::vector<char> bytes(static_cast<std::size_t>(count));
  MPI_Recv(bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, pump.comm, MPI_STATUS_IGNORE);
  ++pump.receivedFrom[std::size_t(status.MPI_SOURCE)];
  return bytes;
}

void Dispatch(SharePump& pump, const MPI_Status& status, const std::vector<char>& bytes) {
  std::lock_guard<std::mutex> lock(pump.guard);
  const int tag = status.MPI_TAG;
  if (tag == kStopTag) {
    HaltLocked(pump, std::string(bytes.begin(), bytes.end()));
  } else if (tag == kMeansTag && pump.writes.byParts) {
    TakeSeriesMeans(pump, status.MPI_SOURCE, bytes);
  } else if (tag == kMeansTag) {
    TakeWindowMeans(pump, status.MPI_SOURCE, bytes);
  } else if (tag == kWriteTag) {
    TakeWriteOrder(pump);
  } else if (tag == kLastWriteTag) {
    TakeLastWriteOrder(pump, bytes);
  } else if (tag == kVerdictTag) {
    TakeVerdict(pump, bytes);
  } else if (tag >= kFirstCutTag) {
    try {
      TakeCutWindow(pump, tag - kFirstCutTag, bytes);
    } catch (const RunStop& stop) {
      // Out of memory for the arrival: a stop of this rank, told to all.
      const std::string text = stop.text;
      for (int r = 0; r < pump.ranks; ++r) {
        if (r != pump.rank) PostLocked(pump, r, kStopTag, std::vector<char>(text.begin(), text.end()));
      }
      HaltLocked(pump, text);
    }
  }
}

void SendPosted(SharePump& pump, Sending& sending) {
  std::vector<PumpMessage> messages;
  {
    std::lock_guard<std::mutex> lock(pump.guard);
    messages.swap(pump.outbox);
  }
  SendOutbox(pump, messages, sending);
}

// The writes by parts that rank 0 ordered are all made, on every rank, before any
// other collective call: rank 0 tells its count, the others write up to it (taking
// in nothing else meanwhile but the orders; the rest is dropped below anyway).
void SettleWrites(SharePump& pump, Sending& sending) {
  auto sendPosted = [&] { SendPosted(pump, sending); };
  if (pump.rank == 0) {
    RunDueWrites(pump, sendPosted);
    PostLastWriteOrder(pump);
    sendPosted();
  }
  while (!WritesSettled(pump)) {
    int waiting = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, pump.comm, &waiting, &status);
    if (!waiting) {
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    const std::vector<char> bytes = Receive(pump, status);
    if (status.MPI_TAG == kWriteTag || status.MPI_TAG == kLastWriteTag) Dispatch(pump, status, bytes);
    RunDueWrites(pump, sendPosted);
  }
}

// Everything sent to this rank comes in before it leaves: the counts of what each
// rank sent to each go round, then the rest is taken and dropped.
void Teardown(SharePump& pump, Sending& sending) {
  if (pump.writes.byParts) SettleWrites(pump, sending);
  SendPosted(pump, sending);
  std::vector<long long> due(std::size_t(pump.ranks), 0);
  MPI_Alltoall(pump.sentTo.data(), 1, MPI_LONG_LONG, due.data(), 1, MPI_LONG_LONG, pump.comm);
  for (int r = 0; r < pump.ranks; ++r) {
    while (pump.receivedFrom[std::size_t(r)] < due[std::size_t(r)]) {
      MPI_Status status;
      MPI_Probe(r, MPI_ANY_TAG, pump.comm, &status);
      Receive(pump, status);
    }
  }
  MPI_Waitall(int(sending.requests.size()), sending.requests.data(), MPI_STATUSES_IGNORE);
}

void Pump(SharePump& pump) {
  Sending sending;
  std::vector<PumpMessage> messages;
  for (;;) {
    bool over = false;
    {
      std::unique_lock<std::mutex> lock(pump.guard);
      if (pump.outbox.empty() && !pump.loopOver) pump.wake.wait_for(lock, kPollInterval);
      messages.swap(pump.outbox);
      over = pump.loopOver;
    }
    SendOutbox(pump, messages, sending);
    ForgetSent(sending);
    for (;;) {
      int waiting = 0;
      MPI_Status status;
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, pump.comm, &waiting, &status);
      if (!waiting) break;
      const std::vector<char> bytes = Receive(pump, status);
      Dispatch(pump, status, bytes);
    }
    RunDueWrites(pump, [&] { SendPosted(pump, sending); });
    if (over) break;
  }
  Teardown(pump, sending);
}

}  // namespace

void SetUpPump(SharePump& pump, MPI_Comm comm) {
  pump.comm = comm;
  MPI_Comm_rank(comm, &pump.rank);
  MPI_Comm_size(comm, &pump.ranks);
  pump.sentTo.assign(std::size_t(pump.ranks), 0);
  pump.receivedFrom.assign(std::size_t(pump.ranks), 0);
}

void PostLocked(SharePump& pump, int to, int tag, std::vector<char> bytes) {
  pump.outbox.push_back(PumpMessage{to, tag, std::move(bytes)});
  pump.wake.notify_one();
}

void CloseArrivalsLocked(SharePump& pump) {
  if (!pump.inboxOpen || pump.inboxClosed) return;
  pump.inboxClosed = true;
  pump.inbox.close();
}

void StartPump(SharePump& pump, const RemoteInbox& inbox) {
  {
    std::lock_guard<std::mutex> lock(pump.guard);
    pump.inbox = inbox;
    pump.inboxOpen = true;
    if (pump.arrivalsDue == 0) CloseArrivalsLocked(pump);
  }
  pump.thread = std::thread([&pump] { Pump(pump); });
}

void ReportLocalStop(SharePump& pump, const std::string& stopText) {
  std::lock_guard<std::mutex> lock(pump.guard);
  if (pump.halted) return;
  for (int r = 0; r < pump.ranks; ++r) {
    if (r != pump.rank) PostLocked(pump, r, kStopTag, std::vector<char>(stopText.begin(), stopText.end()));
  }
  pump.halted = true;
  CloseArrivalsLocked(pump);
  pump.moved.notify_all();
}

void FinishPump(SharePump& pump) {
  {
    std::lock_guard<std::mutex> lock(pump.guard);
    pump.loopOver = true;
    pump.inboxOpen = false;  // the loop is gone
    pump.wake.notify_one();
  }
  if (pump.thread.joinable()) {
    pump.thread.join();
  } else {
    Sending sending;
    Teardown(pump, sending);
  }
}

}  // namespace runoff
