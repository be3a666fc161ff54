// Letterhead, title, the recipient's address field, the reference block and the body heading
// of the first page.

#include <algorithm>

#include "base/text.h"
#include "model/code_lists.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

void TRenderer::DrawHeader() {
  Doc.NewPage();
  Letterhead();
  SenderLine();
  const double addressBottom = AddressField();
  const double referenceBottom = ReferenceBlock();
  BodyHeading(std::max(addressBottom, referenceBottom));
}

void TRenderer::Letterhead() {
  const TXParty& s = Inv.Seller;
  const std::string title = UnicodeUpper(Inv.DocTypeText());
  UseFont(true, 18);
  const double titleWidth = Doc.TextWidth(title);
  UseFont(true, 15);
  TextColor();
  // A long seller name is shortened before it runs into the title.
  Doc.TextOut(kContentLeft, kLetterheadNameY,
              Shorten(s.DisplayName(), std::max(40.0, kContentWidth - titleWidth - 6)));
  UseFont(false, 8.5);
  MutedColor();
  const std::string country =
      EqualsNoCase(s.Address.Country, "DE") ? std::string() : CountryText(s.Address.Country);
  Doc.TextOut(
      kContentLeft, kLetterheadAddressY,
      JoinNonEmpty({s.Address.Line1, s.Address.Line2, ZipCity(s.Address), country}, "  ·  "));
  const std::string phone = s.ContactPhone.empty() ? std::string() : "Tel. " + s.ContactPhone;
  Doc.TextOut(kContentLeft, kLetterheadContactY, JoinNonEmpty({phone, s.ContactMail}, "  ·  "));

  UseFont(true, 18);
  AccentColor();
  Doc.TextRight(kContentRight, kLetterheadTitleY, title);
  UseStrokeColor(kAccentColor);
  Doc.Line(kContentLeft, kLetterheadRuleY, kContentRight, kLetterheadRuleY, 0.4);
}

void TRenderer::SenderLine() {
  const TXParty& s = Inv.Seller;
  UseFont(false, 7);
  // A long name or street stops before the reference block, as the address field does.
  const std::string sender = Shorten(
      JoinNonEmpty({s.DisplayName(), s.Address.Line1, ZipCity(s.Address)}, " · "), kAddressWidth);
  MutedColor();
  Doc.TextOut(kContentLeft, kSenderLineY, sender);
  UseStrokeColor(kSenderRuleColor);
  Doc.Line(kContentLeft, kSenderRuleY,
           kContentLeft + std::min(Doc.TextWidth(sender), kSenderRuleMaxWidth), kSenderRuleY, 0.15);
  TextColor();
}

double TRenderer::AddressField() {
  const TXParty& b = Inv.Buyer;
  double y = kAddressTop;
  // A line too long for the address field wraps before the reference block.
  auto addressLine = [&](const std::string& text, bool bold) {
    if (IsBlank(text))
      return;
    UseFont(bold, 10);
    if (Doc.TextWidth(text) <= kAddressWidth) {
      Doc.TextOut(kContentLeft, y, text);
      y += kAddressStep;
      return;
    }
    for (const std::string& line : WrapLines(text, kAddressWidth)) {
      Doc.TextOut(kContentLeft, y, line);
      y += kAddressStep;
    }
  };
  addressLine(b.DisplayName(), true);
  if (!b.TradingName.empty() && !EqualsNoCase(b.TradingName, b.DisplayName()))
    addressLine(b.TradingName, false);
  if (!b.ContactName.empty())
    addressLine("z. Hd. " + b.ContactName, false);
  addressLine(b.Address.Line1, false);
  addressLine(b.Address.Line2, false);
  addressLine(b.Address.Line3, false);
  addressLine(ZipCity(b.Address), false);
  if (!b.Address.Country.empty() && !EqualsNoCase(b.Address.Country, Inv.Seller.Address.Country))
    addressLine(UnicodeUpper(CountryText(b.Address.Country)), false);
  return y;
}

double TRenderer::ReferenceBlock() {
  double y = kReferenceTop;
  auto infoRow = [&](std::string_view label, const std::string& value) {
    if (IsBlank(value))
      return;
    UseFont(false, 8.5);
    MutedColor();
    Doc.TextOut(kReferenceX, y, label);
    // A long label (such as "Vorauszahlungsrechnung-Nr.") narrows its value.
    const double valueWidth = std::max(
        kReferenceValueMinWidth,
        std::min(kReferenceValueMaxWidth, kContentRight - kReferenceX - Doc.TextWidth(label) - 3));
    TextColor();
    UseFont(true, 8.5);
    const std::vector<std::string> lines = WrapLines(value, valueWidth);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0)
        y += LineHeight(8.5);
      Doc.TextRight(kContentRight, y, lines[i]);
    }
    y += kReferenceStep;
  };
  const std::string docType = Inv.DocTypeText();
  infoRow(docType.substr(0, docType.find(' ')) + "-Nr.", Inv.Number);
  infoRow("Datum", FmtDate(Inv.IssueDate));
  if (Inv.DueDate)
    infoRow("Fällig am", FmtDate(Inv.DueDate));
  if (Inv.DeliveryDate)
    infoRow("Leistungsdatum", FmtDate(Inv.DeliveryDate));
  if (Inv.PeriodStart || Inv.PeriodEnd)
    infoRow("Leistungszeitraum", FmtDate(Inv.PeriodStart) + " – " + FmtDate(Inv.PeriodEnd));
  if (Inv.TaxPointDate)
    infoRow("Steuerzeitpunkt", FmtDate(Inv.TaxPointDate));
  infoRow("Käuferreferenz", Inv.BuyerReference);
  if (!Inv.Buyer.Ids.empty())
    infoRow("Kundennummer", Inv.Buyer.Ids.front());
  infoRow("Bestellnummer", Inv.OrderRef);
  infoRow("Auftragsnummer", Inv.SalesOrderRef);
  infoRow("Vertrag", Inv.ContractRef);
  infoRow("Projekt", JoinNonEmpty({Inv.ProjectRef, Inv.ProjectName}, " – "));
  infoRow("Vergabe / Los", Inv.TenderRef);
  infoRow("Objekt", Inv.ObjectRef);
  infoRow("Lieferschein", Inv.DespatchAdviceRef);
  infoRow("Wareneingang", Inv.ReceivingAdviceRef);
  infoRow("Kontierung", Inv.AccountingRef);
  for (const TXPrecedingInvoice& p : Inv.Preceding)
    infoRow("Bezug auf", p.Date ? p.Number + " vom " + FmtDate(p.Date) : p.Number);
  if (!EqualsNoCase(Inv.Currency, "EUR"))
    infoRow("Währung", Inv.Currency);
  return y;
}

void TRenderer::BodyHeading(double top) {
  Y = std::max(top + kBodyHeadingGap, kBodyHeadingMinY);
  UseFont(true, 13);
  TextColor();
  Doc.TextOut(kContentLeft, Y, Inv.DocTypeText() + " Nr. " + Inv.Number);
  Y += 7;
}

} // namespace fakturon
