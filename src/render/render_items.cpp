// Invoice notes and the line item table with its sub-lines.

#include <algorithm>

#include "model/code_lists.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

// The small grey lines under a line item's name and description: the full position when the
// column shows it shortened, item identifiers, period, references, attributes, classification,
// gross price, allowances and charges, and the line note.
std::vector<std::string> SubLines(const TXLine& l, bool idShortened) {
  std::vector<std::string> sub;
  if (idShortened)
    sub.push_back("Pos. " + l.Id);
  const std::string stdId = l.StdItemId.empty()
                                ? std::string()
                                : (l.StdItemScheme == "0160" ? "GTIN " : "Kennung ") + l.StdItemId;
  if (std::string ids = JoinNonEmpty(
          {Prefixed("Art.-Nr. ", l.SellerItemId), Prefixed("Ihre Art.-Nr. ", l.BuyerItemId), stdId},
          "  ·  ");
      !ids.empty())
    sub.push_back(std::move(ids));
  if (l.PeriodStart || l.PeriodEnd)
    sub.push_back("Zeitraum " + FmtDate(l.PeriodStart) + " – " + FmtDate(l.PeriodEnd));
  const std::string origin =
      l.OriginCountry.empty() ? std::string() : "Herkunft " + CountryText(l.OriginCountry);
  if (std::string refs = JoinNonEmpty({Prefixed("Bestellposition ", l.OrderLineRef),
                                       Prefixed("Objekt ", l.ObjectId),
                                       Prefixed("Kontierung ", l.AccountingRef), origin},
                                      "  ·  ");
      !refs.empty())
    sub.push_back(std::move(refs));
  for (const TXAttribute& a : l.Attributes)
    sub.push_back(a.Name + ": " + a.Value);
  for (const TXAttribute& c : l.ClassCodes)
    sub.push_back("Klassifikation " + c.Name + ": " + c.Value);
  if (l.HasGross && l.GrossPrice != l.NetPrice) {
    std::string gross = "Bruttopreis " + FmtPrice(l.GrossPrice);
    if (l.HasPriceDiscount)
      gross += ", Nachlass " + FmtPrice(l.PriceDiscount);
    sub.push_back(gross + " je Einheit");
  }
  for (const TXAllowCharge& ac : l.AllowCharges)
    sub.push_back(LineAllowChargeText(ac));
  if (!l.Note.empty())
    sub.push_back(StripNoteCode(l.Note));
  return sub;
}

} // namespace

void TRenderer::TableHeader() {
  UseColor(kBandColor);
  Doc.FillRect(kContentLeft, Y - 4.2, kContentWidth, 6.2);
  UseFont(true, 8);
  TextColor();
  Doc.TextOut(kColumnPosX, Y, "Pos.");
  Doc.TextOut(kColumnNameX, Y, "Bezeichnung");
  Doc.TextRight(kColumnQuantityRight, Y, "Menge");
  Doc.TextOut(kColumnUnitX, Y, "Einheit");
  Doc.TextRight(kColumnPriceRight, Y, "Einzelpreis");
  Doc.TextRight(kColumnVatRight, Y, "USt.");
  Doc.TextRight(kColumnTotalRight, Y, "Gesamt " + Inv.Currency);
  Y += 6.5;
}

void TRenderer::DrawLineItems() {
  for (const std::string& note : Inv.Notes) {
    const std::string s = StripNoteCode(note);
    if (s.empty())
      continue;
    TextBlock(kContentLeft, kContentWidth, s, 9, false, false);
    Y += 1.5;
  }
  Y += 3;
  EnsureSpace(20);
  InTable = true;
  TableHeader();
  for (const TXLine& line : Inv.Lines)
    LineItemRow(line);
  InTable = false;
}

std::string TRenderer::LineItemFigures(const TXLine& l) {
  UseFont(false, 9);
  TextColor();
  // A long line identifier is shortened in its narrow column and repeated in full below.
  std::string id = Shorten(l.Id, kColumnIdWidth, 2);
  Doc.TextOut(kColumnPosX, Y, id);
  Doc.TextRight(kColumnQuantityRight, Y, FmtQty(l.Quantity));
  Doc.TextOut(kColumnUnitX, Y, UnitCodeText(l.UnitCode));
  Doc.TextRight(kColumnPriceRight, Y, FmtPrice(l.NetPrice));
  Doc.TextRight(kColumnVatRight, Y, VatColumnText(l));
  UseFont(true, 9);
  Doc.TextRight(kColumnTotalRight, Y, FmtAmount(l.LineTotal));
  return id;
}

void TRenderer::LineItemRow(const TXLine& l) {
  UseFont(true, 9);
  const std::vector<std::string> nameLines =
      WrapLines(l.Name.empty() ? std::string("(ohne Bezeichnung)") : l.Name, kColumnNameWidth);
  EnsureSpace(kNameStep * static_cast<double>(std::min<std::size_t>(nameLines.size(), 2)) + 1);
  const double rowTop = Y;
  const std::string id = LineItemFigures(l);

  for (std::size_t i = 0; i < nameLines.size(); ++i) {
    if (i > 0)
      EnsureSpace(kNameStep);
    UseFont(true, 9);
    TextColor();
    Doc.TextOut(kColumnNameX, Y, nameLines[i]);
    Y += kNameStep;
  }

  // "je 100 Stk" under the price when the total fits a price per base quantity.
  if (const std::string base = BaseQuantityText(l); !base.empty()) {
    UseFont(false, 7);
    MutedColor();
    Doc.TextRight(kColumnPriceRight, rowTop + LineHeight(8), base);
    Y = std::max(Y, rowTop + LineHeight(8) + 1);
  }

  if (!l.Description.empty())
    TextBlock(kColumnNameX, kSubLineWidth, l.Description, 8, false, true);
  for (const std::string& s : SubLines(l, id != l.Id))
    TextBlock(kColumnNameX, kSubLineWidth, s, 7.5, false, true);

  Y += 1;
  UseStrokeColor(kRowRuleColor);
  Doc.Line(kContentLeft, Y - 2.6, kContentRight, Y - 2.6, 0.15);
  Y += 2.2;
}

} // namespace fakturon
