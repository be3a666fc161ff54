/*
 * Fills a TXInvoice from the root of a UBL 2.1 Invoice or CreditNote. ReadUblInvoice sets the
 * syntax, tells a credit note by the root's local name and then runs header, references, the four
 * parties, delivery, payment, document allowances and charges, tax totals, monetary totals and
 * lines, each writing its own fields of the one invoice. Small helpers wrap the path lookups for
 * texts, optional or zero-default numbers and dates, each number and date tagged with a German
 * field label for messages. Order matters: the payment reader fills the due date only when the
 * header left it empty, and the tax reader compares the currencies the header has read.
 */
#include "model/ubl_reader.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/error.h"
#include "base/text.h"
#include "model/value_fields.h"

namespace fakturon::xml {
namespace {

std::string Text(Node n, std::string_view path) {
  return PathText(n, path);
}
using K = NumberKind;
// A number that may be missing.
std::optional<Decimal> Opt(Node n, std::string_view path, K kind, std::string_view field) {
  // field is the German label that ReadNumber uses to name the value in its messages.
  return ReadNumber(FindPath(n, path), kind, field);
}
// A number that is 0 when missing.
Decimal Num(Node n, std::string_view path, K kind, std::string_view field) {
  // A missing value becomes a default Decimal, which the model treats as "not given".
  return Opt(n, path, kind, field).value_or(Decimal());
}
Date DateOf(Node n, std::string_view path, std::string_view field) {
  return ReadDate(FindPath(n, path), field);
}

void ReadUblAddress(Node el, TXAddress& a) {
  // A missing address element leaves every field of the address as it was.
  if (!el)
    return;
  a.Line1 = Text(el, "StreetName");
  a.Line2 = Text(el, "AdditionalStreetName");
  a.Line3 = Text(el, "AddressLine/Line");
  a.City = Text(el, "CityName");
  a.Zip = Text(el, "PostalZone");
  a.Subdivision = Text(el, "CountrySubentity");
  a.Country = Text(el, "Country/IdentificationCode");
}

// creditorTarget receives a party identifier with the scheme SEPA; null discards it.
void ReadUblParty(Node el, TXParty& p, std::string* creditorTarget) {
  if (!el)
    return;
  Node endpoint = FindChild(el, "EndpointID");
  p.EndpointId = Trim(NodeText(endpoint));
  p.EndpointScheme = AttrText(endpoint, "schemeID");
  for (Node pid : FindChildren(el, "PartyIdentification")) {
    Node idEl = FindChild(pid, "ID");
    std::string id = Trim(NodeText(idEl));
    std::string scheme = AttrText(idEl, "schemeID");
    // A SEPA identifier, in any case, is never added to Ids: it goes to creditorTarget, or is
    // dropped when that is null. Other identifiers are kept only when not empty.
    if (EqualsNoCase(scheme, "SEPA")) {
      if (creditorTarget)
        *creditorTarget = id;
    } else if (!id.empty()) {
      p.Ids.push_back(TXIdentifier{std::move(id), std::move(scheme)});
    }
  }
  p.TradingName = Text(el, "PartyName/Name");
  ReadUblAddress(FindChild(el, "PostalAddress"), p.Address);
  // Each tax scheme writes its CompanyID: a VAT scheme, in any case, goes to VatId, every other to
  // TaxNo, and a later entry of the same kind overwrites an earlier one.
  for (Node ts : FindChildren(el, "PartyTaxScheme")) {
    if (EqualsNoCase(Text(ts, "TaxScheme/ID"), "VAT"))
      p.VatId = Text(ts, "CompanyID");
    else
      p.TaxNo = Text(ts, "CompanyID");
  }
  if (Node le = FindChild(el, "PartyLegalEntity")) {
    p.Name = Text(le, "RegistrationName");
    p.LegalId = Text(le, "CompanyID");
    p.LegalScheme = AttrText(FindChild(le, "CompanyID"), "schemeID");
    p.LegalInfo = Text(le, "CompanyLegalForm");
  }
  if (Node c = FindChild(el, "Contact")) {
    p.ContactName = Text(c, "Name");
    p.ContactPhone = Text(c, "Telephone");
    p.ContactMail = Text(c, "ElectronicMail");
  }
  // Without a registration name the trading name becomes the name; a trading name equal to the
  // name, ignoring case, is then cleared so it is not shown twice. A party with only PartyName
  // "ACME" ends with Name "ACME" and an empty TradingName.
  if (p.Name.empty())
    p.Name = p.TradingName;
  if (EqualsNoCase(p.TradingName, p.Name))
    p.TradingName.clear();
}

// lineId: the line's identifier for an allowance or charge of a line, empty on the document.
TXAllowCharge ReadUblAllowCharge(Node el, std::string_view lineId) {
  TXAllowCharge ac;
  // Only "true", in any case, makes a charge; any other text, or none, reads as an allowance.
  ac.IsCharge = EqualsNoCase(Text(el, "ChargeIndicator"), "true");
  // The German labels of the four numbers depend on charge or allowance and on document or line.
  const AllowChargeFields f = AllowChargeFieldsOf(ac.IsCharge, lineId);
  ac.Amount = Num(el, "Amount", K::Amount, f.Amount);
  ac.BaseAmount = Opt(el, "BaseAmount", K::Amount, f.Base);
  ac.Percent = Opt(el, "MultiplierFactorNumeric", K::Percent, f.Percent);
  ac.Reason = Text(el, "AllowanceChargeReason");
  ac.ReasonCode = Text(el, "AllowanceChargeReasonCode");
  ac.VatCategory = Text(el, "TaxCategory/ID");
  ac.VatRate = Opt(el, "TaxCategory/Percent", K::Percent, f.Rate);
  return ac;
}

// The element names of a line and its parts in an Invoice or a CreditNote.
struct LineNames {
  const char* Line;
  const char* Quantity;
  const char* SubLine; // XRechnung extension (BG-DEX-01)
};

// Sub-lines nest at most this deep: real invoices use a few levels, and the model, the page and
// the reader all walk the levels by recursion.
constexpr int kMaxSubLineDepth = 256;

// A line (depth 0) with its sub-lines at every depth.
void ReadUblLine(Node el, const LineNames& names, TXLine& l, int depth) {
  l.Id = Text(el, "ID");
  const std::string id = l.Id.empty() ? std::string("ohne Nummer") : l.Id;
  l.Note = Text(el, "Note");
  // The quantity element is looked up on its own for its unitCode attribute.
  Node qty = FindChild(el, names.Quantity);
  l.Quantity = Num(el, names.Quantity, K::Quantity, OfLine("Menge (BT-129)", id));
  l.UnitCode = AttrText(qty, "unitCode");
  l.LineTotal = Num(el, "LineExtensionAmount", K::Amount, OfLine("Nettobetrag (BT-131)", id));
  l.AccountingRef = Text(el, "AccountingCost");
  l.PeriodStart = DateOf(el, "InvoicePeriod/StartDate", OfLine("Beginn (BT-134)", id));
  l.PeriodEnd = DateOf(el, "InvoicePeriod/EndDate", OfLine("Ende (BT-135)", id));
  l.OrderLineRef = Text(el, "OrderLineReference/LineID");
  // Only a reference of type 130 is the invoiced object identifier (BT-128).
  for (Node ref : FindChildren(el, "DocumentReference")) {
    Node refId = FindChild(ref, "ID");
    TXDocumentRef r{Trim(NodeText(refId)), Text(ref, "DocumentTypeCode")};
    // Only the first type-130 reference becomes the object identifier; any later one with an ID,
    // like every other reference with an ID, goes to DocumentRefs, and a reference with an empty
    // ID is dropped.
    if (r.TypeCode == "130" && l.ObjectId.empty()) {
      l.ObjectId = std::move(r.Id);
      l.ObjectScheme = AttrText(refId, "schemeID");
    } else if (!r.Id.empty()) {
      l.DocumentRefs.push_back(std::move(r));
    }
  }
  for (Node ac : FindChildren(el, "AllowanceCharge"))
    l.AllowCharges.push_back(ReadUblAllowCharge(ac, id));

  Node item = FindChild(el, "Item");
  l.Description = Text(item, "Description");
  l.Name = Text(item, "Name");
  l.BuyerItemId = Text(item, "BuyersItemIdentification/ID");
  l.SellerItemId = Text(item, "SellersItemIdentification/ID");
  l.StdItemId = Text(item, "StandardItemIdentification/ID");
  l.StdItemScheme = AttrText(FindPath(item, "StandardItemIdentification/ID"), "schemeID");
  l.OriginCountry = Text(item, "OriginCountry/IdentificationCode");
  // The list identifier becomes the name and the code the value; a classification without a code
  // is dropped.
  for (Node cc : FindChildren(item, "CommodityClassification")) {
    Node code = FindChild(cc, "ItemClassificationCode");
    TXAttribute a{AttrText(code, "listID"), Trim(NodeText(code)), AttrText(code, "listVersionID")};
    if (!a.Value.empty())
      l.ClassCodes.push_back(std::move(a));
  }
  l.VatCategory = Text(item, "ClassifiedTaxCategory/ID");
  l.VatRate =
      Opt(item, "ClassifiedTaxCategory/Percent", K::Percent, OfLine("Steuersatz (BT-152)", id));
  // Attributes are kept even when name or value is empty.
  for (Node prop : FindChildren(item, "AdditionalItemProperty"))
    l.Attributes.push_back(TXAttribute{Text(prop, "Name"), Text(prop, "Value")});

  Node price = FindChild(el, "Price");
  l.NetPrice = Num(price, "PriceAmount", K::Price, OfLine("Nettopreis (BT-146)", id));
  l.BaseQuantity = Opt(price, "BaseQuantity", K::Quantity, OfLine("Basismenge (BT-149)", id));
  l.BaseQuantityUnit = AttrText(FindChild(price, "BaseQuantity"), "unitCode");
  // In a UBL price the allowance's Amount is the discount (BT-147) and its BaseAmount the gross
  // price (BT-148); GrossPriceOrDerived rebuilds the gross price when only the discount is given.
  l.PriceDiscount =
      Opt(price, "AllowanceCharge/Amount", K::Price, OfLine("Preisnachlass (BT-147)", id));
  l.GrossPrice =
      Opt(price, "AllowanceCharge/BaseAmount", K::Price, OfLine("Bruttopreis (BT-148)", id));

  const std::vector<Node> subLines = FindChildren(el, names.SubLine);
  // The check runs only when there are sub-lines, so a line at depth 256 without sub-lines is
  // accepted and one with sub-lines throws; this bounds the recursion below.
  if (!subLines.empty() && depth >= kMaxSubLineDepth)
    throw Error(fmt::format("Die Unterpositionen (BG-DEX-01) der Position {} sind tiefer als {} "
                            "Ebenen verschachtelt.",
                            id, kMaxSubLineDepth));
  // The sub-lines are sized first and each is read in place, one level deeper.
  l.SubLines.resize(subLines.size());
  for (std::size_t i = 0; i < subLines.size(); ++i)
    ReadUblLine(subLines[i], names, l.SubLines[i], depth + 1);
}

// Document header: identifiers, dates, notes, currencies and the plain references.
void ReadUblHeader(Node root, bool credit, TXInvoice& inv) {
  inv.CustomizationId = Text(root, "CustomizationID");
  inv.ProcessId = Text(root, "ProfileID");
  inv.Number = Text(root, "ID");
  inv.IssueDate = DateOf(root, "IssueDate", "Rechnungsdatum (BT-2)");
  inv.DueDate = DateOf(root, "DueDate", "Fälligkeitsdatum (BT-9)");
  // The type code element's name differs between an Invoice and a CreditNote.
  inv.TypeCode = Text(root, credit ? "CreditNoteTypeCode" : "InvoiceTypeCode");
  inv.CreditNoteDocument = credit;
  for (Node note : FindChildren(root, "Note")) {
    std::string t = Trim(NodeText(note));
    if (!t.empty())
      inv.Notes.push_back(std::move(t));
  }
  inv.TaxPointDate = DateOf(root, "TaxPointDate", "Steuerzeitpunkt (BT-7)");
  inv.Currency = Text(root, "DocumentCurrencyCode");
  inv.TaxCurrency = Text(root, "TaxCurrencyCode");
  inv.AccountingRef = Text(root, "AccountingCost");
  inv.BuyerReference = Text(root, "BuyerReference");
  // BT-8 is stored in UBL's own UNTDID 2005 spelling; DueDateTypeCodeOf and
  // TaxPointCodeFromDueDateType convert it for CII.
  inv.TaxPointDateCode = Text(root, "InvoicePeriod/DescriptionCode");
  inv.PeriodStart =
      DateOf(root, "InvoicePeriod/StartDate", "Beginn des Leistungszeitraums (BT-73)");
  inv.PeriodEnd = DateOf(root, "InvoicePeriod/EndDate", "Ende des Leistungszeitraums (BT-74)");
  inv.OrderRef = Text(root, "OrderReference/ID");
  inv.SalesOrderRef = Text(root, "OrderReference/SalesOrderID");
}

// Preceding invoices, the referenced documents and the supporting documents (BG-24).
void ReadUblReferences(Node root, bool credit, TXInvoice& inv) {
  for (Node br : FindChildren(root, "BillingReference")) {
    TXPrecedingInvoice p;
    p.Number = Text(br, "InvoiceDocumentReference/ID");
    p.Date = DateOf(br, "InvoiceDocumentReference/IssueDate",
                    "Datum der vorausgegangenen Rechnung (BT-26)");
    // A billing reference without a number is skipped, which keeps every stored preceding invoice
    // numbered.
    if (!p.Number.empty())
      inv.Preceding.push_back(std::move(p));
  }
  inv.DespatchAdviceRef = Text(root, "DespatchDocumentReference/ID");
  inv.ReceivingAdviceRef = Text(root, "ReceiptDocumentReference/ID");
  inv.TenderRef = Text(root, "OriginatorDocumentReference/ID");
  inv.ContractRef = Text(root, "ContractDocumentReference/ID");
  inv.ProjectRef = Text(root, "ProjectReference/ID");
  // Each reference ends up as exactly one of: the object identifier (type 130, a later one
  // overwriting an earlier one), the credit note's project reference (type 50) or an attachment.
  for (Node ref : FindChildren(root, "AdditionalDocumentReference")) {
    const std::string type = Text(ref, "DocumentTypeCode");
    if (type == "130") {
      inv.ObjectRef = Text(ref, "ID");
      inv.ObjectScheme = AttrText(FindChild(ref, "ID"), "schemeID");
      continue;
    }
    // A UBL credit note has no ProjectReference; EN 16931 carries its project reference
    // (BT-11) as a document reference of type 50. Kept as an attachment it would reach the
    // CII document as a tender reference.
    if (credit && type == "50") {
      inv.ProjectRef = Text(ref, "ID");
      continue;
    }
    TXAttachment a;
    a.Id = Text(ref, "ID");
    a.TypeCode = type;
    a.Description = Text(ref, "DocumentDescription");
    a.Uri = Text(ref, "Attachment/ExternalReference/URI");
    if (Node bin = FindPath(ref, "Attachment/EmbeddedDocumentBinaryObject")) {
      a.MimeType = AttrText(bin, "mimeCode");
      a.FileName = AttrText(bin, "filename");
      if (std::optional<Bytes> data = DecodeBase64(NodeText(bin)))
        a.Data = std::move(*data);
      else
        a.InvalidData = true;
      // Without a binary object neither flag is set; a decoding failure sets only InvalidData, and
      // data that decodes to nothing sets only EmptyData.
      a.EmptyData = !a.InvalidData && a.Data.empty();
    }
    inv.Attachments.push_back(std::move(a));
  }
}

void ReadUblDelivery(Node root, TXInvoice& inv) {
  if (Node del = FindChild(root, "Delivery")) {
    inv.DeliveryDate = DateOf(del, "ActualDeliveryDate", "Lieferdatum (BT-72)");
    inv.DeliveryLocationId = Text(del, "DeliveryLocation/ID");
    inv.DeliveryLocationScheme = AttrText(FindPath(del, "DeliveryLocation/ID"), "schemeID");
    ReadUblAddress(FindPath(del, "DeliveryLocation/Address"), inv.DeliveryAddress);
    inv.DeliveryName = Text(del, "DeliveryParty/PartyName/Name");
  }
}

// Payment means with accounts, card and mandate; payment terms; third-party payments.
void ReadUblPayment(Node root, TXInvoice& inv) {
  for (Node pm : FindChildren(root, "PaymentMeans")) {
    TXPaymentMeans m;
    m.Code = Text(pm, "PaymentMeansCode");
    m.Text = AttrText(FindChild(pm, "PaymentMeansCode"), "name");
    // The payment due date is used only when the header gave no due date; the first payment means
    // carrying one fills it, and later ones are not read.
    if (!inv.DueDate && FindChild(pm, "PaymentDueDate"))
      inv.DueDate = DateOf(pm, "PaymentDueDate", "Fälligkeitsdatum (BT-9)");
    m.RemittanceInfo = Text(pm, "PaymentID");
    // A payment means has at most one account here; the branch identifier is taken as the BIC.
    if (Node acc = FindChild(pm, "PayeeFinancialAccount"))
      m.Account =
          TXAccount{Text(acc, "ID"), Text(acc, "Name"), Text(acc, "FinancialInstitutionBranch/ID")};
    if (Node card = FindChild(pm, "CardAccount")) {
      m.CardPan = Text(card, "PrimaryAccountNumberID");
      m.CardHolder = Text(card, "HolderName");
    }
    if (Node mandate = FindChild(pm, "PaymentMandate")) {
      m.MandateRef = Text(mandate, "ID");
      m.DebitedAccount = Text(mandate, "PayerFinancialAccount/ID");
    }
    inv.PaymentMeans.push_back(std::move(m));
  }

  for (Node pt : FindChildren(root, "PaymentTerms"))
    for (Node n : FindChildren(pt, "Note")) {
      const std::string note = TrimKeepFinalLineBreak(NodeText(n));
      if (note.empty())
        continue;
      // A line break goes between two notes only when the text so far does not already end with
      // one: "A\n" then "B" gives "A\nB", "A" then "B" gives "A\r\nB".
      if (!inv.PaymentTerms.empty() && inv.PaymentTerms.back() != '\n')
        inv.PaymentTerms += "\r\n";
      inv.PaymentTerms += note;
    }
  // Third-party payments (BG-DEX-09) of the XRechnung extension.
  for (Node pp : FindChildren(root, "PrepaidPayment")) {
    TXThirdPartyPayment p;
    // In this extension the payment's ID holds its type and InstructionID its description.
    p.Type = Text(pp, "ID");
    p.Amount = Num(pp, "PaidAmount", K::Amount, "Betrag der Zahlung Dritter (BT-DEX-002)");
    p.Description = Text(pp, "InstructionID");
    inv.ThirdPartyPayments.push_back(std::move(p));
  }
}

// The VAT totals and breakdown; a total in the tax currency is kept apart. When the VAT
// accounting currency is the invoice currency, the total in it is the one without breakdown
// beside the one with it.
void ReadUblTaxTotals(Node root, TXInvoice& inv) {
  const std::vector<Node> totals = FindChildren(root, "TaxTotal");
  const bool breakdown = std::any_of(totals.begin(), totals.end(),
                                     [](Node tt) { return bool(FindChild(tt, "TaxSubtotal")); });
  // Both codes empty also count as the same currency, but then the test below stops at the empty
  // tax currency and every total counts as BT-110.
  const bool sameCurrency = EqualsNoCase(inv.TaxCurrency, inv.Currency);
  for (Node tt : totals) {
    Node amount = FindChild(tt, "TaxAmount");
    // A total goes to BT-111 when its amount is in the tax currency and either the currencies
    // differ, or they are the same and this total has no breakdown while another total has one.
    // For an invoice in EUR with tax currency EUR and two totals, one with subtotals, the total
    // without subtotals is BT-111.
    if (!inv.TaxCurrency.empty() && EqualsNoCase(AttrText(amount, "currencyID"), inv.TaxCurrency) &&
        (!sameCurrency || (breakdown && !FindChild(tt, "TaxSubtotal")))) {
      inv.TaxTotalTaxCurrency =
          ReadNumber(amount, K::Amount, "Umsatzsteuer in Steuerwährung (BT-111)");
      continue;
    }
    // With several such totals the last one's amount stays, while the subtotals of all of them are
    // appended to Vats.
    inv.TaxTotal =
        ReadNumber(amount, K::Amount, "Umsatzsteuer gesamt (BT-110)").value_or(Decimal());
    for (Node sub : FindChildren(tt, "TaxSubtotal")) {
      TXVat v;
      v.Basis = Num(sub, "TaxableAmount", K::Amount, "Steuerbasis (BT-116)");
      v.Amount = Num(sub, "TaxAmount", K::Amount, "Steuerbetrag (BT-117)");
      v.Category = Text(sub, "TaxCategory/ID");
      v.Rate = Opt(sub, "TaxCategory/Percent", K::Percent, "Steuersatz (BT-119)");
      v.ExemptCode = Text(sub, "TaxCategory/TaxExemptionReasonCode");
      v.ExemptReason = Text(sub, "TaxCategory/TaxExemptionReason");
      inv.Vats.push_back(std::move(v));
    }
  }
}

void ReadUblMonetaryTotals(Node root, TXInvoice& inv) {
  Node sums = FindChild(root, "LegalMonetaryTotal");
  inv.LineTotal = Num(sums, "LineExtensionAmount", K::Amount, "Summe der Positionen (BT-106)");
  inv.TaxBasisTotal = Num(sums, "TaxExclusiveAmount", K::Amount, "Gesamtbetrag netto (BT-109)");
  inv.GrandTotal = Num(sums, "TaxInclusiveAmount", K::Amount, "Gesamtbetrag (BT-112)");
  inv.AllowanceTotal = Num(sums, "AllowanceTotalAmount", K::Amount, "Summe der Nachlässe (BT-107)");
  inv.ChargeTotal = Num(sums, "ChargeTotalAmount", K::Amount, "Summe der Zuschläge (BT-108)");
  inv.Prepaid = Num(sums, "PrepaidAmount", K::Amount, "Bereits gezahlt (BT-113)");
  inv.Rounding = Num(sums, "PayableRoundingAmount", K::Amount, "Rundungsbetrag (BT-114)");
  inv.DuePayable = Num(sums, "PayableAmount", K::Amount, "Zahlbetrag (BT-115)");
}

void ReadUblLines(Node root, bool credit, TXInvoice& inv) {
  const LineNames names = credit
                              ? LineNames{"CreditNoteLine", "CreditedQuantity", "SubCreditNoteLine"}
                              : LineNames{"InvoiceLine", "InvoicedQuantity", "SubInvoiceLine"};
  const std::vector<Node> lines = FindChildren(root, names.Line);
  // Reserving the exact count leaves no spare capacity beside the large line objects.
  inv.Lines.reserve(lines.size()); // a line is large: no spare room for 10 000 of them
  for (Node line : lines) {
    // Each line is built in place and then filled, so no finished line is copied or moved into the
    // vector.
    inv.Lines.emplace_back();
    ReadUblLine(line, names, inv.Lines.back(), 0);
  }
}

} // namespace

void ReadUblInvoice(Node root, TXInvoice& inv) {
  inv.Syntax = TXSyntax::Ubl;
  const bool credit = LocalName(root) == "CreditNote";
  ReadUblHeader(root, credit, inv);
  ReadUblReferences(root, credit, inv);
  // Seller and payee both feed CreditorId; the payee is read second, so its SEPA identifier
  // replaces the seller's.
  ReadUblParty(FindPath(root, "AccountingSupplierParty/Party"), inv.Seller, &inv.CreditorId);
  ReadUblParty(FindPath(root, "AccountingCustomerParty/Party"), inv.Buyer, nullptr);
  ReadUblParty(FindChild(root, "PayeeParty"), inv.Payee, &inv.CreditorId);
  ReadUblParty(FindChild(root, "TaxRepresentativeParty"), inv.TaxRep, nullptr);
  ReadUblDelivery(root, inv);
  ReadUblPayment(root, inv);
  for (Node ac : FindChildren(root, "AllowanceCharge"))
    inv.AllowCharges.push_back(ReadUblAllowCharge(ac, ""));
  ReadUblTaxTotals(root, inv);
  ReadUblMonetaryTotals(root, inv);
  ReadUblLines(root, credit, inv);
}

} // namespace fakturon::xml
