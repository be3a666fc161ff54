// Texts derived from single invoice records: VAT column and rows, base quantity, allowances
// and charges, VAT notes, the masked card number.

#include <gtest/gtest.h>

#include "render/invoice_texts.h"

namespace fakturon {
namespace {

TXAllowCharge AC(bool charge, double amount, std::string code = "", std::string reason = "") {
  TXAllowCharge ac;
  ac.IsCharge = charge;
  ac.Amount = amount;
  ac.ReasonCode = std::move(code);
  ac.Reason = std::move(reason);
  return ac;
}

TEST(InvoiceTextsTest, AllowChargeReason) {
  EXPECT_EQ(AllowChargeReason(AC(false, 1)), "Nachlass");
  EXPECT_EQ(AllowChargeReason(AC(true, 1)), "Zuschlag");
  EXPECT_EQ(AllowChargeReason(AC(true, 1, "FC")), "Frachtkosten");
  EXPECT_EQ(AllowChargeReason(AC(false, 1, "FC")), "Nachlass"); // a charge code on an allowance
  EXPECT_EQ(AllowChargeReason(AC(true, 1, "95")), "Zuschlag");
  EXPECT_EQ(AllowChargeReason(AC(false, 1, "62")), "Sonderrabatt");
  EXPECT_EQ(AllowChargeReason(AC(false, 1, "95", "Treuerabatt")), "Treuerabatt");
}

TEST(InvoiceTextsTest, VatColumn) {
  struct Case {
    bool hasRate;
    const char* category;
    double rate;
    const char* expected;
  };
  // The rate only: the category is named by the totals (and by a sub-line where the rate
  // leaves it open); no rate or "not subject to VAT" shows a dash.
  const Case cases[] = {
      {true, "S", 19, "19 %"}, {true, "", 7, "7 %"},   {true, "O", 0, "–"},
      {true, "Z", 0, "0 %"},   {true, "AE", 0, "0 %"}, {true, "L", 6.5, "6,5 %"},
      {false, "S", 19, "–"},   {false, "O", 0, "–"},   {false, "", 0, "–"},
  };
  for (const Case& c : cases) {
    TXLine l;
    l.HasVatRate = c.hasRate;
    l.VatCategory = c.category;
    l.VatRate = c.rate;
    EXPECT_EQ(VatColumnText(l), c.expected) << c.category << " " << c.rate;
  }
}

TEST(InvoiceTextsTest, BaseQuantity) {
  struct Case {
    bool has;
    double base;
    double qty, price, total;
    const char* unit;
    const char* baseUnit;
    const char* expected;
  };
  const Case cases[] = {
      {true, 100, 250, 12, 30, "C62", "", "je 100 Stk"},      // 250 × 12 / 100 = 30
      {true, 100, 250, 12, 3000, "C62", "", ""},              // price per unit
      {true, 100, 250, 12, 30, "C62", "KGM", "je 100 kg"},    // unit of the base quantity
      {true, 1, 250, 12, 3000, "C62", "", ""},                // never for 1
      {true, 0, 250, 12, 3000, "C62", "", ""},                // nor for 0
      {false, 100, 250, 12, 30, "C62", "", ""},               // not given
      {true, 1000, 1500, 2.5, 3.75, "GRM", "", "je 1.000 g"}, // grouping
      {true, 2.5, 10, 5, 20, "XYZ", "", "je 2,5 XYZ"},
      // Ties go to the base quantity: |p - total| equals |p / base - total|.
      {true, 2, 2, 3, 4.5, "H87", "", "je 2 Stk"},
  };
  for (const Case& c : cases) {
    TXLine l;
    l.HasBaseQuantity = c.has;
    l.BaseQuantity = c.base;
    l.Quantity = c.qty;
    l.NetPrice = c.price;
    l.LineTotal = c.total;
    l.UnitCode = c.unit;
    l.BaseQuantityUnit = c.baseUnit;
    EXPECT_EQ(BaseQuantityText(l), c.expected) << c.base << " " << c.total;
  }
}

TEST(InvoiceTextsTest, AllowancesAndCharges) {
  TXAllowCharge rabatt = AC(false, 20, "95");
  rabatt.HasPercent = true;
  rabatt.Percent = 10;
  rabatt.HasBase = true;
  rabatt.BaseAmount = 200;
  EXPECT_EQ(LineAllowChargeText(rabatt), "abzgl. Rabatt 10 % von 200,00: –20,00");
  EXPECT_EQ(LineAllowChargeText(AC(false, -3)), "abzgl. Nachlass: 3,00"); // as the data says
  EXPECT_EQ(LineAllowChargeText(AC(true, -3)), "zzgl. Zuschlag: –3,00");
  EXPECT_EQ(LineAllowChargeText(AC(true, 5)), "zzgl. Zuschlag: +5,00");
  EXPECT_EQ(LineAllowChargeText(AC(true, 1234.5, "FC")), "zzgl. Frachtkosten: +1.234,50");

  TXAllowCharge doc = AC(false, 3, "95");
  doc.HasPercent = true;
  doc.Percent = 3;
  doc.HasVatRate = true;
  doc.VatCategory = "S";
  doc.VatRate = 19;
  EXPECT_EQ(TotalsAllowChargeLabel(doc), "abzgl. Rabatt 3 % (USt. 19 %)");
  doc.VatCategory = "Z"; // the rate is named for the standard rate only
  EXPECT_EQ(TotalsAllowChargeLabel(doc), "abzgl. Rabatt 3 %");
  EXPECT_EQ(TotalsAllowChargeLabel(AC(true, 5, "", "Versand")), "zzgl. Versand");
}

TEST(InvoiceTextsTest, VatRowsAndNotes) {
  struct Case {
    const char* category;
    bool hasRate;
    double rate;
    const char* reason;
    const char* code;
    const char* row;
    const char* note;
  };
  const Case cases[] = {
      {"S", true, 19, "", "", "zzgl. USt. 19 % auf 1.000,00", ""},
      {"S", false, 0, "", "", "zzgl. USt. 0 % auf 1.000,00", ""},
      // The exemption code in German where the VATEX list has a text, never twice.
      {"E", true, 0, "Kleinunternehmer", "VATEX-EU-132", "steuerbefreit 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Kleinunternehmer (steuerfrei nach Art. 132 MwStSystRL)"},
      {"E", true, 0, "", "vatex-eu-132-1a", "steuerbefreit 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerfrei nach Art. 132 Abs. 1 Buchst. a MwStSystRL"},
      {"E", true, 0, "", "", "steuerbefreit 0 % auf 1.000,00", ""},
      {"E", true, 0, "Befreit", "VATEX-FR-FRANCHISE", "steuerbefreit 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Befreit (VATEX-FR-FRANCHISE)"}, // no German text: the code
      {"E", true, 0, "", "VATEX-EU-999", "steuerbefreit 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerbefreit (VATEX-EU-999)"},
      {"O", true, 0, "", "VATEX-EU-O", "nicht steuerbar auf 1.000,00",
       "Hinweis zur Umsatzsteuer: nicht steuerbar"},
      {"AE", true, 0, "", "", "Steuerschuldnerschaft des Leistungsempfängers 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Steuerschuldnerschaft des Leistungsempfängers"},
      {"AE", true, 0, "Reverse charge", "VATEX-EU-AE",
       "Steuerschuldnerschaft des Leistungsempfängers 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Reverse charge (Steuerschuldnerschaft des "
       "Leistungsempfängers)"},
      {"K", false, 0, "", "VATEX-EU-IC", "innergemeinschaftliche Lieferung auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerfreie innergemeinschaftliche Lieferung"},
      {"G", true, 0, "Ausfuhr", "", "steuerfreie Ausfuhr 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Ausfuhr"},
      {"Z", true, 0, "", "", "Nullsatz 0 % auf 1.000,00", ""},
      {"L", true, 7, "", "", "Kanaren-Steuer (IGIC) 7 % auf 1.000,00", ""},
      {"XX", true, 5, "", "", "XX 5 % auf 1.000,00", ""},
  };
  for (const Case& c : cases) {
    TXVat v;
    v.Category = c.category;
    v.HasRate = c.hasRate;
    v.Rate = c.rate;
    v.Basis = 1000;
    v.ExemptReason = c.reason;
    v.ExemptCode = c.code;
    EXPECT_EQ(VatRowLabel(v), c.row) << c.category;
    EXPECT_EQ(VatNoteText(v), c.note) << c.category;
  }
}

TEST(InvoiceTextsTest, VatRowLabelKeepsFiguresApart) {
  TXVat v;
  v.Category = "AE";
  v.HasRate = true;
  v.Basis = -1234.5;
  const TVatRowLabel label = VatRowLabelParts(v);
  EXPECT_EQ(label.Name, "Steuerschuldnerschaft des Leistungsempfängers");
  EXPECT_EQ(label.Figures, " 0 % auf –1.234,50");
  v.Category = "S";
  v.Rate = 19;
  EXPECT_EQ(VatRowLabelParts(v).Name, "zzgl. USt.");
  EXPECT_EQ(VatRowLabelParts(v).Figures, " 19 % auf –1.234,50");
}

TEST(InvoiceTextsTest, SkontoLines) {
  const Date issue = Date::FromYmd(2018, 4, 5);
  struct Case {
    const char* line;
    Date issueDate;
    const char* expected; // empty: not a Skonto line, shown as it stands
  };
  const Case cases[] = {
      // The amount due (100,00 EUR) is the basis unless the line names one.
      {"#SKONTO#TAGE=14#PROZENT=2.00#", issue,
       "2,00 % Skonto bei Zahlung bis 19.04.2018 (2,00 EUR)"},
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=23.88#", issue,
       "2,00 % Skonto bei Zahlung bis 19.04.2018 (0,48 EUR)"},
      {"#SKONTO#TAGE=30#PROZENT=3#BASISBETRAG=620.00#", issue,
       "3,00 % Skonto bei Zahlung bis 05.05.2018 (18,60 EUR)"}, // over the month's end
      {"#SKONTO#TAGE=7#PROZENT=1.00#BASISBETRAG=12.50#", issue,
       "1,00 % Skonto bei Zahlung bis 12.04.2018 (0,13 EUR)"}, // 0,125 rounds up
      {"#SKONTO#TAGE=0#PROZENT=0.00#", issue,
       "0,00 % Skonto bei Zahlung bis 05.04.2018 (0,00 EUR)"},
      {"#SKONTO#TAGE=10#PROZENT=1.125#", issue,
       "1,125 % Skonto bei Zahlung bis 15.04.2018 (1,13 EUR)"},
      {"  #SKONTO#TAGE=14#PROZENT=2.00#  ", issue,
       "2,00 % Skonto bei Zahlung bis 19.04.2018 (2,00 EUR)"}, // blanks around the line
      // Without issue date the days are named.
      {"#SKONTO#TAGE=14#PROZENT=2.00#", Date(),
       "2,00 % Skonto bei Zahlung innerhalb von 14 Tagen (2,00 EUR)"},
      {"#SKONTO#TAGE=1#PROZENT=2.00#", Date(),
       "2,00 % Skonto bei Zahlung innerhalb von 1 Tag (2,00 EUR)"},
      // Malformed lines.
      {"#SKONTO#TAGE=14#PROZENT=2.00", issue, ""},                  // no closing "#"
      {"#SKONTO#PROZENT=2.00#TAGE=14#", issue, ""},                 // order
      {"#SKONTO#TAGE=14#", issue, ""},                              // no percent
      {"#SKONTO#TAGE=14#PROZENT=2,00#", issue, ""},                 // decimal comma
      {"#SKONTO#TAGE=1.5#PROZENT=2.00#", issue, ""},                // days are whole
      {"#SKONTO#TAGE=-3#PROZENT=2.00#", issue, ""},                 // no sign
      {"#SKONTO#TAGE=14#PROZENT=.5#", issue, ""},                   // digits before the point
      {"#SKONTO#TAGE=14#PROZENT=2.#", issue, ""},                   // and after it
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=#", issue, ""},    // empty basis
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=1e3#", issue, ""}, // no exponent
      {"#SKONTO#TAGE=14#PROZENT=2.00#BETRAG=10.00#", issue, ""},    // unknown field
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=10.00#x", issue, ""},
      {"#skonto#TAGE=14#PROZENT=2.00#", issue, ""},
      {"#SKONTO#TAGE=999999#PROZENT=2.00#", issue, ""}, // more than five digits of days
      {"#VERZUG#TAGE=14#PROZENT=5.00#", issue, ""},
      {"Zahlbar innerhalb von 30 Tagen", issue, ""},
      {"", issue, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SkontoText(c.line, c.issueDate, 100, "EUR"), c.expected) << c.line;
}

TEST(InvoiceTextsTest, PaymentTermsKeepOtherLines) {
  TXInvoice inv;
  inv.IssueDate = Date::FromYmd(2018, 4, 5);
  inv.Currency = "EUR";
  inv.DuePayable = 620;
  const std::pair<const char*, const char*> cases[] = {
      // The final line break that XRechnung asks for shows no empty line.
      {"#SKONTO#TAGE=14#PROZENT=2.00#\r\n", "2,00 % Skonto bei Zahlung bis 19.04.2018 (12,40 EUR)"},
      {"Zahlbar sofort.\r\n#SKONTO#TAGE=7#PROZENT=3.00#\r\n#SKONTO#TAGE=14#PROZENT=x#\r\n",
       "Zahlbar sofort.\n3,00 % Skonto bei Zahlung bis 12.04.2018 (18,60 EUR)\n"
       "#SKONTO#TAGE=14#PROZENT=x#"},
      {"Erste Zeile\n\nDritte Zeile\n\n", "Erste Zeile\n\nDritte Zeile"},
      {"\n  Eingerückt", "Eingerückt"},
      {"", ""},
  };
  for (const auto& [terms, expected] : cases) {
    inv.PaymentTerms = terms;
    EXPECT_EQ(PaymentTermsText(inv), expected) << terms;
  }
}

TEST(InvoiceTextsTest, CreditDocumentsAndAmountDueLabel) {
  auto ubl = [](const char* xml) { return Bytes(xml, xml + std::char_traits<char>::length(xml)); };
  struct Case {
    const char* typeCode;
    TXSyntax syntax;
    const char* xml;
    double due;
    const char* label;
  };
  const Case cases[] = {
      {"380", TXSyntax::sxUBL, "<Invoice/>", 100, "Zahlbetrag"},
      {"381", TXSyntax::sxUBL, "<CreditNote/>", 100, "Erstattungsbetrag"},
      {"381", TXSyntax::sxCII, "<rsm:CrossIndustryInvoice/>", 100, "Erstattungsbetrag"},
      {"396", TXSyntax::sxCII, "", 100, "Erstattungsbetrag"},
      {"81", TXSyntax::sxCII, "", 100, "Erstattungsbetrag"},
      {"83", TXSyntax::sxCII, "", 100, "Erstattungsbetrag"},
      {"384", TXSyntax::sxCII, "", 100, "Zahlbetrag"},
      // A UBL CreditNote is a credit note whatever its type code says.
      {"380", TXSyntax::sxUBL,
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- Kommentar <Invoice> -->\n"
       "<ubl:CreditNote xmlns:ubl=\"urn:x\">",
       100, "Erstattungsbetrag"},
      {"380", TXSyntax::sxUBL, "<?xml version=\"1.0\"?><Invoice><CreditNote/></Invoice>", 100,
       "Zahlbetrag"},
      // A negative amount due keeps its label, for invoices and credit notes alike.
      {"380", TXSyntax::sxUBL, "<Invoice/>", -5, "Gutschriftbetrag"},
      {"381", TXSyntax::sxUBL, "<CreditNote/>", -5, "Gutschriftbetrag"},
      {"380", TXSyntax::sxUBL, "<Invoice/>", 0, "Zahlbetrag"},
  };
  for (const Case& c : cases) {
    TXInvoice inv;
    inv.TypeCode = c.typeCode;
    inv.Syntax = c.syntax;
    inv.RawXml = ubl(c.xml);
    inv.DuePayable = c.due;
    EXPECT_EQ(AmountDueLabel(inv), c.label) << c.typeCode << " " << c.xml;
  }
}

TEST(InvoiceTextsTest, MaskedCard) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"4111111111111234", "Max Muster", "**** 1234, Max Muster"},
      {"4111111111111234", "", "**** 1234"},
      {"123", "", "**** 123"},
      {"1234", "A", "**** 1234, A"},
      {"4111 1111 1111 1234", "", "**** 1234"},
  };
  for (const auto& [pan, holder, expected] : cases)
    EXPECT_EQ(MaskedCard(pan, holder), expected) << pan;
}

} // namespace
} // namespace fakturon
