#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace fakturon {
namespace {

// The significant digits of a magnitude and how many of them stand before the decimal point
// (zero or negative below 1).
struct DecimalDigits {
  std::string digits;
  int intDigits = 1;
};

// The shortest decimal expansion that reads back as the same double (at most 17 significant
// digits): the decimals the source wrote, so that "2.675" rounds as 2.675 and not as the
// binary neighbour 2.67499999999999982.
DecimalDigits Expand(double mag) {
  // d.dddde+XX
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const std::size_t ePos = sci.find('e');
  DecimalDigits d;
  d.digits.reserve(17);
  for (std::size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.')
      d.digits.push_back(sci[i]);
  d.intDigits = mag == 0 ? 1 : std::atoi(sci.c_str() + ePos + 1) + 1;
  return d;
}

// Keeps maxDec decimals, rounding half up on the magnitude.
void RoundToDecimals(DecimalDigits& d, int maxDec) {
  const int keep = d.intDigits + maxDec; // digits that stay
  if (keep < 0) {
    d.digits.assign(1, '0');
    d.intDigits = 1;
    return;
  }
  if (keep >= static_cast<int>(d.digits.size()))
    return;
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (!up)
    return;
  int i = keep - 1;
  while (i >= 0 && d.digits[i] == '9')
    d.digits[i--] = '0';
  if (i >= 0) {
    ++d.digits[i];
  } else {
    d.digits.insert(d.digits.begin(), '1');
    ++d.intDigits;
  }
}

// The integer part with thousands groups when asked for.
void AppendIntegerPart(std::string& out, const std::string& intPart, const NumberPattern& p) {
  if (!p.grouping) {
    out += intPart;
    return;
  }
  const std::size_t n = intPart.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out.push_back(p.groupSep);
    out.push_back(intPart[i]);
  }
}

} // namespace

std::string FormatNumber(double value, const NumberPattern& p) {
  if (!std::isfinite(value))
    value = 0;
  const bool negative = std::signbit(value);
  const int maxDec = p.maxDecimals < 0 ? 0 : p.maxDecimals;
  DecimalDigits d = Expand(std::fabs(value));
  RoundToDecimals(d, maxDec);

  const int count = static_cast<int>(d.digits.size());
  std::string intPart, frac;
  for (int i = 0; i < d.intDigits; ++i)
    intPart.push_back(i < count ? d.digits[i] : '0');
  for (int i = 0; i < maxDec; ++i) {
    const int idx = d.intDigits + i;
    frac.push_back(idx >= 0 && idx < count ? d.digits[idx] : '0');
  }
  // Leading zeros of the integer part go; at least one digit stays.
  const std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  while (static_cast<int>(frac.size()) > p.minDecimals && !frac.empty() && frac.back() == '0')
    frac.pop_back();

  const bool allZero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
  std::string out;
  if (negative && !allZero)
    out.push_back('-');
  AppendIntegerPart(out, intPart, p);
  if (!frac.empty()) {
    out.push_back(p.decimalSep);
    out += frac;
  }
  return out;
}

std::string FormatNumber(const Decimal& value, const NumberPattern& p) {
  const int maxDec = p.maxDecimals < 0 ? 0 : p.maxDecimals;
  const Decimal shown = value.Scale() > maxDec ? value.Rounded(maxDec) : value;
  const std::string text = shown.Abs().ToString();
  const std::size_t point = text.find('.');
  const std::string intPart = text.substr(0, point);
  std::string frac = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (static_cast<int>(frac.size()) < p.minDecimals)
    frac.append(static_cast<std::size_t>(p.minDecimals) - frac.size(), '0');
  while (static_cast<int>(frac.size()) > p.minDecimals && frac.back() == '0')
    frac.pop_back();
  std::string out;
  if (shown.Sign() < 0)
    out.push_back('-');
  AppendIntegerPart(out, intPart, p);
  if (!frac.empty()) {
    out.push_back(p.decimalSep);
    out += frac;
  }
  return out;
}

} // namespace fakturon
