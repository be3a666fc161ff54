// The column of totals with the amount due, and the notes on VAT exemptions.

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

bool AllBlank(const std::vector<TRenderer::TLabelValue>& rows) {
  return std::all_of(rows.begin(), rows.end(),
                     [](const TRenderer::TLabelValue& r) { return IsBlank(r.Value); });
}

} // namespace

void TRenderer::DrawTotals() {
  struct Row {
    TTotalsLabel Label; // the name wraps between its words, the figures stay together
    std::string Value;
    bool Bold;
    double Size;
  };
  auto row = [](std::string name, std::string value, bool bold = false, double size = 9) {
    return Row{TTotalsLabel{std::move(name), {}}, std::move(value), bold, size};
  };
  std::vector<Row> before, after; // above and below the rule of the grand total
  before.push_back(row("Summe Positionen (netto)", FmtMoney(Inv.LineTotal)));
  for (const TXAllowCharge& ac : Inv.AllowCharges)
    before.push_back(
        Row{TotalsAllowChargeLabel(ac), FmtMoney(ac.IsCharge ? ac.Amount : -ac.Amount), false, 9});
  // The net total repeats the sum of the lines unless something lies between them, or the two
  // differ as shown.
  if (!Inv.AllowCharges.empty() || Inv.TaxBasisTotal.Rounded(2) != Inv.LineTotal.Rounded(2))
    before.push_back(row("Gesamtbetrag netto", FmtMoney(Inv.TaxBasisTotal), true));
  for (const TXVat& v : Inv.Vats)
    before.push_back(Row{VatRowLabel(v), FmtMoney(v.Amount), false, 9});
  if (Inv.Vats.size() > 1)
    before.push_back(row("Umsatzsteuer gesamt", FmtMoney(Inv.TaxTotal)));
  after.push_back(row("Gesamtbetrag", FmtMoney(Inv.GrandTotal), true, 10));
  if (Inv.TaxTotalTaxCurrency)
    after.push_back(row("Umsatzsteuer in " + Inv.TaxCurrency,
                        FmtAmount(*Inv.TaxTotalTaxCurrency) + " " + Inv.TaxCurrency));
  if (!Inv.Prepaid.IsZero())
    after.push_back(row("abzgl. bereits gezahlt", FmtMoney(-Inv.Prepaid)));
  if (!Inv.Rounding.IsZero())
    after.push_back(row("Rundung", FmtMoney(Inv.Rounding)));
  // Third-party payments that the invoice collects: they explain the amount due (BR-DEX-09).
  for (const TXThirdPartyPayment& p : Inv.ThirdPartyPayments)
    after.push_back(row(ThirdPartyPaymentLabel(p), FmtMoney(p.Amount)));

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

  // A long label wraps onto further lines rather than being cut: the name between its words,
  // each figure (rate, base, VAT) whole after it.
  auto labelLines = [&](const Row& r) {
    UseFont(r.Bold, r.Size);
    std::vector<std::string> lines = WrapLines(CollapseBlanks(r.Label.Name), labelWidth);
    for (const std::string& figure : r.Label.Figures) {
      if (Doc.TextWidth(lines.back() + " " + figure) <= labelWidth) {
        lines.back() += " " + figure;
        continue;
      }
      for (std::string& line : WrapLines(figure, labelWidth))
        lines.push_back(std::move(line));
    }
    return lines;
  };
  auto rowHeight = [&](const Row& r, std::size_t lines) {
    return LineHeight(r.Size) * static_cast<double>(lines) + 0.9;
  };
  auto drawRow = [&](const Row& r) {
    const std::vector<std::string> lines = labelLines(r);
    KeepTogether(rowHeight(r, lines.size()));
    UseFont(r.Bold, r.Size);
    TextColor();
    Doc.TextRight(kContentRight, Y, r.Value);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0)
        Y += LineHeight(r.Size);
      Doc.TextOut(kTotalsLabelX, Y, lines[i]);
    }
    Y += LineHeight(r.Size) + 0.9;
  };

  // The column of totals is kept on one page with the amount due when it fits.
  double height = 2 + 0.8 + kAmountDueHeight;
  for (const std::vector<Row>* rows : {&before, &after})
    for (const Row& r : *rows)
      height += rowHeight(r, labelLines(r).size());
  KeepTogether(height);
  Y += 2;
  for (const Row& r : before)
    drawRow(r);
  UseStrokeColor(kTotalsRuleColor);
  Doc.Line(kTotalsLabelX, Y - 2.8, kContentRight, Y - 2.8, 0.25);
  Y += 0.8;
  for (const Row& r : after)
    drawRow(r);

  // Without any of the sections that follow, the totals are the last block before the closing
  // block and keep it company.
  const bool last = AllBlank(PaymentRows()) && AllBlank(FurtherDetailRows()) &&
                    AllBlank(SupportingDocumentRows());
  const double keepAfter = last ? ClosingBlockHeight() : 0;
  std::vector<std::string> notes;
  for (const TXVat& v : Inv.Vats)
    if (std::string note = VatNoteText(v); !note.empty())
      notes.push_back(std::move(note));
  AmountDue(notes.empty() ? keepAfter : 0);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i + 1 == notes.size() && keepAfter > 0) {
      UseFont(false, 8.5);
      KeepTogether(LineHeight(8.5) * static_cast<double>(WrapLines(notes[i], kContentWidth).size()),
                   keepAfter);
    }
    TextBlock(kContentLeft, kContentWidth, notes[i], 8.5, false, true);
  }
}

// The amount due in a box with an accent bar on its left.
void TRenderer::AmountDue(double keepAfter) {
  KeepTogether(kAmountDueHeight, keepAfter);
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
