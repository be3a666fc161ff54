// Payment information, further details, supporting documents and the facts of the electronic
// invoice.

#include <algorithm>
#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "model/code_lists.h"
#include "render/code_texts.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

// An electronic address with its scheme in plain German: "rechnung@muster.de (E-Mail)".
std::string WithScheme(const std::string& id, const std::string& scheme) {
  if (scheme.empty())
    return id;
  const std::string name = AddressSchemeName(scheme);
  return id + " (" + (name.empty() ? "Schema " + scheme : name) + ")";
}

} // namespace

namespace {

bool AllBlank(const std::vector<TRenderer::TLabelValue>& rows) {
  return std::all_of(rows.begin(), rows.end(),
                     [](const TRenderer::TLabelValue& r) { return IsBlank(r.Value); });
}

// A payee or tax representative with anything to show: also one that gives nothing but its
// legal registration or VAT identifier (TXParty::IsEmpty does not look at them).
bool Shown(const TXParty& p) {
  return !p.IsEmpty() || !p.LegalId.empty() || !p.VatId.empty();
}

// The same name, letter case and surrounding blanks aside.
bool SameName(const std::string& a, const std::string& b) {
  return UnicodeUpper(Trim(a)) == UnicodeUpper(Trim(b));
}

// The German name of a payment instruction's code with its own text (BT-82) where that says
// more: letter case is ignored beyond ASCII too ("sepa-überweisung" repeats the label), and the
// English name of the code says nothing the German label does not.
std::string MeansLabel(const TXPaymentMeans& m) {
  const std::string label = PaymentMeansText(m.Code);
  if (!m.Text.empty() && UnicodeUpper(m.Text) != UnicodeUpper(label) && !IsPaymentMeansName(m.Text))
    return JoinNonEmpty({label, m.Text}, " – ");
  return label;
}

// The values of one field of every payment instruction, each once, in document order.
template <class F>
std::vector<std::string> DistinctValues(const std::vector<TXPaymentMeans>& means, F field) {
  std::vector<std::string> values;
  for (const TXPaymentMeans& m : means) {
    const std::string v = field(m);
    if (!v.empty() && std::find(values.begin(), values.end(), v) == values.end())
      values.push_back(v);
  }
  return values;
}

// Each kind of instruction once; one without text is left out beside one of its code with text,
// whose text stands for them all.
std::vector<std::string> MeansLabels(const std::vector<TXPaymentMeans>& means) {
  std::vector<std::string> labels;
  for (const TXPaymentMeans& m : means) {
    const std::string label = MeansLabel(m);
    const bool bare = label == PaymentMeansText(m.Code);
    const bool textElsewhere =
        bare && std::any_of(means.begin(), means.end(), [&](const TXPaymentMeans& o) {
          return o.Code == m.Code && MeansLabel(o) != label;
        });
    if (!label.empty() && !textElsewhere &&
        std::find(labels.begin(), labels.end(), label) == labels.end())
      labels.push_back(label);
  }
  return labels;
}

} // namespace

std::vector<TRenderer::TLabelValue> TRenderer::PaymentRows() {
  std::vector<TLabelValue> rows;
  const TXParty& s = Inv.Seller;
  const bool refund = IsRefund(Inv);
  // Who pays whom, when the money goes back to the buyer: the account below is where the refund
  // goes.
  if (refund)
    rows.push_back({"Erstattung", JoinNonEmpty({Prefixed("von ", Trim(s.DisplayName())),
                                                Prefixed("an ", Trim(Inv.Buyer.DisplayName()))},
                                               " ")});
  // Every payment instruction (BG-16) the invoice offers, each kind once.
  const std::vector<TXPaymentMeans>& means = Inv.PaymentMeans;
  rows.push_back({"Zahlungsart", JoinNonEmpty(MeansLabels(means), "; ")});
  if (Inv.DueDate)
    rows.push_back({"Fällig am", FmtDate(Inv.DueDate)});
  rows.push_back({"Zahlungsbedingungen", PaymentTermsText(Inv)});

  // The payee (BT-59), else the name of the account (BT-85), when the money goes to someone
  // other than the seller: the reader would pay "the seller" otherwise.
  std::string recipient;
  if (!refund) {
    const std::string payee = Trim(Inv.Payee.DisplayName());
    const auto withAccount =
        std::find_if(means.begin(), means.end(), [](const TXPaymentMeans& m) { return m.Account; });
    const std::string account =
        withAccount == means.end() ? std::string() : Trim(withAccount->Account->Name);
    recipient = !payee.empty() ? payee : account;
    if (!recipient.empty() && (SameName(recipient, s.Name) || SameName(recipient, s.TradingName)))
      recipient.clear();
    rows.push_back({"Empfänger", recipient});
  }
  bool anyAccount = false;
  for (const TXPaymentMeans& m : means) {
    if (!m.Account)
      continue;
    anyAccount = true;
    const TXAccount& a = *m.Account;
    if (recipient.empty() || !SameName(a.Name, recipient))
      rows.push_back({"Kontoinhaber", a.Name});
    if (CharCount(a.Iban) < 15)
      rows.push_back({refund ? "Erstattung auf Konto" : "Konto", a.Iban});
    else
      rows.push_back({refund ? "Erstattung auf IBAN" : "IBAN", GroupIban(a.Iban)});
    rows.push_back({"BIC", a.Bic});
  }

  const std::vector<std::string> references =
      DistinctValues(means, [](const TXPaymentMeans& m) { return m.RemittanceInfo; });
  if (!references.empty())
    rows.push_back({"Verwendungszweck", JoinNonEmpty(references, "; ")});
  else if (anyAccount)
    rows.push_back({"Verwendungszweck", Inv.Number});
  rows.push_back(
      {"Mandatsreferenz",
       JoinNonEmpty(DistinctValues(means, [](const TXPaymentMeans& m) { return m.MandateRef; }),
                    "; ")});
  rows.push_back({"Gläubiger-ID", Inv.CreditorId});
  for (const std::string& debited :
       DistinctValues(means, [](const TXPaymentMeans& m) { return m.DebitedAccount; }))
    rows.push_back({"Belastetes Konto", GroupIban(debited)});
  for (const TXPaymentMeans& m : means)
    if (!m.CardPan.empty())
      rows.push_back({"Karte", MaskedCard(m.CardPan, m.CardHolder)});
  return rows;
}

void TRenderer::DrawPayment() {
  const std::vector<TLabelValue> rows = PaymentRows();
  std::size_t last = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!IsBlank(rows[i].Value))
      last = i;
  if (last == rows.size())
    return;
  // The payment block is kept on one page; it keeps the closing block company when nothing
  // follows it.
  const bool closing = AllBlank(FurtherDetailRows()) && AllBlank(SupportingDocumentRows());
  const double keepAfter = closing ? ClosingBlockHeight() : 0;

  std::optional<TQrCode> code;
  if (GiroCode) {
    const TGiroCodeData data = GiroCodeFor(Inv);
    if (!data.Notice.empty())
      Notices.push_back(data.Notice);
    if (data.Payload)
      code = EncodeGiroCode(*data.Payload);
  }
  // The code's square beside the rows, whose values end before it.
  const int modules = code ? code->Width + 2 * kGiroCodeQuietModules : 1;
  const double side =
      code ? std::max(kGiroCodeSide, kGiroCodeMinModule * static_cast<double>(modules)) : 0;
  const double codeX =
      kContentRight + side / static_cast<double>(modules) * kGiroCodeQuietModules - side;
  const double valueWidth = code ? codeX - kGiroCodeValueGap - kValueX : kValueWidth;
  const double codeHeight =
      code ? side - kGiroCodeTopAbove + kGiroCodeCaptionGap + kGiroCodeBelowCaption : 0;

  std::vector<std::string> sentence;
  UseFont(false, kSentenceSize);
  if (const std::string text = PaymentSentence(Inv); !IsBlank(text))
    for (const std::string& line : WrapLines(text, kSentenceWidth))
      sentence.push_back(ReplaceAll(line, kNoBreakSpace, " "));
  const double lh = LineHeight(kSentenceSize);
  const double sentenceHeight =
      sentence.empty() ? 0
                       : kSentenceTopGap + lh * static_cast<double>(sentence.size() - 1) +
                             kSentenceBoxBelow + kSentenceRowGap;

  double rowsHeight = 0, first = -1;
  for (const TLabelValue& r : rows) {
    const double h = LabelRowHeight(r.Label, r.Value, valueWidth);
    if (first < 0 && h > 0)
      first = h;
    rowsHeight += h;
  }
  // The title never stands alone at the foot of a page: it keeps the sentence, the code and the
  // first row, and the whole block where it fits.
  const double head = kSectionTitleAdvance + sentenceHeight;
  KeepTogether(head + std::max(rowsHeight, codeHeight), keepAfter);
  KeepTogether(head + std::max(first, codeHeight));
  SectionTitle("Zahlungsinformationen");
  if (!sentence.empty())
    PaymentSentenceBox(sentence);
  const double top = Y;
  const int page = Doc.PageCount();
  if (code)
    DrawGiroCode(*code, codeX, top - kGiroCodeTopAbove, side);
  for (std::size_t i = 0; i < rows.size(); ++i)
    LabelRow(rows[i].Label, rows[i].Value, i == last ? keepAfter : 0, valueWidth);
  if (code && Doc.PageCount() == page)
    Y = std::max(Y, top + codeHeight);
}

void TRenderer::PaymentSentenceBox(const std::vector<std::string>& lines) {
  const double lh = LineHeight(kSentenceSize);
  Y += kSentenceTopGap;
  const double height =
      kSentenceBoxAbove + lh * static_cast<double>(lines.size() - 1) + kSentenceBoxBelow;
  // A sentence taller than the page left (only with absurdly long data) goes without its box.
  if (Y - kSentenceBoxAbove + height <= kPageBreakLimit + kSentenceBoxBelow) {
    UseColor(kBandColor);
    Doc.FillRect(kContentLeft, Y - kSentenceBoxAbove, kContentWidth, height);
    AccentColor();
    Doc.FillRect(kContentLeft, Y - kSentenceBoxAbove, 0.9, height);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      Y += lh;
      EnsureSpace(0);
    }
    UseFont(false, kSentenceSize);
    TextColor();
    Doc.TextOut(kSentenceX, Y, lines[i]);
  }
  Y += kSentenceBoxBelow + kSentenceRowGap;
}

void TRenderer::DrawGiroCode(const TQrCode& code, double x, double y, double side) {
  const double m = side / static_cast<double>(code.Width + 2 * kGiroCodeQuietModules);
  std::vector<TPdfRect> rects;
  for (const TModuleRun& run : DarkRuns(code))
    rects.push_back({x + m * (kGiroCodeQuietModules + run.Column),
                     y + m * (kGiroCodeQuietModules + run.Row), m * run.Length, m});
  UseColor({0, 0, 0});
  Doc.FillRects(rects);
  UseFont(false, kGiroCodeCaptionSize);
  MutedColor();
  Doc.TextCenter(x + side / 2, y + side + kGiroCodeCaptionGap, "GiroCode");
  TextColor();
}

void TRenderer::DrawDetails() {
  FurtherDetails();
  SupportingDocuments();
  ElectronicInvoice();
}

// Delivery, payee, tax representative, the contacts, and the seller's legal information when the
// footer cannot hold it, and the seller's name when the letterhead cannot.
std::vector<TRenderer::TLabelValue> TRenderer::FurtherDetailRows() {
  const TXParty& b = Inv.Buyer;
  const TXParty& s = Inv.Seller;
  std::vector<TLabelValue> rows;
  const bool nameInFull = LetterheadName().Complete;
  const bool legalInFull = Footer().LegalInfoInFull;
  const bool hasDelivery = !Inv.DeliveryName.empty() || !Inv.DeliveryAddress.IsEmpty() ||
                           !Inv.DeliveryLocationId.empty();
  // The seller's phone or mail alone does not make the section: the letterhead shows them.
  if (nameInFull && !hasDelivery && !Shown(Inv.Payee) && !Shown(Inv.TaxRep) && b.VatId.empty() &&
      b.EndpointId.empty() && b.ContactPhone.empty() && b.ContactMail.empty() &&
      s.ContactName.empty() && !legalInFull)
    return rows;
  if (!nameInFull)
    rows.push_back({"Lieferant", Trim(s.DisplayName())});
  if (hasDelivery) {
    const TXAddress& d = Inv.DeliveryAddress;
    rows.push_back(
        {"Lieferanschrift",
         JoinNonEmpty({Inv.DeliveryName, d.Line1, d.Line2, d.Line3, ZipCity(d),
                       CountryText(d.Country), Prefixed("Lieferort ", Inv.DeliveryLocationId)},
                      ", ")});
  }
  if (Shown(Inv.Payee)) {
    const TXParty& p = Inv.Payee;
    std::vector<std::string> idTexts;
    for (const TXIdentifier& id : p.Ids)
      idTexts.push_back(WithScheme(id.Id, id.Scheme));
    const std::string ids =
        idTexts.empty() ? std::string() : "Kennung " + JoinNonEmpty(idTexts, ", ");
    rows.push_back({"Zahlungsempfänger",
                    JoinNonEmpty({p.DisplayName(), ids, Prefixed("Register ", p.LegalId)}, ", ")});
  }
  if (Shown(Inv.TaxRep)) {
    const TXParty& t = Inv.TaxRep;
    rows.push_back({"Steuervertreter",
                    JoinNonEmpty({t.DisplayName(), t.Address.Line1, ZipCity(t.Address),
                                  CountryText(t.Address.Country), Prefixed("USt-IdNr. ", t.VatId)},
                                 ", ")});
  }
  rows.push_back(
      {"Ansprechpartner", JoinNonEmpty({s.ContactName, s.ContactPhone, s.ContactMail}, ", ")});
  if (legalInFull)
    rows.push_back({"Rechtliche Angaben", Trim(s.LegalInfo)});
  rows.push_back({"Käufer USt-IdNr.", b.VatId});
  rows.push_back(
      {"Käufer Kontakt", JoinNonEmpty({Prefixed("Tel. ", b.ContactPhone), b.ContactMail}, ", ")});
  if (!b.EndpointId.empty())
    rows.push_back({"Käufer el. Adresse", WithScheme(b.EndpointId, b.EndpointScheme)});
  return rows;
}

void TRenderer::FurtherDetails() {
  const bool last = AllBlank(SupportingDocumentRows());
  LabelSection("Weitere Angaben", FurtherDetailRows(), false, last ? ClosingBlockHeight() : 0);
}

std::vector<TRenderer::TLabelValue> TRenderer::SupportingDocumentRows() {
  std::vector<TLabelValue> rows;
  for (std::size_t i = 0; i < Inv.Attachments.size(); ++i) {
    const TXAttachment& a = Inv.Attachments[i];
    // An embedded document is named as the PDF's attachment list names it.
    const std::string& embedded =
        i < AttachmentFileNames.size() ? AttachmentFileNames[i] : std::string();
    std::string name = a.Data.empty() || embedded.empty() ? a.FileName : embedded;
    if (a.FileName.empty() && name == a.Id)
      name.clear(); // the label names it already
    std::string value = JoinNonEmpty({a.Description, name}, " – ");
    if (!a.Data.empty())
      value += "  (als Dateianhang in diese PDF eingebettet, " + FmtFileSize(a.Data.size()) + ")";
    else if (a.EmptyData)
      value += "  (leere Datei, nicht eingebettet)";
    else if (a.InvalidData)
      value += "  (ungültige Daten, nicht eingebettet)";
    else if (!a.Uri.empty())
      value += "  (extern: " + a.Uri + ")";
    rows.push_back({a.Id, value});
  }
  return rows;
}

void TRenderer::SupportingDocuments() {
  LabelSection("Rechnungsbegründende Unterlagen", SupportingDocumentRows(), false,
               ClosingBlockHeight());
}

std::vector<TRenderer::TLabelValue> TRenderer::ElectronicInvoiceRows() {
  const TXParty& s = Inv.Seller;
  std::vector<TLabelValue> rows;
  rows.push_back(
      {"Format", "ZUGFeRD 2 / Factur-X (PDF/A-3) – Profil " + FacturXLevel(Inv.CustomizationId)});
  // What the customization identifier (BT-24) names, not a guess: an EN 16931 or Peppol invoice
  // is no XRechnung.
  std::string source =
      (Inv.CustomizationId.empty() ? std::string("Spezifikation unbekannt") : Inv.ProfileText()) +
      ", Syntax " + Inv.SyntaxText();
  if (!Inv.SourceEmbeddedName.empty())
    source += ": " + Inv.SourceEmbeddedName + " in " + FileNameOf(Inv.SourceFile);
  else if (!Inv.SourceFile.empty())
    source += ": " + FileNameOf(Inv.SourceFile);
  rows.push_back({"Quelle", source});
  if (Inv.DocTypeOverridden())
    rows.push_back({"Rechnungsart", DocTypeName(Inv.TypeCode) + " (" + Inv.TypeCode +
                                        "), hier als " + Inv.DocTypeText() + " dargestellt"});
  rows.push_back({"Spezifikation", Inv.CustomizationId});
  rows.push_back({"Prozess", Inv.ProcessId});
  if (!s.EndpointId.empty())
    rows.push_back({"Lieferant el. Adr.", WithScheme(s.EndpointId, s.EndpointScheme)});
  if (Check)
    rows.push_back({"Prüfung", CheckRowText(*Check)});
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [](const TLabelValue& r) { return IsBlank(r.Value); }),
             rows.end());
  return rows;
}

std::string TRenderer::ClosingNote() const {
  return "Diese Ansicht wurde aus den strukturierten Rechnungsdaten erzeugt. Maßgeblich sind die "
         "eingebetteten XML-Daten (" +
         InvoiceXmlFileName(FacturXLevel(Inv.CustomizationId)) + ").";
}

TRenderer::TClosingLayout TRenderer::ClosingLayout() {
  TClosingLayout layout;
  layout.Rows = ElectronicInvoiceRows();
  UseFont(false, kClosingSize);
  for (const TLabelValue& r : layout.Rows)
    layout.Values.push_back(WrapLines(r.Value, kClosingColumnWidth - kClosingLabelWidth));
  // The rows fill the left column, then the right one, split where the taller column is lowest.
  auto linesOf = [&](std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
      n += layout.Values[i].size();
    return n;
  };
  const std::size_t count = layout.Rows.size();
  layout.Split = count;
  std::size_t best = linesOf(0, count);
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t taller = std::max(linesOf(0, k), linesOf(k, count));
    if (taller < best) {
      best = taller;
      layout.Split = k;
    }
  }
  layout.Lines = best;
  return layout;
}

// The format, the source and the identifiers of the electronic invoice in two narrow columns,
// and which data count: the document's closing block, kept on one page.
void TRenderer::ElectronicInvoice() {
  const TClosingLayout layout = ClosingLayout();
  KeepClosingBlock(std::max(ClosingBlockHeight(), kSectionTitleSpace));
  SectionTitle("Elektronische Rechnung");
  const double lh = LineHeight(kClosingSize);
  const double top = Y;
  for (std::size_t i = 0; i < layout.Rows.size(); ++i) {
    const bool left = i < layout.Split;
    if (i == layout.Split)
      Y = top;
    const double x = left ? kContentLeft : kClosingRightColumnX;
    UseFont(false, kClosingSize);
    MutedColor();
    Doc.TextOut(x, Y, layout.Rows[i].Label);
    TextColor();
    for (const std::string& line : layout.Values[i]) {
      Doc.TextOut(x + kClosingLabelWidth, Y, line);
      Y += lh;
    }
  }
  Y = top + lh * static_cast<double>(layout.Lines) + 0.8;
  TextBlock(kContentLeft, kContentWidth, ClosingNote(), kClosingSize, false, true);
  FPageLimit = kPageBreakLimit;
}

double TRenderer::ClosingBlockHeight() {
  if (FClosingHeight >= 0)
    return FClosingHeight;
  const double lh = LineHeight(kClosingSize);
  const std::size_t lines = ClosingLayout().Lines;
  UseFont(false, kClosingSize);
  const double note = lh * static_cast<double>(WrapLines(ClosingNote(), kContentWidth).size());
  FClosingHeight = kSectionTitleAdvance + lh * static_cast<double>(lines) + 0.8 + note;
  return FClosingHeight;
}

} // namespace fakturon
