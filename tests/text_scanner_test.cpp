// Differential test: the scanner must read exactly what `std::istream >>` reads,
// value for value and bit for bit, including where a read fails and what it leaves
// for the next read. Every input is read as a file in chunks of several sizes, so
// that numbers cut by a chunk seam are covered too.
#include "text_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace runoff {

namespace {

// Chooses the type that a read asks for, and so which scanner function is set against >>.
enum class Kind { Int, Float, Double };

// The result of one read. Comparing bits rather than values tells -0 from 0 and lets equal NaN
// patterns match, which == on floating-point values would not do.
struct Outcome {
  bool ok;
  unsigned long long bits;  // the value's bit pattern, widened
  bool operator==(const Outcome&) const = default;
};

// Prints the bits in hexadecimal. Three Int reads of "42" give "ok:2a fail:309 fail:309 ": 2a is
// 42, and 309 is the sentinel 777, left alone because the input had ended.
std::string Describe(const std::vector<Outcome>& outcomes) {
  std::ostringstream text;
  for (const Outcome& o : outcomes) text << (o.ok ? "ok:" : "fail:") << std::hex << o.bits << ' ';
  return text.str();
}

// Gives the reference results. A failed read may still store something: >> into an int stores 0
// for "abc" and 2147483647 for "2147483648". Later reads on the failed stream leave the sentinel,
// so the bits also show which kind of failure it was.
std::vector<Outcome> ReadWithStream(const std::string& input, const std::vector<Kind>& kinds) {
  std::istringstream in(input);
  std::vector<Outcome> outcomes;
  for (Kind kind : kinds) {
    // Sentinels show whether a failed read touched the value.
    if (kind == Kind::Int) {
      int v = 777;
      bool ok = static_cast<bool>(in >> v);
      outcomes.push_back({ok, std::bit_cast<unsigned>(v)});
    } else if (kind == Kind::Float) {
      float v = 777.0f;
      bool ok = static_cast<bool>(in >> v);
      outcomes.push_back({ok, std::bit_cast<unsigned>(v)});
    } else {
      double v = 777.0;
      bool ok = static_cast<bool>(in >> v);
      outcomes.push_back({ok, std::bit_cast<unsigned long long>(v)});
    }
  }
  return outcomes;
}

// Mirrors ReadWithStream step by step, with the same sentinels; a different start value here would
// make untouched values compare as unequal. The scanner comes from the caller, already opened, so
// the same loop serves text in memory and files.
std::vector<Outcome> ReadWithScanner(TextScanner& scanner, const std::vector<Kind>& kinds) {
  std::vector<Outcome> outcomes;
  for (Kind kind : kinds) {
    if (kind == Kind::Int) {
      int v = 777;
      bool ok = ScanInt(scanner, v);
      outcomes.push_back({ok, std::bit_cast<unsigned>(v)});
    } else if (kind == Kind::Float) {
      float v = 777.0f;
      bool ok = ScanFloat(scanner, v);
      outcomes.push_back({ok, std::bit_cast<unsigned>(v)});
    } else {
      double v = 777.0;
      bool ok = ScanDouble(scanner, v);
      outcomes.push_back({ok, std::bit_cast<unsigned long long>(v)});
    }
  }
  return outcomes;
}

// Tricky tokens; each is read in several kind sequences below.
const std::vector<std::string> kInputs = {
    "0", "-0", "+0", "42", "-42", "+42", "007", "12.5", "-12.5e3", "1e5", "1E5", "1e+5",
    "1e-5", "1e", "1e+", "1e-", "e5", ".5", "-.5", "+.5", "5.", ".", "-", "+", "+-1",
    "--1", "1.5.3", "1e5e3", "1e5.2", "1.e3", "0.000001234", "123456789012345678901234567890",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "9223372036854775807",
    "9223372036854775808", "-9223372036854775809", "99999999999999999999",
    "3.4028235e38", "3.4028236e38", "3.5e38", "-3.5e38", "1e39", "1e309", "-1e309",
    "1.7976931348623157e308", "1.7976931348623159e308", "1e-38", "1e-45", "1e-46",
    "1e-320", "1e-400", "-1e-400", "4.9406564584124654e-324", "2.4703282292062328e-324",
    "nan", "NaN", "inf", "-inf", "infinity", "0x1p3", "0x10", "1,5", "1;2", "abc",
    "0.1000000000000000055511151231257827021181583404541015625",
    "0.100000001490116119384765625", "16777217", "16777217.0000000001",
    "1.00000005960464477539062500000000000000000001",
    "000000000000000000000000000000000000000001.5e0000000000000000000000003",
    " \t\r\n 3 \r\n", "7\r\n8\r\n", "1\t2\t3", "\v\f9", "", "   ", "12abc", "5 6 7 8",
    "-7e-3x", "2.5e-3 -4 .5 1e2", "1.e", "0e0", "0e", "00.00e-00",
};

// Mixed kinds test what a read leaves behind. With Int, Float, Int, the input "12.5" gives 12,
// then 0.5 from the remaining ".5", then a failure at the end.
const std::vector<std::vector<Kind>> kSequences = {
    {Kind::Int, Kind::Int, Kind::Int},
    {Kind::Float, Kind::Float, Kind::Float},
    {Kind::Double, Kind::Double, Kind::Double},
    {Kind::Int, Kind::Float, Kind::Int},
    {Kind::Int, Kind::Double, Kind::Double},
    {Kind::Float, Kind::Int, Kind::Double},
};

// mkstemp fills in the name and opens the file, and fclose also closes the descriptor that fdopen
// took over. The caller removes the file.
std::string WriteTemporary(const std::string& text) {
  char name[] = "/tmp/scanner_test_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  FILE* file = fdopen(fd, "wb");
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  return name;
}

// Compares one input six times with the stream's results: once in memory and once for each of five
// chunk sizes. The scanner is new each time, since a failed state would carry over.
void ExpectSameAsStream(const std::string& input, const std::vector<Kind>& kinds) {
  std::vector<Outcome> expected = ReadWithStream(input, kinds);

  TextScanner inMemory;
  OpenTextScannerOnText(inMemory, input);
  std::vector<Outcome> got = ReadWithScanner(inMemory, kinds);
  EXPECT_EQ(got, expected) << "input \"" << input << "\" in memory: " << Describe(got)
                           << " expected " << Describe(expected);

  std::string path = WriteTemporary(input);
  // Size 1 puts a seam between every two characters; size 2 cuts "-42" into "-4" and "2"; 64 takes
  // most inputs whole.
  for (std::size_t chunk : {1, 2, 3, 7, 64}) {
    TextScanner fromFile;
    ASSERT_TRUE(OpenTextScanner(fromFile, path, chunk));
    got = ReadWithScanner(fromFile, kinds);
    CloseTextScanner(fromFile);
    EXPECT_EQ(got, expected) << "input \"" << input << "\" chunk " << chunk << ": "
                             << Describe(got) << " expected " << Describe(expected);
  }
  std::remove(path.c_str());
}

TEST(TextScanner, ReadsEveryTrickyTokenAsStreamExtractionDoes) {
  for (const std::string& input : kInputs) {
    for (const auto& kinds : kSequences) ExpectSameAsStream(input, kinds);
  }
}

// Eight pieces on each side of four separators make 256 inputs, each read in all six sequences.
// Without a separator two pieces can join into one number, as "1e" and "3" do in "1e3", or break
// off in the middle, as in "12.5.5".
TEST(TextScanner, ReadsTokenPairsAsStreamExtractionDoes) {
  // Two tokens glued or separated: what one read leaves must start the next.
  const std::vector<std::string> pieces = {"12.5", "1e", "-", ".5", "3", "nan", "7e-2", "+"};
  const std::vector<std::string> glue = {"", " ", "\r\n", "\t"};
  for (const auto& a : pieces) {
    for (const auto& g : glue) {
      for (const auto& b : pieces) {
        for (const auto& kinds : kSequences) ExpectSameAsStream(a + g + b, kinds);
      }
    }
  }
}

TEST(TextScanner, FailedStateSticks) {
  TextScanner scanner;
  OpenTextScannerOnText(scanner, "1 x 2");
  int v = 0;
  EXPECT_TRUE(ScanInt(scanner, v));
  EXPECT_FALSE(ScanInt(scanner, v));
  // The failed read of "x" may have stored a value of its own, so v gets a fresh one before the
  // read that must not touch it.
  v = 5;
  EXPECT_FALSE(ScanInt(scanner, v));
  EXPECT_EQ(v, 5);  // a read in the failed state leaves the value alone
}

TEST(TextScanner, MissingFileCannotBeOpened) {
  TextScanner scanner;
  EXPECT_FALSE(OpenTextScanner(scanner, "/nonexistent/file.dat"));
}

TEST(TextScanner, LongRandomNumberFileMatchesStream) {
  // A rain-like file with numbers of every form, read across many chunk seams.
  std::string text;
  // A fixed seed and unsigned arithmetic, which wraps around without error, give the same text on
  // every run, so a failure can be repeated.
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    unsigned r = next();
    char token[64];
    switch (r % 6) {
      case 0: std::snprintf(token, sizeof token, "%u", next() % 100000); break;
      case 1: std::snprintf(token, sizeof token, "%.3f", (next() % 100000) / 7.0); break;
      case 2: std::snprintf(token, sizeof token, "%.9e", (next() % 100000) / 13.0); break;
      case 3: std::snprintf(token, sizeof token, "-%.17g", (next() % 1000) / 3.0); break;
      case 4: std::snprintf(token, sizeof token, ".%u", next() % 1000); break;
      default: std::snprintf(token, sizeof token, "%.2fE-%u", (next() % 1000) / 9.0, next() % 40); break;
    }
    text += token;
    // Takes higher bits of r than the lowest ones, so the separator is not simply tied to the
    // token form chosen by r % 6.
    text += (r >> 8) % 3 == 0 ? "\r\n" : ((r >> 8) % 3 == 1 ? " " : "\t ");
  }
  std::vector<Kind> kinds;
  // One read more than the 20000 tokens, so the read at the end of input is compared too. There
  // are no Int reads: one would fail on a token such as ".5", and every read after it would then
  // only repeat the failed state.
  for (int i = 0; i < 20001; ++i) kinds.push_back(i % 5 == 0 ? Kind::Double : Kind::Float);
  std::vector<Outcome> expected = ReadWithStream(text, kinds);
  std::string path = WriteTemporary(text);
  for (std::size_t chunk : {5, 4096}) {
    TextScanner scanner;
    ASSERT_TRUE(OpenTextScanner(scanner, path, chunk));
    EXPECT_TRUE(ReadWithScanner(scanner, kinds) == expected) << "chunk " << chunk;
    CloseTextScanner(scanner);
  }
  std::remove(path.c_str());
}

}  // namespace

}  // namespace runoff
