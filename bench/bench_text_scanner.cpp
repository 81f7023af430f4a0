// Reads a generated rain file (default 60 MB) once with std::ifstream >> and once
// with the TextScanner and prints both times and the speed-up. Both must give the
// same sum of values, bit for bit.
//   bench_text_scanner [megabytes] [path]
#include "text_scanner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace runoff;

namespace {

// Writes blocks of one heading line of six integers and 1000 values, 20 to a line. The size is
// checked between blocks only, so the file ends with a whole block and can run slightly past the
// size asked for.
void WriteRainLikeFile(const std::string& path, long long megabytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  unsigned state = 1;
  long long written = 0;
  int day = 1, hour = 1;
  char line[64];
  while (written < megabytes * 1000000) {
    written += std::fprintf(file, "2020 7 %d %d 0 0\n", day, hour);
    if (++hour > 24) { hour = 1; ++day; }
    for (int v = 0; v < 1000; ++v) {
      // The fixed start state and the wrap-around of unsigned arithmetic give the same values on
      // every run, from 0.000 to 49.999.
      state = state * 1103515245u + 12345u;
      int n = std::snprintf(line, sizeof line, "%.3f%c", (state >> 8) % 50000 / 1000.0,
                            v % 20 == 19 ? '\n' : ' ');
      std::fwrite(line, 1, n, file);
      written += n;
    }
  }
  std::fclose(file);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  long long megabytes = argc > 1 ? std::atoll(argv[1]) : 60;
  std::string path = argc > 2 ? argv[2] : "/tmp/bench_rain.dat";
  WriteRainLikeFile(path, megabytes);

  auto start = std::chrono::steady_clock::now();
  std::ifstream in(path);
  double streamSum = 0;
  long long streamCount = 0;
  for (;;) {
    int heading[6];
    for (int& h : heading) in >> h;
    // At the end of the file a heading read fails, and the failed stream ends the loop here,
    // before another value is counted.
    if (!in) break;
    float value;
    // The count goes up only after a successful read, and each float is added to a double in file
    // order, as below, so the two sums can be compared exactly.
    for (int v = 0; v < 1000 && in >> value; ++v, ++streamCount) streamSum += value;
  }
  double streamSeconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  TextScanner scanner;
  OpenTextScanner(scanner, path);
  double scanSum = 0;
  long long scanCount = 0;
  for (;;) {
    int heading[6];
    bool ok = true;
    for (int& h : heading) ok = ScanInt(scanner, h);
    if (!ok) break;
    float value;
    for (int v = 0; v < 1000 && ScanFloat(scanner, value); ++v, ++scanCount) scanSum += value;
  }
  CloseTextScanner(scanner);
  double scanSeconds = Seconds(start);

  std::printf("file: %lld MB, %lld values\n", megabytes, scanCount);
  std::printf("std::ifstream >>: %.3f s (%.1f MB/s)\n", streamSeconds, megabytes / streamSeconds);
  std::printf("TextScanner:      %.3f s (%.1f MB/s)\n", scanSeconds, megabytes / scanSeconds);
  std::printf("speed-up: %.2f x\n", streamSeconds / scanSeconds);
  // Removed before the comparison, so that the return on a mismatch leaves no file behind either.
  std::remove(path.c_str());
  if (streamSum != scanSum || streamCount != scanCount) {
    std::printf("MISMATCH: sums %.17g vs %.17g\n", streamSum, scanSum);
    return 1;
  }
  return 0;
}
