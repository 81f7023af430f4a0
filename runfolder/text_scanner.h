// Formatted number extraction from text, the way `std::istream >> value` does it in
// the "C" locale, but over a large buffer and without stream overhead.
//
// Every Scan* call behaves like one `>>` into an int, a float or a double:
// white space (blank, \t, \n, \v, \f, \r) is skipped, then the longest prefix that
// formatted extraction accepts is consumed, so "12.5" read as an int gives 12 and
// leaves ".5" for the next read. A failed read (no number, an incomplete exponent
// such as "1e", "nan", "inf", an out-of-range value, or the end of the text) puts
// the scanner into a failed state that every later read keeps, as a stream's
// failbit does. Values are converted straight into the target type (a float is
// never rounded through a double).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runoff {

struct TextScanner {
  int fileDescriptor = -1;
  std::vector<char> buffer;
  std::size_t position = 0;   // next unread character in buffer
  std::size_t filled = 0;     // characters of buffer that hold text
  std::size_t chunkSize = 0;  // bytes asked for per read of the file
  bool endOfInput = false;    // no more text will come after buffer[filled)
  bool failed = false;

  // The scanner owns its file: a stop while it is open closes it on the way out.
  TextScanner() = default;
  TextScanner(TextScanner&& other) noexcept;
  TextScanner& operator=(TextScanner&& other) noexcept;
  ~TextScanner();
};

// Opens a file for scanning; false when it cannot be opened. chunkSize is the
// size of each file read (small values are for tests of the chunk seams).
bool OpenTextScanner(TextScanner& scanner, const std::string& path,
                     std::size_t chunkSize = std::size_t{1} << 20);
// Scans text held in memory (copied).
void OpenTextScannerOnText(TextScanner& scanner, std::string_view text);
void CloseTextScanner(TextScanner& scanner);

// Each returns true when the read succeeded, like `static_cast<bool>(in >> value)`.
// As with a stream, a read that finds no number sets value to 0, an out-of-range
// number sets it to the nearest limit, and a read in the failed state leaves it alone.
bool ScanInt(TextScanner& scanner, int& value);
bool ScanFloat(TextScanner& scanner, float& value);
bool ScanDouble(TextScanner& scanner, double& value);

// Like `>> std::string`: skips white space and takes the characters up to the next
// white space; false at the end of the text.
bool ScanWord(TextScanner& scanner, std::string& word);

// True when only white space remains (or the scanner has failed).
bool AtEndOfText(TextScanner& scanner);

}  // namespace runoff
