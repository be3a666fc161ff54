#pragma once
// One embedded TrueType font of a PDF document: the whole font file (embedded unchanged unless
// the document asks for subsets), its metrics and its glyphs. Page text is shown as glyph
// numbers of the font file, each character by the glyph the font's character map gives it;
// a character the face lacks is shown by an installed fallback face that has it (a font of its
// own in the document), and only a character that no installed face has is replaced.
// A font file is read and parsed once per process and shared by later fonts of the same file
// until the file changes on disk; installed-font matches are likewise kept per process.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "pdf/font_face.h"

namespace fakturon {

// What one character of page text is drawn with.
struct TPdfGlyph {
  // The fallback face that has the character; null when the font's own face draws it.
  std::shared_ptr<const TFallbackFace> Fallback;
  std::uint16_t Glyph = 0; // 0: nothing is drawn (a format character that no face shows)
  std::int32_t Width = 0;  // advance in 1/1000 em
  char32_t Text = 0;       // the character the glyph gives back when text is extracted
  bool Replaced = false;   // no installed face has the character: a replacement is drawn
};

class TPdfFont {
public:
  // Obtains and reads the font. A path ending in ".ttf" (any letter case) that names an
  // existing file is read from disk (bold has no effect there; the base font name comes from
  // the file name); anything else is the face name of an installed font, chosen by the
  // platform's font matching with weight 700 (bold) or 400. Throws Error with the German
  // message for a font that is unavailable, not a plain TrueType file or damaged; a ".ttf"
  // file that cannot be read throws the file service's Error. `bold` also chooses the weight
  // of the fallback faces.
  TPdfFont(const std::string& face, bool bold, std::string resName);
  // A fallback face as a font of its own in a document.
  TPdfFont(std::shared_ptr<const TFallbackFace> face, std::string resName);
  ~TPdfFont();
  TPdfFont(const TPdfFont&) = delete;
  TPdfFont& operator=(const TPdfFont&) = delete;

  // The glyph that shows c: the face's own glyph; for a control character the glyph of the
  // space; for a character the face lacks the glyph of the first installed fallback face that
  // has it; for a default-ignorable format character (e.g. a zero-width space) that the face
  // lacks nothing; else a replacement (U+FFFD from this face or a fallback face, or "?").
  TPdfGlyph GlyphOf(char32_t c) const;
  // The advance of c as drawn (GlyphOf(c).Width), 1/1000 em.
  std::int32_t CharWidth(char32_t c) const;
  // Width of the text in millimetres at `size` points: the sum of the advances of the glyphs
  // that draw it × size / 1000 × 25.4 / 72.
  double TextWidth(std::string_view s, double size) const;
  // A sum of advances in 1/1000 em converted to millimetres at `size` points, as TextWidth.
  static double UnitsToMm(std::int64_t units, double size) {
    return static_cast<double>(units) * size / 1000 * 25.4 / 72;
  }

  const Bytes& Data() const { return *FFace->Data; } // the font file
  const TFontFace& Face() const { return *FFace; }
  std::int32_t Ascent() const { return FFace->Font.Metrics.Ascent; }
  std::int32_t Descent() const { return FFace->Font.Metrics.Descent; }
  std::int32_t CapHeight() const { return FFace->Font.Metrics.CapHeight; }
  const std::array<std::int32_t, 4>& BBox() const { return FFace->Font.Metrics.BBox; }
  double ItalicAngle() const { return FFace->Font.Metrics.ItalicAngle; }
  const std::string& BaseFont() const { return FBaseFont; } // /BaseFont and /FontName
  // The family of the embedded font, e.g. "Liberation Sans" for a requested "Arial".
  const std::string& Family() const { return FFamily; }
  // The platform chose another family than the face asked for, which is not installed.
  bool Substituted() const { return FSubstituted; }
  // A fallback face that the document added for characters its fonts lack.
  bool IsFallback() const { return FFallback; }
  const std::string& ResName() const { return FResName; } // "F1", "F2", ...
  int ObjFont() const { return FObjFont; } // first of its five object numbers, while saving
  std::size_t DataHash() const { return FFace->Hash; } // content hash of Data()

  // Glyphs drawn with this font so far and the character each gives back (the first one drawn
  // with it): the widths, character map and subset of the embedded font.
  void MarkUsed(std::uint16_t glyph, char32_t text) {
    if (glyph >= FUsed.size())
      FUsed.resize(std::max<std::size_t>(glyph + 1, FFace->Font.GlyphCount()), 0);
    if (FUsed[glyph] == 0)
      FUsed[glyph] = text;
  }
  // The character a glyph gives back, 0 for a glyph not drawn.
  char32_t UsedText(std::uint16_t glyph) const { return glyph < FUsed.size() ? FUsed[glyph] : 0; }
  // Calls f(glyph, text) for each glyph drawn, in glyph order.
  template <class F> void ForEachUsed(F&& f) const {
    for (std::size_t g = 0; g < FUsed.size(); ++g)
      if (FUsed[g] != 0)
        f(static_cast<std::uint16_t>(g), FUsed[g]);
  }

private:
  friend class PdfFileWriter; // numbers the objects while saving

  std::shared_ptr<const TFontFace> FFace; // shared with other documents that use the same file
  int FWeight = 400;                      // of the fallback faces
  std::string FBaseFont;
  std::string FFamily;
  bool FSubstituted = false;
  bool FFallback = false;
  std::string FResName;
  int FObjFont = 0;
  std::vector<char32_t> FUsed; // by glyph, 0 for a glyph not drawn
};

} // namespace fakturon
