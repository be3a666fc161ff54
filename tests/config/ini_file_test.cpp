/*
 * Tests how IniFile reads text, matching section and key names regardless of case and trimming
 * blanks, merging repeated sections, detecting the encoding and writing back with ToText, plus how
 * ParseIniInteger accepts or refuses integer text. Each test builds an IniFile with FromText and
 * checks it only through Read, SectionNames, Encoding or ToText.
 */
#include <gtest/gtest.h>

#include "config/ini_file.h"

namespace fakturon {
namespace {

TEST(IniFile, NamesIgnoreCaseBlanksAroundNamesAndValuesGo) {
  // The trailing CR and the blanks around the name and value are dropped, while the blank inside
  // the value stays.
  const IniFile ini = IniFile::FromText("[ausgabe]\r\n  DATEINAME =  {Nummer} x \r\n");
  EXPECT_EQ(ini.Read("Ausgabe", "Dateiname"), "{Nummer} x");
  EXPECT_EQ(ini.Read("AUSGABE", "dateiname"), "{Nummer} x");
  // A missing key or a missing section gives nullopt rather than an empty string.
  EXPECT_EQ(ini.Read("Ausgabe", "Ordner"), std::nullopt);
  EXPECT_EQ(ini.Read("PDF", "Dateiname"), std::nullopt);
}

TEST(IniFile, FirstRepeatedKeyWinsAndRepeatedSectionsJoin) {
  // The later [a] adds its keys to A, and the second k=2 is ignored.
  const IniFile ini = IniFile::FromText("[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nm=3\n");
  EXPECT_EQ(ini.Read("A", "k"), "1");
  EXPECT_EQ(ini.Read("A", "m"), "3");
  // Each section is listed once, in order of first appearance and with its first spelling.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B"}));
}

TEST(IniFile, EncodingsAreRecognised) {
  // UTF-8 (with or without byte order mark), UTF-16LE with one, and Windows-1252 for text that
  // is not UTF-8; what none of them decodes is marked and read with U+FFFD.
  struct Case {
    std::string text;
    std::string value;
    IniEncoding encoding;
  } cases[] = {
      {"[S]\nk=M\xC3\xBCller", "M\xC3\xBCller", IniEncoding::Utf8},
      {"\xEF\xBB\xBF[S]\nk=\xC3\xA4", "\xC3\xA4", IniEncoding::Utf8},
      {std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE4\0", 16), "\xC3\xA4", IniEncoding::Utf16},
      {"[S]\nk=M\xFCller \x80 \x8A", "M\xC3\xBCller \xE2\x82\xAC \xC5\xA0",
       IniEncoding::Windows1252},
      {"[S]\nk=a\xFF", "a\xC3\xBF", IniEncoding::Windows1252},
      {"[S]\nk=a\x81", "a\xEF\xBF\xBD", IniEncoding::Undecodable},
      {"\xEF\xBB\xBF[S]\nk=M\xFCller", "M\xEF\xBF\xBDller", IniEncoding::Undecodable},
      {std::string("[S]\nk=a\0b", 9), std::string("a\0b", 3), IniEncoding::Undecodable},
      {std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x00\xD8", 16), "\xEF\xBF\xBD",
       IniEncoding::Undecodable},
  };
  // Texts with NUL bytes are built with an explicit length in the table, because a C string would
  // end at the first NUL.
  for (const Case& c : cases) {
    const IniFile ini = IniFile::FromText(c.text);
    // PrintToString escapes the raw bytes, so a failure shows which case broke.
    EXPECT_EQ(ini.Read("S", "k"), c.value) << ::testing::PrintToString(c.text);
    EXPECT_EQ(ini.Encoding(), c.encoding) << ::testing::PrintToString(c.text);
  }
}

TEST(IniFile, WritingKeepsUnknownLinesAndUsesBomAndCrLf) {
  // The leading comment, the unknown section, its comment and the line without '=' must all come
  // back unchanged.
  IniFile ini = IniFile::FromText("; vorne\n[Eigenes]\n; Notiz\nfarbe=blau\nohne Gleich\n"
                                  "[Ausgabe]\nOrdner=/a\n");
  // Names are matched regardless of case, so the existing Ordner line is replaced in place and
  // keeps its spelling. The newline in the value becomes a blank.
  ini.WriteString("ausgabe", "ORDNER", "/b\nc");
  // A section that does not exist yet is appended at the end.
  ini.WriteString("PDF", "Schrift", "Arial");
  // The bool is written as 1, and a new key goes after the existing keys of its section.
  ini.WriteBool("Ausgabe", "Oeffnen", true);
  // The output starts with a byte order mark, uses CRLF, and puts a blank line after every block,
  // including the leading comment.
  EXPECT_EQ(ini.ToText(), "\xEF\xBB\xBF; vorne\r\n\r\n"
                          "[Eigenes]\r\n; Notiz\r\nfarbe=blau\r\nohne Gleich\r\n\r\n"
                          "[Ausgabe]\r\nOrdner=/b c\r\nOeffnen=1\r\n\r\n"
                          "[PDF]\r\nSchrift=Arial\r\n\r\n");
}

// Pairs one input with its expected result, where nullopt means the text must be refused.
struct IntCase {
  const char* text;
  std::optional<long> value;
};

class ParseIniIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIniIntegerTest, Parses) {
  EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().value) << GetParam().text;
}

// Accepted forms are an optional sign, surrounding blanks, and hex with "$" or "0x". Hex wraps in
// 32 bits ($FFFFFFFF gives -1), but decimal above 2147483647 is refused, as are empty text, words,
// fractions, inner blanks and a lone sign or prefix.
INSTANTIATE_TEST_SUITE_P(
    Integers, ParseIniIntegerTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"1", 1}, IntCase{" 2 ", 2}, IntCase{"-7", -7},
                      IntCase{"+3", 3}, IntCase{"$1F", 31}, IntCase{"0x10", 16},
                      IntCase{"$FFFFFFFF", -1}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483648L}, IntCase{"2147483648", std::nullopt},
                      IntCase{"", std::nullopt}, IntCase{"ja", std::nullopt},
                      IntCase{"1.0", std::nullopt}, IntCase{"1 0", std::nullopt},
                      IntCase{"-", std::nullopt}, IntCase{"0x", std::nullopt}));

} // namespace
} // namespace fakturon
