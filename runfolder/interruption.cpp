#include "interruption.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace runoff {

namespace {

constexpr int kSlots = 256;
constexpr std::size_t kPathBytes = 4096;

// A slot is free (0), being filled or emptied (1), or holds a name to remove (2).
struct Slot {
  std::atomic<int> state{0};
  std::array<char, kPathBytes> path{};
};

Slot slots[kSlots];
std::atomic<const char*> program{"runoff"};
std::atomic<void (*)()> hook{nullptr};
std::atomic<bool> progressLineOpen{false};
std::atomic<bool> installed{false};

void WriteAll(int descriptor, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(descriptor, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= std::size_t(written);
  }
}

extern "C" void EndByInterrupt(int signal) {
  const int savedErrno = errno;
  if (void (*own)() = hook.load()) own();
  for (Slot& slot : slots) {
    if (slot.state.load() == 2) ::unlink(slot.path.data());
  }
  if (progressLineOpen.load()) WriteAll(2, "\n", 1);
  const char* name = program.load();
  WriteAll(2, name, std::strlen(name));
  WriteAll(2, ": interrupted\n", 14);
  errno = savedErrno;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Digits only, of a process other than this one that no longer runs.
bool IsGoneProcess(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const pid_t pid = pid_t(std::stol(digits));
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void HandleInterrupts(const char* programName) {
  program.store(programName);
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = EndByInterrupt;
  sigemptyset(&action.sa_mask);
  // One handler at a time: the other signal waits until the first has ended us.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void SetInterruptHook(void (*own)()) { hook.store(own); }

void SetProgressLineOpen(bool open) { progressLineOpen.store(open); }

PendingTemporary::PendingTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  for (int k = 0; k < kSlots; ++k) {
    int free = 0;
    if (!slots[k].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slots[k].path.data(), path.c_str(), path.size() + 1);
    slots[k].state.store(2);
    slot = k;
    return;
  }
}

PendingTemporary::~PendingTemporary() {
  if (slot < 0) return;
  slots[slot].state.store(1);
  slots[slot].path[0] = '\0';
  slots[slot].state.store(0);
}

std::string TemporaryNameFor(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / ("." + name + "." + std::to_string(::getpid()) + ".tmp"))
      .string();
}

void RemoveStaleTemporaries(const std::string& folder) {
  // Once per folder and process: a program staging a file per frame would list
  // the folder again for each.
  static std::mutex guard;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!cleaned.insert(folder).second) return;
  }
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    // ".NAME.PID.tmp": a dot, a name of one character or more, the process, ".tmp".
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot < 2) continue;
    if (!IsGoneProcess(stem.substr(dot + 1))) continue;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(folder) / name, ignored);
  }
  ::closedir(listing);
}

}  // namespace runoff
