#include <gtest/gtest.h>

#include "config/ini_file.h"

namespace fakturon {
namespace {

TEST(IniFile, NamesIgnoreLetterCaseAndBlanksAroundNamesAndValuesGo) {
  const IniFile ini = IniFile::FromText("[ausgabe]\r\n  DATEINAME =  {Nummer} x \r\n");
  EXPECT_EQ(ini.Read("Ausgabe", "Dateiname"), "{Nummer} x");
  EXPECT_EQ(ini.Read("AUSGABE", "dateiname"), "{Nummer} x");
  EXPECT_EQ(ini.Read("Ausgabe", "Ordner"), std::nullopt);
  EXPECT_EQ(ini.Read("PDF", "Dateiname"), std::nullopt);
}

TEST(IniFile, FirstOfRepeatedKeysWinsAndRepeatedSectionsJoin) {
  const IniFile ini = IniFile::FromText("[A]\nk=1\nk=2\n[B]\nx=1\n[a]\nm=3\n");
  EXPECT_EQ(ini.Read("A", "k"), "1");
  EXPECT_EQ(ini.Read("A", "m"), "3");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "B"}));
}

TEST(IniFile, ByteOrderMarksAndInvalidBytes) {
  EXPECT_EQ(IniFile::FromText("\xEF\xBB\xBF[S]\nk=\xC3\xA4").Read("S", "k"), "\xC3\xA4");
  const std::string utf16("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE4\0", 16);
  EXPECT_EQ(IniFile::FromText(utf16).Read("S", "k"), "\xC3\xA4");
  EXPECT_EQ(IniFile::FromText("[S]\nk=a\xFF").Read("S", "k"), "a\xEF\xBF\xBD");
}

TEST(IniFile, WritingKeepsUnknownLinesAndUsesBomAndCrLf) {
  IniFile ini = IniFile::FromText("; vorne\n[Eigenes]\n; Notiz\nfarbe=blau\nohne Gleich\n"
                                  "[Ausgabe]\nOrdner=/a\n");
  ini.WriteString("ausgabe", "ORDNER", "/b\nc");
  ini.WriteString("PDF", "Schrift", "Arial");
  ini.WriteBool("Ausgabe", "Oeffnen", true);
  EXPECT_EQ(ini.ToText(), "\xEF\xBB\xBF; vorne\r\n\r\n"
                          "[Eigenes]\r\n; Notiz\r\nfarbe=blau\r\nohne Gleich\r\n\r\n"
                          "[Ausgabe]\r\nOrdner=/b c\r\nOeffnen=1\r\n\r\n"
                          "[PDF]\r\nSchrift=Arial\r\n\r\n");
}

struct IntCase {
  const char* text;
  std::optional<long> value;
};

class ParseIniIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIniIntegerTest, Parses) {
  EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().value) << GetParam().text;
}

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
