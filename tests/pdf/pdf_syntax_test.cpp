// Number and string encodings of the page content and the file syntax.

#include <gtest/gtest.h>

#include "pdf/pdf_syntax.h"

namespace fakturon {
namespace {

// One input of the number formatters and the exact text it must give; the value is also streamed
// into the failure message, so a failing case names itself.
struct NumCase {
  double value;
  const char* expected;
};

// Rounding is half away from zero at the third decimal: 0.0005 gives 0.001 and 0.0004 gives 0. A
// result that rounds to zero prints as "0" with no sign, whether the input was -0.0 or -0.0004.
TEST(PdfSyntax, FmtNumRoundsToThreeDecimalsNoTrailingZeros) {
  const NumCase cases[] = {
      {595.28, "595.28"},
      {841.89, "841.89"},
      {7, "7"},
      {6.5, "6.5"},
      {25 / 255.0, "0.098"},
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.0004, "0"},
      {-0.0004, "0"},
      {0.0005, "0.001"},
      {2.0005, "2.001"},
      {1 / 3.0, "0.333"},
      {2 / 3.0, "0.667"},
      {0.9999, "1"},
      {-12.25, "-12.25"},
      {123456.7894, "123456.789"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FmtNum(c.value), c.expected) << c.value;
}

// Points are millimetres times 72 / 25.4, so 25.4 mm is exactly 72 and 297 mm gives 841.89; each
// result then goes through FmtNum's rounding to three decimals.
TEST(PdfSyntax, FmtMmConvertsMillimetresToPoints) {
  const NumCase cases[] = {
      {20, "56.693"},   {0.3, "0.85"},   {190, "538.583"}, {0, "0"},
      {210, "595.276"}, {297, "841.89"}, {25.4, "72"},     {-10, "-28.346"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FmtMm(c.value), c.expected) << c.value;
}

// PdfY takes millimetres from the top edge of a 297 mm page and returns points from the bottom
// edge. For example, 292 mm leaves 5 mm, and 5 × 72 / 25.4 gives 14.173; a value past the page
// goes negative.
TEST(PdfSyntax, PdfYCountsFromTheBottomEdge) {
  const NumCase cases[] = {
      {292, "14.173"}, {274, "65.197"}, {0, "841.89"},
      {297, "0"},      {300, "-8.504"}, {148.5, "420.945"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FmtNum(PdfY(c.value)), c.expected) << c.value;
}

struct TextCase {
  const char* text;
  const char* expected;
};

// Every result starts with the byte order mark FEFF, even for empty input, and a character outside
// the BMP becomes a surrogate pair, as D83D DE00 shows.
TEST(PdfSyntax, HexTextIsUtf16BigEndianWithByteOrderMark) {
  const TextCase cases[] = {
      {"", "<FEFF>"},
      {"AB", "<FEFF00410042>"},
      {"Müller & Söhne", "<FEFF004D00FC006C006C00650072002000260020005300F60068006E0065>"},
      {"€", "<FEFF20AC>"},
      {"😀", "<FEFFD83DDE00>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HexText(c.text), c.expected) << c.text;
}

// Parentheses and backslashes are escaped with a backslash. Every other byte outside printable
// ASCII becomes one underscore per UTF-16 code unit, so ü gives one and a four-byte emoji two.
TEST(PdfSyntax, AsciiLiteralReplacesAllButPrintableAscii) {
  const TextCase cases[] = {
      {"factur-x.xml", "(factur-x.xml)"},
      {"Prüfbericht (v2).pdf", "(Pr_fbericht \\(v2\\).pdf)"},
      {"a\\b", "(a\\\\b)"},
      {"tab\there", "(tab_here)"},
      {"😀.txt", "(__.txt)"}, // two UTF-16 code units
      {"D:20250314093005+01'00'", "(D:20250314093005+01'00')"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AsciiLiteral(c.text), c.expected) << c.text;
}

// Quotes stay as they are, and an existing entity is escaped again, so &amp; turns into &amp;amp;.
TEST(PdfSyntax, XmpEscapeChangesOnlyAmpersandAndBrackets) {
  EXPECT_EQ(XmpEscape("A & B <C> \"d\" 'e' &amp;"), "A &amp; B &lt;C&gt; \"d\" 'e' &amp;amp;");
  EXPECT_EQ(XmpEscape("Grüße"), "Grüße");
}

// Delimiters, space and '#' become '#' and two uppercase hex digits. A non-ASCII character is
// escaped byte by byte in its UTF-8 form, so Ö gives #C3#96.
TEST(PdfSyntax, PdfNameEscapesDelimitersAndNonAscii) {
  const TextCase cases[] = {
      {"LiberationSans-Bold", "LiberationSans-Bold"},
      {"text/xml", "text#2Fxml"},
      {"application/vnd.oasis.opendocument.text", "application#2Fvnd.oasis.opendocument.text"},
      {"a/b/c", "a#2Fb#2Fc"},
      {"Alternative", "Alternative"},
      {"x y(z)#", "x#20y#28z#29#23"},
      {"Ö", "#C3#96"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PdfName(c.text), c.expected) << c.text;
}

} // namespace
} // namespace fakturon
