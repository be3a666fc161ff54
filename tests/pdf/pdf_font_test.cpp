// TrueType fonts: widths and metrics against FreeType's reading of the same file, the naming
// rules, and the German messages for fonts that cannot be used.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "pdf/cp1252.h"
#include "pdf/deflate.h"
#include "pdf/font_subset.h"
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

#define SKIP_WITHOUT_FONTS() REQUIRE_FILE(kRegular)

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

// FreeType as an independent reader of the same file.
class FreeTypeFace {
public:
  explicit FreeTypeFace(const std::string& path) {
    if (FT_Init_FreeType(&lib_) != 0 || FT_New_Face(lib_, path.c_str(), 0, &face_) != 0)
      throw std::runtime_error("FreeType cannot open " + path);
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
  }
  // A font file in memory; FreeType reads it while the face lives.
  explicit FreeTypeFace(Bytes data) : data_(std::move(data)) {
    if (FT_Init_FreeType(&lib_) != 0 ||
        FT_New_Memory_Face(lib_, data_.data(), static_cast<FT_Long>(data_.size()), 0, &face_) != 0)
      throw std::runtime_error("FreeType cannot open the font data");
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
  }
  ~FreeTypeFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  int Scale(long units) const {
    return static_cast<int>(std::nearbyint(units * 1000.0 / face_->units_per_EM));
  }
  int Width(char32_t c) const {
    FT_Fixed advance = 0;
    FT_Get_Advance(face_, FT_Get_Char_Index(face_, c), FT_LOAD_NO_SCALE, &advance);
    return Scale(advance);
  }
  FT_Face face() const { return face_; }

  // The outline of the character's glyph in font units: points, their tags and the contour
  // ends; empty for a character the font does not map.
  std::string Outline(char32_t c) const {
    const FT_UInt glyph = FT_Get_Char_Index(face_, c);
    if (glyph == 0 || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0)
      return "";
    const FT_Outline& o = face_->glyph->outline;
    std::string text;
    for (int i = 0; i < o.n_points; ++i)
      text += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + "," +
              std::to_string(o.tags[i] & 1) + " ";
    for (int i = 0; i < o.n_contours; ++i)
      text += std::to_string(o.contours[i]) + ";";
    return text;
  }

private:
  Bytes data_;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST(PdfFont, WidthsAndMetricsMatchTheFontsOwnTables) {
  SKIP_WITHOUT_FONTS();
  for (const std::string& path : {kRegular, kBold, kItalic}) {
    SCOPED_TRACE(path);
    const TPdfFont font(path, false, "F1");
    const FreeTypeFace ft(path);
    for (int c = 0; c < 32; ++c)
      EXPECT_EQ(font.Widths()[c], 0) << c;
    for (int c = 32; c < 256; ++c) {
      const char32_t u = Cp1252ToCodePoint(static_cast<std::uint8_t>(c));
      EXPECT_EQ(font.Widths()[c], u == 0 ? 0 : ft.Width(u)) << "code " << c;
    }
    const FT_Face f = ft.face();
    EXPECT_EQ(font.Ascent(), ft.Scale(f->ascender));
    EXPECT_EQ(font.Descent(), ft.Scale(f->descender));
    EXPECT_EQ(font.BBox()[0], ft.Scale(f->bbox.xMin));
    EXPECT_EQ(font.BBox()[1], ft.Scale(f->bbox.yMin));
    EXPECT_EQ(font.BBox()[2], ft.Scale(f->bbox.xMax));
    EXPECT_EQ(font.BBox()[3], ft.Scale(f->bbox.yMax));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    ASSERT_GE(os2->version, 2);
    EXPECT_EQ(font.CapHeight(), ft.Scale(os2->sCapHeight));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    EXPECT_DOUBLE_EQ(font.ItalicAngle(), post->italicAngle / 65536.0);
    EXPECT_EQ(font.Data(), ReadFileBytes(path));
  }
}

TEST(PdfFont, KnownWidthsOfLiberationSans) {
  SKIP_WITHOUT_FONTS();
  // Liberation Sans shares Arial's advance widths.
  const TPdfFont font(kRegular, false, "F1");
  const auto& w = font.Widths();
  EXPECT_EQ(w[' '], 278);
  EXPECT_EQ(w['A'], 667);
  EXPECT_EQ(w['a'], 556);
  EXPECT_EQ(w['i'], 222);
  EXPECT_EQ(w['W'], 944);
  EXPECT_EQ(w[0x80], 556); // €
  EXPECT_EQ(w[0xE4], 556); // ä
  EXPECT_EQ(font.ItalicAngle(), 0);
  EXPECT_DOUBLE_EQ(TPdfFont(kItalic, false, "F2").ItalicAngle(), -12);
}

TEST(PdfFont, TextWidthSumsTheCodePageWidths) {
  SKIP_WITHOUT_FONTS();
  const TPdfFont font(kRegular, false, "F1");
  EXPECT_EQ(font.TextWidth("", 10), 0);
  EXPECT_DOUBLE_EQ(font.TextWidth("     ", 10), 5 * 278 * 10.0 / 1000 * 25.4 / 72);
  EXPECT_DOUBLE_EQ(font.TextWidth("Aä€", 7), (667 + 556 + 556) * 7.0 / 1000 * 25.4 / 72);
  // Control characters are drawn as spaces but measure 0.
  EXPECT_DOUBLE_EQ(font.TextWidth("a\tb", 10), font.TextWidth("ab", 10));
  // Characters outside the code page measure as the "?" they are drawn as.
  EXPECT_DOUBLE_EQ(font.TextWidth("中", 10), font.TextWidth("?", 10));
  EXPECT_DOUBLE_EQ(font.TextWidth("ő", 10), font.TextWidth("o", 10));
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

TEST(PdfFont, CodesTheFontLacksGetTheWidthOfGlyphZero) {
  SKIP_WITHOUT_FONTS();
  const Bytes data = RegularWithoutA();
  // Only the advance of glyph 0 is certain; read it directly.
  const std::size_t hmtx = TableOf(data, "hmtx");
  const int upem = Be16(data, TableOf(data, "head") + 18);
  const TrueTypeMetrics m = ParseTrueType(data);
  EXPECT_NE(m.Widths['A'], 667);
  EXPECT_EQ(m.Widths['A'], static_cast<int>(std::nearbyint(Be16(data, hmtx) * 1000.0 / upem)));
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
  EXPECT_EQ(changed.Widths()['A'], 722);
  EXPECT_EQ(first.Data(), ReadFileBytes(kRegular)); // the earlier font keeps its file
  EXPECT_EQ(first.Widths()['A'], 667);
}

// The subsets of compact PDFs, read back with FreeType: every code page character keeps its
// glyph, its outline and its advance, and nothing else of size stays.
TEST(FontSubset, KeepsTheGlyphsOfTheCodePage) {
  SKIP_WITHOUT_FONTS();
  for (const std::string& path : {kRegular, kBold, kItalic}) {
    SCOPED_TRACE(path);
    const Bytes whole = ReadFileBytes(path);
    const auto subset = CodePageSubset(whole, ContentHash(whole));
    ASSERT_NE(subset, nullptr);
    EXPECT_LT(subset->Data.size(), whole.size() / 4);
    EXPECT_EQ(subset->Hash, ContentHash(subset->Data));
    const FreeTypeFace full(path), sub(subset->Data);
    EXPECT_LT(sub.face()->num_glyphs, 260); // 219 characters, .notdef and a few ligatures
    int mapped = 0;
    for (int c = 32; c < 256; ++c) {
      const char32_t u = Cp1252ToCodePoint(static_cast<std::uint8_t>(c));
      if (u == 0)
        continue;
      EXPECT_EQ(sub.Width(u), full.Width(u)) << "code " << c;
      EXPECT_EQ(sub.Outline(u), full.Outline(u)) << "code " << c;
      EXPECT_EQ(FT_Get_Char_Index(sub.face(), u) != 0, FT_Get_Char_Index(full.face(), u) != 0)
          << "code " << c;
      mapped += FT_Get_Char_Index(sub.face(), u) != 0;
    }
    EXPECT_GE(mapped, 218); // all but DEL of the 219 characters
    // .notdef keeps its outline: a code the font lacks shows the same box.
    ASSERT_EQ(FT_Load_Glyph(full.face(), 0, FT_LOAD_NO_SCALE), 0);
    const int notdefPoints = full.face()->glyph->outline.n_points;
    ASSERT_EQ(FT_Load_Glyph(sub.face(), 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_EQ(sub.face()->glyph->outline.n_points, notdefPoints);
    EXPECT_EQ(ParseTrueType(subset->Data).Widths, ParseTrueType(whole).Widths);
  }
}

TEST(FontSubset, TagsAreDerivedFromTheContentAndSubsetsMadeOnce) {
  SKIP_WITHOUT_FONTS();
  const Bytes regular = ReadFileBytes(kRegular), bold = ReadFileBytes(kBold);
  const auto first = CodePageSubset(regular, ContentHash(regular));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag.size(), 6u);
  EXPECT_EQ(first->Tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  // Equal bytes elsewhere in memory find the subset made before.
  EXPECT_EQ(CodePageSubset(Bytes(regular), ContentHash(regular)), first);
  const auto other = CodePageSubset(bold, ContentHash(bold));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->Tag, first->Tag);
  // Made again from scratch: the same bytes and the same tag, so output stays reproducible.
  ClearFontSubsets();
  const auto again = CodePageSubset(regular, ContentHash(regular));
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
  for (const auto& [name, data] : cases)
    EXPECT_EQ(CodePageSubset(data, ContentHash(data)), nullptr) << name;

  // A font whose character map lacks "A" is subset: "A" shows .notdef with the same width.
  const Bytes data = RegularWithoutA();
  const auto subset = CodePageSubset(data, ContentHash(data));
  ASSERT_NE(subset, nullptr);
  EXPECT_EQ(ParseTrueType(subset->Data).Widths, ParseTrueType(data).Widths);
}

} // namespace
} // namespace fakturon
