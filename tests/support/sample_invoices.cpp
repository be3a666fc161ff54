/*
 * Builds invoice models and XML texts for tests. MinimalInvoice, SimpleInvoice and FullInvoice are
 * fixed invoices, and FullInvoice starts from MinimalInvoice. InvoiceWithLines starts from
 * SimpleInvoice and replaces its lines with generated ones of one SampleLine kind, then recomputes
 * every total from them. DetailedLine in turn copies SimpleInvoice's first line. UblDoc and CiiDoc
 * wrap a body in the root element and namespace declarations of their syntax, and the other XML
 * helpers build bodies or edit a finished UBL text.
 */
#include "support/sample_invoices.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/bytes.h"
#include "support/decimal_literal.h"

namespace fakturon::test {
namespace {

using namespace literals;

// The street, building, floor and city texts carry the tag, so each party's address can be told
// apart, e.g. "Seller City" and "Buyer City". Postcode, region and country are the same for every
// tag.
TXAddress Address(const std::string& tag) {
  return TXAddress{tag + " Street 1",
                   tag + " Building",
                   tag + " Floor 3",
                   "12345",
                   tag + " City",
                   "Bavaria",
                   "DE"};
}

// A party with every field filled, the texts derived from the tag.
TXParty FullParty(const std::string& tag) {
  TXParty p;
  // Two identifiers have an empty second field and one has a scheme code, so both forms appear.
  p.Ids = {{tag + "-ID-1", ""}, {tag + "-ID-2", ""}, {"4000001000005", "0088"}};
  p.Name = tag + " GmbH";
  p.TradingName = tag + " Shop";
  p.LegalId = "HRB 1234";
  p.LegalScheme = "0002";
  p.LegalInfo = "Sitz München, AG München";
  p.VatId = "DE123456789";
  p.TaxNo = "201/113/40209";
  p.EndpointId = tag + "@example.com";
  p.EndpointScheme = "EM";
  p.Address = Address(tag);
  p.ContactName = tag + " Contact";
  p.ContactPhone = "+49 89 1234";
  p.ContactMail = tag + ".contact@example.com";
  return p;
}

TXAllowCharge FullAllowCharge(bool charge, Decimal amount, bool withVat) {
  TXAllowCharge ac;
  ac.IsCharge = charge;
  ac.Amount = amount;
  // Base and percent agree with the amount: 10 % of ten times the amount is the amount itself,
  // e.g. amount 5 gives base 50.
  ac.BaseAmount = amount * 10_d;
  ac.Percent = 10_d;
  ac.Reason = charge ? "Fracht" : "Rabatt";
  ac.ReasonCode = charge ? "FC" : "95";
  // Only the document-level allowance and charge of FullInvoice get a VAT category and rate.
  // FullInvoiceLine passes false for both of its own.
  if (withVat) {
    ac.VatCategory = "S";
    ac.VatRate = 19_d;
  }
  return ac;
}

// A line of FullInvoice(): every field filled, the texts derived from the number.
TXLine FullInvoiceLine(int n) {
  TXLine l;
  const std::string id = std::to_string(n);
  l.Id = id;
  l.Note = "Line note " + id;
  l.Name = "Item " + id;
  l.Description = "Description of item " + id;
  l.SellerItemId = "S-" + id;
  l.BuyerItemId = "B-" + id;
  l.StdItemId = "0400000000000" + id;
  l.StdItemScheme = "0160";
  l.OriginCountry = "DE";
  l.ObjectId = "OBJ-" + id;
  l.ObjectScheme = "AAB";
  l.OrderLineRef = "PO-L" + id;
  l.AccountingRef = "ACC-L" + id;
  l.ClassCodes = {{"STI", "12345", "2.1"}, {"", "no-list"}};
  // The prices agree: gross 11.125 less the discount of 1 is the net 10.125. Then 2.5 × 10.125 =
  // 25.3125, which is 25.31 to the cent.
  l.Quantity = 2.5_d;
  l.UnitCode = "H87";
  l.NetPrice = 10.125_d;
  l.GrossPrice = 11.125_d;
  l.PriceDiscount = 1_d;
  l.BaseQuantity = 1_d;
  l.BaseQuantityUnit = "C62";
  l.LineTotal = 25.31_d;
  l.VatCategory = "S";
  l.VatRate = 19_d;
  l.PeriodStart = Date::FromYmd(2024, 1, 1);
  l.PeriodEnd = Date::FromYmd(2024, 1, 31);
  // One allowance of 1 and one charge of 2, both without VAT.
  l.AllowCharges = {FullAllowCharge(false, 1_d, false), FullAllowCharge(true, 2_d, false)};
  // The second attribute has an empty value.
  l.Attributes = {{"Farbe", "rot"}, {"Größe", ""}};
  return l;
}

// Standard rate, set through assign: assigning "S" trips a false -Wrestrict of GCC 12 at -O3.
void StandardRate(TXLine& l) {
  l.VatCategory.assign(1, 'S');
  l.VatRate = 19_d;
}

TXLine TypicalLine(int n) {
  TXLine l;
  l.Id = std::to_string(n);
  l.Name = fmt::format("Artikel {}", n);
  l.SellerItemId = fmt::format("ART-{}", n);
  // Quantities cycle through 1 to 7: n = 6 gives 7 and n = 7 gives 1. The total is the exact
  // product, e.g. n = 2 gives 3 × 12.35 = 37.05.
  l.Quantity = Decimal::FromInt(1 + n % 7);
  l.UnitCode = "C62";
  l.NetPrice = 12.35_d;
  l.LineTotal = l.Quantity * l.NetPrice;
  StandardRate(l);
  return l;
}

TXLine FullLine(int n) {
  TXLine l;
  l.Id = std::to_string(n);
  l.Note = "Lieferung gemäß Rahmenvertrag <2024>";
  l.Name = fmt::format("Artikel {}", n);
  l.Description = "Schrauben M8 × 40, verzinkt, Packung zu 100 Stück";
  l.SellerItemId = fmt::format("ART-{}", n);
  // The number is padded to six digits: n = 42 gives 4000001000042.
  l.StdItemId = fmt::format("4000001{:06}", n);
  l.StdItemScheme = "0160";
  l.ClassCodes = {{"STI", "31161500"}};
  l.Attributes = {{"Farbe", "silber"}, {"Norm", "DIN 933"}};
  // For n = 1 the quantity is 3.5, and the total is 3.5 × 12.3456 − 1.5 = 41.7096, with four
  // decimals and no rounding.
  l.Quantity = 2.5_d + Decimal::FromInt(n % 7);
  l.UnitCode = "C62";
  l.NetPrice = 12.3456_d;
  l.GrossPrice = 13.3456_d;
  l.PriceDiscount = 1_d;
  l.BaseQuantity = 1_d;
  l.LineTotal = l.Quantity * l.NetPrice - 1.5_d;
  StandardRate(l);
  l.PeriodStart = Date::FromYmd(2024, 1, 1);
  l.PeriodEnd = Date::FromYmd(2024, 1, 31);
  // The only allowance is the 1.5 subtracted from the line total above.
  l.AllowCharges = {TXAllowCharge{false, 1.5_d, std::nullopt, std::nullopt, "Mengenrabatt", "95",
                                  "", std::nullopt}};
  return l;
}

TXLine WrappingLine(int n) {
  TXLine l;
  l.Id = std::to_string(n);
  l.Name = fmt::format("Artikel {} mit einer Bezeichnung, die über zwei Zeilen umbrechen kann", n);
  l.Description = "Beschreibung mit einigen Wörtern, die im Feld umbricht und grau erscheint.";
  l.SellerItemId = fmt::format("A-{}", n);
  l.Attributes = {{"Farbe", "blau"}};
  l.Quantity = 3_d;
  l.UnitCode = "C62";
  l.NetPrice = 12.5_d;
  // Equals 3 × 12.5.
  l.LineTotal = 37.5_d;
  StandardRate(l);
  return l;
}

TXLine DetailedLine(int n) {
  // Quantity, unit, price, total and VAT stay those of SimpleInvoice's line (10 × 100 = 1000 at 19
  // %). Only texts, an allowance and a note change.
  TXLine l = SimpleInvoice().Lines.front();
  // Three-digit ids: n = 7 gives P-007.
  l.Id = fmt::format("P-{:03}", n);
  l.Name = fmt::format("Leistungsposition {} mit einer recht ausführlichen Bezeichnung, die "
                       "umbricht",
                       n);
  l.Description = "Beschreibung der Leistung mit mehreren Sätzen. Sie ist so lang, dass sie "
                  "im Feld der Beschreibung über zwei Zeilen läuft und umbricht.";
  l.Attributes = {{"Farbe", "blau"}, {"Größe", "XL"}};
  TXAllowCharge ac;
  ac.Amount = 10_d;
  ac.ReasonCode = "95";
  ac.Percent = 1_d;
  // 1 % of the base 1000 is the amount 10.
  ac.BaseAmount = 1000_d;
  l.AllowCharges = {ac};
  l.Note = "Zeilennotiz";
  return l;
}

TXLine GeneratedLine(int n, SampleLine kind) {
  switch (kind) {
  case SampleLine::Typical:
    return TypicalLine(n);
  case SampleLine::Full:
    return FullLine(n);
  case SampleLine::Wrapping:
    return WrappingLine(n);
  case SampleLine::Detailed:
    return DetailedLine(n);
  }
  // Reached only for a kind value that matches none of the cases, which falls back to a typical
  // line.
  return TypicalLine(n);
}

} // namespace

// Only number, type code, issue date and currency are set. Every other field keeps its default.
TXInvoice MinimalInvoice() {
  TXInvoice inv;
  inv.Number = "R-1";
  inv.TypeCode = "380";
  inv.IssueDate = Date::FromYmd(2024, 3, 5);
  inv.Currency = "EUR";
  return inv;
}

// The totals agree: one line of 10 × 100 = 1000, VAT of 19 % = 190, and 1190 grand total and due,
// with nothing prepaid.
TXInvoice SimpleInvoice() {
  TXInvoice inv;
  inv.Syntax = TXSyntax::Ubl;
  inv.SourceFile = "/tmp/in/rechnung-4711.xml";
  inv.CustomizationId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  inv.ProcessId = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  inv.Number = "4711";
  inv.TypeCode = "380";
  inv.IssueDate = Date::FromYmd(2024, 3, 5);
  inv.Currency = "EUR";
  inv.BuyerReference = "04011000-12345-67";

  TXParty& s = inv.Seller;
  s.Name = "Muster GmbH";
  s.Address = {"Hauptstraße 1", "", "", "10115", "Berlin", "", "DE"};
  s.ContactName = "Erika Muster";
  s.ContactPhone = "030 123456";
  s.ContactMail = "rechnung@muster.de";
  s.VatId = "DE123456789";
  s.EndpointId = "rechnung@muster.de";
  s.EndpointScheme = "EM";

  TXParty& b = inv.Buyer;
  b.Name = "Beispiel AG";
  b.Address = {"Marktplatz 5", "", "", "80331", "München", "", "DE"};

  TXLine l;
  l.Id = "1";
  l.Name = "Beratung";
  l.Quantity = 10_d;
  l.UnitCode = "HUR";
  l.NetPrice = 100_d;
  l.LineTotal = 1000_d;
  l.VatCategory = "S";
  l.VatRate = 19_d;
  inv.Lines.push_back(l);

  TXVat v;
  v.Category = "S";
  v.Rate = 19_d;
  v.Basis = 1000_d;
  v.Amount = 190_d;
  inv.Vats.push_back(v);

  inv.LineTotal = 1000_d;
  inv.TaxBasisTotal = 1000_d;
  inv.TaxTotal = 190_d;
  inv.GrandTotal = 1190_d;
  inv.DuePayable = 1190_d;
  TXPaymentMeans means;
  means.Code = "58";
  means.Account = TXAccount{"DE02120300000000202051", "Muster GmbH", "BYLADEM1001"};
  inv.PaymentMeans.push_back(means);
  return inv;
}

TXInvoice FullInvoice() {
  TXInvoice inv = MinimalInvoice();
  inv.CustomizationId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  inv.ProcessId = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  inv.DueDate = Date::FromYmd(2024, 4, 4);
  inv.TaxPointDate = Date::FromYmd(2024, 3, 1);
  inv.TaxCurrency = "USD";
  inv.BuyerReference = "04011000-12345-34";
  inv.OrderRef = "PO-77";
  inv.SalesOrderRef = "SO-88";
  inv.ContractRef = "C-2024-1";
  inv.ProjectRef = "P-9";
  inv.ProjectName = "Neubau";
  inv.ReceivingAdviceRef = "RA-1";
  inv.DespatchAdviceRef = "DA-1";
  inv.TenderRef = "Lot 3";
  inv.ObjectRef = "OBJ-HEAD";
  inv.ObjectScheme = "AAB";
  inv.AccountingRef = "4711";
  // The first note carries a code for StripNoteCode to remove. The second contains characters that
  // XML must escape.
  inv.Notes = {"#AAI#Allgemeine Hinweise", "Zweite Notiz <mit> \"Zeichen\" & 'mehr'"};
  inv.Preceding = {{"R-0", Date::FromYmd(2023, 12, 1)}};
  inv.Seller = FullParty("Seller");
  inv.Buyer = FullParty("Buyer");
  inv.Payee = FullParty("Payee");
  inv.TaxRep = FullParty("TaxRep");
  inv.DeliveryName = "Lager Nord";
  inv.DeliveryLocationId = "4000001000012";
  inv.DeliveryLocationScheme = "0088";
  inv.DeliveryAddress = Address("Delivery");
  inv.DeliveryDate = Date::FromYmd(2024, 2, 28);
  inv.PeriodStart = Date::FromYmd(2024, 1, 1);
  inv.PeriodEnd = Date::FromYmd(2024, 1, 31);
  // Two instructions of one code: the first with every field, the second with an account.
  TXPaymentMeans first;
  first.Code = "58";
  first.Text = "SEPA-Überweisung";
  first.RemittanceInfo = "R-1 Kunde 42";
  first.Account = TXAccount{"DE02120300000000202051", "Seller GmbH", "BYLADEM1001"};
  first.CardPan = "1234";
  first.CardHolder = "Max Muster";
  first.MandateRef = "MANDATE-1";
  first.DebitedAccount = "DE75512108001245126199";
  TXPaymentMeans second;
  second.Code = "58";
  second.Account = TXAccount{"DE02500105170137075030", "", ""};
  inv.PaymentMeans = {first, second};
  inv.CreditorId = "DE98ZZZ09999999999";
  inv.PaymentTerms = "Zahlbar innerhalb von 30 Tagen";
  inv.AllowCharges = {FullAllowCharge(false, 5_d, true), FullAllowCharge(true, 7.5_d, true)};
  // The VAT bases 100 and 50 sum to the line total of 150. The exempt entry carries a reason text
  // and code.
  inv.Vats = {{"S", 19_d, 100_d, 19_d, "", ""},
              {"E", 0_d, 50_d, 0_d, "Steuerbefreit", "VATEX-EU-79-C"}};
  inv.Lines = {FullInvoiceLine(1), FullInvoiceLine(2)};
  inv.LineTotal = 150_d;
  inv.AllowanceTotal = 5_d;
  inv.ChargeTotal = 7.5_d;
  // 150 − 5 allowance + 7.5 charge = 152.5, plus 19 VAT gives the grand total 171.5.
  inv.TaxBasisTotal = 152.5_d;
  inv.TaxTotal = 19_d;
  inv.GrandTotal = 171.5_d;
  inv.Prepaid = 10_d;
  inv.Rounding = 0.01_d;
  // 171.5 − 10 prepaid + 0.01 rounding = 161.51.
  inv.DuePayable = 161.51_d;
  inv.TaxTotalTaxCurrency = 20.5_d;
  // Only this attachment has bytes to embed. The second points to a URL and has empty data.
  TXAttachment withData{
      "ATT-1", "Stundenzettel", "hours.csv", "text/csv", "", "916", ToBytes("Tag;Stunden\n1;8\n")};
  TXAttachment external{"ATT-2", "Lieferschein", "", "", "https://example.com/ls.pdf", "", Bytes()};
  inv.Attachments = {withData, external};
  return inv;
}

TXInvoice InvoiceWithLines(int count, SampleLine kind) {
  TXInvoice inv = SimpleInvoice();
  inv.Lines.clear();
  inv.LineTotal = 0_d;
  for (int i = 1; i <= count; ++i) {
    inv.Lines.push_back(GeneratedLine(i, kind));
    inv.LineTotal += inv.Lines.back().LineTotal;
  }
  // Relies on SimpleInvoice's single VAT entry. A count of zero leaves every total at 0.
  inv.Vats[0].Basis = inv.TaxBasisTotal = inv.LineTotal;
  inv.Vats[0].Amount = inv.TaxTotal = (inv.LineTotal * 0.19_d).Rounded(2);
  inv.GrandTotal = inv.DuePayable = inv.LineTotal + inv.TaxTotal;
  return inv;
}

std::string UblDoc(const std::string& body, const std::string& root) {
  // Only the root name "CreditNote" selects the credit note namespace. Any other root gets the
  // invoice namespace.
  const std::string ns = root == "CreditNote" ? "CreditNote" : "Invoice";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
         " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + ns +
         "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
         "CommonAggregateComponents-2\" xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:"
         "xsd:CommonBasicComponents-2\">\n" +
         body + "\n</" + root + ">\n";
}

// One BillingReference per number, in the given order. An empty list gives an empty string.
std::string UblPrecedingInvoices(const std::vector<std::string>& numbers) {
  std::string refs;
  for (const std::string& number : numbers)
    refs += "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>" + number +
            "</cbc:ID></cac:InvoiceDocumentReference></cac:BillingReference>";
  return refs;
}

std::string WithPrecedingInvoices(std::string ubl, const std::vector<std::string>& numbers) {
  // Where the UBL schema has them: before the first of the elements that follow them.
  std::size_t at = std::string::npos;
  // The UBL text must contain at least one of these elements. Otherwise the position stays npos
  // and insert throws std::out_of_range.
  for (const char* next : {"<cac:DespatchDocumentReference>", "<cac:ReceiptDocumentReference>",
                           "<cac:StatementDocumentReference>", "<cac:OriginatorDocumentReference>",
                           "<cac:ContractDocumentReference>", "<cac:AdditionalDocumentReference>",
                           "<cac:ProjectReference>", "<cac:AccountingSupplierParty>"})
    at = std::min(at, ubl.find(next));
  ubl.insert(at, UblPrecedingInvoices(numbers));
  return ubl;
}

std::string CiiDoc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
         "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
         "ReusableAggregateBusinessInformationEntity:100\" "
         "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n" +
         body + "\n</rsm:CrossIndustryInvoice>\n";
}

// The fixed document ID R1 comes first, and header follows it inside ExchangedDocument. Line items
// come before the agreement, delivery and settlement, in that order.
std::string CiiInvoice(const std::string& agreement, const std::string& delivery,
                       const std::string& settlement, const std::string& lines,
                       const std::string& header) {
  return CiiDoc(
      "<rsm:ExchangedDocument><ram:ID>R1</ram:ID>" + header +
      "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>" + lines +
      "<ram:ApplicableHeaderTradeAgreement>" + agreement +
      "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery>" + delivery +
      "</ram:ApplicableHeaderTradeDelivery><ram:ApplicableHeaderTradeSettlement>" + settlement +
      "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>");
}

// Line IDs count from 0, and each line costs 125.00. A count of zero or less leaves out the
// transaction element entirely.
std::string CiiLineItemsDoc(const std::string& number, int lines) {
  std::string body =
      "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>"
      "<ram:ID>urn:cen.eu:en16931:2017</ram:ID>"
      "</ram:GuidelineSpecifiedDocumentContextParameter>"
      "</rsm:ExchangedDocumentContext>\n"
      "<rsm:ExchangedDocument><ram:ID>" +
      number + "</ram:ID></rsm:ExchangedDocument>";
  if (lines > 0) {
    body += "\n<rsm:SupplyChainTradeTransaction>\n";
    for (int i = 0; i < lines; ++i)
      body += fmt::format("<ram:IncludedSupplyChainTradeLineItem><ram:LineID>{0}</ram:LineID>"
                          "<ram:Name>Beratungsleistung Position {0}</ram:Name>"
                          "<ram:ChargeAmount>125.00</ram:ChargeAmount>"
                          "</ram:IncludedSupplyChainTradeLineItem>\n",
                          i);
    body += "</rsm:SupplyChainTradeTransaction>";
  }
  return CiiDoc(body);
}

} // namespace fakturon::test
