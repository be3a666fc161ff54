// The document's pages, drawing operations and text measuring and wrapping.

#include <functional>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"
#include "pdf/free_type_face.h"
#include "pdf/pdf_document.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::ErrorOf;

const std::string& kRegular = test::kLiberationSansRegular;
const std::string& kIcc = test::kSystemIccProfile;

// Every test starts from one page with the regular face registered as its first font and selected
// at size 7, so a drawing call works with no further setup; DejaVu Sans must be present because
// characters the regular face lacks are drawn with it.
class PdfDocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_FILE(kRegular);
    REQUIRE_FILE(test::kDejaVuSans);
    // The font is registered on the document first; it is selected only after NewPage, because a
    // new page starts with no font (see TextNeedsAFontOnEachNewOrSelectedPage).
    font = doc.AddFont(kRegular, false);
    doc.NewPage();
    doc.SetFont(font, 7);
  }
  // What one drawing call appends to the current page.
  std::string Appended(const std::function<void()>& draw) {
    // Takes the page count and the length of the last page before drawing. The length is taken
    // before the call so that only what the call adds is compared, not what earlier cases left on
    // the same page.
    const int pages = doc.PageCount();
    const std::size_t before = doc.PageContent(pages - 1).size();
    draw();
    // If the call started a new page, the whole content of the new last page is what it added.
    // Otherwise it is the content beyond the earlier length of the page that was last.
    if (doc.PageCount() != pages)
      return doc.PageContent(doc.PageCount() - 1);
    return doc.PageContent(pages - 1).substr(before);
  }

  TPdfDocument doc{kIcc};
  TPdfFont* font = nullptr;
};

// The glyph numbers of the regular face for the text, as the page shows them.
std::string Hex(std::u32string_view text) {
  // The face is loaded once and kept for all calls. The returned text is the glyph numbers in hex,
  // as they appear between the angle brackets of a Tj operator.
  static const test::FreeTypeFace face(kRegular);
  return face.Hex(text);
}

// The expected strings show the conversions. Colour bytes are divided by 255 and printed to three
// decimals: 25/255 = 0.098 and 128/255 = 0.502. Millimetres become points at 72/25.4, and y is
// measured down from the top of an 841.89 pt page: 841.89 − 292·72/25.4 = 14.173. A line width of
// 0.3 mm becomes 0.85. FillRect's y is the top edge, so re gets 841.89 − 106.5 mm = 540 as its
// lower edge. Trailing zeros are dropped, and a tab is drawn as the glyph of a space.
TEST_F(PdfDocumentTest, DrawingOperationsAppendContentText) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::string expected;
  };
  const Case cases[] = {
      {"SetColor", [&] { doc.SetColor(25, 25, 25); }, "0.098 0.098 0.098 rg\n"},
      {"SetColor black", [&] { doc.SetColor(0, 0, 0); }, "0 0 0 rg\n"},
      {"SetColor white", [&] { doc.SetColor(255, 255, 255); }, "1 1 1 rg\n"},
      {"SetStrokeColor", [&] { doc.SetStrokeColor(255, 128, 0); }, "1 0.502 0 RG\n"},
      {"TextOut", [&] { doc.TextOut(20, 292, "Seite 1 von 2"); },
       "BT /F1 7 Tf 56.693 14.173 Td <" + Hex(U"Seite 1 von 2") + "> Tj ET\n"},
      {"TextOut any characters", [&] { doc.TextOut(0, 0, "(a\\b) ä\tß Łódź Ж ≥"); },
       "BT /F1 7 Tf 0 841.89 Td <" + Hex(U"(a\\b) ä ß Łódź Ж ≥") + "> Tj ET\n"},
      {"TextOut with a fallback face", [&] { doc.TextOut(0, 0, "a✓✓b😀"); },
       "BT /F1 7 Tf 0 841.89 Td <" + Hex(U"a") + "> Tj /FB1 7 Tf <" +
           test::FreeTypeFace(test::kDejaVuSans).Hex(U"✓✓") + "> Tj /F1 7 Tf <" + Hex(U"b") +
           "> Tj /FB1 7 Tf <" + test::FreeTypeFace(test::kDejaVuSans).Hex(U"😀") + "> Tj ET\n"},
      {"TextOut empty", [&] { doc.TextOut(20, 292, ""); }, ""},
      // A word joiner and a variation selector, which the face lacks and no face need show.
      {"TextOut nothing to show", [&] { doc.TextOut(20, 292, "\u2060\uFE0F"); }, ""},
      {"Line", [&] { doc.Line(20, 274, 190, 274, 0.3); },
       "0.85 w 56.693 65.197 m 538.583 65.197 l S\n"},
      {"FillRect", [&] { doc.FillRect(20, 100, 170, 6.5); }, "56.693 540 481.89 18.425 re f\n"},
      {"FillRects: one path, one fill",
       [&] {
         // 25.4 mm is 72 pt. A square at the top-left corner therefore has its lower edge at
         // 841.89 − 72 = 769.89.
         const TPdfRect rects[] = {{20, 100, 170, 6.5}, {0, 0, 25.4, 25.4}};
         doc.FillRects(rects);
       },
       "56.693 540 481.89 18.425 re\n0 769.89 72 72 re\nf\n"},
      {"FillRects: nothing", [&] { doc.FillRects({}); }, ""},
      {"font size kept across pages",
       [&] {
         // The new page has no font until SetFont is called. The size 9.5 is written as given, and
         // (10, 10) mm gives 28.346 and 841.89 − 28.346 = 813.544.
         doc.NewPage();
         doc.SetFont(font, 9.5);
         doc.TextOut(10, 10, "x");
       },
       "BT /F1 9.5 Tf 28.346 813.544 Td <" + Hex(U"x") + "> Tj ET\n"},
  };
  // All cases draw onto the same page in turn, and each compares only what its own call added.
  for (const auto& c : cases)
    EXPECT_EQ(Appended(c.draw), c.expected) << c.name;
}

// TextRight draws at x − width and TextCenter at x − width/2. The expected document places the
// same text with TextOut at those positions, and both use resource name F1, so the content streams
// must match byte for byte.
TEST_F(PdfDocumentTest, TextRightAndCenterUseTheMeasuredWidth) {
  const double w = doc.TextWidth("Summe");
  EXPECT_DOUBLE_EQ(w, font->TextWidth("Summe", 7));
  TPdfDocument expected(kIcc);
  expected.AddFont(kRegular, false);
  expected.NewPage();
  expected.SetFont(font, 7);
  expected.TextOut(190 - w, 50, "Summe");
  expected.TextOut(105 - w / 2, 60, "Summe");
  doc.TextRight(190, 50, "Summe");
  doc.TextCenter(105, 60, "Summe");
  EXPECT_EQ(doc.PageContent(0), expected.PageContent(0));
}

// A page starts without a font, whether it was just created or reselected. Every text call, even
// one with empty text, fails before writing anything, which is why page 2 stays empty. Setting a
// font on page 2 does not carry over to page 0 after SelectPage.
TEST_F(PdfDocumentTest, TextNeedsAFontOnEachNewOrSelectedPage) {
  const std::string noFont = "Keine Schrift gesetzt";
  doc.NewPage();
  EXPECT_EQ(ErrorOf([&] { doc.TextOut(10, 10, "x"); }), noFont);
  EXPECT_EQ(ErrorOf([&] { doc.TextOut(10, 10, ""); }), noFont);
  EXPECT_EQ(ErrorOf([&] { doc.TextRight(10, 10, "x"); }), noFont);
  EXPECT_EQ(ErrorOf([&] { doc.TextCenter(10, 10, "x"); }), noFont);
  EXPECT_EQ(ErrorOf([&] { doc.TextWidth("x"); }), noFont);
  EXPECT_EQ(ErrorOf([&] { doc.WrapText("x", 10); }), noFont);
  EXPECT_EQ(doc.PageContent(1), "");
  doc.SetFont(font, 8);
  doc.SelectPage(0);
  EXPECT_EQ(ErrorOf([&] { doc.TextOut(10, 10, "x"); }), noFont);
  doc.SetFont(font, 8);
  EXPECT_EQ(ErrorOf([&] { doc.TextOut(10, 10, "x"); }), "(keine Ausnahme)");
}

// With no page, drawing calls report the missing page, but TextOut reports the missing font, since
// no font can be set without a page. Page numbers in messages are the index plus one, so index 0
// is "Seite 1".
TEST(PdfDocument, DrawingBeforeTheFirstPageFails) {
  TPdfDocument doc(kIcc);
  EXPECT_EQ(doc.PageCount(), 0);
  EXPECT_EQ(ErrorOf([&] { doc.SetColor(0, 0, 0); }), "Keine Seite angelegt");
  EXPECT_EQ(ErrorOf([&] { doc.Line(0, 0, 1, 1, 1); }), "Keine Seite angelegt");
  EXPECT_EQ(ErrorOf([&] { doc.FillRect(0, 0, 1, 1); }), "Keine Seite angelegt");
  EXPECT_EQ(ErrorOf([&] { doc.FillRects({}); }), "Keine Seite angelegt");
  EXPECT_EQ(ErrorOf([&] { doc.TextOut(0, 0, "x"); }), "Keine Schrift gesetzt");
  EXPECT_EQ(ErrorOf([&] { doc.SelectPage(0); }),
            "Seite 1 ist nicht vorhanden (Seiten im Dokument: 0).");
}

// The failed selections and the failed PageContent call check the same range and leave the current
// page unchanged. An index of −1 appears as "Seite 0".
TEST_F(PdfDocumentTest, SelectPageAppendsToAnEarlierPage) {
  doc.TextOut(10, 10, "eins");
  doc.NewPage();
  EXPECT_EQ(doc.PageCount(), 2);
  EXPECT_EQ(ErrorOf([&] { doc.SelectPage(2); }),
            "Seite 3 ist nicht vorhanden (Seiten im Dokument: 2).");
  EXPECT_EQ(ErrorOf([&] { doc.SelectPage(-1); }),
            "Seite 0 ist nicht vorhanden (Seiten im Dokument: 2).");
  EXPECT_EQ(ErrorOf([&] { doc.PageContent(2); }),
            "Seite 3 ist nicht vorhanden (Seiten im Dokument: 2).");
  // The font must be set again because NewPage above started page 2 without one.
  doc.SetFont(font, 7);
  doc.TextOut(10, 10, "zwei"); // still on page 2 after the failed selections
  doc.SelectPage(0);
  doc.SetFont(font, 7);
  doc.TextOut(10, 20, "Seite 1 von 2");
  EXPECT_NE(doc.PageContent(0).find("<" + Hex(U"eins") + ">"), std::string::npos);
  EXPECT_NE(doc.PageContent(0).find("<" + Hex(U"Seite 1 von 2") + ">"), std::string::npos);
  EXPECT_NE(doc.PageContent(1).find("<" + Hex(U"zwei") + ">"), std::string::npos);
  // The footer drawn on page 1 must not have reached page 2.
  EXPECT_EQ(doc.PageContent(1).find(Hex(U"Seite")), std::string::npos);
}

// The text that the glyphs give back, and the characters that no face has.
TEST_F(PdfDocumentTest, ShownTextAndMissingCharacters) {
  // The list is empty before any text is drawn.
  EXPECT_EQ(doc.MissingCharacters(), std::vector<char32_t>{});
  doc.TextOut(10, 10, "Łukasz Dvořák, Ω ≥ 5\t€ ✓");
  doc.TextOut(10, 20, "x\uFFFE y\U0010FFFF \uFFFE");
  // U+FFFE occurs twice but is listed once, together with U+10FFFF; neither face has a glyph for
  // these characters.
  EXPECT_EQ(doc.MissingCharacters(), (std::vector<char32_t>{0xFFFE, 0x10FFFF}));
  const test::FreeTypeFace own(kRegular), dejaVu(test::kDejaVuSans);
  std::vector<std::uint16_t> glyphs;
  for (char32_t c : std::u32string_view(U"Łukasz Dvořák, Ω ≥ 5 € xy"))
    glyphs.push_back(static_cast<std::uint16_t>(own.Glyph(c)));
  // ShownText maps the glyph numbers of a font resource back to the characters drawn with it,
  // across both TextOut calls. The tab in the first call was drawn as a space, so a space comes
  // back.
  EXPECT_EQ(doc.ShownText("F1", glyphs), "Łukasz Dvořák, Ω ≥ 5 € xy");
  const std::vector<std::uint16_t> fallback = {static_cast<std::uint16_t>(dejaVu.Glyph(U'✓')),
                                               static_cast<std::uint16_t>(dejaVu.Glyph(U'\uFFFD'))};
  // FB1 is the fallback resource. U+FFFD was drawn for the characters no face has, so its glyph
  // maps back to U+FFFD.
  EXPECT_EQ(doc.ShownText("FB1", fallback), "✓\uFFFD");
  // Glyphs not drawn, or of a font the document does not have, give U+FFFD.
  EXPECT_EQ(
      doc.ShownText("F1", std::vector<std::uint16_t>{static_cast<std::uint16_t>(own.Glyph(U'Ж'))}),
      "\uFFFD");
  // For the unknown resource F9, each glyph gives U+FFFD, which is three bytes in UTF-8.
  EXPECT_EQ(doc.ShownText("F9", glyphs).size(), glyphs.size() * 3);
}

// A fallback face that is one of the document's own fonts is not embedded a second time.
TEST(PdfDocument, FallbackFaceThatIsADocumentFontIsThatFont) {
  // DejaVu Sans is registered first, so it becomes F1 and Liberation Sans becomes F2. The ✓
  // missing from F2 is then drawn with F1 and not with a separate FB resource.
  REQUIRE_FILE(test::kDejaVuSans);
  TPdfDocument doc(kIcc);
  doc.AddFont(test::kDejaVuSans, false);
  TPdfFont* liberation = doc.AddFont(kRegular, false);
  doc.NewPage();
  doc.SetFont(liberation, 9);
  doc.TextOut(0, 0, "a✓");
  EXPECT_EQ(doc.PageContent(0), "BT /F2 9 Tf 0 841.89 Td <" + Hex(U"a") + "> Tj /F1 9 Tf <" +
                                    test::FreeTypeFace(test::kDejaVuSans).Hex(U"✓") + "> Tj ET\n");
}

// Resource names follow the order of AddFont: a second font object gets F2 even when it comes from
// the same file.
TEST_F(PdfDocumentTest, RegistrationNamesFontsInOrder) {
  TPdfFont* second = doc.AddFont(kRegular, false);
  EXPECT_NE(second, font);
  EXPECT_EQ(font->ResName(), "F1");
  EXPECT_EQ(second->ResName(), "F2");
}

// The wrapping algorithm word for word, measuring every candidate with TextWidth: the
// reference for the implementation, which sums widths instead.
std::vector<std::string> ReferenceWrap(const TPdfDocument& doc, const std::string& s,
                                       double maxWidth) {
  // Every candidate line is measured whole with TextWidth. The code works on UTF-32 text, so a cut
  // never splits a UTF-8 sequence.
  std::vector<std::string> result;
  std::u32string line;
  auto width = [&](const std::u32string& t) { return doc.TextWidth(EncodeUtf8(t)); };
  for (const std::string& piece : Split(s, ' ')) {
    // Runs of spaces and leading or trailing spaces give empty pieces; skipping them joins the
    // words with exactly one space.
    if (piece.empty())
      continue;
    const std::u32string w = DecodeUtf8(piece);
    const std::u32string candidate = line.empty() ? w : line + U" " + w;
    // The comparison is "<=", so a line exactly as wide as maxWidth still fits.
    if (width(candidate) <= maxWidth) {
      line = candidate;
      continue;
    }
    if (!line.empty())
      result.push_back(EncodeUtf8(line));
    line = w;
    // Each pass cuts the longest prefix that fits, but never fewer than one character, so a width
    // of 0 or less still makes progress. For "WW" at 0.1, a falls to 1, "W" is emitted, and then
    // the last "W" is emitted alone. A remainder that fits is left in line, so later words can
    // join it.
    while (!line.empty() && width(line) > maxWidth) {
      std::size_t a = line.size();
      while (a > 1 && width(line.substr(0, a)) > maxWidth)
        --a;
      result.push_back(EncodeUtf8(line.substr(0, a)));
      line = line.substr(a);
    }
  }
  if (!line.empty())
    result.push_back(EncodeUtf8(line));
  // Empty or all-space input gives one empty line, not none.
  if (result.empty())
    result.emplace_back();
  return result;
}

// Each case is checked against both WrapText and ReferenceWrap, so the reference is held to the
// same expected lines. The pair "aaa bbb ccc" shows the boundary: exactly the width of "aaa bbb"
// keeps the two words together, while 1e-9 less splits them.
TEST_F(PdfDocumentTest, WrapTextCases) {
  doc.SetFont(font, 10);
  auto w = [&](const char* s) { return doc.TextWidth(s); };
  using Lines = std::vector<std::string>;
  struct Case {
    const char* text;
    double maxWidth;
    Lines expected;
  };
  const Case cases[] = {
      {"", 50, {""}},
      {"     ", 50, {""}},
      {"Hallo Welt", 100, {"Hallo Welt"}},
      {"  Hallo   Welt  ", 100, {"Hallo Welt"}},
      {"aaa bbb ccc", w("aaa bbb"), {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", w("aaa bbb") - 1e-9, {"aaa", "bbb ccc"}},
      // An over-long word is cut; its last fragment stays open for the next words.
      {"abcdefghij xy", w("abcd"), {"abcd", "efghi", "j xy"}},
      {"vorher abcdefghij", w("vorher"), {"vorher", "abcde", "fghij"}},
      {"ÄÖÜÄÖ", w("ÄÖ"), {"ÄÖ", "ÜÄ", "Ö"}},
      {"WW", 0.1, {"W", "W"}}, // one character per fragment even when it is too wide
      {"ab c", 0, {"a", "b", "c"}},
      {"ab c", -5, {"a", "b", "c"}},
      {"a\tb c", 100, {"a\tb c"}}, // only spaces separate words
      {"Ελληνικά ✓✓ 😀😀", w("Ελληνικά ✓✓"), {"Ελληνικά ✓✓", "😀😀"}},
      {"✓✓✓✓", w("✓✓"), {"✓✓", "✓✓"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doc.WrapText(c.text, c.maxWidth), c.expected) << c.text << " / " << c.maxWidth;
    EXPECT_EQ(ReferenceWrap(doc, c.text, c.maxWidth), c.expected) << c.text;
  }
}

TEST_F(PdfDocumentTest, WrapTextCutsAHugeWordInOnePass) {
  // A 2 MB word: the fragments are the longest that fit, and together they are the word
  // (time grows linearly; the benchmark measures it).
  doc.SetFont(font, 9);
  std::string word;
  // The word cycles a to z until it reaches 2 MiB, so no line break or space can occur inside it.
  for (int i = 0; word.size() < 2 * 1024 * 1024; ++i)
    word += static_cast<char>('a' + i % 26);
  const double maxWidth = 170;
  const std::vector<std::string> lines = doc.WrapText("Anfang " + word + " Ende", maxWidth);
  // There must be at least "Anfang", one fragment of the word, and a last line.
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Anfang");
  std::string joined;
  // Every line after the first must fit. Each line before the last must also be maximal: adding
  // the first character of the next line makes it too wide.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_LE(doc.TextWidth(lines[i]), maxWidth) << i;
    if (i + 1 < lines.size()) {
      // One character more would not have fitted.
      ASSERT_GT(doc.TextWidth(lines[i] + lines[i + 1].substr(0, 1)), maxWidth) << i;
      joined += lines[i];
    }
  }
  // The last line is the final fragment of the word with " Ende" joined to it, so the fragments
  // and the last line together give back the word followed by " Ende".
  EXPECT_EQ(joined + lines.back(), word + " Ende");
}

TEST_F(PdfDocumentTest, WrapTextAgreesWithWordForWordWrapping) {
  doc.SetFont(font, 8);
  // The fixed seed makes the 400 random texts the same on every run, so a failure can be repeated.
  std::mt19937 rng(20240501);
  // Spaces come in three entries, and one of them is double, so runs of spaces and empty pieces
  // are frequent. The tab, combining mark and word joiner are characters that do not separate
  // words, and the last two have little or no width.
  const std::vector<std::string> alphabet = {"a",  "m", "W", "i", " ",      " ",
                                             "  ", "ä", "€", "-", ".",      "中",
                                             "\t", "Ő", "✓", "😀", "\u0301", "\u2060"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 60);
    for (int i = 0; i < length; ++i)
      text += alphabet[rng() % alphabet.size()];
    // rng() % 400 gives 0 to 399, so maxWidth ranges from −1.0 to 38.9 mm in steps of 0.1, which
    // includes zero and negative widths.
    const double maxWidth = static_cast<double>(rng() % 400) / 10.0 - 1.0;
    ASSERT_EQ(doc.WrapText(text, maxWidth), ReferenceWrap(doc, text, maxWidth))
        << "text \"" << text << "\" width " << maxWidth;
  }
}

} // namespace
} // namespace fakturon
