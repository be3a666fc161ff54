// The column of totals with the amount due, and the notes on VAT exemptions.

#include <algorithm>
#include <cmath>

#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

void TRenderer::DrawTotals() {
  auto totalRow = [&](std::string_view label, std::string_view value, bool bold, double size) {
    EnsureSpace(LineHeight(size) + 1);
    UseFont(bold, size);
    TextColor();
    Doc.TextOut(kTotalsLabelX, Y, label);
    Doc.TextRight(kContentRight, Y, value);
    Y += LineHeight(size) + 0.9;
  };
  // At most kTotalsLabelMaxWidth, and never into the amount on its right.
  auto shortLabel = [&](std::string label, const std::string& value) {
    UseFont(false, 9);
    return Shorten(
        std::move(label),
        std::min(kTotalsLabelMaxWidth, kContentRight - Doc.TextWidth(value) - 2 - kTotalsLabelX));
  };

  const double rows = static_cast<double>(Inv.AllowCharges.size() + Inv.Vats.size() + 6);
  EnsureSpace(5 * rows + 8);
  Y += 2;
  totalRow("Summe Positionen (netto)", FmtMoney(Inv.LineTotal), false, 9);

  for (const TXAllowCharge& ac : Inv.AllowCharges) {
    const std::string value = ac.IsCharge ? FmtMoney(ac.Amount) : "– " + FmtMoney(ac.Amount);
    totalRow(shortLabel(TotalsAllowChargeLabel(ac), value), value, false, 9);
  }

  if (!Inv.AllowCharges.empty() || std::fabs(Inv.TaxBasisTotal - Inv.LineTotal) > 0.004)
    totalRow("Gesamtbetrag netto", FmtMoney(Inv.TaxBasisTotal), true, 9);

  for (const TXVat& v : Inv.Vats) {
    const std::string value = FmtMoney(v.Amount);
    totalRow(shortLabel(VatRowLabel(v), value), value, false, 9);
  }

  UseStrokeColor(kTotalsRuleColor);
  Doc.Line(kTotalsLabelX, Y - 2.8, kContentRight, Y - 2.8, 0.25);
  Y += 0.8;
  totalRow("Gesamtbetrag", FmtMoney(Inv.GrandTotal), true, 10);
  if (Inv.HasTaxTotalTaxCurrency)
    totalRow("Umsatzsteuer in " + Inv.TaxCurrency,
             FmtAmount(Inv.TaxTotalTaxCurrency) + " " + Inv.TaxCurrency, false, 9);
  if (Inv.Prepaid != 0)
    totalRow("abzgl. bereits gezahlt", "– " + FmtMoney(Inv.Prepaid), false, 9);
  if (Inv.Rounding != 0)
    totalRow("Rundung", FmtMoney(Inv.Rounding), false, 9);

  AmountDue();

  for (const TXVat& v : Inv.Vats)
    if (const std::string note = VatNoteText(v); !note.empty())
      TextBlock(kContentLeft, kContentWidth, note, 8.5, false, true);
}

// The amount due in a box with an accent bar on its left.
void TRenderer::AmountDue() {
  EnsureSpace(10);
  Y += 1.5;
  UseColor(kBandColor);
  Doc.FillRect(kDueBoxX, Y - 5, kDueBoxWidth, 7.4);
  AccentColor();
  Doc.FillRect(kDueBoxX, Y - 5, 0.9, 7.4);
  UseFont(true, 11);
  TextColor();
  Doc.TextOut(kTotalsLabelX, Y, Inv.DuePayable < 0 ? "Gutschriftbetrag" : "Zahlbetrag");
  Doc.TextRight(kDueAmountRight, Y, FmtMoney(Inv.DuePayable));
  Y += 8;
}

} // namespace fakturon
