// The post-processors' formulas and formats as functions: the colour index and
// ramp, the file names, the series line, and the discharge reader's stream states.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "colour_ramp.h"
#include "discharge_extract.h"
#include "discharge_image.h"
#include "discharge_reader.h"
#include "test_support.h"

namespace runoff {

namespace {

// One expectation shared by the index and the ramp: value goes through ColourIndex, and the index
// that comes out, not the expected one, goes on into ColourRamp.
struct IndexCase {
  float value;
  int index;
  Colour colour;
};

// The expected indexes follow 255 times the square root of value's share of the range, cut down to
// a whole number. For 6.25 the share is 0.0625, the root 0.25 and the product 63.75, so 63. For
// 150 the root of 1.5 gives 312.3: a value above the maximum is not clamped to 255 but keeps its
// own index, which the ramp paints like 191.
TEST(ColourScale, WorkedExamplesWithMinimumZeroAndMaximumHundred) {
  const IndexCase cases[] = {
      {-1.0f, -999, {0, 0, 0}},       {0.0f, 0, {0, 0, 252}},
      {6.25f, 63, {0, 252, 252}},     {25.0f, 127, {0, 252, 0}},
      {56.25f, 191, {252, 252, 0}},   {100.0f, 255, {252, 0, 0}},
      {150.0f, 312, {252, 252, 0}},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.value);
    const int index = ColourIndex(c.value, 0.0f, 100.0f);
    EXPECT_EQ(index, c.index);
    const Colour colour = ColourRamp(index);
    EXPECT_EQ(colour.red, c.colour.red);
    EXPECT_EQ(colour.green, c.colour.green);
    EXPECT_EQ(colour.blue, c.colour.blue);
  }
}

// The inputs sit on the edge between two indexes, where the last bit decides. 0.01384083 of 100
// has a root of about 0.0117647, which is 3/255, so the product lands on 3 or a hair below it, and
// the cut to an int turns that hair into a whole step. Changing float to double anywhere in the
// formula can break these lines while the round values above still pass.
TEST(ColourScale, SquareRootIsRoundedToSinglePrecisionBeforeTheProduct) {
  // With the square root kept in double these give 2 and 4.
  EXPECT_EQ(ColourIndex(0.01384083f, 0.0f, 100.0f), 3);
  EXPECT_EQ(ColourIndex(0.0384467505f, 0.0f, 100.0f), 5);
  // Differences in single precision: with 2.5 and 0.001 as typed.
  EXPECT_EQ(ColourIndex(0.00103843142f, 0.001f, 2.5f), 0);
  EXPECT_EQ(ColourIndex(0.00238352944f, 0.001f, 2.5f), 6);
}

// A value outside the formula's reach must come out negative, since the ramp paints negative
// indexes black. Converting a NaN, an infinity or a float too large for int is undefined in C++,
// so such a value has to be caught before the cast. Only -9999 is held to exactly -999 here; the
// others may give any negative index.
TEST(ColourScale, ValuesWithoutAColourAreBlack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(ColourIndex(-9999.0f, 0.0f, 100.0f), -999);
  EXPECT_LT(ColourIndex(0.5f, 1.0f, 100.0f), 0);  // below the minimum
  EXPECT_LT(ColourIndex(nan, 0.0f, 100.0f), 0);
  EXPECT_LT(ColourIndex(inf, 0.0f, 100.0f), 0);
  EXPECT_LT(ColourIndex(1e30f, 0.0f, 1e-10f), 0);  // far beyond an int
}

TEST(ColourScale, RampBandEdges) {
  struct RampCase {
    int index;
    Colour colour;
  };
  // The ramp has four bands of 64 indexes, and one channel moves by 4 per index in each: green
  // rises, blue falls, red rises, green falls. A band starts with the colour that ended the one
  // before, so 63 and 64 are equal, and 65 gives blue 252 - 4 = 248. Past 255 the colour jumps
  // from red back to yellow. The lowest int is written as a difference because 2147483648 itself
  // does not fit an int.
  const RampCase cases[] = {
      {-1, {0, 0, 0}},       {-2147483647 - 1, {0, 0, 0}}, {1, {0, 4, 252}},
      {63, {0, 252, 252}},   {64, {0, 252, 252}},          {65, {0, 252, 248}},
      {127, {0, 252, 0}},    {128, {0, 252, 0}},           {129, {4, 252, 0}},
      {191, {252, 252, 0}},  {192, {252, 252, 0}},         {193, {252, 248, 0}},
      {255, {252, 0, 0}},    {256, {252, 252, 0}},         {100000, {252, 252, 0}},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.index);
    const Colour colour = ColourRamp(c.index);
    EXPECT_EQ(colour.red, c.colour.red);
    EXPECT_EQ(colour.green, c.colour.green);
    EXPECT_EQ(colour.blue, c.colour.blue);
  }
}

// Four is a minimum width, filled with spaces on the left: 10000 keeps all five digits and makes
// the name longer.
TEST(PostprocessFileNames, PicturesAreNumberedInAFieldOfFour) {
  EXPECT_EQ(ImageFileName(1), "./image/   1_discharge.ppm");
  EXPECT_EQ(ImageFileName(24), "./image/  24_discharge.ppm");
  EXPECT_EQ(ImageFileName(9999), "./image/9999_discharge.ppm");
  EXPECT_EQ(ImageFileName(10000), "./image/10000_discharge.ppm");
}

// The first two cases are mirror images, so swapping column and row fails both; equal numbers
// could not show it.
TEST(PostprocessFileNames, SeriesFileNamesTheColumnFirst) {
  EXPECT_EQ(SeriesFileName({12, 7}), "./12-7_discharge.dat");
  EXPECT_EQ(SeriesFileName({7, 12}), "./7-12_discharge.dat");
  EXPECT_EQ(SeriesFileName({1, 1}), "./1-1_discharge.dat");
}

// Six significant digits without trailing zeros, as printf's %g writes them. The exponent form
// starts below 1e-4 and at 1e6, hence the pairs on either side: 0.0001 and 1e-05, 123456 and
// 1.23457e+06.
TEST(SeriesLine, SixDigitGeneralNotation) {
  EXPECT_EQ(SeriesLine(1, -9999.0f), "1 -9999\n");
  EXPECT_EQ(SeriesLine(5, 1.2162899f), "5 1.21629\n");
  EXPECT_EQ(SeriesLine(72, 0.0f), "72 0\n");
  EXPECT_EQ(SeriesLine(3, 0.0001f), "3 0.0001\n");
  EXPECT_EQ(SeriesLine(3, 0.00001f), "3 1e-05\n");
  EXPECT_EQ(SeriesLine(4, 123456.0f), "4 123456\n");
  EXPECT_EQ(SeriesLine(4, 1234567.0f), "4 1.23457e+06\n");
  EXPECT_EQ(SeriesLine(10008, 2.5f), "10008 2.5\n");
}

// The reader works on "./dischargeHourly.bin", so these tests run in a scratch folder.
class DischargeReader : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so the old one is saved before the move,
  // and tests of this fixture must not run at the same time as others in one process.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    folder_ = MakeScratchFolder("reader");
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Leave the folder before deleting it; otherwise the process would be left in a directory that
    // is gone.
    std::filesystem::current_path(previous_);
    RemoveTree(folder_);
  }
  std::filesystem::path previous_;
  std::string folder_;
};

TEST_F(DischargeReader, ReadsValuesInFileOrderAcrossBlocks) {
  // More than one 1 MiB block, so that values straddle the block seam too.
  std::vector<float> values;
  // 300001 floats take 1,200,004 bytes, more than the 1,048,576 of one block. Halves of such small
  // integers are exact in a float, so the values can be compared for equality.
  for (int i = 0; i < 300001; ++i) values.push_back(static_cast<float>(i) * 0.5f);
  WriteFloat32File("dischargeHourly.bin", values);
  DischargeStream stream;
  ASSERT_TRUE(OpenDischargeResult(stream));
  float value = -1.0f;
  for (int i = 0; i < 300001; ++i) {
    ASSERT_TRUE(ReadDischargeValue(stream, value));
    ASSERT_EQ(value, values[i]) << i;
  }
  EXPECT_FALSE(ReadDischargeValue(stream, value));
  CloseDischargeResult(stream);
}

// The file holds 10 bytes: two whole floats and half of a third. The third read fails, and the
// failure stays with the stream, even through closing and opening again; only a new
// DischargeStream starts clean. Code that reopens a file after a short read therefore needs a
// fresh object.
TEST_F(DischargeReader, AShortReadFailsTheStreamAndTheNextOpening) {
  WriteFloat32File("dischargeHourly.bin", {1.0f, 2.0f});
  std::string bytes = ReadWholeFile("dischargeHourly.bin");
  WriteTextFile("dischargeHourly.bin", bytes + std::string("\x01\x02", 2));
  DischargeStream stream;
  ASSERT_TRUE(OpenDischargeResult(stream));
  float value = 0.0f;
  EXPECT_TRUE(ReadDischargeValue(stream, value));
  EXPECT_TRUE(ReadDischargeValue(stream, value));
  EXPECT_FALSE(ReadDischargeValue(stream, value));
  EXPECT_FALSE(ReadDischargeValue(stream, value));
  CloseDischargeResult(stream);
  EXPECT_FALSE(OpenDischargeResult(stream));
  CloseDischargeResult(stream);
  // A fresh stream opens the same file.
  DischargeStream fresh;
  EXPECT_TRUE(OpenDischargeResult(fresh));
  CloseDischargeResult(fresh);
}

TEST_F(DischargeReader, MissingFileCannotBeOpened) {
  DischargeStream stream;
  EXPECT_FALSE(OpenDischargeResult(stream));
}

TEST_F(DischargeReader, ShortResultMeasuresWholeFrames) {
  ParameterPrefix prefix;
  prefix.areaColumns = 3;
  prefix.areaRows = 2;
  prefix.Max_time_counter = 24;
  struct SizeCase {
    std::size_t bytes;
    bool isShort;
  };
  // A run of 24 frames of 3 x 2 floats needs 24 * 6 * 4 = 576 bytes. 575 is short, while 579 and
  // 600 are not, because surplus bytes are accepted.
  const SizeCase cases[] = {{0, true}, {24 * 6 * 4 - 1, true}, {24 * 6 * 4, false},
                            {24 * 6 * 4 + 3, false}, {25 * 6 * 4, false}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteTextFile("dischargeHourly.bin", std::string(c.bytes, '\0'));
    DischargeStream stream;
    ASSERT_TRUE(OpenDischargeResult(stream));
    EXPECT_EQ(DischargeResultIsShort(stream, prefix), c.isShort);
    CloseDischargeResult(stream);
  }
  // A run of no frames needs no bytes, so even an empty file is long enough.
  prefix.Max_time_counter = 0;
  WriteTextFile("dischargeHourly.bin", "");
  DischargeStream stream;
  ASSERT_TRUE(OpenDischargeResult(stream));
  EXPECT_FALSE(DischargeResultIsShort(stream, prefix));
  CloseDischargeResult(stream);
}

}  // namespace

}  // namespace runoff
