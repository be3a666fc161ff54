// Texts derived from single invoice records: VAT column and rows, base quantity, allowances
// and charges, third-party payments, VAT notes, Skonto, the masked card number.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "render/invoice_texts.h"
#include "support/decimal_literal.h"

namespace fakturon {
namespace {

using namespace test::literals;

// A number as an invoice writes it; "" for none.
std::optional<Decimal> D(const char* text) {
  return *text ? Decimal::Parse(text) : std::nullopt;
}

TXAllowCharge AC(bool charge, Decimal amount, std::string code = "", std::string reason = "") {
  TXAllowCharge ac;
  ac.IsCharge = charge;
  ac.Amount = amount;
  ac.ReasonCode = std::move(code);
  ac.Reason = std::move(reason);
  return ac;
}

TEST(InvoiceTextsTest, AllowChargeReason) {
  EXPECT_EQ(AllowChargeReason(AC(false, 1_d)), "Nachlass");
  EXPECT_EQ(AllowChargeReason(AC(true, 1_d)), "Zuschlag");
  EXPECT_EQ(AllowChargeReason(AC(true, 1_d, "FC")), "Frachtkosten");
  EXPECT_EQ(AllowChargeReason(AC(false, 1_d, "FC")), "Nachlass"); // a charge code on an allowance
  EXPECT_EQ(AllowChargeReason(AC(true, 1_d, "95")), "Zuschlag");
  EXPECT_EQ(AllowChargeReason(AC(false, 1_d, "62")), "Sonderrabatt");
  EXPECT_EQ(AllowChargeReason(AC(false, 1_d, "95", "Treuerabatt")), "Treuerabatt");
}

TEST(InvoiceTextsTest, VatColumn) {
  struct Case {
    const char* category;
    const char* rate; // "" for none
    const char* expected;
  };
  // The rate with every decimal; every category but the standard rate is named after it, so
  // that exempt, zero-rated and reverse-charge lines do not all read "0 %". No rate, or "not
  // subject to VAT", shows a dash.
  const Case cases[] = {
      {"S", "19", "19 %"},    {"", "7", "7 %"},        {"O", "0", "– O"},
      {"Z", "0", "0 % Z"},    {"E", "0", "0 % E"},     {"AE", "0", "0 % AE"},
      {"K", "0.00", "0 % K"}, {"L", "6.5", "6,5 % L"}, {"S", "8.125", "8,125 %"},
      {"S", "", "–"},         {"O", "", "– O"},        {"", "", "–"},
      {"E", "", "– E"},
  };
  for (const Case& c : cases) {
    TXLine l;
    l.VatCategory = c.category;
    l.VatRate = D(c.rate);
    EXPECT_EQ(VatColumnText(l), c.expected) << c.category << " " << c.rate;
  }
  EXPECT_EQ(VatRateText(19_d, "S"), "19 %");
  EXPECT_EQ(VatRateText(0_d, "AE"), "0 % AE");
  EXPECT_EQ(VatRateText(std::nullopt, "O"), "O");
  EXPECT_EQ(VatRateText(0_d, "O"), "O");
}

TEST(InvoiceTextsTest, BaseQuantity) {
  struct Case {
    const char* base; // "" for none
    const char* qty;
    const char* price;
    const char* total;
    const char* unit;
    const char* baseUnit;
    const char* expected;
  };
  const Case cases[] = {
      {"100", "250", "12", "30", "C62", "", "je 100 Stk"},      // 250 × 12 / 100 = 30
      {"100", "250", "12", "3000", "C62", "", ""},              // price per unit
      {"100", "250", "12", "30", "C62", "KGM", "je 100 kg"},    // unit of the base quantity
      {"1", "250", "12", "3000", "C62", "", ""},                // never for 1
      {"1.000", "250", "12", "3000", "C62", "", ""},            // however it is written
      {"0", "250", "12", "3000", "C62", "", ""},                // nor for 0
      {"", "250", "12", "30", "C62", "", ""},                   // not given
      {"1000", "1500", "2.5", "3.75", "GRM", "", "je 1.000 g"}, // grouping
      {"2.5", "10", "5", "20", "XYZ", "", "je 2,5 Einh. XYZ"},  // a code without German name
      // Ties go to the base quantity: |p - total| equals |p / base - total|.
      {"2", "2", "3", "4.5", "H87", "", "je 2 Stk"},
  };
  for (const Case& c : cases) {
    TXLine l;
    l.BaseQuantity = D(c.base);
    l.Quantity = *D(c.qty);
    l.NetPrice = *D(c.price);
    l.LineTotal = *D(c.total);
    l.UnitCode = c.unit;
    l.BaseQuantityUnit = c.baseUnit;
    EXPECT_EQ(BaseQuantityText(l), c.expected) << c.base << " " << c.total;
  }
}

TEST(InvoiceTextsTest, AllowancesAndCharges) {
  TXAllowCharge rabatt = AC(false, 20_d, "95");
  rabatt.Percent = 10_d;
  rabatt.BaseAmount = 200_d;
  EXPECT_EQ(LineAllowChargeText(rabatt), "abzgl. Rabatt 10 % von 200,00: –20,00");
  rabatt.Percent = 2.125_d; // every decimal of the percentage
  EXPECT_EQ(LineAllowChargeText(rabatt), "abzgl. Rabatt 2,125 % von 200,00: –20,00");
  EXPECT_EQ(LineAllowChargeText(AC(false, -3_d)), "abzgl. Nachlass: 3,00"); // as the data says
  EXPECT_EQ(LineAllowChargeText(AC(true, -3_d)), "zzgl. Zuschlag: –3,00");
  EXPECT_EQ(LineAllowChargeText(AC(true, 5_d)), "zzgl. Zuschlag: +5,00");
  EXPECT_EQ(LineAllowChargeText(AC(true, 1234.5_d, "FC")), "zzgl. Frachtkosten: +1.234,50");

  // In the totals: reason, percentage, base and VAT with its category, all in full; the
  // figures each stay whole when the label wraps.
  TXAllowCharge doc = AC(false, 3_d, "95");
  doc.Percent = 3_d;
  doc.VatCategory = "S";
  doc.VatRate = 19_d;
  EXPECT_EQ(TotalsAllowChargeLabel(doc).Text(), "abzgl. Rabatt 3 % (USt. 19 %)");
  doc.BaseAmount = 1234.5_d;
  EXPECT_EQ(TotalsAllowChargeLabel(doc).Name, "abzgl. Rabatt");
  EXPECT_EQ(TotalsAllowChargeLabel(doc).Figures,
            (std::vector<std::string>{"3 %", "von 1.234,50", "(USt. 19 %)"}));
  doc.VatCategory = "E";
  doc.VatRate = 0_d;
  EXPECT_EQ(TotalsAllowChargeLabel(doc).Text(), "abzgl. Rabatt 3 % von 1.234,50 (USt. 0 % E)");
  doc.VatCategory = "O";
  doc.VatRate.reset();
  EXPECT_EQ(TotalsAllowChargeLabel(doc).Text(), "abzgl. Rabatt 3 % von 1.234,50 (USt. O)");
  EXPECT_EQ(TotalsAllowChargeLabel(AC(true, 5_d, "", "Versand")).Text(), "zzgl. Versand");
  const std::string reason = "Standard - Gewährleistungseinbehalt auf Rechnungsbetrag "
                             "(Leistungssumme abzgl. Bauumlage abzgl. Bauleistungsversicherung)";
  EXPECT_EQ(TotalsAllowChargeLabel(AC(false, 1_d, "", reason)).Name, "abzgl. " + reason);
}

TEST(InvoiceTextsTest, ThirdPartyPayments) {
  // The description, and the type where the description does not name it already.
  EXPECT_EQ(ThirdPartyPaymentLabel({"MobilesBezahlen", 19.96_d,
                                    "Mobiles Bezahlen (Brutto-Forderung für Fremdleistungen)"}),
            "zzgl. Mobiles Bezahlen (Brutto-Forderung für Fremdleistungen)");
  EXPECT_EQ(ThirdPartyPaymentLabel({"Parken", 5_d, "Parkgebühren"}), "zzgl. Parkgebühren (Parken)");
  EXPECT_EQ(ThirdPartyPaymentLabel({"Parken", 5_d, ""}), "zzgl. Parken");
  EXPECT_EQ(ThirdPartyPaymentLabel({"", 5_d, ""}), "zzgl. Zahlung an Dritte");
}

TEST(InvoiceTextsTest, VatRowsAndNotes) {
  struct Case {
    const char* category;
    const char* rate; // "" for none
    const char* reason;
    const char* code;
    const char* row;
    const char* note;
  };
  const Case cases[] = {
      {"S", "19", "", "", "zzgl. USt. 19 % auf 1.000,00", ""},
      {"S", "8.125", "", "", "zzgl. USt. 8,125 % auf 1.000,00", ""},
      {"S", "", "", "", "zzgl. USt. auf 1.000,00", ""},
      // The category by its name and code (the code links the row to the lines' VAT column);
      // the exemption code in German where the VATEX list has a text, never twice.
      {"E", "0", "Kleinunternehmer", "VATEX-EU-132", "steuerbefreit (E) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Kleinunternehmer (steuerfrei nach Art. 132 MwStSystRL)"},
      {"E", "0", "", "vatex-eu-132-1a", "steuerbefreit (E) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerfrei nach Art. 132 Abs. 1 Buchst. a MwStSystRL"},
      {"E", "0", "", "", "steuerbefreit (E) 0 % auf 1.000,00", ""},
      {"E", "0", "Befreit", "VATEX-FR-FRANCHISE", "steuerbefreit (E) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Befreit (VATEX-FR-FRANCHISE)"}, // no German text: the code
      {"E", "0", "", "VATEX-EU-999", "steuerbefreit (E) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerbefreit (VATEX-EU-999)"},
      {"O", "0", "", "VATEX-EU-O", "nicht steuerbar (O) auf 1.000,00",
       "Hinweis zur Umsatzsteuer: nicht steuerbar"},
      {"AE", "0", "", "", "Steuerschuldnerschaft des Leistungsempfängers (AE) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Steuerschuldnerschaft des Leistungsempfängers"},
      {"AE", "0", "Reverse charge", "VATEX-EU-AE",
       "Steuerschuldnerschaft des Leistungsempfängers (AE) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Reverse charge (Steuerschuldnerschaft des "
       "Leistungsempfängers)"},
      {"K", "", "", "VATEX-EU-IC", "innergemeinschaftliche Lieferung (K) auf 1.000,00",
       "Hinweis zur Umsatzsteuer: steuerfreie innergemeinschaftliche Lieferung"},
      {"G", "0", "Ausfuhr", "", "steuerfreie Ausfuhr (G) 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Ausfuhr"},
      {"Z", "0", "", "", "Nullsatz (Z) 0 % auf 1.000,00", ""},
      {"L", "7", "", "", "Kanaren-Steuer (IGIC) (L) 7 % auf 1.000,00", ""},
      {"XX", "5", "", "", "XX 5 % auf 1.000,00", ""},
  };
  for (const Case& c : cases) {
    TXVat v;
    v.Category = c.category;
    v.Rate = D(c.rate);
    v.Basis = 1000_d;
    v.ExemptReason = c.reason;
    v.ExemptCode = c.code;
    EXPECT_EQ(VatRowLabel(v).Text(), c.row) << c.category;
    EXPECT_EQ(VatNoteText(v), c.note) << c.category;
  }
}

TEST(InvoiceTextsTest, VatRowLabelKeepsFiguresApart) {
  TXVat v;
  v.Category = "AE";
  v.Rate = 0_d;
  v.Basis = -1234.5_d;
  const TTotalsLabel label = VatRowLabel(v);
  EXPECT_EQ(label.Name, "Steuerschuldnerschaft des Leistungsempfängers (AE)");
  EXPECT_EQ(label.Figures, (std::vector<std::string>{"0 %", "auf –1.234,50"}));
  v.Category = "S";
  v.Rate = 19_d;
  EXPECT_EQ(VatRowLabel(v).Name, "zzgl. USt.");
  EXPECT_EQ(VatRowLabel(v).Figures, (std::vector<std::string>{"19 %", "auf –1.234,50"}));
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
      // A basis of its own is named.
      {"#SKONTO#TAGE=14#PROZENT=2.00#BASISBETRAG=23.88#", issue,
       "2,00 % Skonto auf 23,88 EUR bei Zahlung bis 19.04.2018 (0,48 EUR)"},
      {"#SKONTO#TAGE=30#PROZENT=3#BASISBETRAG=620.00#", issue,
       "3,00 % Skonto auf 620,00 EUR bei Zahlung bis 05.05.2018 (18,60 EUR)"}, // month's end
      {"#SKONTO#TAGE=7#PROZENT=1.00#BASISBETRAG=12.50#", issue,
       "1,00 % Skonto auf 12,50 EUR bei Zahlung bis 12.04.2018 (0,13 EUR)"}, // 0,125 rounds up
      {"#SKONTO#TAGE=7#PROZENT=2.12345#", issue,
       "2,12345 % Skonto bei Zahlung bis 12.04.2018 (2,12 EUR)"}, // every decimal of the rate
      // No discount: only the date.
      {"#SKONTO#TAGE=0#PROZENT=0.00#", issue, "zahlbar ohne Abzug bis 05.04.2018"},
      {"#SKONTO#TAGE=30#PROZENT=0#BASISBETRAG=100.00#", Date(),
       "zahlbar ohne Abzug innerhalb von 30 Tagen"},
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
    EXPECT_EQ(SkontoText(c.line, c.issueDate, 100_d, "EUR"), c.expected) << c.line;
}

TEST(InvoiceTextsTest, PaymentTermsKeepOtherLines) {
  TXInvoice inv;
  inv.IssueDate = Date::FromYmd(2018, 4, 5);
  inv.Currency = "EUR";
  inv.DuePayable = 620_d;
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
  // A refund offers no Skonto: the buyer pays nothing.
  inv.PaymentTerms = "Erstattung binnen 14 Tagen\r\n#SKONTO#TAGE=7#PROZENT=3.00#\r\n";
  inv.TypeCode = "381";
  EXPECT_EQ(PaymentTermsText(inv), "Erstattung binnen 14 Tagen");
  inv.TypeCode = "380";
  inv.DuePayable = -620_d;
  EXPECT_EQ(PaymentTermsText(inv), "Erstattung binnen 14 Tagen");
}

TEST(InvoiceTextsTest, CreditDocumentsAndAmountDueLabel) {
  struct Case {
    const char* typeCode;
    TXSyntax syntax;
    bool creditNoteDocument; // the UBL root is CreditNote
    Decimal due;
    const char* label;
  };
  const Case cases[] = {
      {"380", TXSyntax::Ubl, false, 100_d, "Zahlbetrag"},
      {"381", TXSyntax::Ubl, true, 100_d, "Erstattungsbetrag"},
      {"381", TXSyntax::Cii, false, 100_d, "Erstattungsbetrag"},
      {"396", TXSyntax::Cii, false, 100_d, "Erstattungsbetrag"},
      {"81", TXSyntax::Cii, false, 100_d, "Erstattungsbetrag"},
      {"83", TXSyntax::Cii, false, 100_d, "Erstattungsbetrag"},
      {"384", TXSyntax::Cii, false, 100_d, "Zahlbetrag"},
      // A UBL CreditNote is a credit note whatever its type code says, also without one.
      {"380", TXSyntax::Ubl, true, 100_d, "Erstattungsbetrag"},
      {"", TXSyntax::Ubl, true, 100_d, "Erstattungsbetrag"},
      {"", TXSyntax::Ubl, false, 100_d, "Zahlbetrag"},
      // A negative amount due goes back to the buyer, for invoices and credit notes alike.
      {"380", TXSyntax::Ubl, false, -5_d, "Erstattungsbetrag"},
      {"381", TXSyntax::Ubl, true, -5_d, "Erstattungsbetrag"},
      {"380", TXSyntax::Ubl, false, 0_d, "Zahlbetrag"},
  };
  for (const Case& c : cases) {
    TXInvoice inv;
    inv.TypeCode = c.typeCode;
    inv.Syntax = c.syntax;
    inv.CreditNoteDocument = c.creditNoteDocument;
    inv.DuePayable = c.due;
    EXPECT_EQ(AmountDueLabel(inv), c.label) << c.typeCode << " " << c.creditNoteDocument;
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
