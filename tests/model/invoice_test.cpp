#include <gtest/gtest.h>

#include "model/code_lists.h"
#include "model/invoice.h"

namespace fakturon {
namespace {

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
  inv.Syntax = TXSyntax::sxUBL;
  EXPECT_EQ(inv.SyntaxText(), "UBL 2.1");
  inv.Syntax = TXSyntax::sxCII;
  EXPECT_EQ(inv.SyntaxText(), "UN/CEFACT CII");
}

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
  oneId.Ids.push_back("4711");
  EXPECT_FALSE(oneId.IsEmpty());
  TXParty withAddress;
  withAddress.Address.City = "Köln";
  EXPECT_FALSE(withAddress.IsEmpty());
}

TEST(Invoice, DisplayNameFallsBackToTradingName) {
  TXParty p;
  EXPECT_EQ(p.DisplayName(), "");
  p.TradingName = "Handel";
  EXPECT_EQ(p.DisplayName(), "Handel");
  p.Name = "Firma";
  EXPECT_EQ(p.DisplayName(), "Firma");
}

TEST(CodeLists, LookupsAndFallbacks) {
  EXPECT_EQ(UnitCodeText("h87"), "Stk");
  EXPECT_EQ(UnitCodeText("MTK"), "m²");
  EXPECT_EQ(UnitCodeText("XBG"), "Beutel");
  EXPECT_EQ(UnitCodeText("XYZ"), "XYZ");
  EXPECT_EQ(UnitCodeText(""), "");
  EXPECT_EQ(CountryText("de"), "Deutschland");
  EXPECT_EQ(CountryText("TR"), "Türkei");
  EXPECT_EQ(CountryText("EL"), "EL");
  EXPECT_EQ(PaymentMeansText("zzz"), "zzz");
  EXPECT_EQ(PaymentMeansText("ZZZ"), "gegenseitig vereinbart");
  EXPECT_EQ(PaymentMeansText("030"), "030");
  EXPECT_EQ(PaymentMeansText("58"), "SEPA-Überweisung");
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

} // namespace
} // namespace fakturon
