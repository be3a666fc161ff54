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

TRenderer::TLetterheadName TRenderer::LetterheadName() {
  const std::string title = UnicodeUpper(Inv.DocTypeText());
  UseFont(true, 18);
  const double width = std::max(40.0, kContentWidth - Doc.TextWidth(title) - 6);
  TLetterheadName name;
  const std::string text = Trim(Inv.Seller.DisplayName());
  UseFont(true, 15);
  name.Lines = WrapLines(text, width);
  if (name.Lines.size() > 2) {
    name.Size = 12;
    UseFont(true, 12);
    name.Lines = WrapLines(text, width);
  }
  // Three lines at most, so that the letterhead stays above the sender line: the rest of a
  // name beyond any real one ends with "…" (the further details show it in full).
  constexpr std::size_t kMaxLines = 3;
  if (name.Lines.size() > kMaxLines) {
    const std::vector<std::string> rest(name.Lines.begin() + kMaxLines - 1, name.Lines.end());
    name.Lines.resize(kMaxLines);
    const std::string joined = JoinNonEmpty(rest, " ");
    name.Lines.back() = Shorten(joined, std::min(width, Doc.TextWidth(joined) - 0.01));
    name.Complete = false;
  }
  return name;
}

void TRenderer::Letterhead() {
  const TXParty& s = Inv.Seller;
  const std::string title = UnicodeUpper(Inv.DocTypeText());
  // A long seller name wraps before the title; the lines below move down with it.
  const TLetterheadName name = LetterheadName();
  const double lh = LineHeight(name.Size);
  UseFont(true, name.Size);
  TextColor();
  for (std::size_t i = 0; i < name.Lines.size(); ++i)
    Doc.TextOut(kContentLeft, kLetterheadNameY + lh * static_cast<double>(i), name.Lines[i]);
  const double shift = lh * static_cast<double>(name.Lines.size() - 1);
  UseFont(false, 8.5);
  MutedColor();
  const std::string country =
      EqualsNoCase(s.Address.Country, "DE") ? std::string() : CountryText(s.Address.Country);
  Doc.TextOut(
      kContentLeft, kLetterheadAddressY + shift,
      JoinNonEmpty({s.Address.Line1, s.Address.Line2, ZipCity(s.Address), country}, "  ·  "));
  const std::string phone = s.ContactPhone.empty() ? std::string() : "Tel. " + s.ContactPhone;
  Doc.TextOut(kContentLeft, kLetterheadContactY + shift,
              JoinNonEmpty({phone, s.ContactMail}, "  ·  "));

  UseFont(true, 18);
  AccentColor();
  Doc.TextRight(kContentRight, kLetterheadTitleY, title);
  UseStrokeColor(kAccentColor);
  Doc.Line(kContentLeft, kLetterheadRuleY + shift, kContentRight, kLetterheadRuleY + shift, 0.4);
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
  // The buyer's number at the seller is an identifier without scheme (a GLN is none).
  for (const TXIdentifier& id : Inv.Buyer.Ids)
    if (id.Scheme.empty()) {
      infoRow("Kundennummer", id.Id);
      break;
    }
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
  if (!EqualsNoCase(Inv.DisplayCurrency(), "EUR"))
    infoRow("Währung", Inv.Currency);
  return y;
}

void TRenderer::BodyHeading(double top) {
  Y = std::max(top + kBodyHeadingGap, kBodyHeadingMinY);
  UseFont(true, 13);
  TextColor();
  // A long number wraps rather than run off the page.
  const std::vector<std::string> lines =
      WrapLines(Inv.DocTypeText() + " Nr. " + Inv.Number, kContentWidth);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      Y += LineHeight(13);
    Doc.TextOut(kContentLeft, Y, lines[i]);
  }
  Y += 7;
  // A self-billed invoice is issued by the buyer: the letterhead still names the seller, whose
  // invoice it is, so the page says who wrote it.
  if (Inv.TypeCode == "389" && !IsBlank(Inv.Buyer.DisplayName())) {
    Y -= 2;
    TextBlock(kContentLeft, kContentWidth,
              "Gutschrift im Gutschriftverfahren, ausgestellt von " + Trim(Inv.Buyer.DisplayName()),
              9, false, true);
    Y += 2;
  }
}

} // namespace fakturon
