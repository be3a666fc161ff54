// Unbounded decimals: digits least significant first, schoolbook arithmetic.

#include "check/xpath/big_decimal.h"

#include "check/xpath/xpath.h"

#include <algorithm>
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

int CompareMag(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

std::string AddMag(const std::string& a, const std::string& b) {
  std::string r;
  r.resize(std::max(a.size(), b.size()) + 1);
  int carry = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    int s = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r[i] = static_cast<char>(s % 10);
    carry = s / 10;
  }
  Trim(r);
  return r;
}

// a - b, a >= b
std::string SubMag(const std::string& a, const std::string& b) {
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
  r[acc.size()] = static_cast<char>(carry);
  Trim(r);
  return r;
}

std::string MulSmall(const std::string& a, int f) {
  std::string r;
  r.reserve(a.size() + 2);
  int carry = 0;
  for (char d : a) {
    int s = d * f + carry;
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
  return std::string(static_cast<std::size_t>(n), 0) + a;
}

// quotient and remainder of magnitudes, b not empty
void DivMag(const std::string& a, const std::string& b, std::string& q, std::string& r) {
  q.assign(a.size(), 0);
  r.clear();
  for (std::size_t i = a.size(); i-- > 0;) {
    r.insert(r.begin(), a[i]); // r = r * 10 + digit
    Trim(r);
    int d = 0;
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
  if (a.size() + b.size() > kMaxDigits)
    throw XPathError("FOAR0002", "Number too long for an exact computation (" +
                                     std::to_string(a.size() + b.size()) + " digits)");
}

} // namespace

BigDecimal BigDecimal::FromInt(std::int64_t v) {
  BigDecimal r;
  r.negative_ = v < 0;
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  while (u) {
    r.digits_.push_back(static_cast<char>(u % 10));
    u /= 10;
  }
  r.Normalize();
  return r;
}

std::optional<BigDecimal> BigDecimal::Parse(std::string_view s) {
  BigDecimal r;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    r.negative_ = s[i] == '-';
    ++i;
  }
  bool any = false, point = false;
  std::string rev;
  int scale = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      rev.push_back(static_cast<char>(c - '0'));
      any = true;
      if (point)
        ++scale;
    } else if (c == '.' && !point)
      point = true;
    else
      return std::nullopt;
  }
  if (!any)
    return std::nullopt;
  r.digits_.assign(rev.rbegin(), rev.rend());
  r.scale_ = scale;
  r.Normalize();
  return r;
}

std::optional<BigDecimal> BigDecimal::ParseInteger(std::string_view s) {
  if (s.find('.') != std::string_view::npos)
    return std::nullopt;
  return Parse(s);
}

BigDecimal BigDecimal::FromDouble(double d) {
  BigDecimal r;
  if (d == 0 || !std::isfinite(d))
    return r;
  int exp = 0;
  double m = std::frexp(std::fabs(d), &exp); // d = m * 2^exp, 0.5 <= m < 1
  auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
  exp -= 53;
  r = FromInt(static_cast<std::int64_t>(mant));
  if (exp >= 0) {
    for (int i = 0; i < exp; ++i)
      r.digits_ = MulSmall(r.digits_, 2);
  } else {
    for (int i = 0; i < -exp; ++i)
      r.digits_ = MulSmall(r.digits_, 5);
    r.scale_ = -exp;
  }
  r.negative_ = d < 0;
  r.Normalize();
  return r;
}

void BigDecimal::Normalize() {
  Trim(digits_);
  std::size_t zeros = 0;
  while (zeros < digits_.size() && static_cast<int>(zeros) < scale_ && digits_[zeros] == 0)
    ++zeros;
  if (zeros) {
    digits_.erase(0, zeros);
    scale_ -= static_cast<int>(zeros);
  }
  if (digits_.empty()) {
    negative_ = false;
    scale_ = 0;
  }
}

std::optional<std::int64_t> BigDecimal::ToInt64() const {
  if (scale_ != 0 || digits_.size() > 18)
    return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = digits_.size(); i-- > 0;)
    v = v * 10 + digits_[i];
  return negative_ ? -v : v;
}

std::string BigDecimal::ToString() const {
  if (digits_.empty())
    return "0";
  std::string out;
  if (negative_)
    out.push_back('-');
  int n = static_cast<int>(digits_.size());
  if (n <= scale_) {
    out += "0.";
    out.append(static_cast<std::size_t>(scale_ - n), '0');
    for (int i = n; i-- > 0;)
      out.push_back(static_cast<char>('0' + digits_[static_cast<std::size_t>(i)]));
    return out;
  }
  for (int i = n; i-- > 0;) {
    out.push_back(static_cast<char>('0' + digits_[static_cast<std::size_t>(i)]));
    if (i == scale_ && i != 0)
      out.push_back('.');
  }
  return out;
}

double BigDecimal::ToDouble() const {
  std::string s = ToString();
  return std::strtod(s.c_str(), nullptr);
}

BigDecimal BigDecimal::operator-() const {
  BigDecimal r = *this;
  if (!r.digits_.empty())
    r.negative_ = !r.negative_;
  return r;
}

std::string BigDecimal::Aligned(const BigDecimal& x, int scale) {
  return Shift(x.digits_, scale - x.scale_);
}

BigDecimal operator+(const BigDecimal& a, const BigDecimal& b) {
  int scale = std::max(a.scale_, b.scale_);
  std::string am = BigDecimal::Aligned(a, scale), bm = BigDecimal::Aligned(b, scale);
  BigDecimal r;
  r.scale_ = scale;
  if (a.negative_ == b.negative_) {
    r.digits_ = AddMag(am, bm);
    r.negative_ = a.negative_;
  } else if (CompareMag(am, bm) >= 0) {
    r.digits_ = SubMag(am, bm);
    r.negative_ = a.negative_;
  } else {
    r.digits_ = SubMag(bm, am);
    r.negative_ = b.negative_;
  }
  r.Normalize();
  return r;
}

BigDecimal operator-(const BigDecimal& a, const BigDecimal& b) {
  return a + (-b);
}

BigDecimal operator*(const BigDecimal& a, const BigDecimal& b) {
  CheckSize(a.digits_, b.digits_);
  BigDecimal r;
  r.digits_ = MulMag(a.digits_, b.digits_);
  r.scale_ = a.scale_ + b.scale_;
  r.negative_ = a.negative_ != b.negative_;
  r.Normalize();
  return r;
}

int BigDecimal::Compare(const BigDecimal& a, const BigDecimal& b) {
  int sa = a.Sign(), sb = b.Sign();
  if (sa != sb)
    return sa < sb ? -1 : 1;
  if (sa == 0)
    return 0;
  int scale = std::max(a.scale_, b.scale_);
  int c = CompareMag(Aligned(a, scale), Aligned(b, scale));
  return sa < 0 ? -c : c;
}

BigDecimal BigDecimal::Divide(const BigDecimal& a, const BigDecimal& b, int scale, Rounding mode) {
  // |a| / |b| * 10^scale = (A * 10^(scale + sb - sa)) / B with A, B the digit integers
  int shift = scale + b.scale_ - a.scale_;
  CheckSize(a.digits_, b.digits_);
  if (shift > static_cast<int>(kMaxDigits) || -shift > static_cast<int>(kMaxDigits))
    throw XPathError("FOAR0002", "Number too long for an exact computation");
  std::string num = a.digits_, den = b.digits_;
  if (shift >= 0)
    num = Shift(num, shift);
  else
    den = Shift(den, -shift);
  std::string q, rem;
  DivMag(num, den, q, rem);
  if (mode == Rounding::HalfDown && !rem.empty()) {
    // round away from zero only when the remainder is more than half the divisor
    if (CompareMag(MulSmall(rem, 2), den) > 0)
      q = AddMag(q, std::string(1, 1));
  }
  BigDecimal r;
  r.digits_ = q;
  r.scale_ = scale;
  r.negative_ = a.negative_ != b.negative_;
  r.Normalize();
  return r;
}

BigDecimal BigDecimal::Truncated() const {
  BigDecimal r = *this;
  if (r.scale_ > 0) {
    r.digits_.erase(0, std::min<std::size_t>(r.digits_.size(), static_cast<std::size_t>(scale_)));
    r.scale_ = 0;
  }
  r.Normalize();
  return r;
}

BigDecimal BigDecimal::RoundHalfUp() const {
  if (scale_ == 0)
    return *this;
  BigDecimal t = Truncated();
  BigDecimal frac = (*this - t);
  // compare |frac| with 0.5
  int c = Compare(frac.negative_ ? -frac : frac, *Parse("0.5"));
  if (!negative_ ? c >= 0 : c > 0)
    return negative_ ? t - FromInt(1) : t + FromInt(1);
  return t;
}

BigDecimal BigDecimal::Floor() const {
  BigDecimal t = Truncated();
  if (negative_ && Compare(t, *this) != 0)
    return t - FromInt(1);
  return t;
}

BigDecimal BigDecimal::Ceiling() const {
  BigDecimal t = Truncated();
  if (!negative_ && Compare(t, *this) != 0)
    return t + FromInt(1);
  return t;
}

} // namespace fakturon::check::xpath
