#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace fakturon {

std::string FormatNumber(double value, const NumberPattern& p) {
  if (!std::isfinite(value))
    value = 0;
  const bool negative = std::signbit(value);
  const double mag = std::fabs(value);

  // 18 significant digits: d.ddddddddddddddddde+XX
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, 17);
  std::string sci(buf, res.ptr);
  const std::size_t ePos = sci.find('e');
  std::string digits;
  digits.reserve(18);
  for (std::size_t i = 0; i < ePos; ++i)
    if (sci[i] != '.')
      digits.push_back(sci[i]);
  // Number of digits before the decimal point (may be zero or negative).
  int intDigits = std::atoi(sci.c_str() + ePos + 1) + 1;
  if (mag == 0)
    intDigits = 1;

  const int maxDec = p.maxDecimals < 0 ? 0 : p.maxDecimals;
  const int keep = intDigits + maxDec; // digits of `digits` that stay
  if (keep < 0) {
    digits.assign(1, '0');
    intDigits = 1;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        ++intDigits;
      }
    }
  }

  std::string intPart, frac;
  for (int i = 0; i < intDigits; ++i)
    intPart.push_back(i < static_cast<int>(digits.size()) ? digits[i] : '0');
  for (int i = 0; i < maxDec; ++i) {
    const int idx = intDigits + i;
    frac.push_back(idx >= 0 && idx < static_cast<int>(digits.size()) ? digits[idx] : '0');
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
  if (p.grouping) {
    const std::size_t n = intPart.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0)
        out.push_back(p.groupSep);
      out.push_back(intPart[i]);
    }
  } else {
    out += intPart;
  }
  if (!frac.empty()) {
    out.push_back(p.decimalSep);
    out += frac;
  }
  return out;
}

} // namespace fakturon
