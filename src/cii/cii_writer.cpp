#include "cii/cii_writer.h"

#include <algorithm>

#include "base/base64.h"
#include "base/error.h"
#include "base/text.h"
#include "cii/xml_out.h"
#include "model/code_lists.h"

namespace fakturon {
namespace {

constexpr std::string_view kRootAttrs =
    "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
    "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\" "
    "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
    "ReusableAggregateBusinessInformationEntity:100\" "
    "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\"";

constexpr std::string_view kDefaultGuideline = "urn:cen.eu:en16931:2017";

enum class PartyDetail { Full, Reduced };

// An IBAN (ISO 13616) as XRechnung checks it: blanks aside, two upper-case letters, two check
// digits and up to 30 letters or digits, with the mod-97 check of the rearranged number.
bool IsIban(std::string_view text) {
  std::string iban;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32)
      iban.push_back(c);
  if (iban.size() < 4 || iban.size() > 34)
    return false;
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto alnum = [&](char c) { return upper(c) || digit(c) || (c >= 'a' && c <= 'z'); };
  if (!upper(iban[0]) || !upper(iban[1]) || !digit(iban[2]) || !digit(iban[3]))
    return false;
  int rest = 0;
  const std::string rearranged = iban.substr(4) + iban.substr(0, 4);
  for (char c : rearranged) {
    if (!alnum(c))
      return false;
    if (digit(c)) {
      rest = (rest * 10 + (c - '0')) % 97;
    } else {
      const int v = (c >= 'a' ? c - 'a' : c - 'A') + 10; // two digits
      rest = (rest * 100 + v) % 97;
    }
  }
  return rest == 1;
}

std::string Attr(std::string_view name, std::string_view value) {
  std::string a(name);
  a += "=\"";
  AppendXmlEscaped(a, value);
  a += '"';
  return a;
}

// An attribute that names a code list value, left out when there is no value.
std::string UnitAttr(std::string_view unit) {
  return unit.empty() ? std::string() : Attr("unitCode", unit);
}
std::string CurrencyAttr(std::string_view currency) {
  return currency.empty() ? std::string() : Attr("currencyID", currency);
}

// A subject code is written as "#AAI#text" in a note; CII carries it in its own element.
void WriteNote(TXmlOut& out, const std::string& note) {
  auto included = out.Element("ram:IncludedNote");
  // '#' is ASCII, so its byte position is found directly; the rule counts characters in
  // UTF-16 code units: the second '#' must be the fifth character and text must follow.
  const std::size_t second = note.size() > 5 && note[0] == '#' ? note.find('#', 1) : note.npos;
  const std::string_view view(note);
  if (second != note.npos && Utf16Length(view.substr(0, second)) == 4 && Utf16Length(view) > 5) {
    out.Leaf("ram:Content", view.substr(second + 1));
    out.Leaf("ram:SubjectCode", view.substr(1, second - 1));
  } else {
    out.Leaf("ram:Content", note);
  }
}

// Written whenever the source gives any part of it, also a subdivision alone.
void WriteAddress(TXmlOut& out, const TXAddress& a) {
  if (a.IsEmpty() && a.Subdivision.empty())
    return;
  auto address = out.Element("ram:PostalTradeAddress");
  out.Opt("ram:PostcodeCode", a.Zip);
  out.Opt("ram:LineOne", a.Line1);
  out.Opt("ram:LineTwo", a.Line2);
  out.Opt("ram:LineThree", a.Line3);
  out.Opt("ram:CityName", a.City);
  out.Opt("ram:CountryID", a.Country);
  out.Opt("ram:CountrySubDivisionName", a.Subdivision);
}

// Payee and tax representative are written when they give anything of their reduced form.
bool HasReducedParty(const TXParty& p) {
  return !p.DisplayName().empty() || !p.Ids.empty() || !p.LegalId.empty() || !p.VatId.empty() ||
         !p.Address.IsEmpty() || !p.Address.Subdivision.empty();
}

// Contact point (BG-6, BG-9), written when it has a name, a phone number or a mail address.
void WriteContact(TXmlOut& out, const TXParty& p) {
  if (p.ContactName.empty() && p.ContactPhone.empty() && p.ContactMail.empty())
    return;
  auto contact = out.Element("ram:DefinedTradeContact");
  out.Opt("ram:PersonName", p.ContactName);
  if (!p.ContactPhone.empty()) {
    auto phone = out.Element("ram:TelephoneUniversalCommunication");
    out.Leaf("ram:CompleteNumber", p.ContactPhone);
  }
  if (!p.ContactMail.empty()) {
    auto mail = out.Element("ram:EmailURIUniversalCommunication");
    out.Leaf("ram:URIID", p.ContactMail);
  }
}

// Seller and buyer are written in full; payee and tax representative carry neither legal
// information, contact, electronic address, tax number nor trading name. Identifiers without
// scheme are ram:ID, those with one ram:GlobalID (the schema wants every ram:ID first).
void WriteParty(TXmlOut& out, std::string_view tag, const TXParty& p, PartyDetail detail) {
  const bool full = detail == PartyDetail::Full;
  auto party = out.OptionalElement(tag);
  for (const TXIdentifier& id : p.Ids)
    if (id.Scheme.empty())
      out.Opt("ram:ID", id.Id);
  for (const TXIdentifier& id : p.Ids)
    if (!id.Scheme.empty())
      out.Opt("ram:GlobalID", id.Id, SchemeAttr(id.Scheme));
  out.Opt("ram:Name", p.DisplayName());
  if (full)
    out.Opt("ram:Description", p.LegalInfo);
  if (!p.LegalId.empty() || (full && !p.TradingName.empty())) {
    auto legal = out.Element("ram:SpecifiedLegalOrganization");
    if (!p.LegalId.empty())
      out.Leaf("ram:ID", p.LegalId, SchemeAttr(p.LegalScheme));
    if (full)
      out.Opt("ram:TradingBusinessName", p.TradingName);
  }
  if (full)
    WriteContact(out, p);
  WriteAddress(out, p.Address);
  if (full && !p.EndpointId.empty()) {
    auto endpoint = out.Element("ram:URIUniversalCommunication");
    out.Leaf("ram:URIID", p.EndpointId, SchemeAttr(p.EndpointScheme));
  }
  if (!p.VatId.empty()) {
    auto registration = out.Element("ram:SpecifiedTaxRegistration");
    out.Leaf("ram:ID", p.VatId, "schemeID=\"VA\"");
  }
  if (full && !p.TaxNo.empty()) {
    auto registration = out.Element("ram:SpecifiedTaxRegistration");
    out.Leaf("ram:ID", p.TaxNo, "schemeID=\"FC\"");
  }
}

// A line or an allowance or charge of category "O" (not subject to VAT) carries no rate
// (EN 16931 BR-O-05 to BR-O-07); the VAT breakdown writes its rate whenever it has one.
void WriteRate(TXmlOut& out, const std::optional<Decimal>& rate, const std::string& category) {
  if (rate && category != "O")
    out.Leaf("ram:RateApplicablePercent", CiiPercent(*rate));
}

void WriteChargeIndicator(TXmlOut& out, bool isCharge) {
  auto indicator = out.Element("ram:ChargeIndicator");
  out.Leaf("udt:Indicator", isCharge ? "true" : "false");
}

void WriteAllowanceCharge(TXmlOut& out, const TXAllowCharge& ac, bool withTaxCategory) {
  auto allowanceCharge = out.Element("ram:SpecifiedTradeAllowanceCharge");
  WriteChargeIndicator(out, ac.IsCharge);
  if (ac.Percent)
    out.Leaf("ram:CalculationPercent", CiiPercent(*ac.Percent));
  if (ac.BaseAmount)
    out.Leaf("ram:BasisAmount", CiiAmount(*ac.BaseAmount));
  out.Leaf("ram:ActualAmount", CiiAmount(ac.Amount));
  out.Opt("ram:ReasonCode", ac.ReasonCode);
  out.Opt("ram:Reason", ac.Reason);
  if (withTaxCategory) {
    auto tax = out.Element("ram:CategoryTradeTax");
    out.Leaf("ram:TypeCode", "VAT");
    out.Opt("ram:CategoryCode", ac.VatCategory);
    WriteRate(out, ac.VatRate, ac.VatCategory);
  }
}

void WritePeriod(TXmlOut& out, Date start, Date end) {
  if (!start && !end)
    return;
  auto period = out.Element("ram:BillingSpecifiedPeriod");
  if (start)
    WriteDate(out, "ram:StartDateTime", start);
  if (end)
    WriteDate(out, "ram:EndDateTime", end);
}

void WriteDocRef(TXmlOut& out, std::string_view tag, const std::string& value) {
  if (value.empty())
    return;
  auto reference = out.Element(tag);
  out.Leaf("ram:IssuerAssignedID", value);
}

// Reference to an invoiced object (type 130), on the document or on a line.
void WriteObjectRef(TXmlOut& out, const std::string& id, const std::string& scheme) {
  auto reference = out.Element("ram:AdditionalReferencedDocument");
  out.Leaf("ram:IssuerAssignedID", id);
  out.Leaf("ram:TypeCode", "130");
  out.Opt("ram:ReferenceTypeCode", scheme);
}

// BG-25 line identifier and note (BT-126, BT-127).
void WriteLineDocument(TXmlOut& out, const TXLine& l) {
  auto document = out.Element("ram:AssociatedDocumentLineDocument");
  out.Opt("ram:LineID", l.Id);
  if (!l.Note.empty()) {
    auto note = out.Element("ram:IncludedNote");
    out.Leaf("ram:Content", l.Note);
  }
}

// BG-31 item information: identifiers, name, description, attributes, classifications, origin.
void WriteLineProduct(TXmlOut& out, const TXLine& l) {
  auto product = out.OptionalElement("ram:SpecifiedTradeProduct");
  if (!l.StdItemId.empty())
    out.Leaf("ram:GlobalID", l.StdItemId, SchemeAttr(l.StdItemScheme));
  out.Opt("ram:SellerAssignedID", l.SellerItemId);
  out.Opt("ram:BuyerAssignedID", l.BuyerItemId);
  out.Opt("ram:Name", l.Name);
  out.Opt("ram:Description", l.Description);
  for (const TXAttribute& a : l.Attributes) {
    auto characteristic = out.Element("ram:ApplicableProductCharacteristic");
    out.Leaf("ram:Description", a.Name);
    out.Leaf("ram:Value", a.Value);
  }
  for (const TXAttribute& c : l.ClassCodes) {
    auto classification = out.Element("ram:DesignatedProductClassification");
    std::string attrs;
    if (!c.Name.empty())
      attrs = Attr("listID", c.Name);
    if (!c.ListVersion.empty()) {
      if (!attrs.empty())
        attrs += ' ';
      attrs += Attr("listVersionID", c.ListVersion);
    }
    out.Leaf("ram:ClassCode", c.Value, attrs);
  }
  if (!l.OriginCountry.empty()) {
    auto origin = out.Element("ram:OriginTradeCountry");
    out.Leaf("ram:ID", l.OriginCountry);
  }
}

// BG-29 price details with the order line reference (BT-132).
void WriteLineAgreement(TXmlOut& out, const TXLine& l) {
  auto agreement = out.Element("ram:SpecifiedLineTradeAgreement");
  if (!l.OrderLineRef.empty()) {
    auto order = out.Element("ram:BuyerOrderReferencedDocument");
    out.Leaf("ram:LineID", l.OrderLineRef);
  }
  const std::string baseUnit =
      UnitAttr(l.BaseQuantityUnit.empty() ? l.UnitCode : l.BaseQuantityUnit);
  // A price discount without gross price was taken from net price plus discount: written so,
  // the discount has its place.
  if (const std::optional<Decimal> gross = l.GrossPriceOrDerived()) {
    auto grossPrice = out.Element("ram:GrossPriceProductTradePrice");
    out.Leaf("ram:ChargeAmount", CiiPrice(*gross));
    if (l.BaseQuantity)
      out.Leaf("ram:BasisQuantity", CiiQuantity(*l.BaseQuantity), baseUnit);
    if (l.PriceDiscount) {
      auto discount = out.Element("ram:AppliedTradeAllowanceCharge");
      WriteChargeIndicator(out, false);
      out.Leaf("ram:ActualAmount", CiiPrice(*l.PriceDiscount));
    }
  }
  auto netPrice = out.Element("ram:NetPriceProductTradePrice");
  out.Leaf("ram:ChargeAmount", CiiPrice(l.NetPrice));
  if (l.BaseQuantity)
    out.Leaf("ram:BasisQuantity", CiiQuantity(*l.BaseQuantity), baseUnit);
}

// VAT (BG-30), period (BG-26), allowances and charges (BG-27, BG-28), the line amount (BT-131),
// the object identifier (BT-128) and the buyer's accounting reference (BT-133).
void WriteLineSettlement(TXmlOut& out, const TXLine& l) {
  auto settlement = out.Element("ram:SpecifiedLineTradeSettlement");
  {
    auto tax = out.Element("ram:ApplicableTradeTax");
    out.Leaf("ram:TypeCode", "VAT");
    out.Opt("ram:CategoryCode", l.VatCategory);
    WriteRate(out, l.VatRate, l.VatCategory);
  }
  WritePeriod(out, l.PeriodStart, l.PeriodEnd);
  for (const TXAllowCharge& ac : l.AllowCharges)
    WriteAllowanceCharge(out, ac, false);
  {
    auto summation = out.Element("ram:SpecifiedTradeSettlementLineMonetarySummation");
    out.Leaf("ram:LineTotalAmount", CiiAmount(l.LineTotal));
  }
  if (!l.ObjectId.empty())
    WriteObjectRef(out, l.ObjectId, l.ObjectScheme);
  if (!l.AccountingRef.empty()) {
    auto account = out.Element("ram:ReceivableSpecifiedTradeAccountingAccount");
    out.Leaf("ram:ID", l.AccountingRef);
  }
}

void WriteLine(TXmlOut& out, const TXLine& l) {
  auto item = out.Element("ram:IncludedSupplyChainTradeLineItem");
  WriteLineDocument(out, l);
  WriteLineProduct(out, l);
  WriteLineAgreement(out, l);
  {
    auto delivery = out.Element("ram:SpecifiedLineTradeDelivery");
    out.Leaf("ram:BilledQuantity", CiiQuantity(l.Quantity), UnitAttr(l.UnitCode));
  }
  WriteLineSettlement(out, l);
}

// A supporting document (BG-24); base64 is a buffer reused from one attachment to the next.
void WriteAttachment(TXmlOut& out, const TXAttachment& a, std::string& base64) {
  auto reference = out.Element("ram:AdditionalReferencedDocument");
  out.Opt("ram:IssuerAssignedID", a.Id);
  out.Opt("ram:URIID", a.Uri);
  out.Leaf("ram:TypeCode", a.TypeCode.empty() ? std::string_view("916") : a.TypeCode);
  out.Opt("ram:Name", a.Description);
  if (a.Data.empty())
    return;
  std::string attrs = a.MimeType.empty() ? std::string() : Attr("mimeCode", a.MimeType);
  if (!a.FileName.empty()) {
    if (!attrs.empty())
      attrs += ' ';
    attrs += Attr("filename", a.FileName);
  }
  base64.clear();
  AppendBase64(base64, a.Data);
  out.Leaf("ram:AttachmentBinaryObject", base64, attrs);
}

void WriteAgreement(TXmlOut& out, const TXInvoice& inv) {
  auto agreement = out.Element("ram:ApplicableHeaderTradeAgreement");
  out.Opt("ram:BuyerReference", inv.BuyerReference);
  WriteParty(out, "ram:SellerTradeParty", inv.Seller, PartyDetail::Full);
  WriteParty(out, "ram:BuyerTradeParty", inv.Buyer, PartyDetail::Full);
  if (HasReducedParty(inv.TaxRep))
    WriteParty(out, "ram:SellerTaxRepresentativeTradeParty", inv.TaxRep, PartyDetail::Reduced);
  WriteDocRef(out, "ram:SellerOrderReferencedDocument", inv.SalesOrderRef);
  WriteDocRef(out, "ram:BuyerOrderReferencedDocument", inv.OrderRef);
  WriteDocRef(out, "ram:ContractReferencedDocument", inv.ContractRef);
  std::string base64;
  for (const TXAttachment& a : inv.Attachments)
    WriteAttachment(out, a, base64);
  if (!inv.TenderRef.empty()) {
    auto tender = out.Element("ram:AdditionalReferencedDocument");
    out.Leaf("ram:IssuerAssignedID", inv.TenderRef);
    out.Leaf("ram:TypeCode", "50");
  }
  if (!inv.ObjectRef.empty())
    WriteObjectRef(out, inv.ObjectRef, inv.ObjectScheme);
  if (!inv.ProjectRef.empty()) {
    auto project = out.Element("ram:SpecifiedProcuringProject");
    out.Leaf("ram:ID", inv.ProjectRef);
    out.Leaf("ram:Name", inv.ProjectName.empty() ? std::string_view("Projekt") : inv.ProjectName);
  }
}

void WriteDelivery(TXmlOut& out, const TXInvoice& inv) {
  auto delivery = out.Element("ram:ApplicableHeaderTradeDelivery");
  if (!inv.DeliveryName.empty() || !inv.DeliveryLocationId.empty() ||
      !inv.DeliveryAddress.IsEmpty() || !inv.DeliveryAddress.Subdivision.empty()) {
    auto shipTo = out.Element("ram:ShipToTradeParty");
    if (!inv.DeliveryLocationId.empty()) {
      if (!inv.DeliveryLocationScheme.empty())
        out.Leaf("ram:GlobalID", inv.DeliveryLocationId, SchemeAttr(inv.DeliveryLocationScheme));
      else
        out.Leaf("ram:ID", inv.DeliveryLocationId);
    }
    out.Opt("ram:Name", inv.DeliveryName);
    WriteAddress(out, inv.DeliveryAddress);
  }
  if (inv.DeliveryDate) {
    auto event = out.Element("ram:ActualDeliverySupplyChainEvent");
    WriteDate(out, "ram:OccurrenceDateTime", inv.DeliveryDate);
  }
  WriteDocRef(out, "ram:DespatchAdviceReferencedDocument", inv.DespatchAdviceRef);
  WriteDocRef(out, "ram:ReceivingAdviceReferencedDocument", inv.ReceivingAdviceRef);
}

bool HasMeansGroup(const TXPaymentMeans& m) {
  return !m.Code.empty() || !m.Text.empty() || !m.CardPan.empty() || !m.DebitedAccount.empty() ||
         (m.Account && (!m.Account->Iban.empty() || !m.Account->Name.empty()));
}

// The account to pay to (BG-17), written when it has an identifier or a name.
void WriteCreditorAccount(TXmlOut& out, const TXAccount& acc) {
  if (acc.Iban.empty() && acc.Name.empty())
    return;
  // EN 16931 binds an account identifier that is no IBAN to the proprietary identifier,
  // which the schema places after the account name.
  const bool iban = IsIban(acc.Iban);
  auto account = out.Element("ram:PayeePartyCreditorFinancialAccount");
  if (iban)
    out.Leaf("ram:IBANID", acc.Iban);
  out.Opt("ram:AccountName", acc.Name);
  if (!iban)
    out.Opt("ram:ProprietaryID", acc.Iban);
}

// One payment instruction with its card, debited account and account; the text only when it
// is the one text the plan writes.
void WriteMeans(TXmlOut& out, const TXPaymentMeans& m, const std::string& planText) {
  auto means = out.Element("ram:SpecifiedTradeSettlementPaymentMeans");
  out.Opt("ram:TypeCode", m.Code);
  if (m.Text == planText)
    out.Opt("ram:Information", m.Text);
  if (!m.CardPan.empty()) {
    auto card = out.Element("ram:ApplicableTradeSettlementFinancialCard");
    out.Leaf("ram:ID", m.CardPan);
    out.Opt("ram:CardholderName", m.CardHolder);
  }
  if (!m.DebitedAccount.empty()) {
    auto debited = out.Element("ram:PayerPartyDebtorFinancialAccount");
    out.Leaf("ram:IBANID", m.DebitedAccount);
  }
  if (m.Account)
    WriteCreditorAccount(out, *m.Account);
  if (m.Account && !m.Account->Bic.empty()) {
    auto institution = out.Element("ram:PayeeSpecifiedCreditorFinancialInstitution");
    out.Leaf("ram:BICID", m.Account->Bic);
  }
}

// Each payment instruction the plan writes, with its own text, card, debited account and
// account.
void WritePaymentMeans(TXmlOut& out, const TXInvoice& inv, const TCiiPaymentPlan& plan) {
  for (std::size_t i : plan.Written)
    WriteMeans(out, inv.PaymentMeans[i], plan.Text);
}

// The VAT point date (BT-7) and its code (BT-8) belong to the document; CII carries each once,
// in the first breakdown entry (CII-SR-461, CII-SR-462).
void WriteVatBreakdown(TXmlOut& out, const TXInvoice& inv) {
  bool first = true;
  for (const TXVat& v : inv.Vats) {
    auto tax = out.Element("ram:ApplicableTradeTax");
    out.Leaf("ram:CalculatedAmount", CiiAmount(v.Amount));
    out.Leaf("ram:TypeCode", "VAT");
    out.Opt("ram:ExemptionReason", v.ExemptReason);
    out.Leaf("ram:BasisAmount", CiiAmount(v.Basis));
    out.Opt("ram:CategoryCode", v.Category);
    out.Opt("ram:ExemptionReasonCode", v.ExemptCode);
    if (first && inv.TaxPointDate) {
      auto taxPoint = out.Element("ram:TaxPointDate");
      out.Leaf("udt:DateString", CiiDateText(inv.TaxPointDate), "format=\"102\"");
    }
    if (first)
      out.Opt("ram:DueDateTypeCode", DueDateTypeCodeOf(inv.TaxPointDateCode));
    if (v.Rate)
      out.Leaf("ram:RateApplicablePercent", CiiPercent(*v.Rate));
    first = false;
  }
}

void WriteTotals(TXmlOut& out, const TXInvoice& inv) {
  bool anyCharge = false, anyAllowance = false;
  for (const TXAllowCharge& ac : inv.AllowCharges)
    (ac.IsCharge ? anyCharge : anyAllowance) = true;
  auto summation = out.Element("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  out.Leaf("ram:LineTotalAmount", CiiAmount(inv.LineTotal));
  if (!inv.ChargeTotal.IsZero() || anyCharge)
    out.Leaf("ram:ChargeTotalAmount", CiiAmount(inv.ChargeTotal));
  if (!inv.AllowanceTotal.IsZero() || anyAllowance)
    out.Leaf("ram:AllowanceTotalAmount", CiiAmount(inv.AllowanceTotal));
  out.Leaf("ram:TaxBasisTotalAmount", CiiAmount(inv.TaxBasisTotal));
  out.Leaf("ram:TaxTotalAmount", CiiAmount(inv.TaxTotal), CurrencyAttr(inv.Currency));
  if (inv.TaxTotalTaxCurrency)
    out.Leaf("ram:TaxTotalAmount", CiiAmount(*inv.TaxTotalTaxCurrency),
             CurrencyAttr(inv.TaxCurrency));
  if (!inv.Rounding.IsZero())
    out.Leaf("ram:RoundingAmount", CiiAmount(inv.Rounding));
  out.Leaf("ram:GrandTotalAmount", CiiAmount(inv.GrandTotal));
  if (!inv.Prepaid.IsZero())
    out.Leaf("ram:TotalPrepaidAmount", CiiAmount(inv.Prepaid));
  out.Leaf("ram:DuePayableAmount", CiiAmount(inv.DuePayable));
}

// Payment terms (BT-20), due date (BT-9) and the mandate reference (BT-89).
void WritePaymentTerms(TXmlOut& out, const TXInvoice& inv, const std::string& mandate) {
  if (inv.PaymentTerms.empty() && !inv.DueDate && mandate.empty())
    return;
  auto terms = out.Element("ram:SpecifiedTradePaymentTerms");
  // Written as it stands: XRechnung requires the line break after each Skonto line.
  if (!IsBlank(inv.PaymentTerms))
    out.Leaf("ram:Description", inv.PaymentTerms);
  if (inv.DueDate)
    WriteDate(out, "ram:DueDateDateTime", inv.DueDate);
  out.Opt("ram:DirectDebitMandateID", mandate);
}

// CII D16B allows a single preceding invoice reference (BG-3) here: the first one.
void WritePrecedingInvoice(TXmlOut& out, const TXInvoice& inv) {
  if (inv.Preceding.empty())
    return;
  const TXPrecedingInvoice& p = inv.Preceding.front();
  auto reference = out.Element("ram:InvoiceReferencedDocument");
  out.Leaf("ram:IssuerAssignedID", p.Number);
  if (p.Date) {
    auto issued = out.Element("ram:FormattedIssueDateTime");
    out.Leaf("qdt:DateTimeString", CiiDateText(p.Date), "format=\"102\"");
  }
}

void WriteSettlement(TXmlOut& out, const TXInvoice& inv) {
  const TCiiPaymentPlan plan = PlanCiiPayment(inv);
  auto settlement = out.Element("ram:ApplicableHeaderTradeSettlement");
  out.Opt("ram:CreditorReferenceID", inv.CreditorId);
  out.Opt("ram:PaymentReference", plan.Reference);
  out.Opt("ram:TaxCurrencyCode", inv.TaxCurrency);
  out.Opt("ram:InvoiceCurrencyCode", inv.Currency);
  if (HasReducedParty(inv.Payee))
    WriteParty(out, "ram:PayeeTradeParty", inv.Payee, PartyDetail::Reduced);
  WritePaymentMeans(out, inv, plan);
  WriteVatBreakdown(out, inv);
  WritePeriod(out, inv.PeriodStart, inv.PeriodEnd);
  for (const TXAllowCharge& ac : inv.AllowCharges)
    WriteAllowanceCharge(out, ac, true);
  WritePaymentTerms(out, inv, plan.Mandate);
  WriteTotals(out, inv);
  WritePrecedingInvoice(out, inv);
  if (!inv.AccountingRef.empty()) {
    auto account = out.Element("ram:ReceivableSpecifiedTradeAccountingAccount");
    out.Leaf("ram:ID", inv.AccountingRef);
  }
}

// Business process (BT-23) and specification identifier (BT-24).
void WriteContext(TXmlOut& out, const TXInvoice& inv) {
  auto context = out.Element("rsm:ExchangedDocumentContext");
  if (!inv.ProcessId.empty()) {
    auto process = out.Element("ram:BusinessProcessSpecifiedDocumentContextParameter");
    out.Leaf("ram:ID", inv.ProcessId);
  }
  auto guideline = out.Element("ram:GuidelineSpecifiedDocumentContextParameter");
  out.Leaf("ram:ID",
           inv.CustomizationId.empty() ? kDefaultGuideline : std::string_view(inv.CustomizationId));
}

// Number (BT-1), type code (BT-3), issue date (BT-2) and notes (BG-1).
void WriteExchangedDocument(TXmlOut& out, const TXInvoice& inv) {
  auto document = out.Element("rsm:ExchangedDocument");
  out.Leaf("ram:ID", inv.Number);
  // Without a type code the document kind decides: a UBL credit note read as an invoice would
  // turn the direction of the money round.
  out.Leaf("ram:TypeCode", !inv.TypeCode.empty()    ? std::string_view(inv.TypeCode)
                           : inv.CreditNoteDocument ? std::string_view("381")
                                                    : std::string_view("380"));
  WriteDate(out, "ram:IssueDateTime", inv.IssueDate);
  for (const std::string& note : inv.Notes)
    WriteNote(out, note);
}

void WriteDocument(TXmlOut& out, const TXInvoice& inv) {
  out.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  auto root = out.Element("rsm:CrossIndustryInvoice", kRootAttrs);
  WriteContext(out, inv);
  WriteExchangedDocument(out, inv);
  auto transaction = out.Element("rsm:SupplyChainTradeTransaction");
  for (const TXLine& line : inv.Lines)
    WriteLine(out, line);
  WriteAgreement(out, inv);
  WriteDelivery(out, inv);
  WriteSettlement(out, inv);
}

// A generous guess of the document size, so that the buffer does not grow while it is
// written: the markup of a fully filled group plus the text it carries. Reserved space that
// is never written costs no memory pages.
std::size_t EstimatedSize(const TXInvoice& inv) {
  std::size_t size = 16384 + inv.PaymentTerms.size();
  for (const std::string& note : inv.Notes)
    size += 128 + note.size();
  for (const TXAttachment& a : inv.Attachments)
    size += 512 + a.Data.size() / 3 * 4 + a.Id.size() + a.Description.size() + a.Uri.size();
  size += inv.AllowCharges.size() * 1024 + inv.Vats.size() * 768 + inv.PaymentMeans.size() * 768 +
          inv.Preceding.size() * 256;
  for (const TXLine& l : inv.Lines) {
    size += 4096 + l.Note.size() + l.Name.size() + l.Description.size() +
            l.AllowCharges.size() * 768 + (l.Attributes.size() + l.ClassCodes.size()) * 256;
    for (const TXAllowCharge& ac : l.AllowCharges)
      size += ac.Reason.size();
    for (const TXAttribute& a : l.Attributes)
      size += a.Name.size() + a.Value.size();
  }
  return size;
}

} // namespace

TCiiPaymentPlan PlanCiiPayment(const TXInvoice& inv) {
  TCiiPaymentPlan plan;
  auto addDistinct = [](std::vector<std::string>& list, const std::string& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
      list.push_back(value);
  };
  std::vector<std::string> references, mandates;
  // The code of the first instruction that has a group of its own (an instruction read from
  // CII may hold nothing but the document's payment reference or mandate).
  const auto lead = std::find_if(inv.PaymentMeans.begin(), inv.PaymentMeans.end(), HasMeansGroup);
  for (std::size_t i = 0; i < inv.PaymentMeans.size(); ++i) {
    const TXPaymentMeans& m = inv.PaymentMeans[i];
    addDistinct(references, m.RemittanceInfo);
    addDistinct(mandates, m.MandateRef);
    if (!HasMeansGroup(m))
      continue;
    if (m.Code != lead->Code) {
      plan.LeftOut.push_back(i);
      continue;
    }
    plan.Written.push_back(i);
    if (plan.Text.empty())
      plan.Text = m.Text;
    else if (m.Text != plan.Text)
      addDistinct(plan.TextsLeftOut, m.Text);
  }
  if (!references.empty()) {
    plan.Reference = references.front();
    plan.ReferencesLeftOut.assign(references.begin() + 1, references.end());
  }
  if (!mandates.empty()) {
    plan.Mandate = mandates.front();
    plan.MandatesLeftOut.assign(mandates.begin() + 1, mandates.end());
  }
  return plan;
}

std::string BuildCiiText(const TXInvoice& inv) {
  // The schema requires the issue date; a made-up one would be worse than none.
  if (!inv.IssueDate)
    throw Error("Das Rechnungsdatum (BT-2) fehlt; ohne es kann keine gültige CII-Datei "
                "geschrieben werden.");
  TXmlOut out;
  out.Reserve(EstimatedSize(inv));
  WriteDocument(out, inv);
  return out.TakeText();
}

Bytes BuildCiiXml(const TXInvoice& inv) {
  return ToBytes(BuildCiiText(inv));
}

} // namespace fakturon
