// The column of totals with the amount due, and the notes on VAT exemptions.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

void TRenderer::DrawTotals() {
  struct Row {
    std::string Label; // shortened to the labels' width when drawn
    std::string Value;
    bool Bold;
    double Size;
    std::string Figures; // kept in full after the label (the rate and basis of a VAT row)
  };
  auto row = [](std::string label, std::string value, bool bold = false, double size = 9,
                std::string figures = {}) {
    return Row{std::move(label), std::move(value), bold, size, std::move(figures)};
  };
  std::vector<Row> before, after; // above and below the rule of the grand total
  before.push_back(row("Summe Positionen (netto)", FmtMoney(Inv.LineTotal)));
  for (const TXAllowCharge& ac : Inv.AllowCharges)
    before.push_back(
        row(TotalsAllowChargeLabel(ac), FmtMoney(ac.IsCharge ? ac.Amount : -ac.Amount)));
  if (!Inv.AllowCharges.empty() || std::fabs(Inv.TaxBasisTotal - Inv.LineTotal) > 0.004)
    before.push_back(row("Gesamtbetrag netto", FmtMoney(Inv.TaxBasisTotal), true));
  for (const TXVat& v : Inv.Vats) {
    TVatRowLabel label = VatRowLabelParts(v);
    before.push_back(
        row(std::move(label.Name), FmtMoney(v.Amount), false, 9, std::move(label.Figures)));
  }
  after.push_back(row("Gesamtbetrag", FmtMoney(Inv.GrandTotal), true, 10));
  if (Inv.HasTaxTotalTaxCurrency)
    after.push_back(row("Umsatzsteuer in " + Inv.TaxCurrency,
                        FmtAmount(Inv.TaxTotalTaxCurrency) + " " + Inv.TaxCurrency));
  if (Inv.Prepaid != 0)
    after.push_back(row("abzgl. bereits gezahlt", FmtMoney(-Inv.Prepaid)));
  if (Inv.Rounding != 0)
    after.push_back(row("Rundung", FmtMoney(Inv.Rounding)));

  // Labels end at most kTotalsLabelMaxWidth from their start and at least kTotalsLabelGap before
  // the widest amount, so that all of them keep clear of every amount.
  double widest = 0;
  for (const std::vector<Row>* rows : {&before, &after})
    for (const Row& r : *rows) {
      UseFont(r.Bold, r.Size);
      widest = std::max(widest, Doc.TextWidth(r.Value));
    }
  const double labelWidth =
      std::min(kTotalsLabelMaxWidth, kContentRight - widest - kTotalsLabelGap - kTotalsLabelX);

  auto drawRow = [&](const Row& r) {
    EnsureSpace(LineHeight(r.Size) + 1);
    UseFont(r.Bold, r.Size);
    TextColor();
    // A long name gives way to the figures after it: the rate and basis stay readable.
    const std::string label = Shorten(r.Label, labelWidth - Doc.TextWidth(r.Figures)) + r.Figures;
    Doc.TextOut(kTotalsLabelX, Y, label);
    Doc.TextRight(kContentRight, Y, r.Value);
    Y += LineHeight(r.Size) + 0.9;
  };

  const double rows = static_cast<double>(Inv.AllowCharges.size() + Inv.Vats.size() + 6);
  EnsureSpace(5 * rows + 8);
  Y += 2;
  for (const Row& r : before)
    drawRow(r);
  UseStrokeColor(kTotalsRuleColor);
  Doc.Line(kTotalsLabelX, Y - 2.8, kContentRight, Y - 2.8, 0.25);
  Y += 0.8;
  for (const Row& r : after)
    drawRow(r);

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
  Doc.TextOut(kTotalsLabelX, Y, AmountDueLabel(Inv));
  Doc.TextRight(kDueAmountRight, Y, FmtMoney(Inv.DuePayable));
  Y += 8;
}

} // namespace fakturon
