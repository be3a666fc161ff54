/*
 * Turns a requested face into a TPdfFont, picks the glyph that draws each character and measures
 * text in millimetres. The constructor loads the face either from an existing ".ttf" file or
 * through the installed-font lookup, and records the names the PDF uses. GlyphOf decides, in
 * order, between the font's own glyph, nothing for an ignorable format character, a fallback
 * face's glyph, and a replacement. CharWidth takes a shortcut for characters the face draws
 * itself, and TextWidth adds up CharWidth over the decoded UTF-8 and converts the sum with
 * UnitsToMm.
 */
#include "pdf/pdf_font.h"

#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "pdf/font_lookup.h"

namespace fakturon {
namespace {

// The ASCII letters, digits and "-" of the file name without folder and extension.
std::string BaseFontOfFile(const std::string& path) {
  std::string name;
  for (char c : WithoutExtension(FileNameOf(path))) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      name.push_back(c);
  }
  // A name with no ASCII letter, digit or "-" left, e.g. one made only of umlauts, still gives a
  // usable base font name.
  return name.empty() ? "Font" : name;
}

bool IsControl(char32_t c) {
  // C0 controls, DEL and the C1 range 0x80–0x9F; GlyphOf and CharWidth treat these as a space.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Format characters that change nothing a reader sees when a face lacks them (Unicode's
// Default_Ignorable_Code_Point): zero-width spaces and joiners, direction marks, variation
// selectors, tags.
bool IsDefaultIgnorable(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  for (const auto& [first, last] : kRanges)
    if (c >= first && c <= last)
      return true;
  return false;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

} // namespace

TPdfFont::TPdfFont(const std::string& face, bool bold, std::string resName)
    : FWeight(bold ? 700 : 400), FResName(std::move(resName)) {
  // Both conditions are needed: a ".ttf" path that does not exist is looked up as an installed
  // face name instead.
  if (EqualsNoCase(ExtensionOf(face), ".ttf") && FileExists(face)) {
    FFace = LoadFontFace(face, face, false);
    FBaseFont = BaseFontOfFile(face);
    FFamily = FBaseFont;
  } else {
    const std::optional<InstalledFont> installed =
        FindInstalledFont(Utf16Left(face, 31), bold ? 700 : 400);
    if (!installed)
      throw Error("Schrift nicht verfügbar: " + face);
    FFace = LoadFontFace(installed->File, face, true);
    // The PDF names the font it embeds, which the platform may have chosen for a missing face.
    FFamily = installed->Family.empty() ? face : installed->Family;
    FBaseFont = installed->PostScriptName;
    if (FBaseFont.empty())
      FBaseFont = ReplaceAll(FFamily, " ", "") + (bold ? "-Bold" : "");
    // Spaces and letter case are ignored: "Liberation Sans" for "Arial" counts as substituted,
    // "arial" for "Arial" does not.
    FSubstituted = !EqualsNoCase(ReplaceAll(FFamily, " ", ""), ReplaceAll(face, " ", ""));
  }
}

TPdfFont::TPdfFont(std::shared_ptr<const TFallbackFace> face, std::string resName)
    : FFace(face->Face), FBaseFont(face->BaseFont), FFamily(face->Family), FFallback(true),
      FResName(std::move(resName)) {}

TPdfFont::~TPdfFont() = default;

TPdfGlyph TPdfFont::GlyphOf(char32_t c) const {
  const TrueTypeFont& own = FFace->Font;
  // The mapped character, not the original, is what g.Text gives back to a text extractor.
  if (IsControl(c))
    c = U' ';
  else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
    c = kReplacementCharacter; // not a character: shown as the replacement character
  TPdfGlyph g;
  g.Text = c;
  if ((g.Glyph = own.Glyph(c)) != 0) {
    g.Width = own.Width(g.Glyph);
    return g;
  }
  // Returns glyph 0 with width 0 and Replaced false, so the character is neither drawn nor
  // reported as missing.
  if (IsDefaultIgnorable(c))
    return g;
  auto fromFallback = [&](char32_t u) {
    // g.Fallback is left null on failure, which the width step below relies on.
    g.Fallback = FallbackFace(u, FWeight);
    if (!g.Fallback)
      return false;
    g.Glyph = g.Fallback->Face->Font.Glyph(u);
    g.Width = g.Fallback->Face->Font.Width(g.Glyph);
    g.Text = u;
    return true;
  };
  if (fromFallback(c))
    return g;
  // The replacement is tried as the own face's U+FFFD, then a fallback face's U+FFFD, then the own
  // face's "?".
  g.Replaced = true;
  if ((g.Glyph = own.Glyph(kReplacementCharacter)) != 0) {
    g.Text = kReplacementCharacter;
  } else if (!fromFallback(kReplacementCharacter)) {
    g.Glyph = own.Glyph(U'?');
    g.Text = U'?';
  }
  // fromFallback has already set the width whenever a fallback face draws the glyph.
  if (!g.Fallback)
    g.Width = own.Width(g.Glyph);
  return g;
}

std::int32_t TPdfFont::CharWidth(char32_t c) const {
  // Fast path that skips the fallback search; it gives the same width as GlyphOf for a character
  // the face has, while control characters still go through GlyphOf to be measured as a space.
  if (const std::uint16_t glyph = FFace->Font.Glyph(c); glyph != 0 && !IsControl(c))
    return FFace->Font.Width(glyph);
  return GlyphOf(c).Width;
}

double TPdfFont::TextWidth(std::string_view s, double size) const {
  // A 64-bit sum, so long texts cannot overflow. Example: 10 glyphs of 500 units at 10 pt give
  // 5000 × 10 / 1000 × 25.4 / 72 ≈ 17.64 mm.
  std::int64_t units = 0;
  for (char32_t c : DecodeUtf8(s))
    units += CharWidth(c);
  return UnitsToMm(units, size);
}

} // namespace fakturon
