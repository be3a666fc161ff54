#pragma once
// xs:decimal and xs:integer values of unbounded precision, as the rules' processor computes
// them: xs:decimal(0.1e0) is the exact binary value 0.1000000000000000055511151231257827…
// (55 digits), a division keeps 18 decimals, an IBAN check builds a 60-digit xs:integer. These
// exceed the 38 digits of fakturon::Decimal, so the evaluator keeps its own unbounded form.
// Values are small in practice (an amount has a handful of digits): a magnitude below 2^128 is
// held as a 128-bit integer and computed with machine arithmetic, a larger one as a digit string.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fakturon::check::xpath {

class BigDecimal {
public:
  BigDecimal() = default;
  BigDecimal(const BigDecimal& o)
      : FNegative(o.FNegative), FScale(o.FScale), FLo(o.FLo), FHi(o.FHi),
        FBig(o.FBig ? std::make_unique<std::string>(*o.FBig) : nullptr) {}
  BigDecimal(BigDecimal&&) noexcept = default;
  BigDecimal& operator=(const BigDecimal& o) {
    if (this != &o)
      *this = BigDecimal(o);
    return *this;
  }
  BigDecimal& operator=(BigDecimal&&) noexcept = default;
  static BigDecimal FromInt(std::int64_t v);
  // xs:decimal lexical form (optional sign, digits, at most one point; no exponent), after
  // whitespace has been removed. nullopt when not of that form.
  static std::optional<BigDecimal> Parse(std::string_view text);
  // xs:integer lexical form.
  static std::optional<BigDecimal> ParseInteger(std::string_view text);
  // The exact value of a finite double.
  static BigDecimal FromDouble(double d);

  int Sign() const { return IsZero() ? 0 : (FNegative ? -1 : 1); }
  bool IsZero() const { return FLo == 0 && FHi == 0 && !FBig; }
  bool IsIntegral() const { return FScale == 0; }
  // The value as int64 when it is integral and has at most 18 digits.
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
  int Scale() const { return FScale; }

private:
  using U128 = unsigned __int128;
  bool IsSmall() const { return !FBig; }
  U128 Small() const { return (static_cast<U128>(FHi) << 64) | FLo; }
  void SetSmall(U128 m) {
    FLo = static_cast<std::uint64_t>(m);
    FHi = static_cast<std::uint64_t>(m >> 64);
    FBig.reset();
  }
  // the magnitude as digits, least significant first
  std::string Digits() const;
  // sets the magnitude from digits (least significant first, no zeros at the end)
  void SetDigits(std::string digits);
  void Normalize();
  static BigDecimal FromParts(bool negative, std::string digits, int scale);
  static BigDecimal FromParts(bool negative, U128 magnitude, int scale);
  static std::string Aligned(const BigDecimal& x, int scale);

  bool FNegative = false;
  int FScale = 0;        // digits after the decimal point, no zeros at the end of the fraction
  std::uint64_t FLo = 0; // the magnitude when it is below 2^128 (no FBig)
  std::uint64_t FHi = 0;
  // otherwise its digits, least significant first, values 0…9
  std::unique_ptr<std::string> FBig;
};

} // namespace fakturon::check::xpath
