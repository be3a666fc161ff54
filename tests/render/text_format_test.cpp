// German number and date formats, the text helpers of the rendering, Factur-X level names
// and the names of embedded files.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/text.h"
#include "render/invoice_pdf.h"
#include "render/render_text.h"
#include "support/decimal_literal.h"

namespace fakturon {
namespace {

using namespace test::literals;

struct NumberCase {
  std::string (*format)(const Decimal&);
  const char* value; // as an invoice writes it
  const char* expected;
};

TEST(RenderTextTest, GermanNumberFormats) {
  // Amounts round half away from zero to cents; prices, quantities and percentages show every
  // decimal they have and are never rounded.
  const NumberCase cases[] = {
      {FmtAmount, "1234.5", "1.234,50"},
      {FmtAmount, "-3", "–3,00"}, // the one minus sign of the page: the en dash
      {FmtAmount, "0", "0,00"},
      {FmtAmount, "1234567.891", "1.234.567,89"},
      {FmtAmount, "0.005", "0,01"},
      {FmtAmount, "-0.005", "–0,01"},
      {FmtAmount, "-0.001", "0,00"}, // no "-0,00"
      {FmtAmount, "999.996", "1.000,00"},
      {FmtAmount, "1234567890.12345678", "1.234.567.890,12"},
      {FmtQty, "2.5", "2,5"},
      {FmtQty, "1000", "1.000"},
      {FmtQty, "45.0", "45"}, // a whole quantity without decimals
      {FmtQty, "32.50", "32,5"},
      {FmtQty, "0.12345", "0,12345"},
      {FmtQty, "1234.567891", "1.234,567891"},
      {FmtQty, "-1", "–1"},
      {FmtQty, "-2.5", "–2,5"},
      {FmtQty, "1234567", "1.234.567"},
      {FmtPrice, "12.5", "12,50"},
      {FmtPrice, "1.30", "1,30"},
      {FmtPrice, "0.1234", "0,1234"},
      {FmtPrice, "0.125", "0,125"},
      {FmtPrice, "1000", "1.000,00"},
      {FmtPrice, "0.123456", "0,123456"},
      {FmtPrice, "0.061232374", "0,061232374"},
      {FmtPrice, "10.5000", "10,50"},
      {FmtPrice, "1234567890.12345678", "1.234.567.890,12345678"},
      {FmtPrice, "-25", "–25,00"},
      {FmtPercent, "19", "19 %"},
      {FmtPercent, "19.00", "19 %"},
      {FmtPercent, "2.5", "2,5 %"},
      {FmtPercent, "0", "0 %"},
      {FmtPercent, "7.125", "7,125 %"},
      {FmtPercent, "2.125", "2,125 %"},
      {FmtPercent, "1000", "1000 %"}, // no grouping
      {FmtPercent, "-5", "–5 %"},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(c.format(Decimal::Parse(c.value).value()), c.expected)
        << c.value << " expected " << c.expected;
}

TEST(RenderTextTest, MoneyDateAndFileSize) {
  EXPECT_EQ(FmtMoney(1234.5_d, "EUR"), "1.234,50 EUR");
  EXPECT_EQ(FmtMoney(-50_d, "CHF"), "–50,00 CHF");
  EXPECT_EQ(FmtDate(Date()), "");
  EXPECT_EQ(FmtDate(Date::FromYmd(2024, 3, 5)), "05.03.2024");
  EXPECT_EQ(FmtDate(Date::FromYmd(1999, 12, 31)), "31.12.1999");

  const std::pair<std::size_t, const char*> sizes[] = {
      {1, "1 Byte"},
      {1023, "1023 Byte"},
      {1024, "1 KB"},
      {1535, "1 KB"},
      {1536, "2 KB"},
      {1572864, "1.536 KB"},
      {10 * 1024 * 1024, "10.240 KB"},
  };
  for (const auto& [bytes, expected] : sizes)
    EXPECT_EQ(FmtFileSize(bytes), expected) << bytes;
}

TEST(RenderTextTest, JoinZipStripGroup) {
  EXPECT_EQ(JoinNonEmpty({" a ", "", "  ", "b"}, ", "), "a, b");
  EXPECT_EQ(JoinNonEmpty({"", " "}, ", "), "");
  EXPECT_EQ(JoinNonEmpty(std::vector<std::string>{"x", "\t", "y "}, " – "), "x – y");

  TXAddress a;
  EXPECT_EQ(ZipCity(a), "");
  a.City = "Berlin";
  EXPECT_EQ(ZipCity(a), "Berlin");
  a.Zip = "10115";
  EXPECT_EQ(ZipCity(a), "10115 Berlin");
  a.City.clear();
  EXPECT_EQ(ZipCity(a), "10115");

  const std::pair<const char*, const char*> notes[] = {
      {"#AAI#Bitte zahlen", "Bitte zahlen"},
      {"#AAI#  Bitte zahlen ", "Bitte zahlen"},
      {"#AB#Text", "#AB#Text"},    // second "#" at position 4
      {"#AAI#", "#AAI#"},          // only five characters
      {"#ÄÖÜ#Umlaute", "Umlaute"}, // positions count characters, not bytes
      {"AAI#Text#", "AAI#Text#"},
      {"Kein Code", "Kein Code"},
  };
  for (const auto& [in, out] : notes)
    EXPECT_EQ(StripNoteCode(in), out) << in;

  const std::pair<const char*, const char*> ibans[] = {
      {"ABCDEFGHIJ", "ABCD EFGH IJ"},
      {"ABCD EFGH IJ", "ABCD EFGH IJ"},
      {"ABCDEFGH", "ABCD EFGH"},
      {"DE02 1203 0000 0000 2020 51", "DE02 1203 0000 0000 2020 51"},
      {"DE02120300000000202051", "DE02 1203 0000 0000 2020 51"},
      {"", ""},
      {"ÄBCDE", "ÄBCD E"},
  };
  for (const auto& [in, out] : ibans)
    EXPECT_EQ(GroupIban(in), out) << in;

  EXPECT_EQ(RightChars("4111111111111111", 4), "1111");
  EXPECT_EQ(RightChars("123", 4), "123");
  EXPECT_EQ(LeftChars("Größe", 3), "Grö");
  EXPECT_EQ(CharCount("Größe"), 5u);
}

TEST(RenderTextTest, FacturXLevel) {
  const std::pair<const char*, const char*> cases[] = {
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRECHNUNG"},
      {"URN:CEN.EU:EN16931:2017#COMPLIANT#URN:XEINKAUF.DE:KOSIT:XRECHNUNG_3.0", "XRECHNUNG"},
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "EXTENDED"},
      {"urn:factur-x.eu:1p0:basicwl", "BASIC WL"},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "BASIC"},
      {"urn:factur-x.eu:1p0:minimum", "MINIMUM"},
      {"urn:cen.eu:en16931:2017", "EN 16931"},
      {"urn:fdc:peppol.eu:2017:poacc:billing:3.0", "EN 16931"},
      {"", "EN 16931"},
  };
  for (const auto& [id, level] : cases)
    EXPECT_EQ(FacturXLevel(id), level) << id;
}

TEST(RenderTextTest, UniqueAttachmentNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"Lieferschein.pdf", "Lieferschein.pdf", "Lieferschein.pdf"},
       {"Lieferschein.pdf", "Lieferschein (2).pdf", "Lieferschein (3).pdf"}},
      {{"LS.pdf", "ls.PDF"}, {"LS.pdf", "ls (2).PDF"}},
      {{"factur-x.xml"}, {"factur-x (2).xml"}},
      {{"FACTUR-X.XML"}, {"FACTUR-X (2).XML"}},
      {{"Anhang", "Anhang", "anhang"}, {"Anhang", "Anhang (2)", "anhang (3)"}},
      {{"a.b.c", "a.b.c"}, {"a.b.c", "a.b (2).c"}},
      {{"xrechnung-ubl.xml", "xrechnung-ubl.xml"}, {"xrechnung-ubl.xml", "xrechnung-ubl (2).xml"}},
      // A name that a numbered one already took counts as taken as well.
      {{"x.pdf", "x (2).pdf", "x.pdf"}, {"x.pdf", "x (2).pdf", "x (3).pdf"}},
  };
  for (const Case& c : cases) {
    AttachmentNames used;
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(UniqueAttachmentName(c.names[i], used), c.expected[i]) << c.names[i];
  }
}

TEST(RenderTextTest, SafeAttachmentNames) {
  const std::string long130(130, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"Lieferschein.pdf", "Lieferschein.pdf"},
      {"a/b\\c.pdf", "a_b_c.pdf"},
      {".", "Anhang"},
      {"..", "Anhang"},
      {"", "Anhang"},
      {" \t ", "Anhang"},
      {"\x01\x7F", "Anhang"},
      {"  bericht.pdf ", "bericht.pdf"},
      {"rechnung\x01\n.pdf", "rechnung.pdf"},
      {"\xC2\x85x.pdf", "x.pdf"}, // C1 control U+0085
      // Bidirectional overrides, embeddings, isolates and marks: "rtl\u202Eexe.pdf" would show
      // as "rtlfdp.exe".
      {"rtl\u202Eexe.pdf", "rtlexe.pdf"},
      {"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Cname.txt", "name.txt"},
      {"Ümläut.pdf", "Ümläut.pdf"},
      {"\xFF.pdf", "\uFFFD.pdf"}, // invalid UTF-8 becomes the replacement character
      // At most 120 code units, the extension kept.
      {long130 + ".pdf", std::string(116, 'a') + ".pdf"},
      {long130, std::string(120, 'a')},
      {"x." + long130, "x." + std::string(118, 'a')}, // no extension of 131 characters
      {std::string(130, 'a') + "\U0001F600.pdf", std::string(116, 'a') + ".pdf"},
      {std::string(115, 'a') + "\U0001F600.pdf", std::string(115, 'a') + ".pdf"}, // no half pair
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(SafeAttachmentName(in), out) << in;
    EXPECT_LE(Utf16Length(SafeAttachmentName(in)), 120u) << in;
  }
}

TEST(RenderTextTest, UniqueAttachmentNamesNonAsciiAndLong) {
  AttachmentNames used;
  // Letter case is ignored beyond ASCII too.
  EXPECT_EQ(UniqueAttachmentName("Ümläut.pdf", used), "Ümläut.pdf");
  EXPECT_EQ(UniqueAttachmentName("ümläut.pdf", used), "ümläut (2).pdf");
  EXPECT_EQ(UniqueAttachmentName("ÜMLÄUT.PDF", used), "ÜMLÄUT (3).PDF");
  // Names that become equal once made safe are numbered as well.
  EXPECT_EQ(UniqueAttachmentName("a/b.pdf", used), "a_b.pdf");
  EXPECT_EQ(UniqueAttachmentName("a\\b.pdf", used), "a_b (2).pdf");
  EXPECT_EQ(UniqueAttachmentName("..", used), "Anhang");
  EXPECT_EQ(UniqueAttachmentName("", used), "Anhang (2)");
  // A numbered name stays within 120 code units: the base gives way to the number.
  const std::string longName = std::string(200, 'b') + ".pdf";
  EXPECT_EQ(UniqueAttachmentName(longName, used), std::string(116, 'b') + ".pdf");
  EXPECT_EQ(UniqueAttachmentName(longName, used), std::string(112, 'b') + " (2).pdf");
}

TEST(RenderTextTest, ManyEqualAttachmentNames) {
  // Each equal name costs a look-up or two, not one per earlier copy (timed by the benchmark).
  AttachmentNames used;
  for (int i = 1; i <= 5000; ++i) {
    const std::string expected = i == 1 ? "Beleg.pdf" : "Beleg (" + std::to_string(i) + ").pdf";
    ASSERT_EQ(UniqueAttachmentName("Beleg.pdf", used), expected);
  }
  // A name taken explicitly is skipped by the numbering of its base.
  EXPECT_EQ(UniqueAttachmentName("Beleg (5002).pdf", used), "Beleg (5002).pdf");
  EXPECT_EQ(UniqueAttachmentName("beleg.PDF", used), "beleg (5001).PDF");
  EXPECT_EQ(UniqueAttachmentName("Beleg.pdf", used), "Beleg (5003).pdf");
}

} // namespace
} // namespace fakturon
