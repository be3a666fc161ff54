// TrueType fonts: glyphs, widths and metrics against FreeType's reading of the same file, the
// fallback faces, the naming rules, the German messages for fonts that cannot be used, and the
// subsets of compact PDFs.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "pdf/deflate.h"
#include "pdf/font_face.h"
#include "pdf/font_subset.h"
#include "pdf/free_type_face.h"
#include "pdf/pdf_font.h"
#include "pdf/truetype.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::ErrorOf;

const std::string& kRegular = test::kLiberationSansRegular;
const std::string& kBold = test::kLiberationSansBold;
const std::string kItalic = FolderOf(kRegular) + "/LiberationSans-Italic.ttf";
const std::string& kDejaVu = test::kDejaVuSans;
const std::string& kDejaVuBold = test::kDejaVuSansBold;

#define SKIP_WITHOUT_FONTS()                                                                       \
  REQUIRE_FILE(kRegular);                                                                          \
  REQUIRE_FILE(kDejaVu)

// Table directory access for making damaged copies of a real font.
std::uint32_t Be32(const Bytes& d, std::size_t p) {
  return std::uint32_t{d[p]} << 24 | d[p + 1] << 16 | d[p + 2] << 8 | d[p + 3];
}
std::uint16_t Be16(const Bytes& d, std::size_t p) {
  return static_cast<std::uint16_t>(d[p] << 8 | d[p + 1]);
}
void Put16(Bytes& d, std::size_t p, std::uint16_t v) {
  d[p] = static_cast<std::uint8_t>(v >> 8);
  d[p + 1] = static_cast<std::uint8_t>(v);
}
void Put32(Bytes& d, std::size_t p, std::uint32_t v) {
  Put16(d, p, static_cast<std::uint16_t>(v >> 16));
  Put16(d, p + 2, static_cast<std::uint16_t>(v));
}
// Position of the table record with this tag.
std::size_t RecordOf(const Bytes& d, const char* tag) {
  const int n = Be16(d, 4);
  for (int i = 0; i < n; ++i)
    if (std::memcmp(&d[12 + 16 * i], tag, 4) == 0)
      return 12 + 16 * i;
  throw std::runtime_error(std::string("no table ") + tag);
}
std::size_t TableOf(const Bytes& d, const char* tag) {
  return Be32(d, RecordOf(d, tag) + 8);
}
// Position of the (3, 1) encoding record in the cmap table.
std::size_t UnicodeCmapRecord(const Bytes& d) {
  const std::size_t cmap = TableOf(d, "cmap");
  for (int k = 0; k < Be16(d, cmap + 2); ++k) {
    const std::size_t rec = cmap + 4 + 8 * k;
    if (Be16(d, rec) == 3 && Be16(d, rec + 2) == 1)
      return rec;
  }
  throw std::runtime_error("no (3,1) cmap");
}

// Liberation Sans with "A" (U+0041) unmapped: the cmap segment that holds it starts after it.
Bytes RegularWithoutA() {
  Bytes data = ReadFileBytes(kRegular);
  const std::size_t sub = TableOf(data, "cmap") + Be32(data, UnicodeCmapRecord(data) + 4);
  const int segX2 = Be16(data, sub + 6);
  for (int k = 0; k < segX2 / 2; ++k) {
    const std::size_t end = sub + 14 + 2 * k, start = sub + 16 + segX2 + 2 * k;
    if (Be16(data, end) >= 'A' && Be16(data, start) <= 'A') {
      Put16(data, start, 'A' + 1);
      break;
    }
  }
  return data;
}

using test::FreeTypeFace;

TEST(PdfFont, GlyphsWidthsAndMetricsMatchTheFontsOwnTables) {
  SKIP_WITHOUT_FONTS();
  // DejaVu Sans maps characters above U+FFFF (format 12), the others only the BMP (format 4).
  for (const std::string& path : {kRegular, kBold, kItalic, kDejaVu}) {
    SCOPED_TRACE(path);
    const TPdfFont font(path, false, "F1");
    const TrueTypeFont& tt = font.Face().Font;
    const FreeTypeFace ft(path);
    EXPECT_EQ(tt.GlyphCount(), static_cast<std::uint32_t>(ft.face()->num_glyphs));
    int mapped = 0;
    for (char32_t c = 0; c < 0x20000; ++c) {
      ASSERT_EQ(tt.Glyph(c), ft.Glyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
      mapped += tt.Glyph(c) != 0;
    }
    EXPECT_GT(mapped, 2000);
    for (std::uint32_t g = 0; g < tt.GlyphCount(); ++g)
      ASSERT_EQ(tt.Width(static_cast<std::uint16_t>(g)), ft.GlyphWidth(g)) << "glyph " << g;
    const FT_Face f = ft.face();
    EXPECT_EQ(font.Ascent(), ft.Scale(f->ascender));
    EXPECT_EQ(font.Descent(), ft.Scale(f->descender));
    EXPECT_EQ(font.BBox()[0], ft.Scale(f->bbox.xMin));
    EXPECT_EQ(font.BBox()[1], ft.Scale(f->bbox.yMin));
    EXPECT_EQ(font.BBox()[2], ft.Scale(f->bbox.xMax));
    EXPECT_EQ(font.BBox()[3], ft.Scale(f->bbox.yMax));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Before version 2 the OS/2 table has no cap height: the ascent stands in.
    EXPECT_EQ(font.CapHeight(), os2->version >= 2 ? ft.Scale(os2->sCapHeight) : font.Ascent());
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    EXPECT_DOUBLE_EQ(font.ItalicAngle(), post->italicAngle / 65536.0);
    EXPECT_EQ(font.Data(), ReadFileBytes(path));
  }
}

TEST(PdfFont, KnownWidthsOfLiberationSans) {
  SKIP_WITHOUT_FONTS();
  // Liberation Sans shares Arial's advance widths.
  const TPdfFont font(kRegular, false, "F1");
  EXPECT_EQ(font.CharWidth(U' '), 278);
  EXPECT_EQ(font.CharWidth(U'A'), 667);
  EXPECT_EQ(font.CharWidth(U'a'), 556);
  EXPECT_EQ(font.CharWidth(U'i'), 222);
  EXPECT_EQ(font.CharWidth(U'W'), 944);
  EXPECT_EQ(font.CharWidth(U'€'), 556);
  EXPECT_EQ(font.CharWidth(U'ä'), 556);
  EXPECT_EQ(font.ItalicAngle(), 0);
  EXPECT_DOUBLE_EQ(TPdfFont(kItalic, false, "F2").ItalicAngle(), -12);
}

// Each character is drawn by one glyph: the face's own, the fallback face's, or a replacement;
// the text measures as the sum of the advances of exactly those glyphs.
TEST(PdfFont, CharactersAreDrawnByTheGlyphsTheyMeasure) {
  SKIP_WITHOUT_FONTS();
  const TPdfFont font(kRegular, false, "F1");
  const FreeTypeFace own(kRegular), dejaVu(kDejaVu);
  struct Case {
    char32_t c;
    const FreeTypeFace* face; // null: nothing is drawn
    char32_t shownAs;         // the character whose glyph is drawn
    bool replaced;
  };
  const Case cases[] = {
      {U'A', &own, U'A', false},
      {U'ő', &own, U'ő', false},           // Hungarian, in Liberation Sans
      {U'Ж', &own, U'Ж', false},           // Cyrillic
      {U'≥', &own, U'≥', false},           // a sign of Liberation Sans beyond Latin
      {U'\u0301', &own, U'\u0301', false}, // a combining mark: a glyph of its own
      {U'\t', &own, U' ', false},          // control characters show as a space
      {U'\u0085', &own, U' ', false},
      {U'✓', &dejaVu, U'✓', false},                   // not in Liberation Sans: the fallback face
      {U'\U0001F600', &dejaVu, U'\U0001F600', false}, // above U+FFFF, from the fallback face
      {U'\uFFFD', &dejaVu, U'\uFFFD', false},
      {U'\u200B', &own, U'\u200B', false},   // a zero-width space the face has
      {U'\u2060', nullptr, 0, false},        // a word joiner the face lacks: nothing
      {U'\uFE0F', nullptr, 0, false},        // a variation selector likewise
      {U'\uFFFE', &dejaVu, U'\uFFFD', true}, // no face has it: the replacement character
      {0xD800, &dejaVu, U'\uFFFD', false},   // a lone surrogate is no character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    const TPdfGlyph g = font.GlyphOf(c.c);
    EXPECT_EQ(g.Replaced, c.replaced);
    if (!c.face) {
      EXPECT_EQ(g.Glyph, 0);
      EXPECT_EQ(g.Width, 0);
      continue;
    }
    EXPECT_EQ(g.Fallback != nullptr, c.face == &dejaVu);
    if (g.Fallback) {
      EXPECT_EQ(g.Fallback->Family, "DejaVu Sans");
      EXPECT_EQ(g.Fallback->BaseFont, "DejaVuSans");
    }
    EXPECT_EQ(g.Glyph, c.face->Glyph(c.shownAs));
    EXPECT_NE(g.Glyph, 0);
    EXPECT_EQ(g.Width, c.face->Width(c.shownAs));
    EXPECT_EQ(g.Text, c.shownAs);
    EXPECT_EQ(font.CharWidth(c.c), g.Width);
  }
  // Bold text falls back to the bold fallback face.
  const TPdfFont bold(kBold, true, "F2");
  const TPdfGlyph check = bold.GlyphOf(U'✓');
  ASSERT_NE(check.Fallback, nullptr);
  EXPECT_EQ(check.Fallback->BaseFont, "DejaVuSans-Bold");
  EXPECT_EQ(check.Glyph, FreeTypeFace(kDejaVuBold).Glyph(U'✓'));
  // The same face is the same object for every character.
  EXPECT_EQ(font.GlyphOf(U'✓').Fallback, font.GlyphOf(U'\uFFFD').Fallback);

  auto mm = [](std::int64_t units, double size) { return TPdfFont::UnitsToMm(units, size); };
  EXPECT_EQ(font.TextWidth("", 10), 0);
  EXPECT_DOUBLE_EQ(font.TextWidth("     ", 10), mm(5 * 278, 10));
  EXPECT_DOUBLE_EQ(font.TextWidth("Aä€", 7), mm(667 + 556 + 556, 7));
  EXPECT_DOUBLE_EQ(font.TextWidth("a\tb", 10), font.TextWidth("a b", 10));
  EXPECT_DOUBLE_EQ(font.TextWidth("a✓😀\u2060b", 9),
                   mm(556 + dejaVu.Width(U'✓') + dejaVu.Width(U'\U0001F600') + 556, 9));
}

TEST(PdfFont, BaseFontNames) {
  SKIP_WITHOUT_FONTS();
  test::TempDir dir;
  const Bytes regular = ReadFileBytes(kRegular);
  struct Case {
    std::string file;
    bool bold;
    const char* expected;
  };
  const Case cases[] = {
      {"My Font-Regular.ttf", false, "MyFont-Regular"},
      {"My Font-Regular.ttf", true, "MyFont-Regular"}, // bold has no effect on a path
      {"Ärger_2 (neu).TTF", false, "rger2neu"},
      {"ÄÖÜ.ttf", false, "Font"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(c.file);
    WriteFileAtomic(path, regular);
    const TPdfFont font(path, c.bold, "F1");
    EXPECT_EQ(font.BaseFont(), c.expected) << c.file;
    EXPECT_EQ(font.ResName(), "F1");
    EXPECT_EQ(font.Data(), regular);
  }
}

TEST(PdfFont, InstalledFontsByFaceAndWeight) {
  SKIP_WITHOUT_FONTS();
  const Bytes regular = ReadFileBytes(kRegular), bold = ReadFileBytes(kBold);
  struct Case {
    const char* face;
    bool bold;
    const char* baseFont; // the font embedded is the font named
    const Bytes* data;
    bool substituted;
  };
  const Case cases[] = {
      {"Liberation Sans", false, "LiberationSans", &regular, false},
      {"liberationsans", true, "LiberationSans-Bold", &bold, false},
      {"Arial", false, "LiberationSans", &regular, true}, // metric-compatible substitute
      {"Arial", true, "LiberationSans-Bold", &bold, true},
  };
  for (const auto& c : cases) {
    const TPdfFont font(c.face, c.bold, "F1");
    EXPECT_EQ(font.BaseFont(), c.baseFont);
    EXPECT_EQ(font.Family(), "Liberation Sans");
    EXPECT_EQ(font.Substituted(), c.substituted) << c.face;
    EXPECT_TRUE(font.Data() == *c.data) << c.face << (c.bold ? " bold" : "");
  }
  // A ".ttf" path that does not exist is taken as a face name; the font matching substitutes,
  // and the PDF names the face it got.
  const TPdfFont missing("/nonexistent/Segoe UI.ttf", true, "F1");
  EXPECT_TRUE(missing.Substituted());
  EXPECT_NE(missing.BaseFont().find("Bold"), std::string::npos) << missing.BaseFont();
  EXPECT_EQ(missing.BaseFont().find("Segoe"), std::string::npos) << missing.BaseFont();
  EXPECT_GT(missing.Data().size(), 12u);
}

// Copies of a real font with one fault each, and the message it must give.
TEST(PdfFont, DamagedFontsAreRejectedWithTheirMessage) {
  SKIP_WITHOUT_FONTS();
  const Bytes good = ReadFileBytes(kRegular);
  const std::string notPlain = " ist keine einfache TrueType-Datei (z.B. TTC/OTF). Bitte in der "
                               "INI eine andere Schrift wählen (z.B. Arial).";
  const std::string incomplete = "Unvollständige TrueType-Schrift";
  const std::string noCmap = "TrueType-Schrift ohne Unicode-cmap (Format 4)";
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string message; // without the face for the sfnt check
    bool namesFace;
  };
  const Case cases[] = {
      {"empty", [](Bytes& d) { d.clear(); }, notPlain, true},
      {"twelve bytes", [](Bytes& d) { d.resize(12); }, notPlain, true},
      {"CFF OpenType", [](Bytes& d) { std::memcpy(d.data(), "OTTO", 4); }, notPlain, true},
      {"collection", [](Bytes& d) { std::memcpy(d.data(), "ttcf", 4); }, notPlain, true},
      {"Apple true", [](Bytes& d) { std::memcpy(d.data(), "true", 4); }, notPlain, true},
      {"thirteen bytes", [](Bytes& d) { d.resize(13); }, incomplete, false},
      {"directory cut", [](Bytes& d) { d.resize(100); }, incomplete, false},
      {"tables cut off", [](Bytes& d) { d.resize(2000); }, incomplete, false},
      {"numTables too large", [](Bytes& d) { Put16(d, 4, 0xFFFF); }, incomplete, false},
      {"no cmap", [](Bytes& d) { std::memcpy(&d[RecordOf(d, "cmap")], "xmap", 4); }, incomplete,
       false},
      {"no head", [](Bytes& d) { std::memcpy(&d[RecordOf(d, "head")], "HEAD", 4); }, incomplete,
       false},
      {"no hhea", [](Bytes& d) { std::memcpy(&d[RecordOf(d, "hhea")], "hhex", 4); }, incomplete,
       false},
      {"no hmtx", [](Bytes& d) { std::memcpy(&d[RecordOf(d, "hmtx")], "hmtz", 4); }, incomplete,
       false},
      {"head beyond the end", [](Bytes& d) { Put32(d, RecordOf(d, "head") + 8, 0xFFFFFFF0); },
       incomplete, false},
      {"hmtx beyond the end",
       [](Bytes& d) { Put32(d, RecordOf(d, "hmtx") + 8, static_cast<std::uint32_t>(d.size())); },
       incomplete, false},
      {"OS/2 beyond the end",
       [](Bytes& d) {
         Put32(d, RecordOf(d, "OS/2") + 8, static_cast<std::uint32_t>(d.size() - 1));
       },
       incomplete, false},
      {"unitsPerEm 0", [](Bytes& d) { Put16(d, TableOf(d, "head") + 18, 0); }, incomplete, false},
      {"numberOfHMetrics 0", [](Bytes& d) { Put16(d, TableOf(d, "hhea") + 34, 0); }, incomplete,
       false},
      {"cmap subtable beyond the end",
       [](Bytes& d) { Put32(d, UnicodeCmapRecord(d) + 4, 0x7FFFFFFF); }, incomplete, false},
      {"format 4 arrays beyond the end",
       [](Bytes& d) {
         // A format 4 header as the last bytes of the file, its arrays missing.
         const std::size_t cmap = TableOf(d, "cmap");
         Put32(d, UnicodeCmapRecord(d) + 4, static_cast<std::uint32_t>(d.size() - cmap));
         d.insert(d.end(), {0, 4, 0, 32, 0, 0, 0, 8, 0, 8, 0, 2, 0, 0});
       },
       incomplete, false},
      {"no (3,1) record", [](Bytes& d) { Put16(d, UnicodeCmapRecord(d) + 2, 10); }, noCmap, false},
      {"(3,1) not format 4",
       [](Bytes& d) { Put16(d, TableOf(d, "cmap") + Be32(d, UnicodeCmapRecord(d) + 4), 6); },
       noCmap, false},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    Bytes data = good;
    c.damage(data);
    const std::string path = dir.file("broken.ttf");
    WriteFileAtomic(path, data);
    const std::string expected = c.namesFace ? "Schrift " + path + c.message : c.message;
    EXPECT_EQ(ErrorOf([&] { TPdfFont(path, false, "F1"); }), expected) << c.name;
  }
}

TEST(PdfFont, OptionalTablesFallBack) {
  SKIP_WITHOUT_FONTS();
  test::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
  };
  const Case cases[] = {
      {"no OS/2", [](Bytes& d) { std::memcpy(&d[RecordOf(d, "OS/2")], "OS/3", 4); }},
      {"OS/2 version 1", [](Bytes& d) { Put16(d, TableOf(d, "OS/2"), 1); }},
  };
  for (const auto& c : cases) {
    Bytes data = ReadFileBytes(kRegular);
    c.change(data);
    WriteFileAtomic(dir.file("f.ttf"), data);
    const TPdfFont font(dir.file("f.ttf"), false, "F1");
    EXPECT_EQ(font.CapHeight(), font.Ascent()) << c.name;
  }
  Bytes italic = ReadFileBytes(kItalic);
  std::memcpy(&italic[RecordOf(italic, "post")], "pozt", 4);
  WriteFileAtomic(dir.file("i.ttf"), italic);
  EXPECT_EQ(TPdfFont(dir.file("i.ttf"), false, "F1").ItalicAngle(), 0);
}

TEST(PdfFont, CharactersTheFontLacksComeFromTheFallback) {
  SKIP_WITHOUT_FONTS();
  test::TempDir dir;
  WriteFileAtomic(dir.file("ohne-a.ttf"), RegularWithoutA());
  const TPdfFont font(dir.file("ohne-a.ttf"), false, "F1");
  EXPECT_EQ(font.Face().Font.Glyph(U'A'), 0);
  const TPdfGlyph a = font.GlyphOf(U'A');
  ASSERT_NE(a.Fallback, nullptr);
  EXPECT_EQ(a.Glyph, FreeTypeFace(kDejaVu).Glyph(U'A'));
  EXPECT_EQ(font.CharWidth(U'A'), FreeTypeFace(kDejaVu).Width(U'A'));
  EXPECT_EQ(font.GlyphOf(U'B').Fallback, nullptr);
}

TEST(PdfFont, FontFilesAreSharedUntilTheyChange) {
  SKIP_WITHOUT_FONTS();
  test::TempDir dir;
  const std::string path = dir.file("wechsel.ttf");
  WriteFileAtomic(path, ReadFileBytes(kRegular));
  const TPdfFont first(path, false, "F1");
  const TPdfFont second(path, false, "F2");
  EXPECT_EQ(&first.Data(), &second.Data()); // read and parsed once
  EXPECT_EQ(first.DataHash(), second.DataHash());

  WriteFileAtomic(path, ReadFileBytes(kBold));
  const TPdfFont changed(path, false, "F3");
  EXPECT_EQ(changed.Data(), ReadFileBytes(kBold));
  EXPECT_EQ(changed.CharWidth(U'A'), 722);
  EXPECT_EQ(first.Data(), ReadFileBytes(kRegular)); // the earlier font keeps its file
  EXPECT_EQ(first.CharWidth(U'A'), 667);
}

// The glyphs a subset keeps: the Western European ones and a few beyond.
std::vector<std::uint16_t> SampleGlyphs(const TFontFace& face) {
  std::vector<std::uint16_t> glyphs = WesternGlyphs(face);
  for (char32_t c : {U'Ł', U'ő', U'Ж', U'Ω', U'≥'})
    if (const std::uint16_t g = face.Font.Glyph(c))
      glyphs.push_back(g);
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  return glyphs;
}

// The subsets of compact PDFs, read back with FreeType: every glyph kept keeps its number, its
// outline and its advance, every other glyph is empty, and nothing else of size stays.
TEST(FontSubset, KeepsTheGlyphsUnderTheirNumbers) {
  SKIP_WITHOUT_FONTS();
  for (const std::string& path : {kRegular, kBold, kItalic, kDejaVu}) {
    SCOPED_TRACE(path);
    const auto face = LoadFontFace(path, path, false);
    const std::vector<std::uint16_t> glyphs = SampleGlyphs(*face);
    EXPECT_GT(glyphs.size(), 200u);
    const auto subset = GlyphSubset(*face, glyphs);
    ASSERT_NE(subset, nullptr);
    EXPECT_LT(subset->Data.size(), face->Data->size() / 3);
    EXPECT_EQ(subset->Hash, ContentHash(subset->Data));
    const FreeTypeFace full(path), sub(subset->Data);
    // The glyphs kept, and the components of composite glyphs, keep their numbers.
    EXPECT_GE(sub.face()->num_glyphs, glyphs.back() + 1);
    EXPECT_LE(sub.face()->num_glyphs, full.face()->num_glyphs);
    for (std::uint16_t g : glyphs) {
      EXPECT_EQ(sub.GlyphWidth(g), full.GlyphWidth(g)) << "glyph " << g;
      EXPECT_EQ(sub.GlyphOutline(g), full.GlyphOutline(g)) << "glyph " << g;
    }
    // A glyph left out is empty, unless a glyph kept is made of it (a composite accented
    // letter); the characters of the glyphs kept are still mapped.
    int leftOut = 0, keptAsComponent = 0;
    for (std::uint16_t g = 1; g < glyphs.back(); ++g) {
      if (std::binary_search(glyphs.begin(), glyphs.end(), g) || full.GlyphOutline(g).empty())
        continue;
      ++leftOut;
      keptAsComponent += !sub.GlyphOutline(g).empty();
    }
    EXPECT_LT(keptAsComponent * 20, leftOut) << keptAsComponent << " of " << leftOut;
    EXPECT_EQ(sub.Glyph(U'Ł'), full.Glyph(U'Ł'));
    EXPECT_EQ(sub.Glyph(U'€'), full.Glyph(U'€'));
    // .notdef keeps its outline.
    ASSERT_EQ(FT_Load_Glyph(full.face(), 0, FT_LOAD_NO_SCALE), 0);
    const int notdefPoints = full.face()->glyph->outline.n_points;
    ASSERT_EQ(FT_Load_Glyph(sub.face(), 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(sub.face()->glyph->outline.n_points, notdefPoints);
  }
}

TEST(FontSubset, TagsFollowTheContentAndSubsetsAreMadeOnce) {
  SKIP_WITHOUT_FONTS();
  const auto regular = LoadFontFace(kRegular, kRegular, false);
  const auto bold = LoadFontFace(kBold, kBold, false);
  const std::vector<std::uint16_t> glyphs = WesternGlyphs(*regular);
  const auto first = GlyphSubset(*regular, glyphs);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag.size(), 6u);
  EXPECT_EQ(first->Tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  // Equal bytes elsewhere in memory find the subset made before.
  TFontFace copy = *regular;
  copy.Data = std::make_shared<const Bytes>(*regular->Data);
  EXPECT_EQ(GlyphSubset(copy, glyphs), first);
  const auto other = GlyphSubset(*bold, WesternGlyphs(*bold));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->Tag, first->Tag);
  // One glyph more is another subset.
  std::vector<std::uint16_t> more = glyphs;
  more.push_back(regular->Font.Glyph(U'Ж'));
  std::sort(more.begin(), more.end());
  const auto larger = GlyphSubset(*regular, more);
  ASSERT_NE(larger, nullptr);
  EXPECT_NE(larger->Tag, first->Tag);
  // Made again from scratch: the same bytes and the same tag, so output stays reproducible.
  ClearFontSubsets();
  const auto again = GlyphSubset(*regular, glyphs);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(again->Data, first->Data);
  EXPECT_EQ(again->Tag, first->Tag);
}

TEST(FontSubset, FontsThatCannotBeSubsetGiveNone) {
  SKIP_WITHOUT_FONTS();
  // Each of these is accepted as a font or is not a font at all; none yields a usable subset.
  const Bytes parses =
      ReadFileBytes(std::string(FAKTURON_SOURCE_DIR) + "/fuzz/pdf/regressions/font/parses.ttf");
  ASSERT_NO_THROW(ParseTrueType(parses));
  const std::pair<const char*, Bytes> cases[] = {
      {"minimal font without outlines", parses},
      {"not a font", ToBytes("kein Font, nur Text")},
      {"empty", {}},
  };
  for (const auto& [name, data] : cases) {
    TFontFace face;
    face.Data = std::make_shared<const Bytes>(data);
    face.Hash = ContentHash(data);
    EXPECT_EQ(GlyphSubset(face, {0, 1}), nullptr) << name;
  }
}

} // namespace
} // namespace fakturon
