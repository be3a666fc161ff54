// Bytes of a would-be TrueType file through the checks and the table parser of TPdfFont.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "pdf/truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    fakturon::CheckPlainTrueType(bytes, "fuzz");
    const fakturon::TrueTypeMetrics m = fakturon::ParseTrueType(bytes);
    for (int c = 0; c < 32; ++c)
      if (m.Widths[c] != 0)
        std::abort();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
