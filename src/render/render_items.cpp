// Invoice notes and the line item table with its sub-lines.

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "model/code_lists.h"
#include "render/code_texts.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

// The small grey lines under a line item's name and description: item identifiers, period,
// references, attributes, classification, gross price, allowances and charges, the VAT
// category where the rate alone leaves it open, and the line note.
std::vector<std::string> SubLines(const TXLine& l, bool nameVatCategory) {
  std::vector<std::string> sub;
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
  if (nameVatCategory)
    sub.push_back("Umsatzsteuer: " + VatCategoryName(LineVatCategory(l)));
  if (!l.Note.empty())
    sub.push_back(StripNoteCode(l.Note));
  return sub;
}

// The width of the decimal part of a German number (",5" of "2,5"; nothing for "1.000").
double FractionWidth(const TPdfDocument& doc, const std::string& number) {
  const std::size_t comma = number.find(',');
  return comma == std::string::npos ? 0 : doc.TextWidth(std::string_view(number).substr(comma));
}

// The width a position needs in its column: all of it up to kColumnIdMaxWidth, else its widest
// word, so that a long position wraps between words where it can.
double PositionWidth(const TPdfDocument& doc, const std::string& id) {
  const double full = doc.TextWidth(id);
  if (full <= kColumnIdMaxWidth)
    return full;
  double widest = 0;
  for (const std::string& word : Split(id, ' '))
    widest = std::max(widest, doc.TextWidth(word));
  return std::min(widest, kColumnIdMaxWidth);
}

} // namespace

void TRenderer::TableHeader() {
  UseColor(kBandColor);
  Doc.FillRect(kContentLeft, Y - 4.2, kContentWidth, 6.2);
  UseFont(true, 8);
  TextColor();
  Doc.TextOut(kColumnPosX, Y, "Pos.");
  Doc.TextOut(FNameX, Y, "Bezeichnung");
  Doc.TextRight(kColumnQuantityRight, Y, "Menge");
  Doc.TextOut(kColumnUnitX, Y, "Einheit");
  Doc.TextRight(kColumnPriceRight, Y, "Einzelpreis");
  Doc.TextRight(kColumnVatRight, Y, "USt.");
  Doc.TextRight(kColumnTotalRight, Y, "Gesamt " + Inv.Currency);
  Y += 6.5;
}

void TRenderer::MeasureTable() {
  UseFont(false, 9);
  double idWidth = 0;
  FQuantityFraction = FPriceFraction = 0;
  std::map<std::string, std::set<std::string>> categoriesByColumn;
  for (const TXLine& l : Inv.Lines) {
    idWidth = std::max(idWidth, PositionWidth(Doc, l.Id));
    FQuantityFraction = std::max(FQuantityFraction, FractionWidth(Doc, FmtQty(l.Quantity)));
    FPriceFraction = std::max(FPriceFraction, FractionWidth(Doc, FmtPrice(l.NetPrice)));
    categoriesByColumn[VatColumnText(l)].insert(LineVatCategory(l));
  }
  // The position column grows to the widest position, the name column gives way.
  FIdWidth = std::clamp(idWidth, kColumnIdWidth, kColumnIdMaxWidth);
  FNameX = kColumnPosX + FIdWidth + kColumnIdGap;
  FAmbiguousVat.clear();
  for (const auto& [column, categories] : categoriesByColumn)
    if (categories.size() > 1)
      FAmbiguousVat.insert(column);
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
  MeasureTable();
  EnsureSpace(20);
  InTable = true;
  TableHeader();
  for (const TXLine& line : Inv.Lines)
    LineItemRow(line);
  InTable = false;
}

void TRenderer::LineItemFigures(const TXLine& l, const std::string& firstIdLine) {
  UseFont(false, 9);
  TextColor();
  Doc.TextOut(kColumnPosX, Y, firstIdLine);
  // Quantity and price align on the decimal comma: the widest decimal part of the column ends
  // at its right edge.
  const std::string quantity = FmtQty(l.Quantity);
  Doc.TextRight(kColumnQuantityRight - FQuantityFraction + FractionWidth(Doc, quantity), Y,
                quantity);
  Doc.TextOut(kColumnUnitX, Y, UnitCodeText(l.UnitCode));
  const std::string price = FmtPrice(l.NetPrice);
  Doc.TextRight(kColumnPriceRight - FPriceFraction + FractionWidth(Doc, price), Y, price);
  Doc.TextRight(kColumnVatRight, Y, VatColumnText(l));
  UseFont(true, 9);
  Doc.TextRight(kColumnTotalRight, Y, FmtAmount(l.LineTotal));
}

void TRenderer::LineItemRow(const TXLine& l) {
  const double shift = FNameX - kColumnNameX; // the name column gives way to long positions
  UseFont(true, 9);
  const std::vector<std::string> nameLines = WrapLines(
      l.Name.empty() ? std::string("(ohne Bezeichnung)") : l.Name, kColumnNameWidth - shift);
  UseFont(false, 9);
  const std::vector<std::string> idLines = Doc.WrapText(l.Id, FIdWidth);
  const std::size_t rowLines = std::max(nameLines.size(), idLines.size());
  EnsureSpace(kNameStep * static_cast<double>(std::min<std::size_t>(rowLines, 2)) + 1);
  const double rowTop = Y;
  LineItemFigures(l, idLines.front());

  for (std::size_t i = 0; i < rowLines; ++i) {
    if (i > 0)
      EnsureSpace(kNameStep);
    TextColor();
    if (i > 0 && i < idLines.size()) {
      UseFont(false, 9);
      Doc.TextOut(kColumnPosX, Y, idLines[i]);
    }
    if (i < nameLines.size()) {
      UseFont(true, 9);
      Doc.TextOut(FNameX, Y, nameLines[i]);
    }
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
    TextBlock(FNameX, kSubLineWidth - shift, l.Description, 8, false, true);
  for (const std::string& s : SubLines(l, FAmbiguousVat.count(VatColumnText(l)) > 0))
    TextBlock(FNameX, kSubLineWidth - shift, s, 7.5, false, true);

  Y += 1;
  UseStrokeColor(kRowRuleColor);
  Doc.Line(kContentLeft, Y - 2.6, kContentRight, Y - 2.6, 0.15);
  Y += 2.2;
}

} // namespace fakturon
