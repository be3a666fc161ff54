/*
 * Maps the element tree of a CII invoice onto a TXInvoice. ReadCiiInvoice sets the syntax and
 * reads the document header. It then reads the agreement, delivery and settlement parts of the
 * trade transaction, and finally every line item, each through a helper writing into the same
 * invoice. Values come from relative '/'-separated paths. Missing text reads as empty, Opt leaves
 * a number unset and Num gives zero. Each number and date is read with a German label naming its
 * business term. Within the settlement the currencies must precede the totals, and the payment
 * terms must precede the payment means.
 */
#include "model/cii_reader.h"

#include "base/base64.h"
#include "base/text.h"
#include "model/code_lists.h"
#include "model/value_fields.h"

namespace fakturon::xml {
namespace {

// Thin wrapper over PathText for the many plain text fields.
std::string Text(Node n, std::string_view path) {
  return PathText(n, path);
}
using K = NumberKind;
// A number that may be missing.
std::optional<Decimal> Opt(Node n, std::string_view path, K kind, std::string_view field) {
  return ReadNumber(FindPath(n, path), kind, field);
}
// A number that is 0 when missing.
Decimal Num(Node n, std::string_view path, K kind, std::string_view field) {
  // Used where the model needs a value rather than an optional, so a missing ActualAmount or
  // LineTotalAmount becomes Decimal().
  return Opt(n, path, kind, field).value_or(Decimal());
}
Date DateAt(Node n, std::string_view path, std::string_view field) {
  return ReadCiiDate(FindPath(n, path), field);
}

void ReadCiiAddress(Node el, TXAddress& a) {
  // A missing address element leaves a as it was.
  if (!el)
    return;
  a.Zip = Text(el, "PostcodeCode");
  a.Line1 = Text(el, "LineOne");
  a.Line2 = Text(el, "LineTwo");
  a.Line3 = Text(el, "LineThree");
  a.City = Text(el, "CityName");
  a.Country = Text(el, "CountryID");
  a.Subdivision = Text(el, "CountrySubDivisionName");
}

void ReadCiiParty(Node el, TXParty& p) {
  if (!el)
    return;
  // The schema puts every ram:ID before the first ram:GlobalID.
  for (const char* name : {"ID", "GlobalID"})
    for (Node id : FindChildren(el, name)) {
      std::string t = Trim(NodeText(id));
      if (!t.empty())
        p.Ids.push_back(TXIdentifier{std::move(t), AttrText(id, "schemeID")});
    }
  p.Name = Text(el, "Name");
  p.LegalInfo = Text(el, "Description");
  if (Node org = FindChild(el, "SpecifiedLegalOrganization")) {
    p.LegalId = Text(org, "ID");
    p.LegalScheme = AttrText(FindChild(org, "ID"), "schemeID");
    p.TradingName = Text(org, "TradingBusinessName");
  }
  if (Node c = FindChild(el, "DefinedTradeContact")) {
    p.ContactName = Text(c, "PersonName");
    const std::string dept = Text(c, "DepartmentName");
    // PersonName X with DepartmentName Y gives "X (Y)". With no person the department alone fills
    // ContactName.
    if (!dept.empty())
      p.ContactName = p.ContactName.empty() ? dept : p.ContactName + " (" + dept + ")";
    p.ContactPhone = Text(c, "TelephoneUniversalCommunication/CompleteNumber");
    p.ContactMail = Text(c, "EmailURIUniversalCommunication/URIID");
  }
  ReadCiiAddress(FindChild(el, "PostalTradeAddress"), p.Address);
  Node uri = FindPath(el, "URIUniversalCommunication/URIID");
  p.EndpointId = Trim(NodeText(uri));
  p.EndpointScheme = AttrText(uri, "schemeID");
  // A registration whose schemeID is VA, in any letter case, fills VatId; any other scheme fills
  // TaxNo. With several of one kind, the last one wins.
  for (Node reg : FindChildren(el, "SpecifiedTaxRegistration")) {
    Node id = FindChild(reg, "ID");
    if (EqualsNoCase(AttrText(id, "schemeID"), "VA"))
      p.VatId = Trim(NodeText(id));
    else
      p.TaxNo = Trim(NodeText(id));
  }
}

// lineId: the line's identifier for an allowance or charge of a line, empty on the document.
TXAllowCharge ReadCiiAllowCharge(Node el, std::string_view lineId) {
  TXAllowCharge ac;
  // The Indicator child is read first and the element's own text otherwise. Only "true", in any
  // letter case, makes a charge, so a missing indicator means an allowance.
  std::string indicator = Text(el, "ChargeIndicator/Indicator");
  if (indicator.empty())
    indicator = Text(el, "ChargeIndicator");
  ac.IsCharge = EqualsNoCase(indicator, "true");
  // The labels depend on charge versus allowance and on lineId, so each message names the right
  // business term and line.
  const AllowChargeFields f = AllowChargeFieldsOf(ac.IsCharge, lineId);
  ac.Amount = Num(el, "ActualAmount", K::Amount, f.Amount);
  ac.BaseAmount = Opt(el, "BasisAmount", K::Amount, f.Base);
  ac.Percent = Opt(el, "CalculationPercent", K::Percent, f.Percent);
  ac.Reason = Text(el, "Reason");
  ac.ReasonCode = Text(el, "ReasonCode");
  ac.VatCategory = Text(el, "CategoryTradeTax/CategoryCode");
  ac.VatRate = Opt(el, "CategoryTradeTax/RateApplicablePercent", K::Percent, f.Rate);
  return ac;
}

void ReadCiiLine(Node el, TXLine& l) {
  Node g = FindChild(el, "SpecifiedLineTradeAgreement");
  Node p = FindChild(el, "SpecifiedTradeProduct");
  Node n = FindChild(el, "SpecifiedLineTradeSettlement");

  l.Id = Text(el, "AssociatedDocumentLineDocument/LineID");
  // Labels for a line without a LineID say "ohne Nummer"; l.Id itself stays empty.
  const std::string id = l.Id.empty() ? std::string("ohne Nummer") : l.Id;
  l.Note = Text(el, "AssociatedDocumentLineDocument/IncludedNote/Content");
  l.StdItemId = Text(p, "GlobalID");
  l.StdItemScheme = AttrText(FindChild(p, "GlobalID"), "schemeID");
  l.SellerItemId = Text(p, "SellerAssignedID");
  l.BuyerItemId = Text(p, "BuyerAssignedID");
  l.Name = Text(p, "Name");
  l.Description = Text(p, "Description");
  for (Node ch : FindChildren(p, "ApplicableProductCharacteristic"))
    l.Attributes.push_back(TXAttribute{Text(ch, "Description"), Text(ch, "Value")});
  // Only classifications whose class code has non-empty text are kept. Each keeps its listID and
  // listVersionID.
  for (Node cl : FindChildren(p, "DesignatedProductClassification")) {
    Node code = FindChild(cl, "ClassCode");
    TXAttribute a{AttrText(code, "listID"), Trim(NodeText(code)), AttrText(code, "listVersionID")};
    if (!a.Value.empty())
      l.ClassCodes.push_back(std::move(a));
  }
  l.OriginCountry = Text(p, "OriginTradeCountry/ID");
  l.OrderLineRef = Text(g, "BuyerOrderReferencedDocument/LineID");

  Node gross = FindChild(g, "GrossPriceProductTradePrice");
  // Gross price and price discount are read only under the gross price element. Without it
  // GrossPrice stays unset and PriceDiscount keeps its default.
  if (gross) {
    l.GrossPrice = Opt(gross, "ChargeAmount", K::Price, OfLine("Bruttopreis (BT-148)", id));
    if (Node disc = FindChild(gross, "AppliedTradeAllowanceCharge"))
      l.PriceDiscount = Num(disc, "ActualAmount", K::Price, OfLine("Preisnachlass (BT-147)", id));
  }
  Node net = FindChild(g, "NetPriceProductTradePrice");
  // Unlike GrossPrice, NetPrice reads as zero when absent.
  l.NetPrice = Num(net, "ChargeAmount", K::Price, OfLine("Nettopreis (BT-146)", id));
  // The basis quantity under the net price takes precedence over one under the gross price.
  Node basis = FindChild(net, "BasisQuantity");
  if (!basis)
    basis = FindChild(gross, "BasisQuantity");
  l.BaseQuantity = ReadNumber(basis, K::Quantity, OfLine("Basismenge (BT-149)", id));
  l.BaseQuantityUnit = AttrText(basis, "unitCode");

  Node qty = FindPath(el, "SpecifiedLineTradeDelivery/BilledQuantity");
  // A missing billed quantity reads as zero, and its unit as empty.
  l.Quantity = ReadNumber(qty, K::Quantity, OfLine("Menge (BT-129)", id)).value_or(Decimal());
  l.UnitCode = AttrText(qty, "unitCode");

  l.VatCategory = Text(n, "ApplicableTradeTax/CategoryCode");
  l.VatRate = Opt(n, "ApplicableTradeTax/RateApplicablePercent", K::Percent,
                  OfLine("Steuersatz (BT-152)", id));
  l.PeriodStart = DateAt(n, "BillingSpecifiedPeriod/StartDateTime", OfLine("Beginn (BT-134)", id));
  l.PeriodEnd = DateAt(n, "BillingSpecifiedPeriod/EndDateTime", OfLine("Ende (BT-135)", id));
  for (Node ac : FindChildren(n, "SpecifiedTradeAllowanceCharge"))
    l.AllowCharges.push_back(ReadCiiAllowCharge(ac, id));
  l.LineTotal = Num(n, "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount", K::Amount,
                    OfLine("Nettobetrag (BT-131)", id));
  // Only a reference of type 130 is the invoiced object identifier (BT-128).
  for (Node ref : FindChildren(n, "AdditionalReferencedDocument")) {
    TXDocumentRef r{Text(ref, "IssuerAssignedID"), Text(ref, "TypeCode")};
    // Only the first type-130 reference with an Id becomes the object identifier. A later one,
    // like any other type with an Id, goes to DocumentRefs, and references without an Id are
    // dropped.
    if (r.TypeCode == "130" && l.ObjectId.empty()) {
      l.ObjectId = std::move(r.Id);
      l.ObjectScheme = Text(ref, "ReferenceTypeCode");
    } else if (!r.Id.empty()) {
      l.DocumentRefs.push_back(std::move(r));
    }
  }
  l.AccountingRef = Text(n, "ReceivableSpecifiedTradeAccountingAccount/ID");
}

// Document context, number, type, issue date and notes.
void ReadCiiHeader(Node root, TXInvoice& inv) {
  inv.ProcessId =
      Text(root, "ExchangedDocumentContext/BusinessProcessSpecifiedDocumentContextParameter/ID");
  inv.CustomizationId =
      Text(root, "ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID");
  Node doc = FindChild(root, "ExchangedDocument");
  inv.Number = Text(doc, "ID");
  inv.TypeCode = Text(doc, "TypeCode");
  inv.IssueDate = DateAt(doc, "IssueDateTime", "Rechnungsdatum (BT-2)");
  // Notes whose Content is empty are not kept.
  for (Node note : FindChildren(doc, "IncludedNote")) {
    std::string t = Text(note, "Content");
    if (!t.empty())
      inv.Notes.push_back(std::move(t));
  }
}

// Parties, order and contract references, the project and the referenced documents (BG-24).
void ReadCiiAgreement(Node a, TXInvoice& inv) {
  inv.BuyerReference = Text(a, "BuyerReference");
  ReadCiiParty(FindChild(a, "SellerTradeParty"), inv.Seller);
  ReadCiiParty(FindChild(a, "BuyerTradeParty"), inv.Buyer);
  ReadCiiParty(FindChild(a, "SellerTaxRepresentativeTradeParty"), inv.TaxRep);
  inv.SalesOrderRef = Text(a, "SellerOrderReferencedDocument/IssuerAssignedID");
  inv.OrderRef = Text(a, "BuyerOrderReferencedDocument/IssuerAssignedID");
  inv.ContractRef = Text(a, "ContractReferencedDocument/IssuerAssignedID");
  inv.ProjectRef = Text(a, "SpecifiedProcuringProject/ID");
  inv.ProjectName = Text(a, "SpecifiedProcuringProject/Name");
  // Types 130 and 50 fill the object and tender fields, and the last of each type wins. Every
  // other type becomes an attachment, even one with no binary object.
  for (Node ref : FindChildren(a, "AdditionalReferencedDocument")) {
    const std::string type = Text(ref, "TypeCode");
    if (type == "130") {
      inv.ObjectRef = Text(ref, "IssuerAssignedID");
      inv.ObjectScheme = Text(ref, "ReferenceTypeCode");
    } else if (type == "50") {
      inv.TenderRef = Text(ref, "IssuerAssignedID");
    } else {
      TXAttachment att;
      att.Id = Text(ref, "IssuerAssignedID");
      att.TypeCode = type;
      att.Description = Text(ref, "Name");
      att.Uri = Text(ref, "URIID");
      if (Node bin = FindChild(ref, "AttachmentBinaryObject")) {
        att.MimeType = AttrText(bin, "mimeCode");
        att.FileName = AttrText(bin, "filename");
        // Base64 that fails to decode sets InvalidData and leaves Data empty. EmptyData is set
        // only when decoding succeeded but gave no bytes, so the two flags never both hold.
        if (std::optional<Bytes> data = DecodeBase64(NodeText(bin)))
          att.Data = std::move(*data);
        else
          att.InvalidData = true;
        att.EmptyData = !att.InvalidData && att.Data.empty();
      }
      inv.Attachments.push_back(std::move(att));
    }
  }
}

void ReadCiiDelivery(Node d, TXInvoice& inv) {
  if (Node ship = FindChild(d, "ShipToTradeParty")) {
    inv.DeliveryName = Text(ship, "Name");
    inv.DeliveryLocationId = Text(ship, "GlobalID");
    inv.DeliveryLocationScheme = AttrText(FindChild(ship, "GlobalID"), "schemeID");
    // The plain ID is used as the location only when no GlobalID text is present.
    if (inv.DeliveryLocationId.empty())
      inv.DeliveryLocationId = Text(ship, "ID");
    ReadCiiAddress(FindChild(ship, "PostalTradeAddress"), inv.DeliveryAddress);
  }
  inv.DeliveryDate =
      DateAt(d, "ActualDeliverySupplyChainEvent/OccurrenceDateTime", "Lieferdatum (BT-72)");
  inv.DespatchAdviceRef = Text(d, "DespatchAdviceReferencedDocument/IssuerAssignedID");
  inv.ReceivingAdviceRef = Text(d, "ReceivingAdviceReferencedDocument/IssuerAssignedID");
}

// Every payment means group. The payment reference (BT-83) and the mandate (BT-89) belong to
// the whole settlement in CII: each group gets them, and a settlement that has either but no
// group gets one without code.
void ReadCiiPaymentMeans(Node s, const std::string& mandate, TXInvoice& inv) {
  const std::string reference = Text(s, "PaymentReference");
  for (Node m : FindChildren(s, "SpecifiedTradeSettlementPaymentMeans")) {
    TXPaymentMeans means;
    means.Code = Text(m, "TypeCode");
    means.Text = Text(m, "Information");
    means.RemittanceInfo = reference;
    means.MandateRef = mandate;
    if (Node card = FindChild(m, "ApplicableTradeSettlementFinancialCard")) {
      means.CardPan = Text(card, "ID");
      means.CardHolder = Text(card, "CardholderName");
    }
    means.DebitedAccount = Text(m, "PayerPartyDebtorFinancialAccount/IBANID");
    if (Node acc = FindChild(m, "PayeePartyCreditorFinancialAccount")) {
      TXAccount account;
      account.Iban = Text(acc, "IBANID");
      // A proprietary account ID stands in for the IBAN when no IBANID is given.
      if (account.Iban.empty())
        account.Iban = Text(acc, "ProprietaryID");
      account.Name = Text(acc, "AccountName");
      // The BIC is read from the means group, not from the account element. It is kept only when a
      // creditor account exists.
      account.Bic = Text(m, "PayeeSpecifiedCreditorFinancialInstitution/BICID");
      means.Account = std::move(account);
    }
    inv.PaymentMeans.push_back(std::move(means));
  }
  // Example: PaymentReference R with no means groups gives one entry with an empty Code and
  // RemittanceInfo R. With neither a reference nor a mandate, no entry is added.
  if (inv.PaymentMeans.empty() && (!reference.empty() || !mandate.empty())) {
    TXPaymentMeans means;
    means.RemittanceInfo = reference;
    means.MandateRef = mandate;
    inv.PaymentMeans.push_back(std::move(means));
  }
}

// The VAT breakdown; the VAT point date and its code come from the first entry that has one.
void ReadCiiTaxBreakdown(Node s, TXInvoice& inv) {
  for (Node tax : FindChildren(s, "ApplicableTradeTax")) {
    TXVat v;
    v.Amount = Num(tax, "CalculatedAmount", K::Amount, "Steuerbetrag (BT-117)");
    v.Basis = Num(tax, "BasisAmount", K::Amount, "Steuerbasis (BT-116)");
    v.Category = Text(tax, "CategoryCode");
    v.Rate = Opt(tax, "RateApplicablePercent", K::Percent, "Steuersatz (BT-119)");
    v.ExemptReason = Text(tax, "ExemptionReason");
    v.ExemptCode = Text(tax, "ExemptionReasonCode");
    inv.Vats.push_back(std::move(v));
    if (!inv.TaxPointDate) {
      if (Node tp = FindChild(tax, "TaxPointDate"))
        inv.TaxPointDate = ReadCiiDate(tp, "Steuerzeitpunkt (BT-7)");
    }
    if (inv.TaxPointDateCode.empty())
      inv.TaxPointDateCode = TaxPointCodeFromDueDateType(Text(tax, "DueDateTypeCode"));
  }
}

// Payment terms (joined) and due date; the mandate of the last terms that name one.
std::string ReadCiiPaymentTerms(Node s, TXInvoice& inv) {
  std::string mandate;
  for (Node q : FindChildren(s, "SpecifiedTradePaymentTerms")) {
    // Descriptions keep a trailing line break, and CRLF is added only when the text so far does
    // not already end in '\n'. "A" then "B" gives "A\r\nB"; "A\n" then "B" gives "A\nB".
    const std::string desc = TrimKeepFinalLineBreak(NodeText(FindChild(q, "Description")));
    if (!desc.empty()) {
      if (!inv.PaymentTerms.empty() && inv.PaymentTerms.back() != '\n')
        inv.PaymentTerms += "\r\n";
      inv.PaymentTerms += desc;
    }
    if (!inv.DueDate) {
      if (Node due = FindChild(q, "DueDateDateTime"))
        inv.DueDate = ReadCiiDate(due, "Fälligkeitsdatum (BT-9)");
    }
    // A later terms group naming a mandate replaces an earlier one.
    if (std::string m = Text(q, "DirectDebitMandateID"); !m.empty())
      mandate = std::move(m);
  }
  return mandate;
}

// The totals; a tax total in the tax currency is kept apart.
void ReadCiiMonetaryTotals(Node sums, TXInvoice& inv) {
  inv.LineTotal = Num(sums, "LineTotalAmount", K::Amount, "Summe der Positionen (BT-106)");
  inv.ChargeTotal = Num(sums, "ChargeTotalAmount", K::Amount, "Summe der Zuschläge (BT-108)");
  inv.AllowanceTotal = Num(sums, "AllowanceTotalAmount", K::Amount, "Summe der Nachlässe (BT-107)");
  inv.TaxBasisTotal = Num(sums, "TaxBasisTotalAmount", K::Amount, "Gesamtbetrag netto (BT-109)");
  // When the VAT accounting currency is the invoice currency, the second total is the one in
  // the accounting currency.
  const bool sameCurrency = EqualsNoCase(inv.TaxCurrency, inv.Currency);
  bool first = true;
  // Example: Currency EUR and TaxCurrency EUR. The first EUR total goes to TaxTotal and the second
  // to TaxTotalTaxCurrency. With TaxCurrency USD, the USD total goes to the tax-currency field in
  // either order. With no TaxCurrency, every total goes to TaxTotal and the last one wins.
  for (Node tt : FindChildren(sums, "TaxTotalAmount")) {
    if (!inv.TaxCurrency.empty() && EqualsNoCase(AttrText(tt, "currencyID"), inv.TaxCurrency) &&
        (!sameCurrency || !first)) {
      inv.TaxTotalTaxCurrency = ReadNumber(tt, K::Amount, "Umsatzsteuer in Steuerwährung (BT-111)");
    } else {
      inv.TaxTotal = ReadNumber(tt, K::Amount, "Umsatzsteuer gesamt (BT-110)").value_or(Decimal());
      first = false;
    }
  }
  inv.Rounding = Num(sums, "RoundingAmount", K::Amount, "Rundungsbetrag (BT-114)");
  inv.GrandTotal = Num(sums, "GrandTotalAmount", K::Amount, "Gesamtbetrag (BT-112)");
  inv.Prepaid = Num(sums, "TotalPrepaidAmount", K::Amount, "Bereits gezahlt (BT-113)");
  inv.DuePayable = Num(sums, "DuePayableAmount", K::Amount, "Zahlbetrag (BT-115)");
}

void ReadCiiSettlement(Node s, TXInvoice& inv) {
  inv.CreditorId = Text(s, "CreditorReferenceID");
  // Both currencies must be set before ReadCiiMonetaryTotals, which sorts the tax totals by them.
  inv.TaxCurrency = Text(s, "TaxCurrencyCode");
  inv.Currency = Text(s, "InvoiceCurrencyCode");
  ReadCiiParty(FindChild(s, "PayeeTradeParty"), inv.Payee);
  ReadCiiTaxBreakdown(s, inv);
  inv.PeriodStart =
      DateAt(s, "BillingSpecifiedPeriod/StartDateTime", "Beginn des Leistungszeitraums (BT-73)");
  inv.PeriodEnd =
      DateAt(s, "BillingSpecifiedPeriod/EndDateTime", "Ende des Leistungszeitraums (BT-74)");
  for (Node ac : FindChildren(s, "SpecifiedTradeAllowanceCharge"))
    inv.AllowCharges.push_back(ReadCiiAllowCharge(ac, ""));
  // The terms are read first because they return the mandate that ReadCiiPaymentMeans copies into
  // each means group.
  ReadCiiPaymentMeans(s, ReadCiiPaymentTerms(s, inv), inv);
  ReadCiiMonetaryTotals(FindChild(s, "SpecifiedTradeSettlementHeaderMonetarySummation"), inv);
  for (Node ref : FindChildren(s, "InvoiceReferencedDocument")) {
    TXPrecedingInvoice p;
    p.Number = Text(ref, "IssuerAssignedID");
    p.Date = DateAt(ref, "FormattedIssueDateTime", "Datum der vorausgegangenen Rechnung (BT-26)");
    // A preceding invoice without a number is dropped, even when it has a date.
    if (!p.Number.empty())
      inv.Preceding.push_back(std::move(p));
  }
  inv.AccountingRef = Text(s, "ReceivableSpecifiedTradeAccountingAccount/ID");
}

} // namespace

void ReadCiiInvoice(Node root, TXInvoice& inv) {
  inv.Syntax = TXSyntax::Cii;
  ReadCiiHeader(root, inv);
  Node t = FindChild(root, "SupplyChainTradeTransaction");
  ReadCiiAgreement(FindChild(t, "ApplicableHeaderTradeAgreement"), inv);
  ReadCiiDelivery(FindChild(t, "ApplicableHeaderTradeDelivery"), inv);
  ReadCiiSettlement(FindChild(t, "ApplicableHeaderTradeSettlement"), inv);
  const std::vector<Node> lines = FindChildren(t, "IncludedSupplyChainTradeLineItem");
  inv.Lines.reserve(lines.size()); // a line is large: no spare room for 10 000 of them
  for (Node line : lines) {
    // Each line is built in place and filled through the reference, so the large line object is
    // never copied.
    inv.Lines.emplace_back();
    ReadCiiLine(line, inv.Lines.back());
  }
}

} // namespace fakturon::xml
