/*
 * Implements Decimal arithmetic on a signed 128-bit count of units and a decimal scale. Each
 * operation works on unsigned magnitudes with the sign kept apart, and aligns scales with powers
 * of ten from kPow10. It throws std::overflow_error through Overflow when a result would reach
 * 10^38. Make checks nothing itself, so its callers bound the magnitude first, mostly through
 * Signed or Scaled. RoundsAway decides the last digit for Divide and Rounded.
 */
#include "base/decimal.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace fakturon {
namespace {

using Int = __int128;
using UInt = unsigned __int128;

// 10^0 to 10^38; 10^38 is below 2^127, so every entry fits, and the last one serves as the bound.
constexpr std::array<UInt, 39> MakePowers() {
  std::array<UInt, 39> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i)
    p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<UInt, 39> kPow10 = MakePowers();
constexpr UInt kLimit = kPow10[Decimal::kMaxDigits]; // magnitudes stay below 10^38

[[noreturn]] void Overflow() {
  throw std::overflow_error("Zahl mit mehr als 38 Stellen");
}

UInt Magnitude(Int v) {
  // Subtracting in unsigned arithmetic also yields the magnitude of the most negative Int, whose
  // negation as Int would overflow.
  return v < 0 ? UInt(0) - UInt(v) : UInt(v);
}

Int Signed(UInt magnitude, bool negative) {
  if (magnitude >= kLimit)
    Overflow();
  return negative ? -Int(magnitude) : Int(magnitude);
}

// magnitude * 10^n, or nullopt when it reaches 10^38.
std::optional<UInt> Scaled(UInt magnitude, int n) {
  if (n < 0 || n > Decimal::kMaxDigits)
    return std::nullopt;
  if (magnitude == 0)
    return UInt(0);
  // kLimit is divisible by 10^n, so magnitude * 10^n < 10^38 exactly when magnitude < 10^(38-n).
  // The test never forms an overflowing product.
  if (magnitude >= kLimit / kPow10[n])
    return std::nullopt;
  return magnitude * kPow10[n];
}

int DigitCount(UInt m) {
  int n = 0;
  // Counts the powers of ten not above m: 999 gives 3, 1000 gives 4, 0 gives 0.
  while (n < Decimal::kMaxDigits && m >= kPow10[n])
    ++n;
  return n;
}

// Whether a quotient q with remainder r of a division by d moves one unit away from zero.
bool RoundsAway(UInt q, UInt r, UInt d, bool negative, RoundingMode mode) {
  if (r == 0)
    return false;
  // Compare r with d - r rather than 2r with d, so that nothing overflows.
  const UInt rest = d - r;
  // r is the part cut off, out of d. For d = 10, r = 5 leaves rest 5, a tie, which HalfEven
  // settles by the parity of q.
  switch (mode) {
  case RoundingMode::HalfAwayFromZero:
    return r >= rest;
  case RoundingMode::HalfUp:
    return negative ? r > rest : r >= rest;
  case RoundingMode::HalfEven:
    return r > rest || (r == rest && (q & 1) != 0);
  case RoundingMode::Down:
    return false;
  case RoundingMode::Floor:
    return negative;
  case RoundingMode::Ceiling:
    return !negative;
  }
  return false;
}

} // namespace

Decimal Decimal::Make(__int128 units, int scale) {
  Decimal d;
  d.FUnits = units;
  d.FScale = scale;
  return d;
}

Decimal Decimal::FromInt(std::int64_t value) {
  return Make(value, 0);
}

std::optional<Decimal> Decimal::Parse(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    negative = t[i++] == '-';
  const std::size_t point = t.find('.', i);
  // whole runs from after the sign to the point; fraction is empty without a point, so "7." and
  // ".5" each have one empty part.
  std::string_view whole = t.substr(i, point == std::string_view::npos ? t.npos : point - i);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  if (whole.empty() && fraction.empty())
    return std::nullopt;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      if (c < '0' || c > '9')
        return std::nullopt;
  while (!whole.empty() && whole.front() == '0')
    whole.remove_prefix(1);
  // Zeros at the end of the fraction belong to the scale as written, as many as fit.
  auto digitsNeeded = [&] {
    std::size_t n = whole.size() + fraction.size();
    if (whole.empty()) { // leading zeros of the fraction take no place in the integer
      const std::size_t nz = fraction.find_first_not_of('0');
      n = nz == std::string_view::npos ? 0 : fraction.size() - nz;
    }
    return n;
  };
  // Drops trailing fraction zeros only while a limit is exceeded, so "1.50" keeps scale 2, while
  // "0." followed by 40 zeros is cut to scale 38.
  while ((digitsNeeded() > static_cast<std::size_t>(kMaxDigits) ||
          fraction.size() > static_cast<std::size_t>(kMaxDigits)) &&
         !fraction.empty() && fraction.back() == '0')
    fraction.remove_suffix(1);
  if (digitsNeeded() > static_cast<std::size_t>(kMaxDigits) ||
      fraction.size() > static_cast<std::size_t>(kMaxDigits))
    return std::nullopt;
  // At most 38 digits remain after the checks, so units stays below 10^38.
  UInt units = 0;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      units = units * 10 + UInt(c - '0');
  return Make(negative ? -Int(units) : Int(units), static_cast<int>(fraction.size()));
}

int Decimal::SignificantDigits() const {
  UInt m = Magnitude(FUnits);
  if (m == 0)
    return 0;
  while (m % 10 == 0)
    m /= 10;
  return DigitCount(m);
}

std::string Decimal::ToString() const {
  UInt m = Magnitude(FUnits);
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(m % 10)));
    m /= 10;
  } while (m != 0);
  // A value below one needs a zero before the point: units 5 at scale 3 become "0005", then
  // "0.005".
  if (static_cast<int>(digits.size()) <= FScale)
    digits.insert(0, static_cast<std::size_t>(FScale) + 1 - digits.size(), '0');
  if (FScale > 0)
    digits.insert(digits.size() - static_cast<std::size_t>(FScale), 1, '.');
  if (FUnits < 0)
    digits.insert(digits.begin(), '-');
  return digits;
}

std::string Decimal::ToCanonicalString() const {
  return Normalized().ToString();
}

double Decimal::ToDouble() const {
  return std::strtod(ToString().c_str(), nullptr);
}

Decimal Decimal::operator-() const {
  return Make(-FUnits, FScale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  // Both operands go to the larger scale: 1.5 + 0.25 becomes 150 + 25 = 175 at scale 2, that is
  // 1.75.
  const int scale = a.FScale > b.FScale ? a.FScale : b.FScale;
  const auto ma = Scaled(Magnitude(a.FUnits), scale - a.FScale);
  const auto mb = Scaled(Magnitude(b.FUnits), scale - b.FScale);
  if (!ma || !mb)
    Overflow();
  const Int ua = a.FUnits < 0 ? -Int(*ma) : Int(*ma);
  const Int ub = b.FUnits < 0 ? -Int(*mb) : Int(*mb);
  const Int sum = ua + ub; // both below 10^38 in magnitude: no overflow of 127 bits
  return Decimal::Make(Signed(Magnitude(sum), sum < 0), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  return a + -b;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  Decimal x = a, y = b;
  const bool negative = (a.FUnits < 0) != (b.FUnits < 0);
  UInt product;
  // The builtin reports a product beyond 128 bits; a product that fits but reaches 10^38 is
  // refused as well.
  if (__builtin_mul_overflow(Magnitude(x.FUnits), Magnitude(y.FUnits), &product) ||
      product >= kLimit) {
    // Zeros at the end of the fractions may be all that is in the way.
    x = x.Normalized();
    y = y.Normalized();
    if (__builtin_mul_overflow(Magnitude(x.FUnits), Magnitude(y.FUnits), &product) ||
        product >= kLimit)
      Overflow();
  }
  int scale = x.FScale + y.FScale;
  // A scale above 38 comes down only by dividing out trailing zeros of the product; a nonzero last
  // digit there throws, for no rounding is done.
  while (scale > Decimal::kMaxDigits) {
    if (product % 10 != 0)
      Overflow();
    product /= 10;
    --scale;
  }
  if (product == 0)
    return Decimal::Make(0, scale);
  return Decimal::Make(Signed(product, negative), scale);
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int scale, RoundingMode mode) {
  if (b.FUnits == 0)
    throw std::domain_error("Division durch null");
  if (scale < 0 || scale > kMaxDigits)
    Overflow();
  // a/b at `scale` decimals = (ma * 10^k) / mb with k = scale - a.scale + b.scale.
  const bool negative = (a.FUnits < 0) != (b.FUnits < 0);
  UInt num = Magnitude(a.FUnits), den = Magnitude(b.FUnits);
  // 1 / 3 at scale 2 has k = 2. 1.234 / 1 at scale 1 has k = -2, which goes onto the denominator
  // as 100, giving q 12 and remainder 34.
  const int k = scale - a.FScale + b.FScale;
  if (k < 0) {
    const auto d = Scaled(den, -k);
    if (!d)
      Overflow();
    den = *d;
  }
  UInt q = num / den, r = num % den;
  // Long division for the decimals that do not fit into the numerator at once.
  for (int i = 0; i < k; ++i) {
    // q below 10^37 keeps q * 10 plus a digit below 10^38, and the bound on r keeps r * 10 within
    // 128 bits. For 1 / 3 the rounds give q 3, then 33, each with remainder 1.
    if (q >= kLimit / 10 || r >= (~UInt(0)) / 10)
      Overflow();
    const UInt r10 = r * 10;
    q = q * 10 + r10 / den;
    r = r10 % den;
  }
  if (RoundsAway(q, r, den, negative, mode))
    ++q;
  return Make(Signed(q, negative), scale);
}

Decimal Decimal::Rounded(int decimals, RoundingMode mode) const {
  if (decimals > kMaxDigits)
    decimals = kMaxDigits;
  const bool negative = FUnits < 0;
  const UInt m = Magnitude(FUnits);
  // No digit is lost: 1.5 to two decimals becomes 150 at scale 2.
  if (decimals >= FScale) {
    const auto scaled = Scaled(m, decimals - FScale);
    if (!scaled)
      Overflow();
    return Make(negative ? -Int(*scaled) : Int(*scaled), decimals);
  }
  const int drop = FScale - decimals; // 1 … 38 + places to the left
  // A magnitude below 10^38 is under half of 10^drop, so no half-way mode rounds away; only Floor
  // or Ceiling can, for a nonzero value.
  if (drop > kMaxDigits) {
    // Every digit goes: the result is zero or one unit of the place.
    const bool away = m != 0 && (mode == RoundingMode::Floor     ? negative
                                 : mode == RoundingMode::Ceiling ? !negative
                                                                 : false);
    if (!away)
      return Make(0, decimals < 0 ? 0 : decimals);
    const int places = decimals < 0 ? -decimals : 0;
    const auto unit = Scaled(1, places);
    if (!unit)
      Overflow();
    return Make(negative ? -Int(*unit) : Int(*unit), decimals < 0 ? 0 : decimals);
  }
  const UInt div = kPow10[drop];
  UInt q = m / div;
  // 2.345 to two decimals: q 234 with remainder 5 of 10 is a tie, giving 2.35 under
  // HalfAwayFromZero and 2.34 under HalfEven.
  if (RoundsAway(q, m % div, div, negative, mode))
    ++q;
  if (decimals >= 0)
    return Make(Signed(q, negative), decimals);
  // For negative places the quotient is scaled back at scale 0: 1234 to -2 gives q 12, then 1200.
  const auto back = Scaled(q, -decimals);
  if (!back)
    Overflow();
  return Make(Signed(*back, negative), 0);
}

Decimal Decimal::Normalized() const {
  Decimal d = *this;
  // A zero at any scale ends at scale 0, so its canonical string is "0".
  while (d.FScale > 0 && d.FUnits % 10 == 0) {
    d.FUnits /= 10;
    --d.FScale;
  }
  return d;
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
  if (a.Sign() != b.Sign())
    return a.Sign() < b.Sign() ? -1 : 1;
  // Same sign: compare the magnitudes as integer part and fraction, so that nothing overflows.
  const UInt ma = Magnitude(a.FUnits), mb = Magnitude(b.FUnits);
  // The integer parts divide by 10^scale, and the fractions are aligned to the larger scale, each
  // below 10^38. For 1.50 and 1.5, both integer parts are 1 and both fractions 50.
  const UInt ia = ma / kPow10[a.FScale], ib = mb / kPow10[b.FScale];
  int cmp = 0;
  if (ia != ib) {
    cmp = ia < ib ? -1 : 1;
  } else {
    const int scale = a.FScale > b.FScale ? a.FScale : b.FScale;
    const UInt fa = (ma % kPow10[a.FScale]) * kPow10[scale - a.FScale];
    const UInt fb = (mb % kPow10[b.FScale]) * kPow10[scale - b.FScale];
    cmp = fa == fb ? 0 : fa < fb ? -1 : 1;
  }
  // Between two negatives the larger magnitude is the smaller value, so the result flips.
  return a.FUnits < 0 ? -cmp : cmp;
}

} // namespace fakturon
