#include "text_scanner.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace runoff {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves the unread text to the front of the buffer and appends the next chunk of
// the file. Returns false when nothing more can come.
bool Refill(TextScanner& scanner) {
  if (scanner.endOfInput) return false;
  std::size_t unread = scanner.filled - scanner.position;
  if (scanner.position > 0) {
    std::memmove(scanner.buffer.data(), scanner.buffer.data() + scanner.position, unread);
    scanner.position = 0;
    scanner.filled = unread;
  }
  if (scanner.buffer.size() - scanner.filled < scanner.chunkSize) {
    scanner.buffer.resize(scanner.filled + scanner.chunkSize);
  }
  for (;;) {
    ssize_t got = ::read(scanner.fileDescriptor, scanner.buffer.data() + scanner.filled,
                         scanner.buffer.size() - scanner.filled);
    if (got > 0) {
      scanner.filled += static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    scanner.endOfInput = true;  // end of file, or a read error ends the text as a stream would
    return false;
  }
}

// The sentry of formatted input: skips white space; false at the end of the text.
bool SkipSpace(TextScanner& scanner) {
  for (;;) {
    while (scanner.position < scanner.filled && IsSpace(scanner.buffer[scanner.position])) {
      ++scanner.position;
    }
    if (scanner.position < scanner.filled) return true;
    if (!Refill(scanner)) return false;
  }
}

// Length of the prefix of text that integer extraction consumes: an optional sign,
// then decimal digits.
struct IntSpan {
  std::size_t length;
  bool negative;
  std::size_t digitsBegin;
};

IntSpan MeasureInt(const char* text, std::size_t size) {
  IntSpan span{0, false, 0};
  std::size_t i = 0;
  if (i < size && (text[i] == '+' || text[i] == '-')) {
    span.negative = text[i] == '-';
    ++i;
  }
  span.digitsBegin = i;
  while (i < size && IsDigit(text[i])) ++i;
  span.length = i;
  return span;
}

// Length of the prefix that floating-point extraction consumes: an optional sign,
// digits with at most one decimal point, and an exponent marker (only after a
// digit) with an optional sign and digits. Nothing else is taken: no "inf", "nan"
// or hexadecimal form.
std::size_t MeasureReal(const char* text, std::size_t size) {
  std::size_t i = 0;
  if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
  bool mantissa = false, point = false, exponent = false;
  while (i < size) {
    char c = text[i];
    if (IsDigit(c)) {
      mantissa = true;
      ++i;
    } else if (c == '.' && !point && !exponent) {
      point = true;
      ++i;
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
      exponent = true;
      ++i;
      if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    } else {
      break;
    }
  }
  return i;
}

// Runs measure over the unread text, refilling while the measured prefix reaches the
// end of the buffer, so that a number is never cut at a chunk seam.
template <typename Measure>
auto MeasureWhole(TextScanner& scanner, Measure measure) {
  for (;;) {
    const char* text = scanner.buffer.data() + scanner.position;
    std::size_t size = scanner.filled - scanner.position;
    auto span = measure(text, size);
    std::size_t length;
    if constexpr (std::is_same_v<decltype(span), IntSpan>) {
      length = span.length;
    } else {
      length = span;
    }
    if (length < size || scanner.endOfInput || !Refill(scanner)) return span;
  }
}

template <typename Real>
Real ParseRealFallback(const char* text, std::size_t length, bool& ok) {
  // Only reached for values beyond the range of Real: strto* then gives the
  // saturated or underflowed value that stream extraction is built on.
  std::string copy(text, length);
  char* stop = nullptr;
  Real value;
  if constexpr (std::is_same_v<Real, float>) {
    value = std::strtof(copy.c_str(), &stop);
  } else {
    value = std::strtod(copy.c_str(), &stop);
  }
  if (stop == copy.c_str() || *stop != '\0') {
    ok = false;
    return Real(0);
  }
  if (value == std::numeric_limits<Real>::infinity()) {
    ok = false;
    return std::numeric_limits<Real>::max();
  }
  if (value == -std::numeric_limits<Real>::infinity()) {
    ok = false;
    return -std::numeric_limits<Real>::max();
  }
  ok = true;
  return value;
}

template <typename Real>
bool ScanReal(TextScanner& scanner, Real& value) {
  if (scanner.failed) return false;
  if (!SkipSpace(scanner)) {
    scanner.failed = true;
    return false;
  }
  std::size_t length = MeasureWhole(scanner, MeasureReal);
  const char* text = scanner.buffer.data() + scanner.position;
  scanner.position += length;

  bool negative = false;
  std::size_t begin = 0;
  if (length > 0 && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    begin = 1;
  }
  Real parsed{};
  auto [stop, error] = std::from_chars(text + begin, text + length, parsed,
                                       std::chars_format::general);
  bool ok;
  if (error == std::errc::result_out_of_range && stop == text + length) {
    value = ParseRealFallback<Real>(text, length, ok);
  } else if (error != std::errc() || stop != text + length) {
    value = Real(0);  // no number, or an incomplete exponent such as "1e"
    ok = false;
  } else {
    value = negative ? -parsed : parsed;
    ok = true;
  }
  if (!ok) scanner.failed = true;
  return ok;
}

}  // namespace

TextScanner::TextScanner(TextScanner&& other) noexcept
    : fileDescriptor(other.fileDescriptor),
      buffer(std::move(other.buffer)),
      position(other.position),
      filled(other.filled),
      chunkSize(other.chunkSize),
      endOfInput(other.endOfInput),
      failed(other.failed) {
  other.fileDescriptor = -1;
}

TextScanner& TextScanner::operator=(TextScanner&& other) noexcept {
  if (this != &other) {
    CloseTextScanner(*this);
    fileDescriptor = other.fileDescriptor;
    buffer = std::move(other.buffer);
    position = other.position;
    filled = other.filled;
    chunkSize = other.chunkSize;
    endOfInput = other.endOfInput;
    failed = other.failed;
    other.fileDescriptor = -1;
  }
  return *this;
}

TextScanner::~TextScanner() {
  if (fileDescriptor >= 0) ::close(fileDescriptor);
}

bool OpenTextScanner(TextScanner& scanner, const std::string& path, std::size_t chunkSize) {
  scanner = TextScanner{};
  scanner.fileDescriptor = ::open(path.c_str(), O_RDONLY);
  if (scanner.fileDescriptor < 0) return false;
  scanner.chunkSize = chunkSize > 0 ? chunkSize : 1;
  return true;
}

void OpenTextScannerOnText(TextScanner& scanner, std::string_view text) {
  scanner = TextScanner{};
  scanner.buffer.assign(text.begin(), text.end());
  scanner.filled = scanner.buffer.size();
  scanner.endOfInput = true;
}

void CloseTextScanner(TextScanner& scanner) {
  if (scanner.fileDescriptor >= 0) ::close(scanner.fileDescriptor);
  scanner.fileDescriptor = -1;
  scanner.buffer = {};
  scanner.position = scanner.filled = 0;
}

bool ScanInt(TextScanner& scanner, int& value) {
  if (scanner.failed) return false;
  if (!SkipSpace(scanner)) {
    scanner.failed = true;
    return false;
  }
  IntSpan span = MeasureWhole(scanner, MeasureInt);
  const char* text = scanner.buffer.data() + scanner.position;
  scanner.position += span.length;
  if (span.length == span.digitsBegin) {  // a sign alone, or no digit at all
    value = 0;
    scanner.failed = true;
    return false;
  }
  // Extraction reads a long and then narrows it: beyond int the value saturates.
  constexpr unsigned long long positiveLimit = LLONG_MAX;
  const unsigned long long limit = span.negative ? positiveLimit + 1 : positiveLimit;
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (std::size_t i = span.digitsBegin; i < span.length && !overflow; ++i) {
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (limit - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  const unsigned long long intLimit =
      span.negative ? static_cast<unsigned long long>(INT_MAX) + 1 : INT_MAX;
  if (overflow || magnitude > intLimit) {
    value = span.negative ? INT_MIN : INT_MAX;
    scanner.failed = true;
    return false;
  }
  value = span.negative ? static_cast<int>(-static_cast<long long>(magnitude))
                        : static_cast<int>(magnitude);
  return true;
}

bool ScanFloat(TextScanner& scanner, float& value) { return ScanReal(scanner, value); }

bool ScanDouble(TextScanner& scanner, double& value) { return ScanReal(scanner, value); }

bool ScanWord(TextScanner& scanner, std::string& word) {
  if (scanner.failed) return false;
  if (!SkipSpace(scanner)) {
    scanner.failed = true;
    return false;
  }
  word.clear();
  for (;;) {
    while (scanner.position < scanner.filled && !IsSpace(scanner.buffer[scanner.position])) {
      word += scanner.buffer[scanner.position++];
    }
    if (scanner.position < scanner.filled || !Refill(scanner)) return true;
  }
}

bool AtEndOfText(TextScanner& scanner) { return scanner.failed || !SkipSpace(scanner); }

}  // namespace runoff
