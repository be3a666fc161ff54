#pragma once
// xs:decimal and xs:integer values of unbounded precision, as the rules' processor computes
// them: xs:decimal(0.1e0) is the exact binary value 0.1000000000000000055511151231257827…
// (55 digits), a division keeps 18 decimals, an IBAN check builds a 60-digit xs:integer. These
// exceed the 38 digits of fakturon::Decimal, so the evaluator keeps its own unbounded form.
// Values are small in practice (an amount has a handful of digits): the digits live in a
// std::string, inline for up to 15 digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fakturon::check::xpath {

class BigDecimal {
public:
  BigDecimal() = default;
  static BigDecimal FromInt(std::int64_t v);
  // xs:decimal lexical form (optional sign, digits, at most one point; no exponent), after
  // whitespace has been removed. nullopt when not of that form.
  static std::optional<BigDecimal> Parse(std::string_view text);
  // xs:integer lexical form.
  static std::optional<BigDecimal> ParseInteger(std::string_view text);
  // The exact value of a finite double.
  static BigDecimal FromDouble(double d);

  int Sign() const { return digits_.empty() ? 0 : (negative_ ? -1 : 1); }
  bool IsZero() const { return digits_.empty(); }
  bool IsIntegral() const { return scale_ == 0; }
  // The value as int64 when it is integral and fits.
  std::optional<std::int64_t> ToInt64() const;
  // Correctly rounded nearest double.
  double ToDouble() const;
  // XPath canonical form: no zeros at the end of the fraction, "0" for zero.
  std::string ToString() const;

  BigDecimal operator-() const;
  friend BigDecimal operator+(const BigDecimal& a, const BigDecimal& b);
  friend BigDecimal operator-(const BigDecimal& a, const BigDecimal& b);
  friend BigDecimal operator*(const BigDecimal& a, const BigDecimal& b);
  static int Compare(const BigDecimal& a, const BigDecimal& b);
  friend bool operator==(const BigDecimal& a, const BigDecimal& b) { return Compare(a, b) == 0; }

  enum class Rounding { HalfDown, Down };
  // a / b with `scale` decimals; b must not be zero.
  static BigDecimal Divide(const BigDecimal& a, const BigDecimal& b, int scale, Rounding mode);
  // Rounded to an integer, ties toward positive infinity (XPath round()).
  BigDecimal RoundHalfUp() const;
  BigDecimal Floor() const;
  BigDecimal Ceiling() const;
  BigDecimal Truncated() const;
  int Scale() const { return scale_; }

private:
  void Normalize();
  static std::string Aligned(const BigDecimal& x, int scale);

  bool negative_ = false;
  std::string digits_; // least significant first, values 0…9, no zeros at the end
  int scale_ = 0;      // digits after the decimal point, no zeros at the end of the fraction
};

} // namespace fakturon::check::xpath
