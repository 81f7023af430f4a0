/*
 * Checks unit conversion from both sides: pairs that must convert, with their numbers, and unit
 * texts that must be refused with an exact message. FindUnitConverter and UnitProblem hand the
 * message back as text, while UnitConverterOrStop raises it as a RunStop. The value cases run
 * through one parameterised test, so a new pair needs only another ConversionCase.
 */
#include "units.h"

#include "stop.h"

#include <gtest/gtest.h>

namespace runoff {
namespace {

struct ConversionCase {
  const char* from;
  const char* to;
  double value;
  double expected;
};

class UnitsConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(UnitsConversion, ConvertsAsUdunitsDefinesTheUnits) {
  const ConversionCase& c = GetParam();
  const UnitConversion conversion = FindUnitConverter(c.from, c.to);
  // Must end the test on failure, because the next line dereferences the converter.
  ASSERT_TRUE(conversion.converter) << conversion.problem;
  // The tolerance is relative, 3.6e-13 for an expected 0.36. The timestamp case expects 613608 *
  // 3600 - 25567 * 86400 = 0, so its tolerance is 0 too and the result must be exact.
  EXPECT_NEAR(ConvertValue(*conversion.converter, c.value), c.expected,
              1e-12 * std::abs(c.expected));
  EXPECT_TRUE(AreConvertible(c.from, c.to));
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitsConversion,
    ::testing::Values(ConversionCase{"mm/h", "mm/h", 2.5, 2.5},
                      ConversionCase{"mm hr-1", "mm/h", 2.5, 2.5},
                      // kg m-2 s-1 of water to kg m-2 h-1 (which is mm/h): times 3600
                      ConversionCase{"kg m-2 s-1", "kg m-2 h-1", 1e-4, 0.36},
                      ConversionCase{"m", "mm", 0.0021, 2.1},
                      ConversionCase{"m s-1", "mm/h", 1e-7, 0.36},
                      ConversionCase{"ft3/s", "m3/s", 100.0, 2.8316846592},
                      ConversionCase{"l/s", "m3/s", 250.0, 0.25},
                      // a timestamp: 1900-01-01 to 1970-01-01 is 25567 days
                      ConversionCase{"hours since 1900-01-01 00:00:00.0",
                                     "seconds since 1970-01-01 00:00:00", 613608.0,
                                     613608.0 * 3600.0 - 25567.0 * 86400.0}));

TEST(Units, UnknownOrEmptyUnitIsAProblemNotAStop) {
  EXPECT_EQ(UnitProblem("frobnitz"),
            "unknown unit \"frobnitz\"");
  // Blanks alone count as empty, while blanks around a valid unit are accepted.
  EXPECT_EQ(UnitProblem("  "), "empty unit");
  EXPECT_TRUE(UnitProblem(" mm/day ").empty());
  EXPECT_TRUE(IsUnit("kg m-2"));
  EXPECT_FALSE(IsUnit("bananas"));
  EXPECT_FALSE(AreConvertible("bananas", "mm"));
}

TEST(Units, DifferentDimensionsHaveNoConverter) {
  // mass per area is not a length: water equivalence is not a unit rule
  EXPECT_FALSE(AreConvertible("kg m-2", "mm"));
  const UnitConversion conversion = FindUnitConverter("kg m-2", "mm");
  EXPECT_FALSE(conversion.converter);
  EXPECT_EQ(conversion.problem, "\"kg m-2\" cannot be converted to \"mm\"");
  // The stop carries the same problem text, with the given name and a colon before it and a line
  // end after it.
  try {
    UnitConverterOrStop("m3/s", "mm", "gauge.txt");
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text, "gauge.txt: \"m3/s\" cannot be converted to \"mm\"\n");
  }
}

}  // namespace
}  // namespace runoff
