#pragma once
// FreeType as an independent reader of the font files the PDF library reads.

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "base/bytes.h"

namespace fakturon::test {

// One face of a font file, read by FreeType.
class FreeTypeFace {
public:
  explicit FreeTypeFace(const std::string& path) {
    if (FT_Init_FreeType(&FLib) != 0 || FT_New_Face(FLib, path.c_str(), 0, &FFace) != 0)
      throw std::runtime_error("FreeType cannot open " + path);
    FT_Select_Charmap(FFace, FT_ENCODING_UNICODE);
  }
  // A font file in memory; FreeType reads it while the face lives.
  explicit FreeTypeFace(Bytes data) : FData(std::move(data)) {
    if (FT_Init_FreeType(&FLib) != 0 ||
        FT_New_Memory_Face(FLib, FData.data(), static_cast<FT_Long>(FData.size()), 0, &FFace) != 0)
      throw std::runtime_error("FreeType cannot open the font data");
    FT_Select_Charmap(FFace, FT_ENCODING_UNICODE);
  }
  ~FreeTypeFace() {
    FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  int Scale(long units) const {
    return static_cast<int>(std::nearbyint(units * 1000.0 / FFace->units_per_EM));
  }
  int Width(char32_t c) const { return GlyphWidth(FT_Get_Char_Index(FFace, c)); }
  int GlyphWidth(FT_UInt glyph) const {
    FT_Fixed advance = 0;
    FT_Get_Advance(FFace, glyph, FT_LOAD_NO_SCALE, &advance);
    return Scale(advance);
  }
  unsigned Glyph(char32_t c) const { return FT_Get_Char_Index(FFace, c); }
  FT_Face face() const { return FFace; }
  // The glyph numbers of the text as a PDF hexadecimal string's digits, four per glyph.
  std::string Hex(std::u32string_view text) const {
    std::string hex;
    for (char32_t c : text) {
      char digits[5];
      std::snprintf(digits, sizeof digits, "%04X", Glyph(c));
      hex += digits;
    }
    return hex;
  }

  // The outline of the character's glyph in font units: points, their tags and the contour
  // ends; empty for a character the font does not map.
  std::string Outline(char32_t c) const { return GlyphOutline(FT_Get_Char_Index(FFace, c)); }
  std::string GlyphOutline(FT_UInt glyph) const {
    if (glyph == 0 || FT_Load_Glyph(FFace, glyph, FT_LOAD_NO_SCALE) != 0)
      return "";
    const FT_Outline& o = FFace->glyph->outline;
    std::string text;
    for (int i = 0; i < o.n_points; ++i)
      text += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + "," +
              std::to_string(o.tags[i] & 1) + " ";
    for (int i = 0; i < o.n_contours; ++i)
      text += std::to_string(o.contours[i]) + ";";
    return text;
  }

private:
  Bytes FData;
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
};

} // namespace fakturon::test
