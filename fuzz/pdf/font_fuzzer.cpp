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
    const fakturon::TrueTypeFont font = fakturon::ParseTrueType(bytes);
    // A glyph the character map gives is always one the font has.
    for (char32_t c : {U' ', U'A', U'\u20AC', U'\uFFFD', U'\U0001F600'})
      if (const std::uint16_t g = font.Glyph(c); g != 0 && g >= font.GlyphCount())
        std::abort();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
