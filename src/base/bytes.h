#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fakturon {

// A byte buffer: file contents, embedded documents, generated XML.
using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
inline std::string ToString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

} // namespace fakturon
