#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "fixtures.h"
#include "support/decimal_literal.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using namespace test::literals;

using test::CiiDoc;
using test::LoadError;
using test::LoadText;
using test::UblDoc;

TEST(Load, RecognisesTheSyntaxByTheRootsLocalName) {
  struct Case {
    std::string xml;
    TXSyntax syntax;
  } cases[] = {
      {UblDoc("<cbc:ID>1</cbc:ID>"), TXSyntax::sxUBL},
      {"<ubl:Invoice xmlns:ubl='urn:x'><ID>1</ID></ubl:Invoice>", TXSyntax::sxUBL},
      {"<Invoice><ID>1</ID></Invoice>", TXSyntax::sxUBL}, // no namespace at all
      {UblDoc("<cbc:ID>1</cbc:ID>", "CreditNote"), TXSyntax::sxUBL},
      {CiiDoc("<rsm:ExchangedDocument><ram:ID>1</ram:ID></rsm:ExchangedDocument>"),
       TXSyntax::sxCII},
      {"<CrossIndustryInvoice xmlns='urn:un:unece:uncefact:data:standard:"
       "CrossIndustryInvoice:100'><ExchangedDocument><ID>1</ID></ExchangedDocument>"
       "</CrossIndustryInvoice>",
       TXSyntax::sxCII},
  };
  for (const Case& c : cases) {
    const TXInvoice inv = LoadText(c.xml, "a/b.xml");
    EXPECT_EQ(inv.Syntax, c.syntax) << c.xml;
    EXPECT_EQ(inv.Number, "1");
    EXPECT_EQ(inv.Currency, ""); // not filled in: the places that show amounts decide
    EXPECT_EQ(inv.SourceFile, "a/b.xml");
    EXPECT_EQ(ToString(inv.RawXml), c.xml);
  }
}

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
       "nicht geschlossen (Zeile 1, Spalte 19)."},
      {"<Invoice>\n<ID>1</IDx></Invoice>",
       "Die Datei ist keine gültige XML-Datei: End-Tag passt nicht zum Start-Tag oder Element "
       "nicht geschlossen (Zeile 2, Spalte 8)."},
      {"<Invoice><ID>\xC3\xA4\xFF</ID></Invoice>",
       "Die Datei ist keine gültige XML-Datei: ungültige UTF-8-Zeichenfolge (Zeile 1, Spalte "
       "15)."},
      {std::string("<Invoice><ID>1</ID></Invoice>\0<x/>", 34),
       "Die Datei ist keine gültige XML-Datei: unzulässiges Nullzeichen (Zeile 1, Spalte 30)."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.xml), c.message) << c.xml;
}

TEST(Load, RejectsWhatIsNotWellFormedXml) {
  // What the DOM parser would let through: a document type (entities are then neither expanded
  // nor loaded, and a receiver's parser must not meet them either), text or a second element
  // outside the root, unknown entities and characters that XML forbids, by reference too.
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
       "unzulässige Zeichenreferenz &#0; (Zeile 1, Spalte 15)."},
      {"<Invoice><ID a='&#x1;'>1</ID></Invoice>",
       "unzulässige Zeichenreferenz &#x1; (Zeile 1, Spalte 17)."},
      {"<Invoice><ID>&#xFFFE;</ID></Invoice>",
       "unzulässige Zeichenreferenz &#xFFFE; (Zeile 1, Spalte 14)."},
      {"<Invoice><ID>&#99999999999;</ID></Invoice>",
       "unzulässige Zeichenreferenz &#99999999999; (Zeile 1, Spalte 14)."},
      {"<Invoice><ID>&co;</ID></Invoice>",
       "unbekannter Entitätsverweis &co; (Zeile 1, Spalte 14)."},
      {"<Invoice><ID>A & B</ID></Invoice>", "nicht maskiertes &-Zeichen (Zeile 1, Spalte 16)."},
      {"<Invoice><ID>1\x01</ID></Invoice>",
       "unzulässiges Steuerzeichen U+0001 (Zeile 1, Spalte 15)."},
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "es ist eine PDF-Datei."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.xml), prefix + c.cause) << c.xml;
}

TEST(Load, AcceptsWhatXmlAllows) {
  // Predefined and numeric references, markup in comments, CDATA and processing instructions,
  // blanks around the root and a byte order mark.
  const TXInvoice inv =
      LoadText("\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <!DOCTYPE x> & -->\n<?pi &#0; ?>\n"
               "<Invoice><ID>&lt;&amp;&#228;&#x1F600;&quot;&apos;&gt;</ID><Note><![CDATA[a & "
               "&#0; <b>]]></Note><Note a='x &amp; y'>\t</Note></Invoice>\n<!-- nach -->\n \n");
  EXPECT_EQ(inv.Number, "<&\xC3\xA4\xF0\x9F\x98\x80\"'>");
  ASSERT_EQ(inv.Notes.size(), 1u);
  EXPECT_EQ(inv.Notes[0], "a & &#0; <b>");
}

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
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(UblDoc("<cbc:ID>R1</cbc:ID>" + c.body)), c.message) << c.body;

  // The same rule for CII.
  EXPECT_EQ(LoadError(test::CiiInvoice("", "", "", "",
                                       "<ram:IssueDateTime><udt:DateTimeString format='102'>"
                                       "20240230</udt:DateTimeString></ram:IssueDateTime>")),
            "Ungültiges Datum in Rechnungsdatum (BT-2): 20240230");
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
  EXPECT_FALSE(inv.DueDate);
  ASSERT_EQ(inv.Lines.size(), 1u);
  EXPECT_FALSE(inv.Lines[0].BaseQuantity);
  EXPECT_EQ(inv.Lines[0].NetPrice.ToString(), "2.5");
}

TEST(Load, SurvivesHostileShapes) {
  // 100 000 nested elements: neither parsing nor text collection may recurse per level.
  std::string deep = "<Invoice><ID>1</ID><Note>";
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  deep += "x";
  for (int i = 0; i < 100000; ++i)
    deep += "</a>";
  deep += "</Note></Invoice>";
  TXInvoice inv = LoadText(deep);
  ASSERT_EQ(inv.Notes.size(), 1u);
  EXPECT_EQ(inv.Notes[0], "x");

  // A 20 MB text node; a 1e999 amount is no amount.
  std::string huge = "<Invoice><ID>1</ID><Note>" + std::string(20 << 20, 'n') +
                     "</Note><LegalMonetaryTotal><PayableAmount>19.99</PayableAmount>"
                     "</LegalMonetaryTotal></Invoice>";
  inv = LoadText(huge);
  EXPECT_EQ(inv.Notes[0].size(), 20u << 20);
  EXPECT_EQ(inv.DuePayable, 19.99_d);
  EXPECT_EQ(LoadError("<Invoice><ID>1</ID><LegalMonetaryTotal><PayableAmount>1e999"
                      "</PayableAmount></LegalMonetaryTotal></Invoice>"),
            "Ungültiger Betrag in Zahlbetrag (BT-115): 1e999");

  // Base64 with garbage is not guessed at: the attachment keeps no data and is marked.
  inv = LoadText(UblDoc("<cbc:ID>1</cbc:ID><cac:AdditionalDocumentReference><cbc:ID>A</cbc:ID>"
                        "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode='a/b' "
                        "filename='f'>SGF sb%%G8=?=</cbc:EmbeddedDocumentBinaryObject>"
                        "</cac:Attachment></cac:AdditionalDocumentReference>"));
  ASSERT_EQ(inv.Attachments.size(), 1u);
  EXPECT_TRUE(inv.Attachments[0].Data.empty());
  EXPECT_TRUE(inv.Attachments[0].InvalidData);
}

TEST(Load, ReadsOtherEncodings) {
  // ISO-8859-1 declared; ü is the single byte 0xFC.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                             "<Invoice><ID>M\xFC"
                             "ller</ID></Invoice>";
  EXPECT_EQ(LoadText(latin1).Number, "M\xC3\xBCller");
  // UTF-16 LE with byte order mark.
  const std::u16string text = u"<Invoice><ID>\u00e41</ID></Invoice>";
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : text) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  EXPECT_EQ(LoadText(utf16).Number, "\xC3\xA4"
                                    "1");
}

TEST(Load, FromFileKeepsPathAndBytes) {
  test::TempDir dir;
  const std::string path = dir.file("rechnung.xml");
  const std::string xml = UblDoc("<cbc:ID>R-7</cbc:ID>");
  test::WriteFile(path, xml);
  const TXInvoice inv = LoadInvoice(path);
  EXPECT_EQ(inv.SourceFile, path);
  EXPECT_EQ(ToString(inv.RawXml), xml);
  EXPECT_EQ(inv.Number, "R-7");
  EXPECT_THROW(LoadInvoice(dir.file("fehlt.xml")), Error);
  EXPECT_THROW(LoadInvoice(dir.path()), Error);
}

} // namespace
} // namespace fakturon
