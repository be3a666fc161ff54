// Invoice notes and the line item table: lines with their details and the sub-lines of the
// XRechnung extension.

#include <algorithm>

#include "base/text.h"
#include "model/code_lists.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

// The small grey lines under a line item's name and description: item identifiers, period,
// references, attributes, classification, gross price, allowances and charges, and the line note.
std::vector<std::string> DetailLines(const TXLine& l) {
  std::vector<std::string> lines;
  const std::string stdId = l.StdItemId.empty()
                                ? std::string()
                                : (l.StdItemScheme == "0160" ? "GTIN " : "Kennung ") + l.StdItemId;
  if (std::string ids = JoinNonEmpty(
          {Prefixed("Art.-Nr. ", l.SellerItemId), Prefixed("Ihre Art.-Nr. ", l.BuyerItemId), stdId},
          "  ·  ");
      !ids.empty())
    lines.push_back(std::move(ids));
  if (l.PeriodStart || l.PeriodEnd)
    lines.push_back("Zeitraum " + FmtDate(l.PeriodStart) + " – " + FmtDate(l.PeriodEnd));
  const std::string origin =
      l.OriginCountry.empty() ? std::string() : "Herkunft " + CountryText(l.OriginCountry);
  std::vector<std::string> refs = {Prefixed("Bestellposition ", l.OrderLineRef),
                                   Prefixed("Objekt ", l.ObjectId)};
  for (const TXDocumentRef& d : l.DocumentRefs)
    refs.push_back("Dokument " + d.Id + (d.TypeCode.empty() ? "" : " (Art " + d.TypeCode + ")"));
  refs.push_back(Prefixed("Kontierung ", l.AccountingRef));
  refs.push_back(origin);
  if (std::string joined = JoinNonEmpty(refs, "  ·  "); !joined.empty())
    lines.push_back(std::move(joined));
  for (const TXAttribute& a : l.Attributes)
    lines.push_back(a.Name + ": " + a.Value);
  for (const TXAttribute& c : l.ClassCodes)
    lines.push_back("Klassifikation " + c.Name + ": " + c.Value);
  // A discount without gross price was taken from net price plus discount.
  if (const std::optional<Decimal> grossPrice = l.GrossPriceOrDerived();
      grossPrice && *grossPrice != l.NetPrice) {
    std::string gross = "Bruttopreis " + FmtPrice(*grossPrice);
    if (l.PriceDiscount)
      gross += ", Nachlass " + FmtPrice(*l.PriceDiscount);
    lines.push_back(gross + " je Einheit");
  }
  for (const TXAllowCharge& ac : l.AllowCharges)
    lines.push_back(LineAllowChargeText(ac));
  if (!l.Note.empty())
    lines.push_back(StripNoteCode(l.Note));
  return lines;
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
  Doc.TextRight(kColumnTotalRight, Y, "Gesamt " + Inv.DisplayCurrency());
  Y += kTableHeaderAdvance;
}

void TRenderer::MeasureLine(const TXLine& l, double& idWidth) {
  const std::string quantity = FmtQty(l.Quantity);
  const std::string price = FmtPrice(l.NetPrice);
  const double quantityFraction = FractionWidth(Doc, quantity);
  const double priceFraction = FractionWidth(Doc, price);
  FQuantityFraction = std::max(FQuantityFraction, quantityFraction);
  FPriceFraction = std::max(FPriceFraction, priceFraction);
  FQuantityWhole = std::max(FQuantityWhole, Doc.TextWidth(quantity) - quantityFraction);
  FPriceWhole = std::max(FPriceWhole, Doc.TextWidth(price) - priceFraction);
  FQuantityWidest = std::max(FQuantityWidest, Doc.TextWidth(quantity));
  FPriceWidest = std::max(FPriceWidest, Doc.TextWidth(price));
  FUnitWidest = std::max(FUnitWidest, Doc.TextWidth(UnitCodeText(l.UnitCode)));
  // Sub-lines stand in the name column: only their figures share the table's columns.
  for (const TXLine& sub : l.SubLines) {
    double ignored = 0;
    MeasureLine(sub, ignored);
  }
  idWidth = std::max(idWidth, PositionWidth(Doc, l.Id));
}

void TRenderer::MeasureTable() {
  UseFont(false, 9);
  double idWidth = 0;
  FQuantityFraction = FPriceFraction = FQuantityWhole = FPriceWhole = 0;
  FQuantityWidest = FPriceWidest = FUnitWidest = 0;
  for (const TXLine& l : Inv.Lines)
    MeasureLine(l, idWidth);
  // The position column grows to the widest position, the name column gives way.
  FIdWidth = std::clamp(idWidth, kColumnIdWidth, kColumnIdMaxWidth);
  FNameX = kColumnPosX + FIdWidth + kColumnIdGap;
  // Quantities and prices align on the decimal comma while that fits between their neighbours;
  // figures with many decimals are right-aligned instead, so that none runs into the name or
  // the unit.
  double nameRight = kColumnNameX + kColumnNameWidth;
  double quantityWidth = FQuantityWhole + FQuantityFraction;
  if (quantityWidth > kColumnQuantityRight - nameRight - kColumnGap) {
    FQuantityFraction = 0;
    quantityWidth = FQuantityWidest;
  }
  const double priceLeft = kColumnUnitX + FUnitWidest + kColumnGap;
  if (FPriceWhole + FPriceFraction > kColumnPriceRight - priceLeft)
    FPriceFraction = 0;
  // A quantity wider than its column takes room from the names.
  FNameRight = std::min(nameRight, kColumnQuantityRight - quantityWidth - kColumnGap);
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

void TRenderer::LineItemFigures(const TXLine& l, bool subLine) {
  const double size = subLine ? kSubLineSize : 9;
  UseFont(false, size);
  TextColor();
  // Quantity and price align on the decimal comma: the widest decimal part of the column ends
  // at its right edge.
  const std::string quantity = FmtQty(l.Quantity);
  const double quantityShift =
      FQuantityFraction > 0 ? FractionWidth(Doc, quantity) - FQuantityFraction : 0;
  Doc.TextRight(kColumnQuantityRight + quantityShift, Y, quantity);
  Doc.TextOut(kColumnUnitX, Y, UnitCodeText(l.UnitCode));
  const std::string price = FmtPrice(l.NetPrice);
  const double priceShift = FPriceFraction > 0 ? FractionWidth(Doc, price) - FPriceFraction : 0;
  Doc.TextRight(kColumnPriceRight + priceShift, Y, price);
  Doc.TextRight(kColumnVatRight, Y, VatColumnText(l));
  UseFont(!subLine, size);
  Doc.TextRight(kColumnTotalRight, Y, FmtAmount(l.LineTotal));
}

std::vector<TRenderer::TDetailText> TRenderer::LineDetails(const TXLine& l, double width) {
  std::vector<TDetailText> details;
  auto add = [&](const std::string& text, double size) {
    UseFont(false, size);
    for (std::string& line : WrapLines(text, width))
      details.push_back({std::move(line), size});
  };
  if (!l.Description.empty())
    add(l.Description, 8);
  for (const std::string& s : DetailLines(l))
    add(s, 7.5);
  return details;
}

namespace {

double DetailsHeight(const std::vector<TRenderer::TDetailText>& details) {
  double h = 0;
  for (const TRenderer::TDetailText& d : details)
    h += TRenderer::LineHeight(d.Size);
  return h;
}

} // namespace

void TRenderer::LineItemRow(const TXLine& l) {
  const double shift = FNameX - kColumnNameX; // the name column gives way to long positions
  UseFont(true, 9);
  const std::vector<std::string> nameLines =
      WrapLines(l.Name.empty() ? std::string("(ohne Bezeichnung)") : l.Name, FNameRight - FNameX);
  UseFont(false, 9);
  const std::vector<std::string> idLines = Doc.WrapText(l.Id, FIdWidth);
  const std::size_t rowLines = std::max(nameLines.size(), idLines.size());
  const std::string base = BaseQuantityText(l);
  const std::vector<TDetailText> details = LineDetails(l, kSubLineWidth - shift);
  // The row stays together with its description and details when they fit on a page.
  double nameHeight = kNameStep * static_cast<double>(rowLines);
  if (!base.empty())
    nameHeight = std::max(nameHeight, LineHeight(8) + 1);
  const double height = nameHeight + DetailsHeight(details) + 1;
  if (height <= PageRoom())
    EnsureSpace(height);
  else
    EnsureSpace(kNameStep * static_cast<double>(std::min<std::size_t>(rowLines, 2)) + 1);
  const double rowTop = Y;
  UseFont(false, 9);
  TextColor();
  Doc.TextOut(kColumnPosX, Y, idLines.front());
  LineItemFigures(l, false);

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
  if (!base.empty()) {
    UseFont(false, 7);
    MutedColor();
    Doc.TextRight(kColumnPriceRight, rowTop + LineHeight(8), base);
    Y = std::max(Y, rowTop + LineHeight(8) + 1);
  }
  DrawDetails(FNameX, details);
  SubLineRows(l, 1);

  Y += 1;
  UseStrokeColor(kRowRuleColor);
  Doc.Line(kContentLeft, Y - 2.6, kContentRight, Y - 2.6, 0.15);
  Y += 2.2;
}

void TRenderer::SubLineRows(const TXLine& parent, int depth) {
  // Deeper levels are indented further, up to a depth that still leaves the name room.
  const double x =
      FNameX + kSubLineIndent * static_cast<double>(std::min(depth, kSubLineMaxIndentLevels));
  const double nameRight = FNameRight;
  const double detailRight = kColumnNameX + kSubLineWidth;
  const double step = LineHeight(kSubLineSize);
  // The names of sub-lines of one parent align after the widest of their identifiers.
  UseFont(false, kSubLineSize);
  double idWidth = 0;
  for (const TXLine& sub : parent.SubLines)
    idWidth = std::max(idWidth, std::min(Doc.TextWidth(sub.Id), kSubLineIdMaxWidth));
  for (const TXLine& sub : parent.SubLines) {
    UseFont(false, kSubLineSize);
    const std::vector<std::string> idLines =
        sub.Id.empty() ? std::vector<std::string>{} : Doc.WrapText(sub.Id, kSubLineIdMaxWidth);
    const double nameX = x + (idWidth > 0 ? idWidth + kColumnIdGap : 0);
    const std::vector<std::string> nameLines =
        WrapLines(sub.Name.empty() ? std::string("(ohne Bezeichnung)") : sub.Name,
                  std::max(kSubLineMinWidth, nameRight - nameX));
    const std::size_t rowLines = std::max(nameLines.size(), idLines.size());
    const std::string base = BaseQuantityText(sub);
    const std::vector<TDetailText> details =
        LineDetails(sub, std::max(kSubLineMinWidth, detailRight - nameX));
    double nameHeight = step * static_cast<double>(rowLines);
    if (!base.empty())
      nameHeight = std::max(nameHeight, LineHeight(8) + 1);
    const double height = nameHeight + DetailsHeight(details) + 0.8;
    if (height <= PageRoom())
      EnsureSpace(height);
    else
      EnsureSpace(step * 2);

    const double rowTop = Y;
    LineItemFigures(sub, true);
    for (std::size_t i = 0; i < rowLines; ++i) {
      if (i > 0)
        EnsureSpace(step);
      UseFont(false, kSubLineSize);
      if (i < idLines.size()) {
        MutedColor();
        Doc.TextOut(x, Y, idLines[i]);
      }
      TextColor();
      if (i < nameLines.size())
        Doc.TextOut(nameX, Y, nameLines[i]);
      Y += step;
    }
    if (!base.empty()) {
      UseFont(false, 7);
      MutedColor();
      Doc.TextRight(kColumnPriceRight, rowTop + LineHeight(8), base);
      Y = std::max(Y, rowTop + LineHeight(8) + 1);
    }
    DrawDetails(nameX, details);
    Y += 0.8;
    SubLineRows(sub, depth + 1);
  }
  TextColor();
}

void TRenderer::DrawDetails(double x, const std::vector<TDetailText>& details) {
  for (const TDetailText& d : details) {
    const double lh = LineHeight(d.Size);
    EnsureSpace(lh);
    UseFont(false, d.Size);
    MutedColor();
    Doc.TextOut(x, Y, d.Text);
    Y += lh;
  }
  TextColor();
}

} // namespace fakturon
