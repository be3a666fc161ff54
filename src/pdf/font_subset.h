#pragma once
// Subsets of TrueType font files for compact PDFs: the glyphs a document shows, under their
// numbers in the whole font (glyph numbers are kept, the glyphs left out become empty), with
// their outlines, advance widths, hinting and character map. A composite font that shows glyph
// numbers (Identity-H, CIDToGIDMap /Identity) shows the same glyphs with the subset as with the
// whole font.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "pdf/font_face.h"

namespace fakturon {

struct FontSubset {
  Bytes Data;           // the subset font file
  std::size_t Hash = 0; // ContentHash of Data
  std::string Tag;      // six capital letters derived from Data, for "ABCDEF+Name"
};

// The subset of the face with the glyphs (sorted, without duplicates; glyph 0 is always kept),
// made with HarfBuzz's subsetter once per process and shared by later calls with the same face
// and glyphs. Null when the face cannot be subset, or when the subset would not give every glyph
// the advance width the whole font gives it: the caller then embeds the whole font. Safe to
// call from several threads.
std::shared_ptr<const FontSubset> GlyphSubset(const TFontFace& face,
                                              const std::vector<std::uint16_t>& glyphs);

// The glyphs of the characters of Western European text that the face has: printable ASCII,
// Latin-1 and the typographic marks of Windows' Western code page (€, dashes, quotes, …).
// A compact document keeps these in the subsets of its own faces, whatever its text, so that
// documents with the same fonts share one subset (made and compressed once per process).
std::vector<std::uint16_t> WesternGlyphs(const TFontFace& face);

// Forgets the subsets kept, so that benchmarks can measure a first save.
void ClearFontSubsets();

} // namespace fakturon
