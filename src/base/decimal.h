#pragma once
// Exact decimal numbers for amounts, prices, quantities and percentages: an integer of up to 38
// digits and the number of digits after the decimal point. A value read from xsd:decimal text
// keeps its scale as written ("1.50" stays 1.50 and prints so), arithmetic is exact, and
// rounding happens only where a caller asks for it, in the mode it names. No binary floating
// point is involved anywhere.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fakturon {

enum class RoundingMode {
  HalfAwayFromZero, // commercial rounding: 2.5 → 3, -2.5 → -3
  HalfUp,           // ties toward positive infinity (XPath round()): 2.5 → 3, -2.5 → -2
  HalfEven,         // ties to the even neighbour: 2.5 → 2, 3.5 → 4
  Down,             // toward zero
  Floor,            // toward negative infinity
  Ceiling,          // toward positive infinity
};

class Decimal {
public:
  static constexpr int kMaxDigits = 38; // digits of the integer, and the largest scale

  constexpr Decimal() = default;
  static Decimal FromInt(std::int64_t value);

  // xsd:decimal text: an optional sign, digits with at most one ".", at least one digit, no
  // exponent and no whitespace ("-12.50", "+3", ".5", "7."). Keeps the scale as written; zeros at
  // the end of the fraction beyond 38 digits are dropped. nullopt for anything else and for
  // values that need more than 38 digits.
  static std::optional<Decimal> Parse(std::string_view text);

  int Scale() const { return FScale; }
  int Sign() const { return FUnits < 0 ? -1 : FUnits > 0 ? 1 : 0; }
  bool IsZero() const { return FUnits == 0; }
  // Digits of the value without leading zeros, zeros at the end of the fraction not counted:
  // 1.50 has 2, 0.001 has 1, 0 has 0.
  int SignificantDigits() const;

  // Invariant text with the value's scale: "-1234.50", "0.000", "12".
  std::string ToString() const;
  // XPath's canonical form of xs:decimal: no zeros at the end of the fraction, no point when
  // nothing follows it ("1.5", "2", "-0.25", "0").
  std::string ToCanonicalString() const;
  // The nearest double, for layout and for XPath's conversion to xs:double.
  double ToDouble() const;

  Decimal operator-() const;
  Decimal Abs() const { return FUnits < 0 ? -*this : *this; }

  // Exact; the scale of a sum is the larger scale, of a product the sum of the scales (zeros at
  // the end of the fraction are dropped when it would exceed 38). Throws std::overflow_error
  // when the result does not fit in 38 digits.
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }

  // a / b rounded to `scale` decimals (0 to 38). Throws std::domain_error when b is zero and
  // std::overflow_error when the quotient does not fit.
  static Decimal Divide(const Decimal& a, const Decimal& b, int scale, RoundingMode mode);

  // Rounded to `decimals` places (negative: to tens, hundreds, …); the result has exactly that
  // scale (0 for negative places), zeros appended when the value has fewer decimals.
  Decimal Rounded(int decimals, RoundingMode mode = RoundingMode::HalfAwayFromZero) const;
  // The same value without zeros at the end of the fraction.
  Decimal Normalized() const;

  // By value: 1.50 == 1.5.
  friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    return Compare(a, b) <=> 0;
  }

private:
  static int Compare(const Decimal& a, const Decimal& b);
  static Decimal Make(__int128 units, int scale);

  __int128 FUnits = 0; // value = FUnits / 10^FScale, |FUnits| < 10^38
  int FScale = 0;      // 0 … 38
};

} // namespace fakturon
