#pragma once
// Subsets of TrueType font files for compact PDFs: only the glyphs of the characters that code
// page 1252 can show, with the character map, the advance widths and the hinting of those
// glyphs kept, so that a WinAnsi TrueType font dictionary works with the subset as with the
// whole font.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/bytes.h"

namespace fakturon {

struct FontSubset {
  Bytes Data;           // the subset font file
  std::size_t Hash = 0; // ContentHash of Data
  std::string Tag;      // six capital letters derived from Data, for "ABCDEF+Name"
};

// The subset of a TrueType font file for the codes 32 to 255 of code page 1252, made with
// HarfBuzz's subsetter once per process and shared by later calls with the same bytes (`hash`
// is ContentHash of the file). Null when the font cannot be subset, or when the subset would
// not give every code the advance width the whole font gives it: the caller then embeds the
// whole font. Safe to call from several threads.
std::shared_ptr<const FontSubset> CodePageSubset(std::span<const std::uint8_t> font,
                                                 std::size_t hash);

// Forgets the subsets kept, so that benchmarks can measure a first save.
void ClearFontSubsets();

} // namespace fakturon
