#pragma once
// Reading the tables of a TrueType font file that a PDF font needs: the metrics of the font
// descriptor, the advance width of every glyph and the Unicode character map. Every read is
// checked against the data: a damaged font gives an Error, never a read outside the data.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace fakturon {

struct TrueTypeMetrics {
  std::int32_t Ascent = 0;            // 1/1000 em
  std::int32_t Descent = 0;           // 1/1000 em, normally negative
  std::int32_t CapHeight = 0;         // 1/1000 em
  std::array<std::int32_t, 4> BBox{}; // xMin, yMin, xMax, yMax, 1/1000 em
  double ItalicAngle = 0;             // degrees
};

// What a TrueType file says about its glyphs. Glyph numbers are those of the file, so that a
// PDF that shows glyph numbers (Identity-H with CIDToGIDMap /Identity) shows these glyphs.
class TrueTypeFont {
public:
  TrueTypeMetrics Metrics;
  bool HasOutlines = false; // the file has glyf and loca tables (TrueType outlines)

  // The glyph of a character, 0 when the font maps none (or maps it to a glyph that it does not
  // have or whose metrics lie outside the file).
  std::uint16_t Glyph(char32_t c) const;
  // The advance width of a glyph in 1/1000 em, rounded to a whole unit; 0 for glyph numbers
  // the font does not have.
  std::int32_t Width(std::uint16_t glyph) const {
    return glyph < Widths.size() && Widths[glyph] > 0 ? Widths[glyph] : 0;
  }
  // Number of glyphs (maxp, else the horizontal metrics).
  std::uint32_t GlyphCount() const { return static_cast<std::uint32_t>(Widths.size()); }

private:
  friend TrueTypeFont ParseTrueType(std::span<const std::uint8_t> data);
  struct Range { // characters First..Last map to glyphs FirstGlyph, FirstGlyph + 1, ...
    char32_t First = 0, Last = 0;
    std::uint32_t FirstGlyph = 0;
  };
  // Advance of each glyph in 1/1000 em; -1 for a glyph whose metrics the file does not hold.
  std::vector<std::int32_t> Widths;
  std::vector<std::uint16_t> Bmp;   // glyph of each character U+0000..U+FFFF
  std::vector<Range> Supplementary; // characters above U+FFFF, sorted, not overlapping
};

// Throws the "keine einfache TrueType-Datei" Error naming `face` unless the data is longer than
// 12 bytes and starts with the sfnt version 1.0 (00 01 00 00).
void CheckPlainTrueType(std::span<const std::uint8_t> data, std::string_view face);

// Reads head, hhea, hmtx, cmap and the optional maxp, OS/2 and post tables. The character map
// is the Windows Unicode full-repertoire subtable (3, 10) of format 12 when the font has one,
// else the Windows Unicode BMP subtable (3, 1), which must be of format 4. Throws
// Error("Unvollständige TrueType-Schrift") for missing or damaged tables and
// Error("TrueType-Schrift ohne Unicode-cmap (Format 4)") without a usable character map.
TrueTypeFont ParseTrueType(std::span<const std::uint8_t> data);

} // namespace fakturon
