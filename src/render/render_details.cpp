// Payment information, further details, supporting documents and the facts of the electronic
// invoice.

#include "base/files.h"
#include "base/text.h"
#include "model/code_lists.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"

namespace fakturon {

namespace {

std::string WithScheme(const std::string& id, const std::string& scheme) {
  return scheme.empty() ? id : id + " (" + scheme + ")";
}

} // namespace

void TRenderer::DrawPayment() {
  SectionTitle("Zahlungsinformationen");

  const std::string label = PaymentMeansText(Inv.PaymentMeansCode);
  std::string means = label;
  // Letter case is ignored beyond ASCII too: "sepa-überweisung" repeats the label.
  if (!Inv.PaymentMeansText.empty() && UnicodeUpper(Inv.PaymentMeansText) != UnicodeUpper(label))
    means = JoinNonEmpty({label, Inv.PaymentMeansText}, " – ");
  LabelRow("Zahlungsart", means);
  if (Inv.DueDate)
    LabelRow("Fällig am", FmtDate(Inv.DueDate));
  LabelRow("Zahlungsbedingungen", Trim(Inv.PaymentTerms));

  for (const TXAccount& a : Inv.Accounts) {
    LabelRow("Kontoinhaber", a.Name);
    if (CharCount(a.Iban) < 15)
      LabelRow("Konto", a.Iban);
    else
      LabelRow("IBAN", GroupIban(a.Iban));
    LabelRow("BIC", a.Bic);
  }

  if (!Inv.RemittanceInfo.empty())
    LabelRow("Verwendungszweck", Inv.RemittanceInfo);
  else if (!Inv.Accounts.empty())
    LabelRow("Verwendungszweck", Inv.Number);
  LabelRow("Mandatsreferenz", Inv.MandateRef);
  LabelRow("Gläubiger-ID", Inv.CreditorId);
  if (!Inv.DebitedAccount.empty())
    LabelRow("Belastetes Konto", GroupIban(Inv.DebitedAccount));
  if (!Inv.CardPan.empty()) {
    LabelRow("Karte", MaskedCard(Inv.CardPan, Inv.CardHolder));
  }
}

void TRenderer::DrawDetails() {
  FurtherDetails();
  SupportingDocuments();
  ElectronicInvoice();
}

// Delivery, payee, tax representative and the contacts.
void TRenderer::FurtherDetails() {
  const TXParty& b = Inv.Buyer;
  const TXParty& s = Inv.Seller;
  const bool hasDelivery = !Inv.DeliveryName.empty() || !Inv.DeliveryAddress.IsEmpty() ||
                           !Inv.DeliveryLocationId.empty();
  if (!hasDelivery && Inv.Payee.IsEmpty() && Inv.TaxRep.IsEmpty() && b.VatId.empty() &&
      b.EndpointId.empty() && b.ContactPhone.empty() && b.ContactMail.empty() &&
      s.ContactName.empty())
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

// The format, the source and the identifiers of the electronic invoice, and which data count.
void TRenderer::ElectronicInvoice() {
  const TXParty& s = Inv.Seller;
  SectionTitle("Elektronische Rechnung");
  LabelRow("Format",
           "ZUGFeRD 2 / Factur-X (PDF/A-3) – Profil " + FacturXLevel(Inv.CustomizationId));
  std::string source = "X-Rechnung (" + Inv.ProfileText() + ", Syntax " + Inv.SyntaxText() + ")";
  if (!Inv.SourceFile.empty())
    source += ": " + FileNameOf(Inv.SourceFile);
  LabelRow("Quelle", source);
  if (Inv.DocTypeOverridden())
    LabelRow("Rechnungsart (XML)", DocTypeName(Inv.TypeCode) + " (" + Inv.TypeCode +
                                       "), hier als " + Inv.DocTypeText() + " dargestellt");
  LabelRow("Spezifikation", Inv.CustomizationId);
  LabelRow("Geschäftsprozess", Inv.ProcessId);
  if (!s.EndpointId.empty())
    LabelRow("Lieferant el. Adr.", WithScheme(s.EndpointId, s.EndpointScheme));

  TextBlock(kContentLeft, kContentWidth,
            "Diese Ansicht wurde aus den strukturierten Rechnungsdaten erzeugt. Maßgeblich sind "
            "die eingebetteten XML-Daten (" +
                InvoiceXmlFileName(FacturXLevel(Inv.CustomizationId)) + ").",
            7.5, false, true);
}

} // namespace fakturon
