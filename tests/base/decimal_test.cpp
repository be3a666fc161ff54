/*
 * Exercises Decimal, an exact base-ten number of at most 38 digits that keeps the scale it was
 * written with. The tests cover parsing and printing, exact addition and multiplication with
 * overflow errors, rounding in each RoundingMode, division to a fixed scale, comparison by value,
 * and FormatNumber with a NumberPattern. The helper D turns a literal into a Decimal so that each
 * case reads as written text.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/number_format.h"

namespace fakturon {
namespace {

// A literal that does not parse throws instead of dereferencing an empty optional, so a typo in a
// case fails the test loudly.
Decimal D(std::string_view text) {
  auto d = Decimal::Parse(text);
  if (!d)
    throw std::invalid_argument(std::string(text));
  return *d;
}

TEST(DecimalTest, ParseKeepsTheTextAsWritten) {
  struct Case {
    const char* text;
    const char* printed;
    int scale;
  };
  // A sign and leading zeros are not kept, but trailing fraction zeros are, and the scale counts
  // them: 007.250 prints 7.250 with scale 3, and -0.00 loses its minus.
  const Case cases[] = {
      {"0", "0", 0},
      {"-12.50", "-12.50", 2},
      {"+3", "3", 0},
      {".5", "0.5", 1},
      {"7.", "7", 0},
      {"007.250", "7.250", 3},
      {"-0.00", "0.00", 2},
      {"0.061232374", "0.061232374", 9},
      {"1234567890.12345678", "1234567890.12345678", 8},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999", 0},
      {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001", 38},
      // Zeros beyond 38 digits at the end of the fraction are dropped, the value stays.
      {"1.0000000000000000000000000000000000000000", "1.0000000000000000000000000000000000000", 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal d = D(c.text);
    EXPECT_EQ(d.ToString(), c.printed);
    EXPECT_EQ(d.Scale(), c.scale);
  }
}

TEST(DecimalTest, ParseRefusesWhatIsNoDecimal) {
  // Exactly one digit too many is refused on either side of the point: 39 integer digits, or a
  // nonzero digit in the 39th decimal place, which cannot be dropped the way trailing zeros are.
  for (const char* text :
       {"", "-", "+", ".", "1,5", "1e3", "1.2.3", " 1", "1 ", "NaN", "INF", "0x10", "--1", "1-",
        "123456789012345678901234567890123456789", "0.000000000000000000000000000000000000001"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::Parse(text).has_value());
  }
}

// Canonical strings drop trailing fraction zeros, and SignificantDigits ignores leading and
// trailing zeros, so 1200 has 2 and zero has none.
TEST(DecimalTest, CanonicalSignificantAndDouble) {
  EXPECT_EQ(D("1.500").ToCanonicalString(), "1.5");
  EXPECT_EQ(D("2.00").ToCanonicalString(), "2");
  EXPECT_EQ(D("-0.250").ToCanonicalString(), "-0.25");
  EXPECT_EQ(D("0.000").ToCanonicalString(), "0");
  EXPECT_EQ(D("1.50").SignificantDigits(), 2);
  EXPECT_EQ(D("0.001").SignificantDigits(), 1);
  EXPECT_EQ(D("1200").SignificantDigits(), 2);
  EXPECT_EQ(D("0").SignificantDigits(), 0);
  EXPECT_EQ(D("0.1").ToDouble(), 0.1);
  EXPECT_EQ(D("-2.675").ToDouble(), -2.675);
}

// Sums take the larger scale and products the sum of both scales: 616.000 times 0.061232374 has 3
// plus 9 decimals, hence the twelve digits after the point.
TEST(DecimalTest, ArithmeticIsExact) {
  EXPECT_EQ((D("0.1") + D("0.2")).ToString(), "0.3");
  EXPECT_EQ((D("10.00") - D("0.005")).ToString(), "9.995");
  EXPECT_EQ((D("1.5") - D("1.50")).ToString(), "0.00");
  EXPECT_EQ((D("616.000") * D("0.061232374")).ToString(), "37.719142384000");
  EXPECT_EQ((D("-3") * D("0.25")).ToString(), "-0.75");
  EXPECT_EQ((D("0.00") * D("-5")).ToString(), "0.00");
  Decimal sum;
  for (int i = 0; i < 10; ++i)
    sum += D("0.1");
  // Ten additions of 0.1 give exactly 1, which a binary double would not. The comparison is by
  // value, so the scale of the sum does not matter.
  EXPECT_EQ(sum, D("1"));
  // 18 significant digits times 18 still fits.
  EXPECT_EQ((D("999999999999999999") * D("0.999999999999999999")).ToString(),
            "999999999999999998.000000000000000001");
  // Zeros at the end of the fractions make room before a product is refused.
  EXPECT_EQ((D("1.0000000000000000000") * D("1.00000000000000000000")).Normalized().ToString(),
            "1");
  // Both results need 39 digits: 38 nines plus one, and 10^19 squared.
  EXPECT_THROW(D("99999999999999999999999999999999999999") + D("1"), std::overflow_error);
  EXPECT_THROW(D("10000000000000000000") * D("10000000000000000000"), std::overflow_error);
}

// HalfUp breaks ties toward positive infinity, so -0.125 gives -0.12 where HalfAwayFromZero gives
// -0.13. A negative count of decimals rounds to the left of the point, so 1234.5 at -2 gives 1200.
// Rounding may also carry into a new digit, turning 9.995 into 10.00.
TEST(DecimalTest, RoundingModes) {
  using M = RoundingMode;
  struct Case {
    const char* value;
    int decimals;
    M mode;
    const char* expected;
  };
  const Case cases[] = {
      {"0.125", 2, M::HalfAwayFromZero, "0.13"},
      {"-0.125", 2, M::HalfAwayFromZero, "-0.13"},
      {"0.125", 2, M::HalfUp, "0.13"},
      {"-0.125", 2, M::HalfUp, "-0.12"},
      {"0.125", 2, M::HalfEven, "0.12"},
      {"0.135", 2, M::HalfEven, "0.14"},
      {"-2.5", 0, M::HalfUp, "-2"},
      {"2.5", 0, M::HalfUp, "3"},
      {"0.129", 2, M::Down, "0.12"},
      {"-0.121", 2, M::Floor, "-0.13"},
      {"0.121", 2, M::Ceiling, "0.13"},
      {"-0.129", 2, M::Ceiling, "-0.12"},
      {"1.5", 3, M::HalfAwayFromZero, "1.500"},
      {"1234.5", -2, M::HalfAwayFromZero, "1200"},
      {"1250", -2, M::HalfEven, "1200"},
      {"1350", -2, M::HalfEven, "1400"},
      {"0.004", 2, M::HalfAwayFromZero, "0.00"},
      {"9.995", 2, M::HalfAwayFromZero, "10.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.decimals));
    EXPECT_EQ(D(c.value).Rounded(c.decimals, c.mode).ToString(), c.expected);
  }
}

// The quotient has exactly the requested decimals and is rounded in the given mode. For example,
// 1/8 is 0.125, a tie that HalfEven takes to 0.12 and HalfUp to 0.13. A zero divisor throws
// whatever its scale.
TEST(DecimalTest, Divide) {
  using M = RoundingMode;
  EXPECT_EQ(Decimal::Divide(D("1"), D("3"), 4, M::HalfAwayFromZero).ToString(), "0.3333");
  EXPECT_EQ(Decimal::Divide(D("2"), D("3"), 4, M::HalfAwayFromZero).ToString(), "0.6667");
  EXPECT_EQ(Decimal::Divide(D("-2"), D("3"), 4, M::Down).ToString(), "-0.6666");
  EXPECT_EQ(Decimal::Divide(D("37.74"), D("616"), 9, M::HalfEven).ToString(), "0.061266234");
  EXPECT_EQ(Decimal::Divide(D("1.00"), D("0.25"), 0, M::Down).ToString(), "4");
  EXPECT_EQ(Decimal::Divide(D("1"), D("8"), 2, M::HalfEven).ToString(), "0.12");
  EXPECT_EQ(Decimal::Divide(D("1"), D("8"), 2, M::HalfUp).ToString(), "0.13");
  EXPECT_THROW(Decimal::Divide(D("1"), D("0.00"), 2, M::Down), std::domain_error);
}

TEST(DecimalTest, ComparesByValue) {
  EXPECT_EQ(D("1.50"), D("1.5"));
  EXPECT_LT(D("-1"), D("0.5"));
  EXPECT_LT(D("-2"), D("-1.999"));
  EXPECT_GT(D("10"), D("9.99999999999999999999999999999999999"));
  EXPECT_LT(D("0.00000000000000000000000000000000000001"), D("0.0000000000000000000000001"));
  // Zero equals zero regardless of its sign or scale.
  EXPECT_EQ(D("0.00"), D("-0"));
}

TEST(DecimalTest, FormatsWithPatterns) {
  struct Case {
    const char* value;
    NumberPattern pattern;
    const char* expected;
  };
  // As the cases show, a pattern gives the least and most decimals, whether to group thousands,
  // the decimal sign and the group sign. The price pattern pads to two decimals but keeps up to
  // 38.
  const NumberPattern german2{2, 2, true, ',', '.'};
  const NumberPattern price{2, 38, true, ',', '.'};
  const Case cases[] = {
      {"1234567.891", german2, "1.234.567,89"},
      {"-0.004", german2, "0,00"},
      {"-1234.5", german2, "-1.234,50"},
      {"2.675", german2, "2,68"},
      {"0.061232374", price, "0,061232374"},
      {"1234.5", price, "1.234,50"},
      {"1234567890.12345678", {0, 38, false, '.', ','}, "1234567890.12345678"},
      {"100.000", {0, 4, false, '.', ','}, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatNumber(D(c.value), c.pattern), c.expected);
  }
}

} // namespace
} // namespace fakturon
