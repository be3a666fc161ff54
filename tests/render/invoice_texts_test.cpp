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
  const Case cases[] = {
      {true, "S", 19, "19 %"},     {true, "", 7, "7 %"},    {true, "O", 0, "O"},
      {true, "Z", 0, "0 % Z"},     {true, "E", 0, "0 % E"}, {true, "AE", 0, "0 % AE"},
      {true, "K", 0, "0 % K"},     {true, "G", 0, "0 % G"}, {true, "s", 19, "19 % s"},
      {true, "L", 6.5, "6,5 % L"}, {false, "S", 19, "S"},   {false, "O", 0, "O"},
      {false, "", 0, ""},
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
      {"E", true, 0, "Kleinunternehmer", "VATEX-EU-132", "steuerbefreit 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Kleinunternehmer (VATEX-EU-132)"},
      {"E", true, 0, "", "", "steuerbefreit 0 % auf 1.000,00", ""},
      {"O", true, 0, "", "", "nicht steuerbar auf 1.000,00", ""},
      {"AE", true, 0, "", "", "Steuerschuldnerschaft des Leistungsempfängers 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Steuerschuldnerschaft des Leistungsempfängers"},
      {"K", false, 0, "", "VATEX-EU-IC", "innergemeinschaftliche Lieferung auf 1.000,00",
       "Hinweis zur Umsatzsteuer: innergemeinschaftliche Lieferung (VATEX-EU-IC)"},
      {"G", true, 0, "Ausfuhr", "", "steuerfreie Ausfuhr 0 % auf 1.000,00",
       "Hinweis zur Umsatzsteuer: Ausfuhr"},
      {"Z", true, 0, "", "", "Nullsatz 0 % auf 1.000,00", ""},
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
