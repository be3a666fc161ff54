/*
 * Tests the helpers that name converted invoices: sanitizing file names, shortening by UTF-16
 * units, expanding placeholders in a name pattern, the fallback and default pattern of
 * TargetBaseName, the pattern preview, finding unknown placeholders, and choosing a free target
 * path on disk. Expand fixes every invoice field except the ones a case varies, so each assertion
 * isolates one rule. The last test checks that non-ASCII names stay inside a byte limit.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "convert/naming.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

// Forbidden path characters become hyphens, line breaks and tabs become one blank, runs of blanks
// collapse and ends are trimmed, and other control characters vanish. Braces and non-Latin script
// pass unchanged.
TEST(Naming, SanitizeFileName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Müller/Söhne: Bau", "Müller-Söhne- Bau"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a-b-c-d-e-f-g-h-i-j"},
      {"Stadt\r\n\tHollwede", "Stadt Hollwede"},
      {"  a   b  ", "a b"},
      {"\x01x\x02", "x"},
      {"{Braces} stay", "{Braces} stay"},
      {"日本 語", "日本 語"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
}

// The limit is 60 UTF-16 units. For example, 65 umlauts are cut to 60 units, and at two UTF-8
// bytes each that is 120 bytes.
TEST(Naming, ShortenNameCountsUtf16Units) {
  EXPECT_EQ(ShortenName("  Firma  "), "Firma");
  const std::string seventy(70, 'x');
  EXPECT_EQ(ShortenName(seventy), std::string(60, 'x'));
  // 59 letters, a blank and more: cut at 60 and trimmed again.
  EXPECT_EQ(ShortenName(std::string(59, 'a') + " bcdef"), std::string(59, 'a'));
  // Umlauts count one unit each, not two bytes.
  std::string umlauts;
  for (int i = 0; i < 65; ++i)
    umlauts += "ä";
  EXPECT_EQ(ShortenName(umlauts).size(), 120u);
}

// Only the file's extension is dropped from the source path, so {Datei} gives "datei.v2". Number
// "RE-1", kind "Rechnung" and currency "EUR" are fixed for every call.
std::string Expand(const std::string& pattern, const std::string& seller = "Muster Bau GmbH",
                   Date date = Date::FromYmd(2026, 3, 5),
                   Decimal amount = Decimal::Parse("1234.5").value(),
                   const std::string& buyer = "Stadt Hollwede") {
  return ExpandPattern(pattern, seller, "RE-1", "Rechnung", buyer, "/in/ordner/datei.v2.xml", date,
                       amount, "EUR");
}

// Placeholder names match regardless of case and with either "ä" or "ae". Unknown placeholders
// remain as literal text. After sanitizing, leading and trailing blanks, dots, hyphens and
// underscores are trimmed.
TEST(Naming, ExpandPattern) {
  struct Case {
    std::string pattern;
    std::string out;
  } cases[] = {
      {"{Lieferant} - {Art} {Nummer}", "Muster Bau GmbH - Rechnung RE-1"},
      {"{lieferant}_{NUMMER}", "Muster Bau GmbH_RE-1"},
      {"{Kaeufer} {Käufer} {KÄUFER}", "Stadt Hollwede Stadt Hollwede Stadt Hollwede"},
      {"{Datei}", "datei.v2"},
      {"{Datum} {Jahr}-{Monat}", "2026-03-05 2026-03"},
      {"{Betrag}", "1234,50 EUR"},
      {"{Unbekannt} {Nummer}", "{Unbekannt} RE-1"},
      {"  {Nummer} - ", "RE-1"},
      {"Rechnung: {Nummer}?", "Rechnung- RE-1"},
      {"._-{Nummer}-_.", "RE-1"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expand(c.pattern), c.out) << c.pattern;

  // A default Date() expands to nothing, and the blanks left beside it collapse, so
  // "{Jahr}{Monat}" yields an empty name.
  EXPECT_EQ(Expand("{Art} {Datum} {Nummer}", "S", Date()), "Rechnung RE-1");
  EXPECT_EQ(Expand("{Jahr}{Monat}", "S", Date()), "");
  EXPECT_EQ(Expand("{Nummer} {Betrag}", "S", Date(), Decimal::FromInt(-50)), "RE-1 -50,00 EUR");
  EXPECT_EQ(Expand("{Lieferant}", "Meier/Partner: Bau"), "Meier-Partner- Bau");
  EXPECT_EQ(Expand("{Kaeufer}", "S", Date(), Decimal(), "A\r\nB\t\tC"), "A B C");
  EXPECT_EQ(Expand("{Lieferant}", std::string(70, 'L')), std::string(60, 'L'));
  // A value that contains a later placeholder gets it replaced too.
  EXPECT_EQ(Expand("{Lieferant}", "Firma {Nummer}"), "Firma RE-1");
  // The whole name is cut at 180 units.
  EXPECT_EQ(Utf16Length(Expand(std::string(200, 'x'))), 180u);
  // The cut at 180 units leaves 179 x's plus a trailing blank, and that blank is trimmed
  // afterwards.
  EXPECT_EQ(Expand(std::string(179, 'x') + " yy"), std::string(179, 'x'));
}

// The buyer is empty, so "{Kaeufer}" expands to nothing and the name falls back to seller and
// number. Type code 326 shows as "Teilrechnung" until PartialAsInvoice is set.
TEST(Naming, TargetBaseNameFallsBackToSellerAndNumber) {
  TXInvoice inv;
  inv.Seller.Name = "Firma/GmbH";
  inv.Number = "R:7";
  inv.TypeCode = "326";
  EXPECT_EQ(TargetBaseName("{Kaeufer}", inv), "Firma-GmbH - R-7");
  // A blank pattern is the default one.
  EXPECT_EQ(TargetBaseName("", inv), "Firma-GmbH - Teilrechnung R-7");
  EXPECT_EQ(TargetBaseName("  ", inv), "Firma-GmbH - Teilrechnung R-7");
  EXPECT_EQ(TargetBaseName("{Art}", inv), "Teilrechnung");
  inv.PartialAsInvoice = true;
  EXPECT_EQ(TargetBaseName("{Art}", inv), "Rechnung");
  TXInvoice bare;
  bare.Number = "";
  // With no seller and no number the result is "-" rather than an empty file name.
  EXPECT_EQ(TargetBaseName("{Nummer}", bare), "-");
}

// Sample values fill the pattern and ".pdf" is appended. A blank pattern uses the default pattern,
// and an unclosed brace stays literal.
TEST(Naming, PatternPreview) {
  EXPECT_EQ(PatternPreview("{Lieferant} - {Art} {Nummer}"),
            "Muster Bau GmbH - Rechnung RE-2026-0815.pdf");
  EXPECT_EQ(PatternPreview(""), "Muster Bau GmbH - Rechnung RE-2026-0815.pdf");
  EXPECT_EQ(PatternPreview("{Nummer"), "{Nummer.pdf");
  EXPECT_EQ(PatternPreview("{Betrag} {Datum} {Datei}"), "1190,00 EUR 2026-12-09 xrechnung.pdf");
}

// Each case pairs a pattern with the unknown placeholder it holds as written, or empty when every
// placeholder is known.
TEST(Naming, UnknownPlaceholders) {
  const struct {
    const char* pattern;
    const char* unknown;
  } cases[] = {
      {"{Lieferant} - {Art} {Nummer}", ""},
      {"{lieferant} {KÄUFER} {kaeufer} {Datei} {Datum} {Jahr} {Monat} {Betrag}", ""},
      {"{Firma} {Nummer}", "{Firma}"},
      {"{Nummer} {Nummer2}", "{Nummer2}"},
      {"{Nummer", ""},   // no closing brace: text
      {"{{Nummer}", ""}, // the inner brace opens the placeholder
      {"{}", "{}"},
      {"Rechnung", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnknownPlaceholder(c.pattern), c.unknown) << c.pattern;
}

// Numbering starts at " (2)" and counts up past each taken name. With overwrite set, a file at the
// plain name does not block it.
TEST(Naming, UniqueTargetPathNumbersExistingFiles) {
  test::TempDir dir;
  EXPECT_EQ(UniqueTargetPath(dir.path(), "R", false), dir.file("R.pdf"));
  test::WriteFile(dir.file("R.pdf"), "x");
  EXPECT_EQ(UniqueTargetPath(dir.path(), "R", false), dir.file("R (2).pdf"));
  EXPECT_EQ(UniqueTargetPath(dir.path(), "R", true), dir.file("R.pdf"));
  test::WriteFile(dir.file("R (2).pdf"), "x");
  EXPECT_EQ(UniqueTargetPath(dir.path(), "R", false), dir.file("R (3).pdf"));
  // A folder or a link, also one that leads nowhere, occupies the name; overwriting replaces a
  // file or a link but never a folder.
  std::filesystem::create_directory(dir.file("F.pdf"));
  EXPECT_EQ(UniqueTargetPath(dir.path(), "F", false), dir.file("F (2).pdf"));
  EXPECT_EQ(UniqueTargetPath(dir.path(), "F", true), dir.file("F (2).pdf"));
  std::filesystem::create_symlink(dir.file("nirgends"), dir.file("L.pdf"));
  EXPECT_EQ(UniqueTargetPath(dir.path(), "L", false), dir.file("L (2).pdf"));
  EXPECT_EQ(UniqueTargetPath(dir.path(), "L", true), dir.file("L.pdf"));
}

// 255 bytes minus 8 for " (99999)" and 8 for ".cii.xml" leaves 239. The lower bound of 230 shows
// little room is lost, and valid UTF-8 shows no two-byte character was split.
TEST(Naming, BaseNamesStayWithinTheFileNameLimitInBytes) {
  // Three buyer names of 60 Cyrillic characters are 360 bytes: the name is cut to whole
  // characters so that " (99999)" and ".cii.xml" still fit into 255 bytes.
  std::string cyrillic;
  for (int i = 0; i < 200; ++i)
    cyrillic += "\xD0\x96"; // Ж
  const std::string base = ExpandPattern("{Kaeufer} {Kaeufer} {Kaeufer}", "M", "1", "R", cyrillic,
                                         "", Date(), Decimal(), "");
  EXPECT_LE(base.size(), 255u - 8 - 8);
  EXPECT_EQ(FindInvalidUtf8(base), std::string::npos);
  EXPECT_GE(base.size(), 230u);
  TXInvoice inv;
  inv.Number = std::string(400, '7');
  inv.Seller.Name = "S";
  // A 400-digit invoice number is held to the same 239-byte bound.
  EXPECT_LE(TargetBaseName("{Nummer}", inv).size(), 239u);
}

} // namespace
} // namespace fakturon
