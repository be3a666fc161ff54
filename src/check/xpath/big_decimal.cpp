// Unbounded decimals: 128-bit machine arithmetic while the magnitudes fit, schoolbook arithmetic
// on digit strings (least significant first) beyond.

#include "check/xpath/big_decimal.h"

#include "check/xpath/xpath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace fakturon::check::xpath {

namespace {

// magnitudes: little-endian digit strings (values 0…9) without zeros at the end

void Trim(std::string& m) {
  while (!m.empty() && m.back() == 0)
    m.pop_back();
}

// Requires both magnitudes trimmed: with no high zeros the longer one is the larger, and only
// equal lengths need a digit-by-digit scan from the most significant end.
int CompareMag(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The result has one digit more than the longer input to hold the last carry. Example 95 + 7
// ({5,9} + {7}): 12 gives 2 carry 1, then 10 gives 0 carry 1, then 1, so {2,0,1} is 102.
std::string AddMag(const std::string& a, const std::string& b) {
  std::string r;
  r.resize(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    int s = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r[i] = static_cast<char>(s % 10);
    carry = s / 10;
  }
  // Trim keeps the invariant: no zero at the most significant end, and zero is the empty string.
  Trim(r);
  return r;
}

// a - b, a >= b
std::string SubMag(const std::string& a, const std::string& b) {
  // Because a >= b, the borrow is 0 after the last digit, so the result is never negative.
  std::string r = a;
  int borrow = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    int s = r[i] - borrow - (i < b.size() ? b[i] : 0);
    borrow = s < 0;
    r[i] = static_cast<char>(s < 0 ? s + 10 : s);
  }
  Trim(r);
  return r;
}

std::string MulMag(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty())
    return {};
  // Column sums are collected first and carried once afterwards. Each column is at most 81 times
  // the shorter length, which fits an int for the lengths CheckSize lets through.
  std::vector<int> acc(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j)
      acc[i + j] += a[i] * b[j];
  std::string r(acc.size() + 1, 0);
  long carry = 0;
  for (std::size_t i = 0; i < acc.size(); ++i) {
    long s = acc[i] + carry;
    r[i] = static_cast<char>(s % 10);
    carry = s / 10;
  }
  // The final carry is below 10 here because the accumulator already has a+b columns, which the
  // product's digit count never exceeds.
  r[acc.size()] = static_cast<char>(carry);
  Trim(r);
  return r;
}

// a * f for f < 2^32
std::string MulSmall(const std::string& a, std::uint64_t f) {
  std::string r;
  r.reserve(a.size() + 10);
  std::uint64_t carry = 0;
  for (char d : a) {
    // With a digit of at most 9 and f below 2^32, d * f + carry stays far below 2^64.
    std::uint64_t s = static_cast<std::uint64_t>(d) * f + carry;
    r.push_back(static_cast<char>(s % 10));
    carry = s / 10;
  }
  while (carry) {
    r.push_back(static_cast<char>(carry % 10));
    carry /= 10;
  }
  Trim(r);
  return r;
}

// times 10^n
std::string Shift(const std::string& a, int n) {
  if (a.empty() || n <= 0)
    return a;
  // Zeros go in at the least significant end, which multiplies by 10^n. Zero (empty) and n <= 0
  // come back unchanged.
  return std::string(static_cast<std::size_t>(n), 0) + a;
}

// quotient and remainder of magnitudes, b not empty
void DivMag(const std::string& a, const std::string& b, std::string& q, std::string& r) {
  if (b.size() <= 18) { // a divisor below 10^18: long division with a 64-bit remainder
    std::uint64_t d = 0;
    for (std::size_t i = b.size(); i-- > 0;)
      d = d * 10 + static_cast<unsigned char>(b[i]);
    q.assign(a.size(), 0);
    unsigned __int128 rem = 0;
    // rem stays below d before each step, so rem * 10 + digit is below 10 * d and each quotient
    // digit is 0…9.
    for (std::size_t i = a.size(); i-- > 0;) {
      rem = rem * 10 + static_cast<unsigned char>(a[i]);
      q[i] = static_cast<char>(static_cast<unsigned>(rem / d));
      rem %= d;
    }
    Trim(q);
    r.clear();
    for (auto v = static_cast<std::uint64_t>(rem); v; v /= 10)
      r.push_back(static_cast<char>(v % 10));
    return;
  }
  q.assign(a.size(), 0);
  r.clear();
  for (std::size_t i = a.size(); i-- > 0;) {
    // Inserting the digit at the front shifts the remainder up one decimal place. Trim then drops
    // the zero that inserting 0 into an empty remainder leaves.
    r.insert(r.begin(), a[i]); // r = r * 10 + digit
    Trim(r);
    int d = 0;
    // Repeated subtraction runs at most nine times, since r < 10 * b after the shift.
    while (CompareMag(r, b) >= 0) {
      r = SubMag(r, b);
      ++d;
    }
    q[i] = static_cast<char>(d);
  }
  Trim(q);
}

// Products and quotients of numbers longer than any amount, quantity or rate (a text of a
// million digits is well-formed XML) would take quadratic time: such a computation stops with a
// dynamic error, so that the check reports itself incomplete instead of running for hours.
constexpr std::size_t kMaxDigits = 4000;

void CheckSize(const std::string& a, const std::string& b) {
  // The sum of both lengths bounds the length of a product, and of the shifted operands of a
  // quotient.
  if (a.size() + b.size() > kMaxDigits)
    throw XPathError("FOAR0002", "Number too long for an exact computation (" +
                                     std::to_string(a.size() + b.size()) + " digits)");
}

using U128 = unsigned __int128;

constexpr int kMaxPow10 = 38; // 10^38 < 2^128 < 10^39

U128 Pow10(int n) {
  // The table is built once on first use, and C++ makes that initialisation of a function-local
  // static thread-safe. n must be 0…38.
  static const auto table = [] {
    std::array<U128, kMaxPow10 + 1> t{};
    t[0] = 1;
    for (int i = 1; i <= kMaxPow10; ++i)
      t[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(i) - 1] * 10;
    return t;
  }();
  return table[static_cast<std::size_t>(n)];
}

// m * 10^n; false when it does not fit
bool MulPow10(U128 m, int n, U128& out) {
  if (n < 0 || n > kMaxPow10)
    return false;
  // Exponents outside 0…38 count as not fitting, so callers fall back to digit strings.
  return !__builtin_mul_overflow(m, Pow10(n), &out);
}

std::string ToDigits(U128 m) {
  std::string d;
  while (m) {
    d.push_back(static_cast<char>(static_cast<unsigned>(m % 10)));
    m /= 10;
  }
  return d;
}

// digits (least significant first) as a 128-bit magnitude; false when it does not fit
bool FromDigits(const std::string& d, U128& out) {
  U128 m = 0;
  // The digits are read from the most significant end. Each step checks both the multiply and the
  // add for overflow.
  for (std::size_t i = d.size(); i-- > 0;)
    if (__builtin_mul_overflow(m, U128(10), &m) ||
        __builtin_add_overflow(m, U128(static_cast<unsigned char>(d[i])), &m))
      return false;
  out = m;
  return true;
}

} // namespace

std::string BigDecimal::Digits() const {
  return IsSmall() ? ToDigits(Small()) : *FBig;
}

void BigDecimal::SetDigits(std::string digits) {
  U128 m = 0;
  // The 128-bit form is kept whenever the digits fit. Only larger magnitudes get a digit string on
  // the heap.
  if (FromDigits(digits, m))
    SetSmall(m);
  else {
    FLo = FHi = 0;
    FBig = std::make_unique<std::string>(std::move(digits));
  }
}

BigDecimal BigDecimal::FromParts(bool negative, std::string digits, int scale) {
  BigDecimal r;
  r.FNegative = negative;
  r.FScale = scale;
  // Trimming first keeps leading zeros of the text out of the stored magnitude.
  Trim(digits);
  r.SetDigits(std::move(digits));
  // Normalize gives every value one form: no trailing fractional zeros, and zero is positive with
  // scale 0.
  r.Normalize();
  return r;
}

BigDecimal BigDecimal::FromParts(bool negative, U128 magnitude, int scale) {
  BigDecimal r;
  r.FNegative = negative;
  r.FScale = scale;
  r.SetSmall(magnitude);
  r.Normalize();
  return r;
}

BigDecimal BigDecimal::FromInt(std::int64_t v) {
  // Negating in unsigned arithmetic keeps INT64_MIN from overflowing.
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return FromParts(v < 0, U128(u), 0);
}

std::optional<BigDecimal> BigDecimal::Parse(std::string_view s) {
  bool negative = false;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Example "-12.50": negative, magnitude 1250 and scale 2, which Normalize turns into 125 with
  // scale 1. "5." and ".5" are accepted; a text without digits is not.
  bool any = false, point = false, fits = true;
  U128 m = 0;
  std::uint64_t low = 0; // the digits while they fit in 64 bits (m holds them after)
  int digits64 = 0;
  int scale = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    char c = s[j];
    if (c >= '0' && c <= '9') {
      any = true;
      if (point)
        ++scale;
      // The first 19 digits go into 64 bits, since 10^19 - 1 < 2^64. Later digits go into the
      // 128-bit m with overflow checks.
      if (digits64 < 19) {
        low = low * 10 + static_cast<unsigned>(c - '0');
        if (++digits64 == 19)
          m = low;
      } else if (fits && (__builtin_mul_overflow(m, U128(10), &m) ||
                          __builtin_add_overflow(m, U128(static_cast<unsigned>(c - '0')), &m)))
        fits = false;
    } else if (c == '.' && !point)
      point = true;
    else
      return std::nullopt;
  }
  if (!any)
    return std::nullopt;
  if (digits64 < 19)
    m = low;
  if (fits)
    return FromParts(negative, m, scale);
  // On overflow the magnitude is rebuilt from the text, least significant digit first. The point
  // is skipped and the loop stops before the sign.
  std::string digits;
  for (std::size_t j = s.size(); j-- > i;)
    if (s[j] != '.')
      digits.push_back(static_cast<char>(s[j] - '0'));
  return FromParts(negative, std::move(digits), scale);
}

std::optional<BigDecimal> BigDecimal::ParseInteger(std::string_view s) {
  if (s.find('.') != std::string_view::npos)
    return std::nullopt;
  return Parse(s);
}

BigDecimal BigDecimal::FromDouble(double d) {
  if (d == 0 || !std::isfinite(d))
    return BigDecimal();
  int exp = 0;
  // mant below is the 53-bit integer with |d| = mant * 2^exp once exp is lowered by 53.
  double m = std::frexp(std::fabs(d), &exp); // d = m * 2^exp, 0.5 <= m < 1
  auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
  exp -= 53;
  if (exp < 0) { // the same value with the zero bits at the end of the mantissa taken out
    // Example 0.75: mant = 3 * 2^51 and exp = -53. Removing 51 zero bits gives 3 * 2^-2.
    const int zeros = std::min(__builtin_ctzll(mant), -exp);
    mant >>= zeros;
    exp += zeros;
  }
  if (exp >= 0) {
    // A 53-bit mantissa shifted by less than 75 bits fits in 128 bits.
    if (exp < 128 - 53)
      return FromParts(d < 0, U128(mant) << exp, 0);
    std::string digits = ToDigits(mant);
    for (int i = 0; i < exp; i += 31) // by 2^31 at a time
      digits = MulSmall(digits, std::uint64_t(1) << std::min(31, exp - i));
    return FromParts(d < 0, std::move(digits), 0);
  }
  U128 v = mant;
  int i = 0;
  // mant * 2^-k equals mant * 5^k / 10^k: for 3 * 2^-2 that is 75 with scale 2, so 0.75 exactly.
  for (; i < -exp; ++i)
    if (__builtin_mul_overflow(v, U128(5), &v))
      break;
  if (i == -exp)
    return FromParts(d < 0, v, -exp);
  std::string digits = ToDigits(mant);
  for (int k = 0; k < -exp; k += 13) { // by 5^13 < 2^31 at a time
    std::uint64_t f = 1;
    for (int j = 0; j < 13 && k + j < -exp; ++j)
      f *= 5;
    digits = MulSmall(digits, f);
  }
  return FromParts(d < 0, std::move(digits), -exp);
}

void BigDecimal::Normalize() {
  if (IsSmall()) {
    U128 m = Small();
    if (m == 0) {
      FNegative = false;
      FScale = 0;
      return;
    }
    if (FScale == 0)
      return;
    bool changed = false;
    // Trailing zeros that belong to the fraction are removed, first in 128-bit division until the
    // value fits 64 bits, then in cheaper 64-bit division.
    while (FScale > 0 && (m >> 64) != 0 && m % 10 == 0) {
      m /= 10;
      --FScale;
      changed = true;
    }
    if ((m >> 64) == 0) { // the common case, in 64 bits
      auto v = static_cast<std::uint64_t>(m);
      while (FScale > 0 && v % 10 == 0) {
        v /= 10;
        --FScale;
        changed = true;
      }
      m = v;
    }
    if (changed)
      SetSmall(m);
    return;
  }
  std::string digits = std::move(*FBig);
  Trim(digits);
  std::size_t zeros = 0;
  // digits[0] is the least significant digit. At most FScale zeros are stripped, so no integer
  // digits are lost.
  while (zeros < digits.size() && static_cast<int>(zeros) < FScale && digits[zeros] == 0)
    ++zeros;
  if (zeros) {
    digits.erase(0, zeros);
    FScale -= static_cast<int>(zeros);
  }
  // After stripping, the value may fit 128 bits again and goes back to the small form.
  SetDigits(std::move(digits));
  if (IsZero()) {
    FNegative = false;
    FScale = 0;
  }
}

std::optional<std::int64_t> BigDecimal::ToInt64() const {
  // Only integers below 10^18 convert, so the value fits the low 64 bits and negating it cannot
  // overflow.
  if (FScale != 0 || !IsSmall() || Small() >= Pow10(18))
    return std::nullopt;
  auto v = static_cast<std::int64_t>(FLo);
  return FNegative ? -v : v;
}

std::string BigDecimal::ToString() const {
  if (IsZero())
    return "0";
  const std::string digits = Digits();
  std::string out;
  if (FNegative)
    out.push_back('-');
  int n = static_cast<int>(digits.size());
  // Example 5 with scale 3: n = 1 <= 3, so "0." then two zeros then "5" gives "0.005".
  if (n <= FScale) {
    out += "0.";
    out.append(static_cast<std::size_t>(FScale - n), '0');
    for (int i = n; i-- > 0;)
      out.push_back(static_cast<char>('0' + digits[static_cast<std::size_t>(i)]));
    return out;
  }
  for (int i = n; i-- > 0;) {
    out.push_back(static_cast<char>('0' + digits[static_cast<std::size_t>(i)]));
    // Example 125 with scale 1 prints "12.5". With scale 0 the check i != 0 keeps a point off the
    // end.
    if (i == FScale && i != 0)
      out.push_back('.');
  }
  return out;
}

double BigDecimal::ToDouble() const {
  // both the magnitude and the power of ten are exact doubles: one division rounds correctly
  if (IsSmall() && Small() <= (U128(1) << 53) && FScale <= 22) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = static_cast<double>(FLo) / kPow10[FScale];
    return FNegative ? -v : v;
  }
  std::string s = ToString();
  // For values the fast path cannot take, strtod converts the exact decimal text.
  return std::strtod(s.c_str(), nullptr);
}

BigDecimal BigDecimal::operator-() const {
  BigDecimal r = *this;
  // Zero keeps a positive sign, so it stays normalized.
  if (!r.IsZero())
    r.FNegative = !r.FNegative;
  return r;
}

std::string BigDecimal::Aligned(const BigDecimal& x, int scale) {
  // Callers pass a scale at least x.FScale. A smaller one would leave the digits unshifted.
  return Shift(x.Digits(), scale - x.FScale);
}

BigDecimal operator+(const BigDecimal& a, const BigDecimal& b) {
  // Both operands are aligned to the larger scale. Example 1.5 + 0.25: scale 2, 150 + 25 = 175,
  // which is 1.75.
  int scale = std::max(a.FScale, b.FScale);
  BigDecimal::U128 am = 0, bm = 0;
  if (a.IsSmall() && b.IsSmall() && MulPow10(a.Small(), scale - a.FScale, am) &&
      MulPow10(b.Small(), scale - b.FScale, bm)) {
    // With opposite signs, the smaller magnitude is subtracted from the larger and the result
    // takes the larger's sign.
    if (a.FNegative != b.FNegative)
      return am >= bm ? BigDecimal::FromParts(a.FNegative, am - bm, scale)
                      : BigDecimal::FromParts(b.FNegative, bm - am, scale);
    BigDecimal::U128 sum = 0;
    if (!__builtin_add_overflow(am, bm, &sum))
      return BigDecimal::FromParts(a.FNegative, sum, scale);
  }
  std::string ad = BigDecimal::Aligned(a, scale), bd = BigDecimal::Aligned(b, scale);
  if (a.FNegative == b.FNegative)
    return BigDecimal::FromParts(a.FNegative, AddMag(ad, bd), scale);
  if (CompareMag(ad, bd) >= 0)
    return BigDecimal::FromParts(a.FNegative, SubMag(ad, bd), scale);
  return BigDecimal::FromParts(b.FNegative, SubMag(bd, ad), scale);
}

BigDecimal operator-(const BigDecimal& a, const BigDecimal& b) {
  return a + (-b);
}

BigDecimal operator*(const BigDecimal& a, const BigDecimal& b) {
  BigDecimal::U128 p = 0;
  if (a.IsSmall() && b.IsSmall() && !__builtin_mul_overflow(a.Small(), b.Small(), &p))
    return BigDecimal::FromParts(a.FNegative != b.FNegative, p, a.FScale + b.FScale);
  std::string ad = a.Digits(), bd = b.Digits();
  CheckSize(ad, bd);
  return BigDecimal::FromParts(a.FNegative != b.FNegative, MulMag(ad, bd), a.FScale + b.FScale);
}

int BigDecimal::Compare(const BigDecimal& a, const BigDecimal& b) {
  // Signs decide first; two zeros are equal whatever their scale.
  int sa = a.Sign(), sb = b.Sign();
  if (sa != sb)
    return sa < sb ? -1 : 1;
  if (sa == 0)
    return 0;
  int scale = std::max(a.FScale, b.FScale);
  int c = 0;
  U128 am = 0, bm = 0;
  if (a.IsSmall() && b.IsSmall() && MulPow10(a.Small(), scale - a.FScale, am) &&
      MulPow10(b.Small(), scale - b.FScale, bm))
    c = am < bm ? -1 : am > bm ? 1 : 0;
  else
    c = CompareMag(Aligned(a, scale), Aligned(b, scale));
  return sa < 0 ? -c : c;
}

BigDecimal BigDecimal::Divide(const BigDecimal& a, const BigDecimal& b, int scale, Rounding mode) {
  // |a| / |b| * 10^scale = (A * 10^(scale + sb - sa)) / B with A, B the digit integers
  int shift = scale + b.FScale - a.FScale;
  U128 num = 0, den = 0;
  if (a.IsSmall() && b.IsSmall() && MulPow10(a.Small(), std::max(shift, 0), num) &&
      MulPow10(b.Small(), std::max(-shift, 0), den)) {
    U128 q = num / den, rem = num % den;
    // HalfDown: 2 / 3 at scale 0 has remainder 2 > 3 - 2, so 0 becomes 1. An exact half stays
    // down.
    if (mode == Rounding::HalfDown && rem > den - rem)
      ++q; // away from zero only when the remainder is more than half the divisor
    return FromParts(a.FNegative != b.FNegative, q, scale);
  }
  std::string ad = a.Digits(), bd = b.Digits();
  CheckSize(ad, bd);
  // This rejects the shift before Shift would allocate that many zeros.
  if (shift > static_cast<int>(kMaxDigits) || -shift > static_cast<int>(kMaxDigits))
    throw XPathError("FOAR0002", "Number too long for an exact computation");
  std::string numd = std::move(ad), dend = std::move(bd);
  if (shift >= 0)
    numd = Shift(numd, shift);
  else
    dend = Shift(dend, -shift);
  std::string q, rem;
  DivMag(numd, dend, q, rem);
  if (mode == Rounding::HalfDown && !rem.empty()) {
    if (CompareMag(MulSmall(rem, 2), dend) > 0)
      q = AddMag(q, std::string(1, 1));
  }
  return FromParts(a.FNegative != b.FNegative, std::move(q), scale);
}

BigDecimal BigDecimal::Truncated() const {
  if (FScale == 0)
    return *this;
  if (IsSmall())
    return FromParts(FNegative, FScale <= kMaxPow10 ? Small() / Pow10(FScale) : U128(0), 0);
  std::string digits = *FBig;
  digits.erase(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(FScale)));
  return FromParts(FNegative, std::move(digits), 0);
}

BigDecimal BigDecimal::RoundHalfUp() const {
  if (FScale == 0)
    return *this;
  if (IsSmall() && FScale <= kMaxPow10) {
    const U128 p = Pow10(FScale);
    U128 q = Small() / p, r = Small() % p;
    // compare the fraction with one half: 2r against p (2r < 2 * 10^38 fits)
    const int c = 2 * r < p ? -1 : 2 * r > p ? 1 : 0;
    if (!FNegative ? c >= 0 : c > 0)
      ++q;
    return FromParts(FNegative, q, 0);
  }
  BigDecimal t = Truncated();
  // frac has the sign of the value, or is zero, so its absolute value is compared with 0.5.
  BigDecimal frac = (*this - t);
  // compare |frac| with 0.5
  int c = Compare(frac.FNegative ? -frac : frac, *Parse("0.5"));
  if (!FNegative ? c >= 0 : c > 0)
    return FNegative ? t - FromInt(1) : t + FromInt(1);
  return t;
}

BigDecimal BigDecimal::Floor() const {
  BigDecimal t = Truncated();
  // Truncation rounds toward zero, so a negative value with a fraction needs one more step down:
  // -2.5 gives -2, then -3.
  if (FNegative && Compare(t, *this) != 0)
    return t - FromInt(1);
  return t;
}

BigDecimal BigDecimal::Ceiling() const {
  BigDecimal t = Truncated();
  // Likewise a positive value with a fraction goes up one: 2.1 becomes 3, while -2.1 truncates to
  // -2.
  if (!FNegative && Compare(t, *this) != 0)
    return t + FromInt(1);
  return t;
}

} // namespace fakturon::check::xpath
