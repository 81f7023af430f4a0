/*
 * Builds run folders for the post-processors, drives those programs through pipes and takes apart
 * what they print and draw. A test makes a folder, adds a discharge result and compares the
 * console with an echo built from the same numbers as the parameter file. An interactive run is
 * one RunningProgram handed from StartProgram through SendInput and ReadUntil to Finish. It
 * carries the pipe ends, the output so far and the exit status, with -1 marking a closed end. Each
 * started program should reach Finish, which closes the pipes and collects the child.
 */
#include "postprocess_fixture.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runoff {

namespace fs = std::filesystem;

// The two echo functions below repeat these fixed values as the programs print them, so a changed
// value must be changed there too.
std::string ParameterText(int columns, int rows, int days) {
  // 130.12349999 echoes as 130.123 only when read as a double (as a float it is
  // 130.1235046 and echoes 130.124).
  return std::to_string(columns) + "\n" + std::to_string(rows) +
         "\n130.12349999\n-12.5\n2\n3\n0.03125\n1e-05\n1234567.5\n33.3\n" +
         std::to_string(days) + "\n60\n4\n0.5\n0.355\n0.04\n0.96\n0.1\n3.7\n0.041\n13\n1.0\n";
}

std::string ImageEcho(int columns, int rows, int days) {
  // The text is compared byte for byte, spelling included. Numbers appear with six significant
  // digits: 1234567.5 becomes 1.23457e+06.
  return "Reading parameters for runoff simulation.\n"
         "1) Reading parameters for study area.\n"
         "  Number of col : " + std::to_string(columns) +
         "  Number of row : " + std::to_string(rows) + "\n"
         " Sorth West corner Longitude (degree) : 130.123 Latitude (deg) : -12.5\n"
         "2) Reading parameters for input data.\n"
         "  Number of col : 2  Number of row : 3\n"
         "  Input data grid size of x-direction : 0.03125\n"
         "  Input data grid size of y-direction : 1e-05\n"
         "  West corner longitude of input data : 1.23457e+06\n"
         "  South corner latitude of input data : 33.3\n"
         "3) Reading parameters for simuration duration.\n"
         "  Simulation duration (days) : " + std::to_string(days) + "\n"
         "\n";
}

std::string ExtractEcho(int columns, int rows, int days) {
  // Unlike the image program's echo, this one lacks the headings 1) and 2) and the empty line at
  // the end, but it does have heading 3).
  return "Reading parameters for runoff simulation.\n"
         "  Number of col : " + std::to_string(columns) +
         "  Number of row : " + std::to_string(rows) + "\n"
         " Sorth West corner Longitude (degree) : 130.123 Latitude (deg) : -12.5\n"
         "  Number of col : 2  Number of row : 3\n"
         "  Input data grid size of x-direction : 0.03125\n"
         "  Input data grid size of y-direction : 1e-05\n"
         "  West corner longitude of input data : 1.23457e+06\n"
         "  South corner latitude of input data : 33.3\n"
         "3) Reading parameters for simuration duration.\n"
         "  Simulation duration (days) : " + std::to_string(days) + "\n";
}

PostprocessFolder MakePostprocessFolder(const std::string& label, const std::string& parameters) {
  PostprocessFolder folder;
  folder.root = MakeScratchFolder(label);
  folder.output = folder.root + "/output";
  MakeFolder(folder.output);
  // The parameter file lies one level above output/, where the programs run.
  WriteTextFile(folder.root + "/param-event.dat", parameters);
  return folder;
}

void WriteDischarge(const PostprocessFolder& folder, const std::vector<float>& values) {
  WriteFloat32File(folder.output + "/dischargeHourly.bin", values);
}

RunningProgram StartProgram(const std::string& program, const std::string& folder) {
  ChildProgram child = StartChild({program}, folder);
  RunningProgram running;
  // The process number and both pipe ends are carried over as plain numbers. From here on
  // CloseInput and Finish close them.
  running.pid = child.pid;
  running.input = child.input;
  running.output = child.output;
  return running;
}

void SendInput(RunningProgram& running, const std::string& text) { SendAll(running.input, text); }

void CloseInput(RunningProgram& running) {
  if (running.input >= 0) close(running.input);
  // Setting -1 makes a second call harmless. Closing the same number twice could hit a descriptor
  // opened in the meantime.
  running.input = -1;
}

namespace {

// Waits up to milliseconds for output; false at the end of the output.
bool CollectSome(RunningProgram& running, int milliseconds) {
  if (running.output < 0) return false;
  pollfd entry{running.output, POLLIN, 0};
  int ready = poll(&entry, 1, milliseconds);
  // A timeout (0) and a failed poll (-1) both count as "nothing yet". The callers' own time limits
  // end their loops.
  if (ready <= 0) return true;
  char chunk[65536];
  ssize_t n = read(running.output, chunk, sizeof chunk);
  // A hang-up also makes poll return, and read then gives what is left before it gives 0. A read
  // error is treated like the end of the output.
  if (n <= 0) {
    close(running.output);
    running.output = -1;
    return false;
  }
  running.collected.append(chunk, static_cast<std::size_t>(n));
  return true;
}

void Reap(RunningProgram& running) {
  // A child can be collected only once, so a repeated call leaves the stored status alone.
  if (running.exited || running.pid <= 0) return;
  int status = 0;
  if (waitpid(running.pid, &status, 0) != running.pid) return;
  running.exited = true;
  // An end by a signal gives -1, which no ordinary exit status (0 to 255) can be.
  running.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  // The steady clock keeps the time limits right when the system time is changed during a run.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool ReadUntil(RunningProgram& running, const std::string& text, double timeoutSeconds) {
  auto start = std::chrono::steady_clock::now();
  // The whole collected text is searched each time, so a text split over two reads is found, as is
  // one that arrived during an earlier call.
  while (running.collected.find(text) == std::string::npos) {
    if (SecondsSince(start) > timeoutSeconds) return false;
    if (!CollectSome(running, 20)) return running.collected.find(text) != std::string::npos;
  }
  return true;
}

bool ExitsWithin(RunningProgram& running, double timeoutSeconds) {
  // Standard output closes when the program ends.
  auto start = std::chrono::steady_clock::now();
  // The input stays open here, so a program waiting for more of it runs into the limit. After a
  // false result the child is not yet collected and Finish is still needed.
  while (running.output >= 0) {
    if (SecondsSince(start) > timeoutSeconds) return false;
    CollectSome(running, 20);
  }
  Reap(running);
  return true;
}

ProgramResult Finish(RunningProgram& running) {
  // Closing the input first lets a program that is still reading see the end of its input instead
  // of waiting on.
  CloseInput(running);
  auto start = std::chrono::steady_clock::now();
  // The output is drained before the child is waited for. A child blocked on a full pipe would
  // otherwise never end, and waitpid would wait with it.
  while (CollectSome(running, 50)) {
    if (SecondsSince(start) > kHangSeconds) {
      // SIGKILL cannot be caught, so the wait in Reap comes to an end and the status becomes -1.
      kill(running.pid, SIGKILL);
      break;
    }
  }
  // The descriptor is still open only after the break above, since CollectSome closes it at the
  // normal end.
  if (running.output >= 0) close(running.output);
  running.output = -1;
  Reap(running);
  return {running.status, running.collected};
}

KeyWaitResult RunWatchingKeyWait(const std::string& program, const std::string& folder,
                                 const std::string& input) {
  KeyWaitResult outcome;
  RunningProgram running = StartProgram(program, folder);
  SendInput(running, input);
  // A program that stops without a wait ends on its own although its input stays
  // open; one that waits sits in a read of its input, which the kernel shows.
  const auto start = std::chrono::steady_clock::now();
  while (running.output >= 0 && !WaitsForInput(running.pid) && SecondsSince(start) < kHangSeconds) {
    CollectSome(running, 20);
  }
  // The loop may also have ended through the time limit, so the wait is checked again instead of
  // being taken for granted.
  outcome.waitedForKey = running.output >= 0 && WaitsForInput(running.pid);
  if (outcome.waitedForKey) SendInput(running, "k");
  outcome.result = Finish(running);
  return outcome;
}

Picture ReadPicture(const std::string& path) {
  Picture picture;
  std::string bytes = ReadWholeFile(path);
  // Header: "P6\n" W " " H "\n255\n".
  std::size_t sizeEnd = bytes.find('\n', 3);
  // The search for the first line feed starts at 3, past "P6" and its own. Without the npos test,
  // npos + 1 would wrap to 0 and the search would start over at the top.
  std::size_t end = sizeEnd == std::string::npos ? std::string::npos : bytes.find('\n', sizeEnd + 1);
  // A file with too few header lines gives an empty picture of size 0 x 0, which the tests' header
  // comparisons reject.
  if (end == std::string::npos) return picture;
  picture.header = bytes.substr(0, end + 1);
  std::sscanf(bytes.c_str() + 3, "%d %d", &picture.width, &picture.height);
  // Everything after the header is taken as it is, because pixel bytes may happen to equal a line
  // feed.
  picture.pixels = bytes.substr(end + 1);
  return picture;
}

Rgb CellColour(const Picture& picture, int cellColumn, int cellRow) {
  auto at = [&](int x, int y) {
    // Pixels are stored row by row with three bytes each. In a picture 20 wide, x = 15 and y = 10
    // start at (200 + 15) x 3 = 645.
    std::size_t offset = (static_cast<std::size_t>(y) * picture.width + x) * 3;
    // A pixel past the end of the data gets a colour no byte can give, so a picture cut short
    // matches no expected colour.
    if (offset + 3 > picture.pixels.size()) return Rgb{-1, -1, -1};
    // Plain char may be signed, in which case a byte of 252 would be read as -4.
    return Rgb{static_cast<unsigned char>(picture.pixels[offset]),
               static_cast<unsigned char>(picture.pixels[offset + 1]),
               static_cast<unsigned char>(picture.pixels[offset + 2])};
  };
  Rgb first = at(cellColumn * 5, cellRow * 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (!(at(cellColumn * 5 + x, cellRow * 5 + y) == first)) return {-1, -1, -1};
  return first;
}

std::string Sha256Hex(const std::string& bytes) {
  static constexpr std::array<std::uint32_t, 64> k = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message = bytes;
  const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The padding fills whole 64-byte blocks: one marker byte, zeros up to 56 and an 8-byte length.
  // A 3-byte text gets 52 zeros and fits one block, while a 56-byte text spills into a second.
  message += static_cast<char>(0x80);
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bitLength >> (8 * i)) & 0xff);
  auto rotate = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      for (int b = 0; b < 4; ++b) {
        // The bytes go in with the highest first. The cast keeps a byte of 0x80 or more from being
        // sign-extended over the bytes already placed.
        w[i] = (w[i] << 8) | static_cast<unsigned char>(message[block + 4 * i + b]);
      }
    }
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
      std::uint32_t s1 = rotate(v[4], 6) ^ rotate(v[4], 11) ^ rotate(v[4], 25);
      std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      std::uint32_t t1 = v[7] + s1 + choice + k[i] + w[i];
      std::uint32_t s0 = rotate(v[0], 2) ^ rotate(v[0], 13) ^ rotate(v[0], 22);
      std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      std::uint32_t t2 = s0 + majority;
      // All eight new values are computed from the old ones before v is replaced. Assigning them
      // one by one would feed changed values into the later ones.
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  char digits[9];
  for (std::uint32_t word : h) {
    // Eight digits with leading zeros per word keep the result at 64 characters. The buffer's
    // ninth byte is for the terminating zero.
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that does not exist gives an empty list, since the iterator would throw. Subfolders
  // are listed along with files.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The order in which a directory is walked is unspecified, so the names are sorted to make them
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace runoff
