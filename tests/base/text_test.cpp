/*
 * Checks the text helpers on UTF-8 strings: trimming of control characters and blanks, UTF-16
 * lengths and cuts, detection and replacement of invalid byte sequences, and case mapping. It also
 * checks FormatNumber on doubles with NumberPattern values, and the Date serials and formats once
 * more.
 */
#include <gtest/gtest.h>

#include "base/date.h"
#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {
namespace {

TEST(Text, TrimRemovesControlCharactersAndBlanksOnly) {
  // Tabs, line breaks and the control character \x01 all count as trimmable.
  EXPECT_EQ(Trim(" \t\r\n abc \x01"), "abc");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0"); // a no-break space is no blank
}

TEST(Text, TrimCanKeepAFinalLineBreak) {
  // A trailing CR LF becomes a single LF, a leading line break is removed, and input of blanks
  // only gives an empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"#A#\n", "#A#\n"},
      {"  #A#\n   ", "#A#\n"},
      {"#A#\r\n", "#A#\n"},
      {"\n#A#\n#B#", "#A#\n#B#"},
      {"#A# ", "#A#"},
      {" \n ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(TrimKeepFinalLineBreak(in), out) << in;
}

TEST(Text, Utf16CountingAndCutting) {
  const std::string s = "a\xC3\xA4\xF0\x9F\x98\x80z"; // a ä 😀 z
  // a and ä take one UTF-16 unit each, the emoji a surrogate pair of two, and z one, giving 5. A
  // cut at 3 would split the pair.
  EXPECT_EQ(Utf16Length(s), 5u);
  EXPECT_EQ(Utf16Left(s, 2), "a\xC3\xA4");
  EXPECT_EQ(Utf16Left(s, 3), "a\xC3\xA4"); // half a surrogate pair is dropped
  EXPECT_EQ(Utf16Left(s, 4), "a\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
}

TEST(Text, InvalidUtf8IsFoundAndReplaced) {
  // The result is the byte offset where the first invalid sequence starts, or npos when the whole
  // string is valid.
  EXPECT_EQ(FindInvalidUtf8("ok \xC3\xA4"), std::string::npos);
  EXPECT_EQ(FindInvalidUtf8("ab\xFF"), 2u);
  EXPECT_EQ(FindInvalidUtf8("\xC0\xAF"), 0u);     // overlong
  EXPECT_EQ(FindInvalidUtf8("\xED\xA0\x80"), 0u); // surrogate
  EXPECT_EQ(FindInvalidUtf8("x\xE2\x82"), 1u);    // truncated
  // The literal is split so that b is not read as part of the hex escape. The invalid byte becomes
  // U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(SanitizeUtf8("a\xFF"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Text, UpperCaseCoversUmlauts) {
  EXPECT_EQ(UnicodeUpper("rechnung \xC3\xB6sterreich \xC3\xA4\xC3\xBC"),
            "RECHNUNG \xC3\x96STERREICH \xC3\x84\xC3\x9C");
  // AsciiLower maps only A to Z and leaves the bytes of Ä as they are; EqualsNoCase does not
  // ignore a trailing blank.
  EXPECT_EQ(AsciiLower("ABC\xC3\x84"), "abc\xC3\x84");
  EXPECT_TRUE(EqualsNoCase("SePa", "sepa"));
  EXPECT_FALSE(EqualsNoCase("sepa", "sepa "));
}

struct FormatCase {
  double value;
  NumberPattern pattern;
  const char* expected;
};

// As the cases show, each pattern gives the least and most decimals, thousands grouping, the
// decimal sign and the group sign. For example, k0_3 prints 7 as 7 but keeps the two decimals of
// 595.28.
const NumberPattern k00{2, 2, false, '.', ','};
const NumberPattern k0_3{0, 3, false, '.', ','};
const NumberPattern kDeAmount{2, 2, true, ',', '.'};
const NumberPattern kDePrice{2, 4, true, ',', '.'};
const NumberPattern k0_4{0, 4, false, '.', ','};

class FormatNumberTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumberTest, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected) << c.value;
}

// Ties round away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13, and a negative value
// rounded to zero loses its minus. A carry can remove every decimal, as 999.9995 gives 1000 under
// k0_3, and 1e20 prints in full without an exponent.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatNumberTest,
    ::testing::Values(FormatCase{1190, k00, "1190.00"}, FormatCase{0.125, k00, "0.13"},
                      FormatCase{0.135, k00, "0.14"}, FormatCase{-0.125, k00, "-0.13"},
                      FormatCase{-0.001, k00, "0.00"}, FormatCase{0, k00, "0.00"},
                      FormatCase{2.675, k00, "2.68"}, // as written: not 2.67499999999999982
                      FormatCase{595.28, k0_3, "595.28"}, FormatCase{7, k0_3, "7"},
                      FormatCase{25.0 / 255, k0_3, "0.098"}, FormatCase{0.0004, k0_3, "0"},
                      FormatCase{999.9995, k0_3, "1000"},
                      FormatCase{1e20, k0_3, "100000000000000000000"}, FormatCase{1e-20, k0_3, "0"},
                      FormatCase{1234.5, kDeAmount, "1.234,50"}, FormatCase{-3, kDeAmount, "-3,00"},
                      FormatCase{1234567.891, kDeAmount, "1.234.567,89"},
                      FormatCase{0.1234, kDePrice, "0,1234"}, FormatCase{12.5, kDePrice, "12,50"},
                      FormatCase{0.00001, k0_4, "0"}, FormatCase{1.23456, k0_4, "1.2346"},
                      FormatCase{2.5, k0_4, "2.5"}));

TEST(Date, SerialsFormatsAndValidity) {
  EXPECT_EQ(Date::FromYmd(1899, 12, 30).Serial(), 0);
  EXPECT_EQ(Date::FromYmd(1900, 1, 1).Serial(), 2);
  EXPECT_EQ(Date::FromYmd(2024, 3, 15).Serial(), 45366);
  EXPECT_EQ(Date::FromYmd(2024, 3, 15).FormatGerman(), "15.03.2024");
  EXPECT_EQ(Date::FromYmd(2024, 3, 15).Format102(), "20240315");
  // An unset Date still formats, as serial 0.
  EXPECT_EQ(Date().Format102(), "18991230");
  // FromYmd of an impossible day, 1900-02-29 included, gives an unset Date.
  EXPECT_FALSE(Date::FromYmd(2023, 2, 29).IsSet());
  EXPECT_TRUE(Date::FromYmd(2000, 2, 29).IsSet());
  EXPECT_FALSE(Date::FromYmd(1900, 2, 29).IsSet());
  EXPECT_EQ(Date::FromYmd(1, 1, 1).FormatIso(), "0001-01-01");
  EXPECT_EQ(Date::FromYmd(9999, 12, 31).FormatIso(), "9999-12-31");
}

} // namespace
} // namespace fakturon
