/*
 * Unit tests for the invoice model's derived texts and the German code-list lookups. Most tests
 * are case tables: a default-built TXInvoice, TXParty or TXAddress gets one or two fields set, and
 * a derived method is compared with the expected text or flag. The last two tests take the allowed
 * code lists from the EN 16931 UBL validation stylesheet through AllowedCodes, so every code a
 * valid invoice may carry is checked against the lookup tables, not a hand-picked sample.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "model/code_lists.h"
#include "model/invoice.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

// Matching is on the exact string: a leading zero (0381), a trailing blank (381 ) or an empty code
// never counts as a credit note, so codes must reach the model without padding.
TEST(Invoice, CreditNoteCodesCompareExactly) {
  struct Case {
    const char* code;
    bool credit;
  } cases[] = {{"381", true},  {"261", true},  {"262", true},   {"396", true}, {"532", true},
               {"380", false}, {"384", false}, {"0381", false}, {"", false},   {"381 ", false}};
  for (const Case& c : cases) {
    TXInvoice inv;
    inv.TypeCode = c.code;
    EXPECT_EQ(inv.IsCreditNote(), c.credit) << c.code;
  }
}

// Only type 326 switches to the plain invoice text when PartialAsInvoice is set; for 875 the flag
// has no effect, and DocTypeOverridden mirrors exactly that combination.
TEST(Invoice, DocTypeTextHonoursPartialAsInvoiceOnlyFor326) {
  struct Case {
    const char* code;
    bool partialAsInvoice;
    const char* text;
  } cases[] = {{"326", false, "Teilrechnung"},
               {"326", true, "Rechnung"},
               {"875", true, "Abschlagsrechnung"},
               {"", false, "Rechnung"},
               {"389", false, "Gutschrift (Selbstfakturierung)"}};
  for (const Case& c : cases) {
    TXInvoice inv;
    inv.TypeCode = c.code;
    inv.PartialAsInvoice = c.partialAsInvoice;
    EXPECT_EQ(inv.DocTypeText(), c.text) << c.code;
    EXPECT_EQ(inv.DocTypeOverridden(), c.partialAsInvoice && std::string(c.code) == "326");
  }
}

// Known profile identifiers map to readable names, extension and CVD suffixes included; an unknown
// identifier is shown as given and an empty one as unbekannt.
TEST(Invoice, ProfileText) {
  struct Case {
    const char* id;
    const char* text;
  } cases[] = {
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRechnung 3.0"},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#conformant#"
       "urn:xeinkauf.de:kosit:extension:xrechnung_3.0",
       "XRechnung 3.0 (Extension)"},
      // The clean vehicles directive names its own version after the XRechnung version.
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#compliant#"
       "urn:xeinkauf.de:kosit:xrechnung:cvd_0.9",
       "XRechnung 3.0 (CVD 0.9)"},
      {"urn:xoev-de:kosit:standard:xrechnung_2.3", "XRechnung 2.3"},
      {"urn:xeinkauf.de:kosit:XRechnung", "XRechnung"},
      {"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0",
       "Peppol BIS Billing 3.0"},
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "ZUGFeRD EXTENDED"},
      {"urn:factur-x.eu:1p0:basicwl", "ZUGFeRD BASIC WL"},
      {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "ZUGFeRD BASIC"},
      {"urn:factur-x.eu:1p0:minimum", "ZUGFeRD MINIMUM"},
      {"urn:cen.eu:en16931:2017", "EN 16931"},
      {"My-Own-Profile", "My-Own-Profile"},
      {"", "unbekannt"},
  };
  for (const Case& c : cases) {
    TXInvoice inv;
    inv.CustomizationId = c.id;
    EXPECT_EQ(inv.ProfileText(), c.text) << c.id;
  }
}

TEST(Invoice, SyntaxText) {
  TXInvoice inv;
  inv.Syntax = TXSyntax::Ubl;
  EXPECT_EQ(inv.SyntaxText(), "UBL 2.1");
  inv.Syntax = TXSyntax::Cii;
  EXPECT_EQ(inv.SyntaxText(), "UN/CEFACT CII");
}

// IsEmpty ignores some fields: a subdivision alone leaves an address empty, and a VAT id plus a
// mail address leave a party empty, while a country, one identifier or a non-empty address are
// enough to make them non-empty.
TEST(Invoice, EmptinessOfAddressesAndParties) {
  TXAddress onlySubdivision;
  onlySubdivision.Subdivision = "Bayern";
  EXPECT_TRUE(onlySubdivision.IsEmpty());
  TXAddress withCountry;
  withCountry.Country = "DE";
  EXPECT_FALSE(withCountry.IsEmpty());

  TXParty vatAndMail;
  vatAndMail.VatId = "DE123";
  vatAndMail.ContactMail = "a@b.de";
  EXPECT_TRUE(vatAndMail.IsEmpty());
  TXParty oneId;
  oneId.Ids.push_back({"4711", ""});
  EXPECT_FALSE(oneId.IsEmpty());
  TXParty withAddress;
  withAddress.Address.City = "Köln";
  EXPECT_FALSE(withAddress.IsEmpty());
}

// Name wins over TradingName once both are set; with neither, the display name is empty.
TEST(Invoice, DisplayNameFallsBackToTradingName) {
  TXParty p;
  EXPECT_EQ(p.DisplayName(), "");
  p.TradingName = "Handel";
  EXPECT_EQ(p.DisplayName(), "Handel");
  p.Name = "Firma";
  EXPECT_EQ(p.DisplayName(), "Firma");
}

// Unit and country lookups ignore letter case (h87, de); payment means and VAT category lookups do
// not (zzz, s). Unknown units read as Einh. plus the code, unknown payment means as Code plus the
// code, and unknown countries and categories as the bare code. Allowance reasons depend on the
// charge flag: FC names only a charge.
TEST(CodeLists, LookupsAndFallbacks) {
  EXPECT_EQ(UnitCodeText("h87"), "Stk");
  EXPECT_EQ(UnitCodeText("MTK"), "m²");
  EXPECT_EQ(UnitCodeText("XBG"), "Beutel");
  EXPECT_EQ(UnitCodeText("XDR"), "Trommel");
  EXPECT_EQ(UnitCodeText("A53"), "Einh. A53"); // a code without German name reads as a unit
  EXPECT_EQ(UnitCodeText("XYZ"), "Einh. XYZ");
  EXPECT_EQ(UnitCodeText(""), "");
  EXPECT_EQ(CountryText("de"), "Deutschland");
  EXPECT_EQ(CountryText("TR"), "Türkei");
  EXPECT_EQ(CountryText("EL"), "EL");
  EXPECT_EQ(PaymentMeansText("zzz"), "Code zzz"); // never a bare number or code
  EXPECT_EQ(PaymentMeansText("ZZZ"), "gegenseitig vereinbart");
  EXPECT_EQ(PaymentMeansText("030"), "Code 030");
  EXPECT_EQ(PaymentMeansText("58"), "SEPA-Überweisung");
  EXPECT_EQ(PaymentMeansText("70"), "Wechsel des Gläubigers auf den Schuldner");
  EXPECT_EQ(PaymentMeansText(""), "");
  EXPECT_EQ(VatCategoryText("s"), "s");
  EXPECT_EQ(VatCategoryText("AE"), "Steuerschuldnerschaft des Leistungsempfängers");
  EXPECT_EQ(DocTypeName("383"), "Rechnung");
  EXPECT_EQ(DocTypeName("262"), "Rechnung");
  EXPECT_EQ(DocTypeName(""), "Rechnung");
  EXPECT_EQ(DocTypeName("261"), "Storno");
  EXPECT_EQ(AllowanceReasonText("95", true), "");
  EXPECT_EQ(AllowanceReasonText("FC", false), "");
  EXPECT_EQ(AllowanceReasonText("FC", true), "Frachtkosten");
  EXPECT_EQ(AllowanceReasonText("62", false), "Sonderrabatt");
  EXPECT_EQ(AllowanceReasonText("100", false), "Sonderrabatt");
  EXPECT_EQ(AllowanceReasonText("fc", true), "");
}

// The codes an EN 16931 rule allows, as its test lists them: " 1 2 3 ... ZZZ ".
std::vector<std::string> AllowedCodes(const std::string& rule, const std::string& context) {
  // Finds the template for the context, then the first contains( list after it; the +1 steps past
  // the opening single quote, and the list runs to the next quote.
  const std::string xslt = test::ReadFile(test::DataPath("validation/EN16931-UBL-validation.xslt"));
  const std::size_t at = xslt.find("<xsl:template match=\"" + context);
  const std::size_t list = xslt.find("and contains(", at);
  const std::size_t from = xslt.find('\'', list) + 1;
  EXPECT_NE(at, std::string::npos) << rule;
  // The rule id must appear before the template closes, so the list that was found belongs to that
  // rule and not to a later template.
  EXPECT_LT(xslt.find(rule, at), xslt.find("</xsl:template>", at)) << rule;
  std::vector<std::string> codes;
  // The list is padded with blanks, so splitting " 1 2 3 " yields empty tokens at both ends, and
  // these are dropped.
  for (const std::string& c : Split(xslt.substr(from, xslt.find('\'', from) - from), ' '))
    if (!c.empty())
      codes.push_back(c);
  return codes;
}

TEST(CodeLists, EveryPaymentMeansCodeHasAGermanName) {
  const std::vector<std::string> codes =
      AllowedCodes("BR-CL-16", "cac:PaymentMeans/cbc:PaymentMeansCode");
  // A floor on the count catches a parse that stopped at the wrong quote and returned a short
  // list.
  ASSERT_GT(codes.size(), 80u);
  for (const std::string& code : codes) {
    const std::string text = PaymentMeansText(code);
    // rfind from position 0 is a prefix test: the Code fallback means the code has no German name.
    EXPECT_FALSE(text.empty() || text.rfind("Code ", 0) == 0) << code;
  }
}

TEST(CodeLists, EveryUnitCodeReadsAsAUnit) {
  const std::vector<std::string> codes =
      AllowedCodes("BR-CL-23", "cbc:InvoicedQuantity[@unitCode]");
  ASSERT_GT(codes.size(), 2000u);
  std::size_t named = 0;
  for (const std::string& code : codes) {
    const std::string text = UnitCodeText(code);
    // No unit reads as its bare code; the fallback at least adds the Einh. prefix.
    EXPECT_NE(text, code);
    EXPECT_FALSE(text.empty()) << code;
    // The comparison yields a bool, which adds 1 for each code that has a proper German name.
    named += text.rfind("Einh. ", 0) != 0;
  }
  // The units invoices use have German names.
  EXPECT_GT(named, 200u);
  // Units that are common on invoices must never fall back to the prefixed code.
  for (const char* code : {"C62", "H87", "HUR", "DAY", "KGM", "MTR", "MTK", "MTQ", "LTR", "KWH",
                           "SET", "LS",  "XPP", "XBX", "XPK", "XPX", "XSA", "XDR", "XCT", "E48"})
    EXPECT_NE(UnitCodeText(code).rfind("Einh. ", 0), 0u) << code;
}

} // namespace
} // namespace fakturon
