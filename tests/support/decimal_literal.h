#pragma once
// Exact decimals written as literals in tests: 2.5_d is the decimal 2.5 with scale 1, 19_d the
// whole number 19, exactly as an invoice would write them.

#include <optional>
#include <ostream>
#include <stdexcept>

#include "base/decimal.h"

namespace fakturon {

// How GoogleTest shows a decimal in a failure message: as written.
inline void PrintTo(const Decimal& value, std::ostream* os) {
  *os << value.ToString();
}

} // namespace fakturon

namespace fakturon::test::literals {

inline Decimal operator""_d(const char* text) {
  const std::optional<Decimal> value = Decimal::Parse(text);
  if (!value)
    throw std::invalid_argument(text);
  return *value;
}

} // namespace fakturon::test::literals
