// Payment information, further details, supporting documents and the facts of the electronic
// invoice.

#include <algorithm>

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

// The same name, letter case and surrounding blanks aside.
bool SameName(const std::string& a, const std::string& b) {
  return UnicodeUpper(Trim(a)) == UnicodeUpper(Trim(b));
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
  const std::string label = PaymentMeansText(Inv.PaymentMeansCode);
  std::string means = label;
  // Letter case is ignored beyond ASCII too: "sepa-überweisung" repeats the label. The English
  // name of the code says nothing the German label does not.
  if (!Inv.PaymentMeansText.empty() && UnicodeUpper(Inv.PaymentMeansText) != UnicodeUpper(label) &&
      !IsPaymentMeansName(Inv.PaymentMeansText))
    means = JoinNonEmpty({label, Inv.PaymentMeansText}, " – ");
  rows.push_back({"Zahlungsart", means});
  if (Inv.DueDate)
    rows.push_back({"Fällig am", FmtDate(Inv.DueDate)});
  rows.push_back({"Zahlungsbedingungen", PaymentTermsText(Inv)});

  // The payee (BT-59), else the name of the account (BT-85), when the money goes to someone
  // other than the seller: the reader would pay "the seller" otherwise.
  std::string recipient;
  if (!refund) {
    const std::string payee = Trim(Inv.Payee.DisplayName());
    const std::string account = Inv.Accounts.empty() ? std::string() : Trim(Inv.Accounts[0].Name);
    recipient = !payee.empty() ? payee : account;
    if (!recipient.empty() && (SameName(recipient, s.Name) || SameName(recipient, s.TradingName)))
      recipient.clear();
    rows.push_back({"Empfänger", recipient});
  }
  for (const TXAccount& a : Inv.Accounts) {
    if (recipient.empty() || !SameName(a.Name, recipient))
      rows.push_back({"Kontoinhaber", a.Name});
    if (CharCount(a.Iban) < 15)
      rows.push_back({refund ? "Erstattung auf Konto" : "Konto", a.Iban});
    else
      rows.push_back({refund ? "Erstattung auf IBAN" : "IBAN", GroupIban(a.Iban)});
    rows.push_back({"BIC", a.Bic});
  }

  if (!Inv.RemittanceInfo.empty())
    rows.push_back({"Verwendungszweck", Inv.RemittanceInfo});
  else if (!Inv.Accounts.empty())
    rows.push_back({"Verwendungszweck", Inv.Number});
  rows.push_back({"Mandatsreferenz", Inv.MandateRef});
  rows.push_back({"Gläubiger-ID", Inv.CreditorId});
  if (!Inv.DebitedAccount.empty())
    rows.push_back({"Belastetes Konto", GroupIban(Inv.DebitedAccount)});
  if (!Inv.CardPan.empty())
    rows.push_back({"Karte", MaskedCard(Inv.CardPan, Inv.CardHolder)});
  return rows;
}

void TRenderer::DrawPayment() {
  // The payment block is kept on one page; it keeps the closing block company when nothing
  // follows it.
  const bool last = AllBlank(FurtherDetailRows()) && AllBlank(SupportingDocumentRows());
  LabelSection("Zahlungsinformationen", PaymentRows(), true, last ? ClosingBlockHeight() : 0);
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
  if (nameInFull && !hasDelivery && Inv.Payee.IsEmpty() && Inv.TaxRep.IsEmpty() &&
      b.VatId.empty() && b.EndpointId.empty() && b.ContactPhone.empty() && b.ContactMail.empty() &&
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
  if (!Inv.Payee.IsEmpty()) {
    const TXParty& p = Inv.Payee;
    const std::string ids = p.Ids.empty() ? std::string() : "Kennung " + JoinNonEmpty(p.Ids, ", ");
    rows.push_back({"Zahlungsempfänger",
                    JoinNonEmpty({p.DisplayName(), ids, Prefixed("Register ", p.LegalId)}, ", ")});
  }
  if (!Inv.TaxRep.IsEmpty()) {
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
  for (const TXAttachment& a : Inv.Attachments) {
    std::string value = JoinNonEmpty({a.Description, a.FileName}, " – ");
    if (!a.Data.empty())
      value += "  (als Dateianhang in diese PDF eingebettet, " + FmtFileSize(a.Data.size()) + ")";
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
  std::string source = "X-Rechnung (" + Inv.ProfileText() + ", Syntax " + Inv.SyntaxText() + ")";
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
