// Payment information, further details, supporting documents and the facts of the electronic
// invoice.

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

void TRenderer::DrawPayment() {
  std::vector<TLabelValue> rows;
  const std::string label = PaymentMeansText(Inv.PaymentMeansCode);
  std::string means = label;
  // Letter case is ignored beyond ASCII too: "sepa-überweisung" repeats the label.
  if (!Inv.PaymentMeansText.empty() && UnicodeUpper(Inv.PaymentMeansText) != UnicodeUpper(label))
    means = JoinNonEmpty({label, Inv.PaymentMeansText}, " – ");
  rows.push_back({"Zahlungsart", means});
  if (Inv.DueDate)
    rows.push_back({"Fällig am", FmtDate(Inv.DueDate)});
  rows.push_back({"Zahlungsbedingungen", PaymentTermsText(Inv)});

  for (const TXAccount& a : Inv.Accounts) {
    rows.push_back({"Kontoinhaber", a.Name});
    if (CharCount(a.Iban) < 15)
      rows.push_back({"Konto", a.Iban});
    else
      rows.push_back({"IBAN", GroupIban(a.Iban)});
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
  LabelSection("Zahlungsinformationen", rows);
}

void TRenderer::DrawDetails() {
  FurtherDetails();
  SupportingDocuments();
  ElectronicInvoice();
}

// Delivery, payee, tax representative, the contacts, and the seller's legal information when the
// footer cannot hold it.
void TRenderer::FurtherDetails() {
  const TXParty& b = Inv.Buyer;
  const TXParty& s = Inv.Seller;
  const bool hasDelivery = !Inv.DeliveryName.empty() || !Inv.DeliveryAddress.IsEmpty() ||
                           !Inv.DeliveryLocationId.empty();
  const bool legalInFull = Footer().LegalInfoInFull;
  if (!hasDelivery && Inv.Payee.IsEmpty() && Inv.TaxRep.IsEmpty() && b.VatId.empty() &&
      b.EndpointId.empty() && b.ContactPhone.empty() && b.ContactMail.empty() &&
      s.ContactName.empty() && !legalInFull)
    return;

  SectionTitle("Weitere Angaben");
  if (hasDelivery) {
    const TXAddress& d = Inv.DeliveryAddress;
    LabelRow("Lieferanschrift",
             JoinNonEmpty({Inv.DeliveryName, d.Line1, d.Line2, d.Line3, ZipCity(d),
                           CountryText(d.Country), Prefixed("Lieferort ", Inv.DeliveryLocationId)},
                          ", "));
  }
  if (!Inv.Payee.IsEmpty()) {
    const TXParty& p = Inv.Payee;
    const std::string ids = p.Ids.empty() ? std::string() : "Kennung " + JoinNonEmpty(p.Ids, ", ");
    LabelRow("Zahlungsempfänger",
             JoinNonEmpty({p.DisplayName(), ids, Prefixed("Register ", p.LegalId)}, ", "));
  }
  if (!Inv.TaxRep.IsEmpty()) {
    const TXParty& t = Inv.TaxRep;
    LabelRow("Steuervertreter",
             JoinNonEmpty({t.DisplayName(), t.Address.Line1, ZipCity(t.Address),
                           CountryText(t.Address.Country), Prefixed("USt-IdNr. ", t.VatId)},
                          ", "));
  }
  LabelRow("Ansprechpartner", JoinNonEmpty({s.ContactName, s.ContactPhone, s.ContactMail}, ", "));
  if (legalInFull)
    LabelRow("Rechtliche Angaben", Trim(s.LegalInfo));
  LabelRow("Käufer USt-IdNr.", b.VatId);
  LabelRow("Käufer Kontakt",
           JoinNonEmpty({Prefixed("Tel. ", b.ContactPhone), b.ContactMail}, ", "));
  if (!b.EndpointId.empty())
    LabelRow("Käufer el. Adresse", WithScheme(b.EndpointId, b.EndpointScheme));
}

void TRenderer::SupportingDocuments() {
  if (Inv.Attachments.empty())
    return;
  SectionTitle("Rechnungsbegründende Unterlagen");
  for (const TXAttachment& a : Inv.Attachments) {
    std::string value = JoinNonEmpty({a.Description, a.FileName}, " – ");
    if (!a.Data.empty())
      value += "  (als Dateianhang in diese PDF eingebettet, " + FmtFileSize(a.Data.size()) + ")";
    else if (!a.Uri.empty())
      value += "  (extern: " + a.Uri + ")";
    LabelRow(a.Id, value);
  }
}

// The format, the source and the identifiers of the electronic invoice, and which data count:
// the document's closing block, kept on one page.
void TRenderer::ElectronicInvoice() {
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
    rows.push_back({"Rechnungsart (XML)", DocTypeName(Inv.TypeCode) + " (" + Inv.TypeCode +
                                              "), hier als " + Inv.DocTypeText() + " dargestellt"});
  rows.push_back({"Spezifikation", Inv.CustomizationId});
  rows.push_back({"Geschäftsprozess", Inv.ProcessId});
  if (!s.EndpointId.empty())
    rows.push_back({"Lieferant el. Adr.", WithScheme(s.EndpointId, s.EndpointScheme)});
  const std::string closing =
      "Diese Ansicht wurde aus den strukturierten Rechnungsdaten erzeugt. Maßgeblich sind die "
      "eingebetteten XML-Daten (" +
      InvoiceXmlFileName(FacturXLevel(Inv.CustomizationId)) + ").";

  // The height of the block as SectionTitle, LabelRow and TextBlock advance.
  double height = kSectionTitleAdvance;
  UseFont(false, 8.5);
  for (const TLabelValue& r : rows)
    if (!IsBlank(r.Value))
      height += LineHeight(8.5) * static_cast<double>(WrapLines(r.Value, kValueWidth).size());
  UseFont(false, 7.5);
  height += LineHeight(7.5) * static_cast<double>(WrapLines(closing, kContentWidth).size());
  KeepClosingBlock(std::max(height, kSectionTitleSpace));

  LabelSection("Elektronische Rechnung", rows);
  TextBlock(kContentLeft, kContentWidth, closing, 7.5, false, true);
  FPageLimit = kPageBreakLimit;
}

} // namespace fakturon
