#include "cii/cii_test_util.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace fakturon::test {

void ParseXml(const Bytes& xml, pugi::xml_document& doc) {
  const pugi::xml_parse_result r =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  ASSERT_TRUE(r) << r.description() << " at offset " << r.offset;
}

std::vector<std::string> Texts(const pugi::xml_node& root, const char* xpath) {
  std::vector<std::string> result;
  for (const pugi::xpath_node& n : root.select_nodes(xpath)) {
    if (n.attribute())
      result.push_back(n.attribute().value());
    else if (n.node().find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
      result.emplace_back();
    else
      result.push_back(n.node().child_value());
  }
  return result;
}

std::size_t Count(const pugi::xml_node& root, const char* xpath) {
  return root.select_nodes(xpath).size();
}

TXInvoice MinimalInvoice() {
  TXInvoice inv;
  inv.Number = "R-1";
  inv.TypeCode = "380";
  inv.IssueDate = Date::FromYmd(2024, 3, 5);
  inv.Currency = "EUR";
  return inv;
}

namespace {

TXAddress Address(const std::string& tag) {
  return TXAddress{tag + " Street 1",
                   tag + " Building",
                   tag + " Floor 3",
                   "12345",
                   tag + " City",
                   "Bavaria",
                   "DE"};
}

TXParty Party(const std::string& tag) {
  TXParty p;
  p.Ids = {tag + "-ID-1", tag + "-ID-2"};
  p.GlobalId = "4000001000005";
  p.GlobalScheme = "0088";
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

TXAllowCharge AllowCharge(bool charge, double amount, bool withVat) {
  TXAllowCharge ac;
  ac.IsCharge = charge;
  ac.Amount = amount;
  ac.BaseAmount = amount * 10;
  ac.Percent = 10;
  ac.HasBase = true;
  ac.HasPercent = true;
  ac.Reason = charge ? "Fracht" : "Rabatt";
  ac.ReasonCode = charge ? "FC" : "95";
  if (withVat) {
    ac.VatCategory = "S";
    ac.VatRate = 19;
    ac.HasVatRate = true;
  }
  return ac;
}

TXLine Line(int n) {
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
  l.Quantity = 2.5;
  l.UnitCode = "H87";
  l.NetPrice = 10.125;
  l.GrossPrice = 11.125;
  l.PriceDiscount = 1;
  l.BaseQuantity = 1;
  l.HasGross = true;
  l.HasPriceDiscount = true;
  l.HasBaseQuantity = true;
  l.BaseQuantityUnit = "C62";
  l.LineTotal = 25.31;
  l.VatCategory = "S";
  l.VatRate = 19;
  l.HasVatRate = true;
  l.PeriodStart = Date::FromYmd(2024, 1, 1);
  l.PeriodEnd = Date::FromYmd(2024, 1, 31);
  l.AllowCharges = {AllowCharge(false, 1, false), AllowCharge(true, 2, false)};
  l.Attributes = {{"Farbe", "rot"}, {"Größe", ""}};
  return l;
}

} // namespace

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
  inv.Notes = {"#AAI#Allgemeine Hinweise", "Zweite Notiz <mit> \"Zeichen\" & 'mehr'"};
  inv.Preceding = {{"R-0", Date::FromYmd(2023, 12, 1)}};
  inv.Seller = Party("Seller");
  inv.Buyer = Party("Buyer");
  inv.Payee = Party("Payee");
  inv.TaxRep = Party("TaxRep");
  inv.DeliveryName = "Lager Nord";
  inv.DeliveryLocationId = "4000001000012";
  inv.DeliveryLocationScheme = "0088";
  inv.DeliveryAddress = Address("Delivery");
  inv.DeliveryDate = Date::FromYmd(2024, 2, 28);
  inv.PeriodStart = Date::FromYmd(2024, 1, 1);
  inv.PeriodEnd = Date::FromYmd(2024, 1, 31);
  inv.PaymentMeansCode = "58";
  inv.PaymentMeansText = "SEPA-Überweisung";
  inv.RemittanceInfo = "R-1 Kunde 42";
  inv.Accounts = {{"DE02120300000000202051", "Seller GmbH", "BYLADEM1001"},
                  {"DE02500105170137075030", "", ""}};
  inv.CardPan = "1234";
  inv.CardHolder = "Max Muster";
  inv.MandateRef = "MANDATE-1";
  inv.CreditorId = "DE98ZZZ09999999999";
  inv.DebitedAccount = "DE75512108001245126199";
  inv.PaymentTerms = "Zahlbar innerhalb von 30 Tagen";
  inv.AllowCharges = {AllowCharge(false, 5, true), AllowCharge(true, 7.5, true)};
  inv.Vats = {{"S", 19, true, 100, 19, "", ""},
              {"E", 0, true, 50, 0, "Steuerbefreit", "VATEX-EU-79-C"}};
  inv.Lines = {Line(1), Line(2)};
  inv.LineTotal = 150;
  inv.AllowanceTotal = 5;
  inv.ChargeTotal = 7.5;
  inv.TaxBasisTotal = 152.5;
  inv.TaxTotal = 19;
  inv.GrandTotal = 171.5;
  inv.Prepaid = 10;
  inv.Rounding = 0.01;
  inv.DuePayable = 161.51;
  inv.TaxTotalTaxCurrency = 20.5;
  inv.HasTaxTotalTaxCurrency = true;
  TXAttachment withData{
      "ATT-1", "Stundenzettel", "hours.csv", "text/csv", "", "916", ToBytes("Tag;Stunden\n1;8\n")};
  TXAttachment external{"ATT-2", "Lieferschein", "", "", "https://example.com/ls.pdf", "", Bytes()};
  inv.Attachments = {withData, external};
  return inv;
}

std::vector<std::string> UblSamples() {
  std::vector<std::string> result;
  for (const std::string& file : XmlFilesBelow(CorpusDir())) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
      continue;
    std::string_view name = doc.document_element().name();
    if (const std::size_t colon = name.find(':'); colon != name.npos)
      name.remove_prefix(colon + 1);
    if (name == "Invoice" || name == "CreditNote")
      result.push_back(file);
  }
  return result;
}

std::string SampleName(const std::string& path) {
  std::string rel = path;
  const std::string corpus = CorpusDir();
  if (!corpus.empty() && rel.rfind(corpus, 0) == 0)
    rel.erase(0, corpus.size());
  std::string name;
  for (char ch : rel) {
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum)
      name += ch;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

} // namespace fakturon::test
