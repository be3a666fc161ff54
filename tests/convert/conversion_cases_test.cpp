// The conversion of the small invoices in tests/data/cases, each made to show one thing the
// conversion once dropped, invented or named wrongly: the result, the notices, the embedded CII
// (by XPath, read with libxml2) and the page (pdftotext).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "convert/converter.h"
#include "support/test_support.h"
#include "support/xpath.h"

namespace fakturon {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kSettlement = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/"
                                    "ram:ApplicableHeaderTradeSettlement/";
constexpr const char* kAgreement = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/"
                                   "ram:ApplicableHeaderTradeAgreement/";
constexpr const char* kLine = "//ram:IncludedSupplyChainTradeLineItem/";

// "in der Ansicht und im eingebetteten UBL-Original (xrechnung-ubl.xml)."
const std::string kOriginal =
    "in der Ansicht und im eingebetteten UBL-Original (xrechnung-ubl.xml).";
const std::string kNoCurrency = "Die Rechnung nennt keine Rechnungswährung (BT-5); die Ansicht "
                                "nimmt Euro an, die eingebetteten Rechnungsdaten nennen keine "
                                "Währung.";

// What the written CII holds at an XPath: the texts it selects, or for "count(...)" the number.
struct CiiAt {
  std::string xpath;
  Strings texts;
};

struct Case {
  const char* file;  // in tests/data/cases
  std::string error; // empty: the file converts
  Strings notices;
  std::vector<CiiAt> cii; // UBL sources: the CII written from them
  Strings page;           // text the page shows (pdftotext -raw, one line each)
  Strings notOnPage;
};

std::string Concat(std::string a, const std::string& b) {
  return a + b;
}

const Case kCases[] = {
    // A missing issue date is not made up: the CII schema requires one.
    {"no-issue-date_ubl.xml",
     "Das Rechnungsdatum (BT-2) fehlt; ohne es kann keine gültige CII-Datei geschrieben werden.",
     {},
     {},
     {},
     {}},
    // A CII source is embedded as it is: nothing is made up, the page shows no date.
    {"no-issue-date_uncefact.xml", "", {}, {}, {"Rechnung Nr. RE-DATUM"}, {"30.12.1899"}},
    // Type code and currency stay as given; the CII writes the code of the document kind and no
    // currency, the page assumes EUR and the notice says so.
    {"no-type-code-no-currency_ubl.xml",
     "",
     {kNoCurrency},
     {{"/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode", {"380"}},
      {Concat(kSettlement, "ram:InvoiceCurrencyCode"), {}},
      {"count(//@currencyID)", {"0"}}},
     {"Rechnung Nr. RE-OHNE", "Gesamt EUR"},
     {}},
    {"no-type-code-no-currency_uncefact.xml", "", {kNoCurrency}, {}, {"Rechnung Nr. RE-OHNE"}, {}},
    {"credit-note-without-type-code_ubl.xml",
     "",
     {},
     {{"/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:TypeCode", {"381"}}},
     {"Gutschrift Nr. GS-OHNE"},
     {}},
    // Every payment means the CII can hold, each with its own text; the rest in a notice.
    {"payment-means_ubl.xml",
     "",
     {"Die Rechnung nennt Zahlungsanweisungen verschiedener Art (BG-16); das CII-Format nimmt nur "
      "Anweisungen einer Art auf, hier SEPA-Überweisung (Code 58). Nicht aufgenommen: Barzahlung "
      "(Code 10); sie steht " +
          kOriginal,
      "Die Zahlungsanweisungen (BG-16) nennen verschiedene Verwendungszwecke (BT-83), das "
      "CII-Format nimmt nur einen auf (\"R-1\"); \"R-2\" steht " +
          kOriginal},
     {{Concat(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode"), {"58", "58"}},
      {Concat(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans[1]/ram:Information"), {}},
      {Concat(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans[2]/ram:Information"),
       {"Sammelkonto"}},
      {Concat(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans/"
                           "ram:PayeePartyCreditorFinancialAccount/ram:IBANID"),
       {"DE02120300000000202051", "DE02500105170137075030"}},
      {Concat(kSettlement, "ram:PaymentReference"), {"R-1"}}},
     {"Zahlungsart SEPA-Überweisung – Sammelkonto; Barzahlung", "Verwendungszweck R-1; R-2",
      "DE02 5001 0517 0137 0750 30"},
     {}},
    {"payment-means_uncefact.xml",
     "",
     {},
     {},
     {"Zahlungsart SEPA-Überweisung; Barzahlung – bar bei Abholung"},
     {}},
    // Every identifier with its scheme.
    {"identifiers_ubl.xml",
     "",
     {},
     {{Concat(kAgreement, "ram:SellerTradeParty/ram:ID"), {"LIEF-1"}},
      {Concat(kAgreement, "ram:SellerTradeParty/ram:GlobalID"), {"4000001000005", "123456789"}},
      {Concat(kAgreement, "ram:SellerTradeParty/ram:GlobalID/@schemeID"), {"0088", "0060"}},
      {Concat(kAgreement, "ram:BuyerTradeParty/ram:ID"), {"K-100"}},
      {Concat(kAgreement, "ram:BuyerTradeParty/ram:GlobalID/@schemeID"), {"0088"}}},
     {"Kundennummer K-100"},
     {}},
    // Every payment terms note, in the one description CII allows (CII-SR-452, CII-SR-453).
    {"payment-terms_ubl.xml",
     "",
     {},
     {{Concat(kSettlement, "ram:SpecifiedTradePaymentTerms/ram:Description"),
       {"Zahlbar innerhalb von 14 Tagen.\nBei Zahlungsverzug berechnen wir Verzugszinsen."}}},
     {"Zahlungsbedingungen Zahlbar innerhalb von 14 Tagen.",
      "Bei Zahlungsverzug berechnen wir Verzugszinsen."},
     {}},
    // An empty document is named; each embedded one under the name it is embedded with.
    {"attachments_ubl.xml",
     "",
     {"Anhang Aufmass.pdf: leere Datei (BT-125), nicht eingebettet"},
     {{Concat(kAgreement, "ram:AdditionalReferencedDocument/ram:IssuerAssignedID"),
       {"A-1", "A-2", "A-3"}},
      {"count(//ram:AttachmentBinaryObject)", {"2"}}},
     {"A-1 Aufmass.pdf (leere Datei, nicht eingebettet)",
      "A-3 .._.._etc_passwd (als Dateianhang in diese PDF eingebettet, 8 Byte)"},
     {"../../etc/passwd"}},
    // A price discount without gross price, a unit of packaging, a document reference that is
    // no object identifier.
    {"line-details_ubl.xml",
     "",
     {"Die Rechnung verweist in einer Position auf ein Dokument, das keine Objektkennung (BT-128, "
      "Dokumentart 130) ist und das das CII-Format an der Position nicht aufnehmen kann: LS-9 "
      "(Position 1); es steht " +
      kOriginal},
     {{Concat(kLine, "/ram:GrossPriceProductTradePrice/ram:ChargeAmount"), {"30.00"}},
      {Concat(kLine, "/ram:AppliedTradeAllowanceCharge/ram:ActualAmount"), {"5.00"}},
      {Concat(kLine, "/ram:NetPriceProductTradePrice/ram:ChargeAmount"), {"25.00"}},
      {Concat(kLine, "/ram:BilledQuantity/@unitCode"), {"XDR"}},
      {Concat(kLine, "/ram:AdditionalReferencedDocument"), {}}},
     {"1 4 Trommel 25,00 19 % 100,00", "Dokument LS-9",
      "Bruttopreis 30,00, Nachlass 5,00 je Einheit"},
     {"Objekt LS-9"}},
    // A value the source lacks is left out; the rule check reports the source's gap.
    {"line-without-vat-category_ubl.xml",
     "",
     {},
     {{Concat(kLine, "/ram:ApplicableTradeTax/*"), {"VAT", "19.00"}},
      {"count(//*[not(*) and normalize-space(.) = '' and "
       "not(self::ram:ApplicableHeaderTradeDelivery)])",
       {"0"}}},
     {},
     {}},
    // The VAT accounting currency whenever the source gives it.
    {"tax-currency-same_ubl.xml",
     "",
     {"Die eingebettete CII-Datei verletzt PEPPOL-EN16931-R053, PEPPOL-EN16931-R054 und BR-53, "
      "weil die Umsatzsteuer-Buchungswährung (BT-6) gleich der Rechnungswährung (BT-5, EUR) ist: "
      "das UBL-Original hält die Umsatzsteuersumme in Buchungswährung (BT-111) von der in "
      "Rechnungswährung (BT-110) getrennt, die CII-Datei kann beide nicht unterscheiden."},
     {{Concat(kSettlement, "ram:TaxCurrencyCode"), {"EUR"}},
      {Concat(kSettlement, "ram:SpecifiedTradeSettlementHeaderMonetarySummation/"
                           "ram:TaxTotalAmount"),
       {"19.00", "19.00"}}},
     {},
     {}},
    // The source named as its specification identifier says.
    {"peppol_ubl.xml",
     "",
     {},
     {},
     {"Quelle Peppol BIS Billing 3.0, Syntax UBL 2.1:"},
     {"X-Rechnung"}},
    {"en16931_ubl.xml",
     "",
     {},
     {},
     {"Quelle EN 16931, Syntax UBL 2.1: en16931_ubl.xml",
      "Zahlungsart Wechsel des Gläubigers auf den Schuldner"},
     {"X-Rechnung", "Zahlungsart 70"}},
};

// GoogleTest names a case by its file.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.file;
}

class ConversionCase : public ::testing::TestWithParam<Case> {};

// The outcome of the case: the result or its error, the notices, the CII written and the page.
TEST_P(ConversionCase, Outcome) {
  const Case& c = GetParam();
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  TConvertOptions o;
  o.OutputDir = dir.path();
  o.Pattern = "{Datei}";
  o.KeepCiiXml = true;
  const TConvertResult r = ConvertFile(test::DataPath(std::string("cases/") + c.file), o);
  if (!c.error.empty()) {
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, c.error);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()) ||
                !std::filesystem::exists(dir.file(std::string(c.file) + ".pdf")));
    return;
  }
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Notices, c.notices);

  if (!c.cii.empty()) {
    ASSERT_FALSE(r.CiiXml.empty());
    const test::XPathDoc cii(r.CiiXml);
    ASSERT_TRUE(cii.ok());
    for (const CiiAt& at : c.cii) {
      if (at.xpath.rfind("count(", 0) == 0)
        EXPECT_EQ(cii.String(at.xpath), at.texts.at(0)) << at.xpath;
      else
        EXPECT_EQ(cii.Texts(at.xpath), at.texts) << at.xpath;
    }
  }

  REQUIRE_TOOL("pdftotext");
  const std::string page = test::Run({"pdftotext", "-raw", r.Target, "-"}).out;
  for (const std::string& text : c.page)
    EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
  for (const std::string& text : c.notOnPage)
    EXPECT_EQ(page.find(text), std::string::npos) << text << "\n" << page;
}

INSTANTIATE_TEST_SUITE_P(, ConversionCase, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return test::CaseNameOf(param.param.file); });

TEST(ConversionCases, AttachmentsAreEmbeddedAsPdfAWants) {
  // A MIME type with parameters is declared by its bare type (PDF/A-3 6.8-1); the bytes stay. An
  // embedded file gets a name that cannot leave the folder it is saved in.
  REQUIRE_TOOL("pdfdetach");
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  TConvertOptions o;
  o.OutputDir = dir.path();
  o.Pattern = "{Datei}";
  const TConvertResult r = ConvertFile(test::DataPath("cases/attachments_ubl.xml"), o);
  ASSERT_TRUE(r.Ok) << r.Message;
  const std::string list = test::Run({"pdfdetach", "-list", r.Target}).out;
  EXPECT_EQ(list, "4 embedded files\n1: .._.._etc_passwd\n2: Bericht.html\n3: xrechnung-ubl.xml\n"
                  "4: xrechnung.xml\n");
  test::Run({"pdfdetach", "-save", "2", "-o", dir.file("bericht"), r.Target});
  EXPECT_EQ(test::ReadFile(dir.file("bericht")), "<h1>Bericht</h1>");
  const std::string pdf = test::ReadFile(r.Target);
  EXPECT_NE(pdf.find("/Subtype /text#2Fhtml "), std::string::npos);
  EXPECT_EQ(pdf.find("charset"), std::string::npos);
  EXPECT_EQ(test::PdfaFailures({r.Target}, {}), Strings{});
}

} // namespace
} // namespace fakturon
