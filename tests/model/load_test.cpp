/*
 * Tests turning raw bytes or a file into a TXInvoice through LoadText, LoadError and LoadInvoice.
 * The syntax is chosen from the root element's local name. Input that is not well-formed XML, is
 * not an invoice, or carries an unreadable value fails with one German message, and parser
 * messages end with the line and column where reading stopped, counted in characters from 1.
 * Encoded builds UTF-16 and UTF-32 input from UTF-8, so one body can be checked in every encoding;
 * a successful load keeps the file's bytes unchanged in RawXml.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "fixtures.h"
#include "model/xml_check.h"
#include "support/decimal_literal.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using namespace test::literals;

using test::CiiDoc;
using test::LoadError;
using test::LoadText;
using test::UblDoc;

// The root's namespace is not consulted: a prefixed root bound to an unrelated namespace and a
// root with no namespace both count as UBL, as long as the local name matches.
TEST(Load, RecognisesTheSyntaxByTheRootsLocalName) {
  struct Case {
    std::string xml;
    TXSyntax syntax;
  } cases[] = {
      {UblDoc("<cbc:ID>1</cbc:ID>"), TXSyntax::Ubl},
      {"<ubl:Invoice xmlns:ubl='urn:x'><ID>1</ID></ubl:Invoice>", TXSyntax::Ubl},
      {"<Invoice><ID>1</ID></Invoice>", TXSyntax::Ubl}, // no namespace at all
      {UblDoc("<cbc:ID>1</cbc:ID>", "CreditNote"), TXSyntax::Ubl},
      {CiiDoc("<rsm:ExchangedDocument><ram:ID>1</ram:ID></rsm:ExchangedDocument>"), TXSyntax::Cii},
      {"<CrossIndustryInvoice xmlns='urn:un:unece:uncefact:data:standard:"
       "CrossIndustryInvoice:100'><ExchangedDocument><ID>1</ID></ExchangedDocument>"
       "</CrossIndustryInvoice>",
       TXSyntax::Cii},
  };
  for (const Case& c : cases) {
    const TXInvoice inv = LoadText(c.xml, "a/b.xml");
    EXPECT_EQ(inv.Syntax, c.syntax) << c.xml;
    EXPECT_EQ(inv.Number, "1");
    EXPECT_EQ(inv.Currency, ""); // not filled in: the places that show amounts decide
    EXPECT_EQ(inv.SourceFile, "a/b.xml");
    // RawXml holds the input byte for byte, so ToString gives back the test string exactly.
    EXPECT_EQ(ToString(inv.RawXml), c.xml);
  }
}

// Local name matching is case-sensitive, so a lowercase invoice root is refused, and a blank
// number counts as missing. Positions point just past the offending text: the unclosed document
// ends after 19 characters, so column 20, and in the UTF-8 case the two-byte umlaut takes one
// column, which puts the stray byte at column 15.
TEST(Load, RejectsWhatIsNoInvoiceWithGermanMessages) {
  struct Case {
    std::string xml;
    std::string message;
  } cases[] = {
      {"<invoice><ID>1</ID></invoice>",
       "Keine X-Rechnung: Wurzelelement \"invoice\" (erwartet Invoice, CreditNote oder "
       "CrossIndustryInvoice)."},
      {"<x:Order xmlns:x='urn:x'/>",
       "Keine X-Rechnung: Wurzelelement \"Order\" (erwartet Invoice, CreditNote oder "
       "CrossIndustryInvoice)."},
      {UblDoc("<cbc:IssueDate>2024-01-01</cbc:IssueDate>"),
       "Die Rechnung enthält keine Rechnungsnummer (BT-1)."},
      {UblDoc("<cbc:ID>  \n </cbc:ID>"), "Die Rechnung enthält keine Rechnungsnummer (BT-1)."},
      {"", "Die XML-Datei ist leer."},
      {"<?xml version='1.0'?>\n<!-- nothing -->\n", "Die XML-Datei ist leer."},
      {"<Invoice><ID>1</ID>",
       "Die Datei ist keine gültige XML-Datei: End-Tag passt nicht zum Start-Tag oder Element "
       "nicht geschlossen (Zeile 1, Spalte 20)."},
      {"<Invoice>\n<ID>1</IDx></Invoice>",
       "Die Datei ist keine gültige XML-Datei: End-Tag passt nicht zum Start-Tag oder Element "
       "nicht geschlossen (Zeile 2, Spalte 12)."},
      {"<Invoice><ID>\xC3\xA4\xFF</ID></Invoice>",
       "Die Datei ist keine gültige XML-Datei: ungültige UTF-8-Zeichenfolge (Zeile 1, Spalte "
       "15)."},
      {std::string("<Invoice><ID>1</ID></Invoice>\0<x/>", 34),
       "Die Datei ist keine gültige XML-Datei: unzulässiges Nullzeichen (Zeile 1, Spalte 30)."},
  };
  // The null-byte case is built with an explicit length of 34 because constructing from the
  // literal alone would stop at the embedded null and drop the trailing <x/>.
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.xml), c.message) << c.xml;
}

// Character references are reported just after their closing semicolon: in <Invoice><ID>1&#0;2 the
// reference fills columns 15 to 18, so column 19. Attribute errors are reported at the end of the
// start tag, column 31 for the repeated a. Duplicates are found by namespace and local name, so
// x:a and y:a clash when both prefixes bind urn:a.
TEST(Load, RejectsWhatIsNotWellFormedXml) {
  // Each case with the cause and the position where the parser stopped. A document type is
  // refused before its internal subset is read: its entities are neither expanded nor loaded,
  // and a receiver's parser never meets them either.
  const std::string prefix = "Die Datei ist keine gültige XML-Datei: ";
  struct Case {
    std::string xml;
    std::string cause;
  } cases[] = {
      {"<?xml version='1.0'?>\n<!DOCTYPE Invoice [\n<!ENTITY a 'aaaa'>\n"
       "<!ENTITY b '&a;&a;&a;&a;'>\n]>\n<Invoice><ID>&b;</ID></Invoice>",
       "DOCTYPE-Deklarationen werden nicht unterstützt (Zeile 2, Spalte 1)."},
      {"<!DOCTYPE Invoice SYSTEM 'file:///etc/passwd'><Invoice><ID>1</ID></Invoice>",
       "DOCTYPE-Deklarationen werden nicht unterstützt (Zeile 1, Spalte 1)."},
      {"Hallo Welt\n", "Text außerhalb des Wurzelelements (Zeile 1, Spalte 1)."},
      {"x<Invoice><ID>1</ID></Invoice>", "Text außerhalb des Wurzelelements (Zeile 1, Spalte 1)."},
      {"<Invoice><ID>1</ID></Invoice>\n<Invoice><ID>2</ID></Invoice>",
       "Inhalt nach dem Wurzelelement (Zeile 2, Spalte 1)."},
      {"<Invoice><ID>1</ID></Invoice> Rest", "Inhalt nach dem Wurzelelement (Zeile 1, Spalte 31)."},
      {"<Invoice/><x/>", "Inhalt nach dem Wurzelelement (Zeile 1, Spalte 11)."},
      {"<Invoice><ID>1&#0;2</ID></Invoice>",
       "unzulässige Zeichenreferenz &#0; (Zeile 1, Spalte 19)."},
      {"<Invoice><ID a='&#x1;'>1</ID></Invoice>",
       "unzulässige Zeichenreferenz &#x1; (Zeile 1, Spalte 22)."},
      {"<Invoice><ID>&#xFFFE;</ID></Invoice>",
       "unzulässige Zeichenreferenz &#xFFFE; (Zeile 1, Spalte 22)."},
      {"<Invoice><ID>&#99999999999;</ID></Invoice>",
       "unzulässige Zeichenreferenz &#99999999999; (Zeile 1, Spalte 28)."},
      {"<Invoice><ID>&co;</ID></Invoice>",
       "unbekannter Entitätsverweis &co; (Zeile 1, Spalte 18)."},
      {"<Invoice><ID>A & B</ID></Invoice>", "nicht maskiertes &-Zeichen (Zeile 1, Spalte 17)."},
      {"<Invoice><ID>1\x01</ID></Invoice>",
       "unzulässiges Steuerzeichen U+0001 (Zeile 1, Spalte 15)."},
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "es ist eine PDF-Datei."},
      // What a lenient parser lets through and a receiver's parser refuses.
      {"<Invoice><ID a='1' b='2' a='3'>1</ID></Invoice>",
       "Attribut \"a\" mehrfach angegeben (Zeile 1, Spalte 31)."},
      {"<Invoice xmlns:x='urn:a' xmlns:y='urn:a'><ID x:a='1' y:a='2'>1</ID></Invoice>",
       "Attribut \"a\" im Namensraum \"urn:a\" mehrfach angegeben (Zeile 1, Spalte 61)."},
      {"<Invoice><ID a='1<2'>1</ID></Invoice>",
       "Zeichen \"<\" in einem Attributwert (Zeile 1, Spalte 18)."},
      {"<Invoice><ID>1</ID><Note>a]]>b</Note></Invoice>",
       "Zeichenfolge \"]]>\" im Text (Zeile 1, Spalte 27)."},
      {"<Invoice><!-- a -- b --><ID>1</ID></Invoice>",
       "Zeichenfolge \"--\" in einem Kommentar (Zeile 1, Spalte 17)."},
      {"\n<?xml version='1.0'?><Invoice><ID>1</ID></Invoice>",
       "XML-Deklaration nicht am Anfang der Datei (Zeile 2, Spalte 6)."},
      {"<Invoice><?xml version='1.0'?><ID>1</ID></Invoice>",
       "XML-Deklaration nicht am Anfang der Datei (Zeile 1, Spalte 15)."},
      {"<Invoice><cbc:ID>1</cbc:ID></Invoice>",
       "Namensraum-Präfix \"cbc\" ist nicht deklariert (Zeile 1, Spalte 17)."},
      {"<Invoice><ID x:a='1'>1</ID></Invoice>",
       "Namensraum-Präfix \"x\" ist nicht deklariert (Zeile 1, Spalte 21)."},
      {"<Invoice><ID>1</ID>\n  <Note>x</Invoice>",
       "End-Tag passt nicht zum Start-Tag oder Element nicht geschlossen (Zeile 2, Spalte 20)."},
      // Bytes that the declared encoding does not allow, and encodings nobody knows.
      {"<?xml version='1.0' encoding='windows-1252'?>\n<Invoice><ID>a\x81</ID></Invoice>",
       "das Byte 0x81 ist in der Zeichenkodierung windows-1252 nicht zulässig (Zeile 2, Spalte "
       "15)."},
      {"<?xml version='1.0' encoding='UTF/8'?><Invoice/>",
       "Zeichenkette ohne schließendes Anführungszeichen (Zeile 1, Spalte 34)."},
      {std::string("\xFF\xFE<\0I\0/\0>\0<", 11),
       "unvollständiges Zeichen am Dateiende in der Zeichenkodierung UTF-16LE (Zeile 1, Spalte "
       "5)."},
  };
  // In the UTF/8 case column 34 is the slash, so the name is reported as an unclosed string and
  // not as an unknown encoding; in the UTF-16LE case the byte order mark takes no column, and the
  // lone trailing byte after four characters is at column 5.
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.xml), prefix + c.cause) << c.xml;

  // A well-formed but unknown encoding name gets its own message, with no position, listing
  // encodings that can be read.
  EXPECT_EQ(LoadError("<?xml version='1.0' encoding='x-unbekannt'?><Invoice/>"),
            "Die XML-Datei ist in einer unbekannten Zeichenkodierung gespeichert: "
            "\"x-unbekannt\". Lesbar sind unter anderem UTF-8, UTF-16, UTF-32, ISO-8859-15 "
            "und windows-1252.");
}

// The text in UTF-16 or UTF-32, in either byte order, optionally with a byte order mark.
std::string Encoded(const std::string& utf8, int width, bool bigEndian, bool bom) {
  // Decodes to code points first, so a requested byte order mark is inserted as U+FEFF and encoded
  // like any other character.
  std::u32string text = DecodeUtf8(utf8);
  if (bom)
    text.insert(text.begin(), U'\uFEFF');
  std::string out;
  // Writes one code unit of width bytes: big endian takes the highest byte first, so for width 2
  // the shifts are 8 then 0, and for little endian 0 then 8.
  auto unit = [&](std::uint32_t u) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (bigEndian ? width - 1 - i : i);
      out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
  };
  for (char32_t c : text) {
    // Above U+FFFF UTF-16 needs a surrogate pair: U+1F600 minus 0x10000 is 0xF600, its top ten
    // bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00. UTF-32 writes each character
    // as one unit.
    if (width == 2 && c > 0xFFFF) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// Each case names its encoding through a byte order mark, a declaration, both or neither, and the
// same number must come out in UTF-8. The single-byte tables differ: 0xA4 is the euro sign in
// ISO-8859-15 but U+00A4 in ISO-8859-1, and windows-1252 puts the euro sign and Š at 0x80 and
// 0x8A.
TEST(Load, AcceptsWhatXmlAllows) {
  // Every encoding is read into the same characters: "Müller € Š 😀" where the encoding has
  // them. References with leading zeros, markup in comments, CDATA and processing instructions,
  // blanks around the root.
  const std::string body = "<Invoice><ID>M\xC3\xBCller \xE2\x82\xAC \xC5\xA0 \xF0\x9F\x98\x80"
                           "</ID></Invoice>";
  const std::string expected = "M\xC3\xBCller \xE2\x82\xAC \xC5\xA0 \xF0\x9F\x98\x80";
  auto decl = [](const char* encoding) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
  };
  struct Case {
    const char* what;
    std::string xml;
    std::string number;
  } cases[] = {
      {"UTF-8 without declaration", body, expected},
      {"UTF-8 with byte order mark", "\xEF\xBB\xBF" + decl("UTF-8") + body, expected},
      {"ISO-8859-15", decl("ISO-8859-15") + "<Invoice><ID>M\xFCller \xA4 \xA6</ID></Invoice>",
       "M\xC3\xBCller \xE2\x82\xAC \xC5\xA0"},
      {"iso-8859-15 in lower case",
       decl("iso-8859-15") + "<Invoice><ID>M\xFCller \xA4 \xA6</ID></Invoice>",
       "M\xC3\xBCller \xE2\x82\xAC \xC5\xA0"},
      {"ISO-8859-1", decl("ISO-8859-1") + "<Invoice><ID>M\xFCller \xA4</ID></Invoice>",
       "M\xC3\xBCller \xC2\xA4"},
      {"windows-1252", decl("windows-1252") + "<Invoice><ID>M\xFCller \x80 \x8A</ID></Invoice>",
       "M\xC3\xBCller \xE2\x82\xAC \xC5\xA0"},
      {"UTF-16LE with byte order mark", Encoded(body, 2, false, true), expected},
      {"UTF-16BE with byte order mark", Encoded(decl("UTF-16") + body, 2, true, true), expected},
      {"UTF-16LE without byte order mark", Encoded(decl("UTF-16LE") + body, 2, false, false),
       expected},
      {"UTF-16BE without byte order mark", Encoded(decl("UTF-16BE") + body, 2, true, false),
       expected},
      {"UTF-32LE with byte order mark", Encoded(body, 4, false, true), expected},
      {"UTF-32BE with byte order mark", Encoded(decl("UTF-32") + body, 4, true, true), expected},
      {"UTF-32LE without byte order mark", Encoded(decl("UTF-32LE") + body, 4, false, false),
       expected},
      {"UTF-32BE without byte order mark", Encoded(body, 4, true, false), expected},
      {"references, comments, processing instructions, CDATA",
       "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <!DOCTYPE x> & -->\n<?pi &#0; ?>\n"
       "<Invoice><ID>&lt;&amp;&#228;&#x1F600;&quot;&apos;&gt;&#0000000065;&#x00000000000042;"
       "</ID><Note><![CDATA[a & &#0; <b>]]></Note><Note a='x &amp; y'>\t</Note></Invoice>\n"
       "<!-- nach -->\n \n",
       "<&\xC3\xA4\xF0\x9F\x98\x80\"'>AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXInvoice inv;
    // ASSERT ends the case on a throw, and the streamed LoadError shows which message caused it.
    ASSERT_NO_THROW(inv = LoadText(c.xml)) << LoadError(c.xml);
    // In the markup case, references with long runs of leading zeros still give A and B, and &#0;
    // inside a comment or a processing instruction is never read as a reference.
    EXPECT_EQ(inv.Number, c.number);
    EXPECT_EQ(ToString(inv.RawXml), c.xml); // the file's bytes, whatever their encoding
  }
  const TXInvoice inv = LoadText(cases[std::size(cases) - 1].xml);
  // Only one note survives: the tab-only note is dropped as blank, and the CDATA note keeps &#0;
  // and the markup as literal text.
  ASSERT_EQ(inv.Notes.size(), 1u);
  EXPECT_EQ(inv.Notes[0], "a & &#0; <b>");
}

// A result that tests false means the UTF-8 input, with or without byte order mark, can be used as
// it is.
TEST(Load, TranscodesToUtf8DeclaredAsSuch) {
  // What is embedded for a CII source: UTF-8 stays as it is; any other encoding becomes UTF-8
  // without byte order mark, and its declaration says so.
  EXPECT_FALSE(TranscodeXmlToUtf8("<?xml version='1.0' encoding='utf-8'?><a/>"));
  EXPECT_FALSE(TranscodeXmlToUtf8("\xEF\xBB\xBF<a>\xC3\xA4</a>"));
  // The declaration keeps its quote style and only its encoding name becomes UTF-8; the
  // ISO-8859-15 byte 0xA4 becomes the three-byte UTF-8 euro sign.
  EXPECT_EQ(TranscodeXmlToUtf8("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<a>\xA4</a>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xE2\x82\xAC</a>");
  EXPECT_EQ(TranscodeXmlToUtf8(
                Encoded("<?xml version='1.0' encoding='UTF-16'?><a>\xC3\xA4</a>", 2, true, true)),
            "<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA4</a>");
  // Without a declaration none is added; the UTF-32 byte order mark is dropped and the text
  // re-encoded.
  EXPECT_EQ(TranscodeXmlToUtf8(Encoded("<a>\xF0\x9F\x98\x80</a>", 4, false, true)),
            "<a>\xF0\x9F\x98\x80</a>");
}

// Each value is read in its field's own format, and the message gives the field, its business term
// and, inside a line, the line id, followed by the raw value as written. A February 30 or a month
// 13 is refused like plain words, and a comma decimal, a currency suffix or a 40-digit amount is
// no amount either.
TEST(Load, UnreadableValuesAreErrorsNamingTheField) {
  // A value that is given must be readable; it never turns into 0 or "no date" silently.
  const std::string line = "<cac:InvoiceLine><cbc:ID>7</cbc:ID>";
  const std::string sums = "<cac:LegalMonetaryTotal><cbc:PayableAmount>";
  struct Case {
    std::string body; // after the invoice number
    std::string message;
  } cases[] = {
      {"<cbc:IssueDate>2024-02-30</cbc:IssueDate>",
       "Ungültiges Datum in Rechnungsdatum (BT-2): 2024-02-30"},
      {"<cbc:IssueDate>0000-00-00</cbc:IssueDate>",
       "Ungültiges Datum in Rechnungsdatum (BT-2): 0000-00-00"},
      {"<cbc:IssueDate>gestern</cbc:IssueDate>",
       "Ungültiges Datum in Rechnungsdatum (BT-2): gestern"},
      {"<cac:Delivery><cbc:ActualDeliveryDate>1.3.2024</cbc:ActualDeliveryDate></cac:Delivery>",
       "Ungültiges Datum in Lieferdatum (BT-72): 1.3.2024"},
      {sums + "1,50</cbc:PayableAmount></cac:LegalMonetaryTotal>",
       "Ungültiger Betrag in Zahlbetrag (BT-115): 1,50"},
      {sums + "NaN</cbc:PayableAmount></cac:LegalMonetaryTotal>",
       "Ungültiger Betrag in Zahlbetrag (BT-115): NaN"},
      {sums + "12.30 EUR</cbc:PayableAmount></cac:LegalMonetaryTotal>",
       "Ungültiger Betrag in Zahlbetrag (BT-115): 12.30 EUR"},
      {sums + "1234567890123456789012345678901234567890.00</cbc:PayableAmount>"
              "</cac:LegalMonetaryTotal>",
       "Ungültiger Betrag in Zahlbetrag (BT-115): 1234567890123456789012345678901234567890.00"},
      {"<cac:TaxTotal><cbc:TaxAmount>19</cbc:TaxAmount><cac:TaxSubtotal><cac:TaxCategory>"
       "<cbc:Percent>19%</cbc:Percent></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>",
       "Ungültiger Prozentsatz in Steuersatz (BT-119): 19%"},
      {"<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
       "<cbc:Amount>zehn</cbc:Amount></cac:AllowanceCharge>",
       "Ungültiger Betrag in Betrag des Nachlasses (BT-92): zehn"},
      {line + "<cbc:InvoicedQuantity unitCode='C62'>drei</cbc:InvoicedQuantity></cac:InvoiceLine>",
       "Ungültige Menge in Menge (BT-129) der Position 7: drei"},
      {line + "<cac:Price><cbc:PriceAmount>0,5</cbc:PriceAmount></cac:Price></cac:InvoiceLine>",
       "Ungültiger Preis in Nettopreis (BT-146) der Position 7: 0,5"},
      {line + "<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator><cbc:Amount>1"
              "</cbc:Amount><cbc:BaseAmount>x</cbc:BaseAmount></cac:AllowanceCharge>"
              "</cac:InvoiceLine>",
       "Ungültiger Betrag in Grundbetrag des Zuschlags (BT-142) der Position 7: x"},
      {line + "<cac:InvoicePeriod><cbc:EndDate>2024-13-01</cbc:EndDate></cac:InvoicePeriod>"
              "</cac:InvoiceLine>",
       "Ungültiges Datum in Ende (BT-135) der Position 7: 2024-13-01"},
  };
  // Each body follows the number R1, so the only error left is the one under test.
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(UblDoc("<cbc:ID>R1</cbc:ID>" + c.body)), c.message) << c.body;

  // The same rule for CII.
  EXPECT_EQ(LoadError(test::CiiInvoice("", "", "", "",
                                       "<ram:IssueDateTime><udt:DateTimeString format='102'>"
                                       "20240230</udt:DateTimeString></ram:IssueDateTime>")),
            "Ungültiges Datum in Rechnungsdatum (BT-2): 20240230");
  // CII values follow the same rule: the eight-digit format 102 date and the comma decimal fail
  // with the same field names and terms as in UBL.
  EXPECT_EQ(LoadError(test::CiiInvoice(
                "", "",
                "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:DuePayableAmount>1,50"
                "</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>")),
            "Ungültiger Betrag in Zahlbetrag (BT-115): 1,50");

  // Absent or blank values stay absent.
  const TXInvoice inv = LoadText(UblDoc("<cbc:ID>R1</cbc:ID><cbc:DueDate> </cbc:DueDate>" + line +
                                        "<cac:Price><cbc:PriceAmount>2.5</cbc:PriceAmount>"
                                        "<cbc:BaseQuantity></cbc:BaseQuantity></cac:Price>"
                                        "</cac:InvoiceLine>"));
  // A blank DueDate and an empty BaseQuantity leave the optional values unset instead of failing,
  // while NetPrice keeps its digits as written, so ToString gives 2.5.
  EXPECT_FALSE(inv.DueDate);
  ASSERT_EQ(inv.Lines.size(), 1u);
  EXPECT_FALSE(inv.Lines[0].BaseQuantity);
  EXPECT_EQ(inv.Lines[0].NetPrice.ToString(), "2.5");
}

// The depth check runs during parsing, so deep documents are refused before any reader recurses
// into them; large but flat content is loaded whole.
TEST(Load, SurvivesHostileShapes) {
  // Nesting up to the limit loads; one level more is refused before any reader walks it.
  auto nested = [](int levels) {
    std::string xml = "<Invoice><ID>1</ID><Note>";
    for (int i = 2; i < levels; ++i)
      xml += "<a>";
    xml += "x";
    for (int i = 2; i < levels; ++i)
      xml += "</a>";
    return xml + "</Note></Invoice>";
  };
  TXInvoice inv = LoadText(nested(kMaxXmlDepth));
  ASSERT_EQ(inv.Notes.size(), 1u);
  EXPECT_EQ(inv.Notes[0], "x");
  // One level too many is reported at the start tag that goes past the limit: the prefix
  // <Invoice><ID>1</ID><Note> takes 25 columns and each <a> takes 3, so the 255th <a> ends at 25
  // plus 765, column 790.
  EXPECT_EQ(LoadError(nested(kMaxXmlDepth + 1)),
            "Die XML-Datei ist zu tief verschachtelt: mehr als 256 Ebenen von Elementen (Zeile 1, "
            "Spalte 790).");

  // 200 000 nested sub-lines (8 MB): the German error, not a stack overflow in the reader.
  std::string sub = "<cac:InvoiceLine><cbc:ID>1</cbc:ID>";
  std::string subLines;
  // Reserving up front cuts the reallocations while 400 000 tags are appended.
  subLines.reserve(8u << 20);
  for (int i = 0; i < 200000; ++i)
    subLines += "<cac:SubInvoiceLine><cbc:ID>1</cbc:ID>";
  for (int i = 0; i < 200000; ++i)
    subLines += "</cac:SubInvoiceLine>";
  // The same depth limit stops the recursive sub-line structure, so the result is the nesting
  // message and not a failure in the reader.
  EXPECT_EQ(LoadError(UblDoc("<cbc:ID>R1</cbc:ID>" + sub + subLines + "</cac:InvoiceLine>")),
            "Die XML-Datei ist zu tief verschachtelt: mehr als 256 Ebenen von Elementen (Zeile 3, "
            "Spalte 9696).");

  // A 20 MB text node; a 1e999 amount is no amount.
  std::string huge = "<Invoice><ID>1</ID><Note>" + std::string(20 << 20, 'n') +
                     "</Note><LegalMonetaryTotal><PayableAmount>19.99</PayableAmount>"
                     "</LegalMonetaryTotal></Invoice>";
  // A note of 20 << 20 characters is kept whole, and the amount after it is still read.
  inv = LoadText(huge);
  EXPECT_EQ(inv.Notes[0].size(), 20u << 20);
  EXPECT_EQ(inv.DuePayable, 19.99_d);
  // Exponent notation is not accepted as an amount, so 1e999 fails like any other unreadable
  // value.
  EXPECT_EQ(LoadError("<Invoice><ID>1</ID><LegalMonetaryTotal><PayableAmount>1e999"
                      "</PayableAmount></LegalMonetaryTotal></Invoice>"),
            "Ungültiger Betrag in Zahlbetrag (BT-115): 1e999");

  // Base64 with garbage is not guessed at: the attachment keeps no data and is marked.
  inv = LoadText(UblDoc("<cbc:ID>1</cbc:ID><cac:AdditionalDocumentReference><cbc:ID>A</cbc:ID>"
                        "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode='a/b' "
                        "filename='f'>SGF sb%%G8=?=</cbc:EmbeddedDocumentBinaryObject>"
                        "</cac:Attachment></cac:AdditionalDocumentReference>"));
  // Invalid base64 is not partly decoded: the attachment is kept, with empty Data and InvalidData
  // set.
  ASSERT_EQ(inv.Attachments.size(), 1u);
  EXPECT_TRUE(inv.Attachments[0].Data.empty());
  EXPECT_TRUE(inv.Attachments[0].InvalidData);
}

TEST(Load, FromFileKeepsPathAndBytes) {
  test::TempDir dir;
  const std::string path = dir.file("rechnung.xml");
  const std::string xml = UblDoc("<cbc:ID>R-7</cbc:ID>");
  test::WriteFile(path, xml);
  // LoadInvoice keeps the given path as SourceFile and the file's bytes as RawXml.
  const TXInvoice inv = LoadInvoice(path);
  EXPECT_EQ(inv.SourceFile, path);
  EXPECT_EQ(ToString(inv.RawXml), xml);
  EXPECT_EQ(inv.Number, "R-7");
  // A missing file and a directory both fail with Error.
  EXPECT_THROW(LoadInvoice(dir.file("fehlt.xml")), Error);
  EXPECT_THROW(LoadInvoice(dir.path()), Error);
}

} // namespace
} // namespace fakturon
