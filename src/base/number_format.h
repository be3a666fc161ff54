#pragma once
// Number patterns such as "0.00", "#,##0.00##" or "0.###": the value is taken as its shortest
// decimal text that reads back as the same value (the decimals an invoice wrote) and rounded at
// the last shown decimal place, a first dropped digit of 5 or more rounding the magnitude up
// (commercial rounding). Independent of any locale.

#include <string>

#include "base/decimal.h"

namespace fakturon {

struct NumberPattern {
  int minDecimals = 0;   // the "0" places after the separator
  int maxDecimals = 0;   // "0" and "#" places after the separator
  bool grouping = false; // thousands grouping ("#,##0")
  char decimalSep = '.';
  char groupSep = ',';
};

std::string FormatNumber(double value, const NumberPattern& pattern);
// The same pattern on an exact decimal: rounded half away from zero at the last shown place.
std::string FormatNumber(const Decimal& value, const NumberPattern& pattern);

// Locale-independent number patterns with "." as decimal separator and no grouping.
inline std::string FormatInvariant(double value, int minDecimals, int maxDecimals) {
  return FormatNumber(value, NumberPattern{minDecimals, maxDecimals, false, '.', ','});
}
inline std::string FormatInvariant(const Decimal& value, int minDecimals, int maxDecimals) {
  return FormatNumber(value, NumberPattern{minDecimals, maxDecimals, false, '.', ','});
}

// German patterns: "," as decimal separator, "." for grouping when asked for.
inline std::string FormatGermanNumber(double value, int minDecimals, int maxDecimals,
                                      bool grouping) {
  return FormatNumber(value, NumberPattern{minDecimals, maxDecimals, grouping, ',', '.'});
}
inline std::string FormatGermanNumber(const Decimal& value, int minDecimals, int maxDecimals,
                                      bool grouping) {
  return FormatNumber(value, NumberPattern{minDecimals, maxDecimals, grouping, ',', '.'});
}

} // namespace fakturon
