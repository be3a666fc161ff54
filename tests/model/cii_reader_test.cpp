/*
 * Checks how the CII reader maps Cross Industry Invoice XML into the TXInvoice model, one area per
 * test: header and notes, parties, referenced documents, delivery, payment, tax and totals, the
 * BT-8 code mapping, and invoice lines. Each test builds the XML as text with the fixtures, parses
 * it with LoadText and asserts model fields. CiiDoc takes a whole document body. CiiInvoice takes,
 * in order, content for the header agreement, the delivery, the settlement and the line items,
 * going by the elements each test passes. The expected values also pin down what the reader drops
 * (blank notes, identifiers and class codes) and where it differs from the UBL reader.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/decimal_literal.h"

namespace fakturon {
namespace {

using namespace test::literals;

using test::CiiInvoice;
using test::LoadText;

// The document has no TypeCode, so this also fixes the fallback: TypeCode stays empty, yet
// DocTypeText still gives "Rechnung" and IsCreditNote is false. The second note holds only a space
// and is expected to be dropped, leaving one note. The first note's SubjectCode does not appear in
// the Notes text.
TEST(CiiReader, HeaderDatesAndNotes) {
  // Format 102 dates are eight digits, year then month then day: 20240315 is expected as
  // 2024-03-15.
  TXInvoice inv = LoadText(test::CiiDoc(
      "<rsm:ExchangedDocumentContext><ram:BusinessProcessSpecifiedDocumentContextParameter>"
      "<ram:ID>P</ram:ID></ram:BusinessProcessSpecifiedDocumentContextParameter>"
      "<ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:g</ram:ID>"
      "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
      "<rsm:ExchangedDocument><ram:ID>R1</ram:ID><ram:IssueDateTime><udt:DateTimeString "
      "format='102'>20240315</udt:DateTimeString></ram:IssueDateTime><ram:IncludedNote>"
      "<ram:Content>Text</ram:Content><ram:SubjectCode>AAI</ram:SubjectCode></ram:IncludedNote>"
      "<ram:IncludedNote><ram:Content> </ram:Content></ram:IncludedNote>"
      "</rsm:ExchangedDocument>"));
  // ProcessId comes from the business process context parameter and CustomizationId from the
  // guideline parameter, both through their ram:ID.
  EXPECT_EQ(inv.ProcessId, "P");
  EXPECT_EQ(inv.CustomizationId, "urn:g");
  EXPECT_EQ(inv.TypeCode, ""); // no default as in UBL
  EXPECT_EQ(inv.DocTypeText(), "Rechnung");
  EXPECT_FALSE(inv.IsCreditNote());
  EXPECT_EQ(inv.IssueDate, Date::FromYmd(2024, 3, 15));
  EXPECT_EQ(inv.Notes, (std::vector<std::string>{"Text"}));
}

// The seller fills nearly every party field, while the buyer checks two fallbacks: a contact with
// only a department and a tax registration without a schemeID.
TEST(CiiReader, PartiesContactsAndTaxRegistrations) {
  // The blank ram:ID between A and B must not reach Ids. The lowercase schemeID 'va' is still
  // expected to fill VatId, so the scheme test does not depend on case; the scheme FC fills TaxNo.
  const std::string seller =
      "<ram:SellerTradeParty><ram:ID>A</ram:ID><ram:ID> </ram:ID><ram:ID>B</ram:ID>"
      "<ram:GlobalID schemeID='0088'>G1</ram:GlobalID><ram:GlobalID schemeID='0060'>G2"
      "</ram:GlobalID><ram:Name>Firma</ram:Name><ram:Description>GmbH, AG Köln</ram:Description>"
      "<ram:SpecifiedLegalOrganization><ram:ID schemeID='0002'>HRB 1</ram:ID>"
      "<ram:TradingBusinessName>Firma</ram:TradingBusinessName></ram:SpecifiedLegalOrganization>"
      "<ram:DefinedTradeContact><ram:PersonName>Max</ram:PersonName><ram:DepartmentName>Einkauf"
      "</ram:DepartmentName><ram:TelephoneUniversalCommunication><ram:CompleteNumber>0221"
      "</ram:CompleteNumber></ram:TelephoneUniversalCommunication>"
      "<ram:EmailURIUniversalCommunication><ram:URIID>m@f.de</ram:URIID>"
      "</ram:EmailURIUniversalCommunication></ram:DefinedTradeContact>"
      "<ram:PostalTradeAddress><ram:PostcodeCode>50667</ram:PostcodeCode><ram:LineOne>Str 1"
      "</ram:LineOne><ram:LineTwo>Hof</ram:LineTwo><ram:LineThree>3</ram:LineThree>"
      "<ram:CityName>Köln</ram:CityName><ram:CountryID>DE</ram:CountryID>"
      "<ram:CountrySubDivisionName>NRW</ram:CountrySubDivisionName></ram:PostalTradeAddress>"
      "<ram:URIUniversalCommunication><ram:URIID schemeID='EM'>e@f.de</ram:URIID>"
      "</ram:URIUniversalCommunication>"
      "<ram:SpecifiedTaxRegistration><ram:ID schemeID='va'>DE1</ram:ID>"
      "</ram:SpecifiedTaxRegistration><ram:SpecifiedTaxRegistration><ram:ID schemeID='FC'>"
      "FC1</ram:ID></ram:SpecifiedTaxRegistration></ram:SellerTradeParty>";
  // The buyer's registration has no schemeID, and the expected TaxNo shows that such an entry
  // counts as a tax number, not as a VAT ID.
  const std::string buyer =
      "<ram:BuyerTradeParty><ram:DefinedTradeContact><ram:DepartmentName>Einkauf"
      "</ram:DepartmentName></ram:DefinedTradeContact><ram:SpecifiedTaxRegistration>"
      "<ram:ID>123/456</ram:ID></ram:SpecifiedTaxRegistration></ram:BuyerTradeParty>";
  // Seller and buyer both go into the first (agreement) slot; the delivery and settlement slots
  // stay empty.
  const TXInvoice inv = LoadText(CiiInvoice(seller + buyer, "", ""));
  const TXParty& s = inv.Seller;
  // Every identifier with its scheme: ram:ID without, each ram:GlobalID with its own.
  EXPECT_EQ(s.Ids,
            (std::vector<TXIdentifier>{{"A", ""}, {"B", ""}, {"G1", "0088"}, {"G2", "0060"}}));
  EXPECT_EQ(s.Name, "Firma");
  EXPECT_EQ(s.TradingName, "Firma"); // kept, unlike UBL
  // LegalInfo comes from the party's ram:Description, while LegalId and LegalScheme come from the
  // ID of SpecifiedLegalOrganization and its schemeID.
  EXPECT_EQ(s.LegalInfo, "GmbH, AG Köln");
  EXPECT_EQ(s.LegalId, "HRB 1");
  EXPECT_EQ(s.LegalScheme, "0002");
  // ContactName joins person and department as "Person (Department)": Max and Einkauf give "Max
  // (Einkauf)". Compare the buyer, where only the department exists and is used alone.
  EXPECT_EQ(s.ContactName, "Max (Einkauf)");
  EXPECT_EQ(s.ContactPhone, "0221");
  EXPECT_EQ(s.ContactMail, "m@f.de");
  EXPECT_EQ(s.Address.Zip, "50667");
  EXPECT_EQ(s.Address.Line1, "Str 1");
  EXPECT_EQ(s.Address.Line2, "Hof");
  EXPECT_EQ(s.Address.Line3, "3");
  EXPECT_EQ(s.Address.City, "Köln");
  EXPECT_EQ(s.Address.Country, "DE");
  EXPECT_EQ(s.Address.Subdivision, "NRW");
  // The endpoint comes from URIUniversalCommunication, with its schemeID as EndpointScheme. It
  // does not come from the contact's e-mail, which went to ContactMail.
  EXPECT_EQ(s.EndpointId, "e@f.de");
  EXPECT_EQ(s.EndpointScheme, "EM");
  EXPECT_EQ(s.VatId, "DE1");
  EXPECT_EQ(s.TaxNo, "FC1");
  EXPECT_EQ(inv.Buyer.ContactName, "Einkauf");
  EXPECT_EQ(inv.Buyer.TaxNo, "123/456");
}

// Of the four AdditionalReferencedDocument entries, TypeCode 50 is expected to fill TenderRef and
// TypeCode 130 ObjectRef, with ReferenceTypeCode as ObjectScheme. Only the other two become
// attachments, in document order.
TEST(CiiReader, ReferencedDocuments) {
  const TXInvoice inv = LoadText(CiiInvoice(
      "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>LOS-1</ram:IssuerAssignedID>"
      "<ram:TypeCode>50</ram:TypeCode></ram:AdditionalReferencedDocument>"
      "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>OBJ</ram:IssuerAssignedID>"
      "<ram:TypeCode>130</ram:TypeCode><ram:ReferenceTypeCode>AAB</ram:ReferenceTypeCode>"
      "</ram:AdditionalReferencedDocument><ram:AdditionalReferencedDocument>"
      "<ram:IssuerAssignedID>A1</ram:IssuerAssignedID><ram:URIID>https://x</ram:URIID>"
      "<ram:TypeCode>916</ram:TypeCode><ram:Name>Plan</ram:Name><ram:AttachmentBinaryObject "
      "mimeCode='image/png' filename='p.png'>SGFsbG8=</ram:AttachmentBinaryObject>"
      "</ram:AdditionalReferencedDocument><ram:AdditionalReferencedDocument>"
      "<ram:IssuerAssignedID>A2</ram:IssuerAssignedID></ram:AdditionalReferencedDocument>"
      "<ram:SpecifiedProcuringProject><ram:ID>PR</ram:ID><ram:Name>Neubau</ram:Name>"
      "</ram:SpecifiedProcuringProject><ram:BuyerReference>BR</ram:BuyerReference>"
      "<ram:SellerOrderReferencedDocument><ram:IssuerAssignedID>SO</ram:IssuerAssignedID>"
      "</ram:SellerOrderReferencedDocument><ram:BuyerOrderReferencedDocument>"
      "<ram:IssuerAssignedID>PO</ram:IssuerAssignedID></ram:BuyerOrderReferencedDocument>"
      "<ram:ContractReferencedDocument><ram:IssuerAssignedID>V</ram:IssuerAssignedID>"
      "</ram:ContractReferencedDocument>",
      "", ""));
  EXPECT_EQ(inv.TenderRef, "LOS-1");
  EXPECT_EQ(inv.ObjectRef, "OBJ");
  EXPECT_EQ(inv.ObjectScheme, "AAB");
  // Two attachments, not four: the entries with type 50 and type 130 are not counted as
  // attachments.
  ASSERT_EQ(inv.Attachments.size(), 2u);
  EXPECT_EQ(inv.Attachments[0].Id, "A1");
  EXPECT_EQ(inv.Attachments[0].Uri, "https://x");
  EXPECT_EQ(inv.Attachments[0].TypeCode, "916");
  EXPECT_EQ(inv.Attachments[0].Description, "Plan");
  // The mimeCode and filename attributes of AttachmentBinaryObject fill MimeType and FileName, and
  // the element's text fills Data.
  EXPECT_EQ(inv.Attachments[0].MimeType, "image/png");
  EXPECT_EQ(inv.Attachments[0].FileName, "p.png");
  // Data holds the decoded bytes, not the Base64 text of the element.
  EXPECT_EQ(ToString(inv.Attachments[0].Data), "Hallo");
  // An entry with only an IssuerAssignedID still becomes an attachment, and its TypeCode stays
  // empty instead of taking a default.
  EXPECT_EQ(inv.Attachments[1].TypeCode, "");
  // The project ID and Name come from SpecifiedProcuringProject, which sits outside the
  // referenced-document entries.
  EXPECT_EQ(inv.ProjectRef, "PR");
  EXPECT_EQ(inv.ProjectName, "Neubau");
  EXPECT_EQ(inv.BuyerReference, "BR");
  // SalesOrderRef comes from the seller's order document and OrderRef from the buyer's order
  // document.
  EXPECT_EQ(inv.SalesOrderRef, "SO");
  EXPECT_EQ(inv.OrderRef, "PO");
  EXPECT_EQ(inv.ContractRef, "V");
}

// Covers the delivery slot (ship-to party, actual delivery date, despatch and receiving advice)
// and nearly all of the settlement slot: payment means, VAT breakdown, allowances and charges,
// terms, totals, preceding invoice and accounting account.
TEST(CiiReader, DeliveryPaymentTermsAndTotals) {
  const TXInvoice inv = LoadText(CiiInvoice(
      "",
      "<ram:ShipToTradeParty><ram:ID>LOC-ID</ram:ID><ram:Name>Lager</ram:Name>"
      "<ram:PostalTradeAddress><ram:CityName>Bonn</ram:CityName></ram:PostalTradeAddress>"
      "</ram:ShipToTradeParty><ram:ActualDeliverySupplyChainEvent><ram:OccurrenceDateTime>"
      "<udt:DateTimeString format='102'>20240301</udt:DateTimeString></ram:OccurrenceDateTime>"
      "</ram:ActualDeliverySupplyChainEvent><ram:DespatchAdviceReferencedDocument>"
      "<ram:IssuerAssignedID>LS</ram:IssuerAssignedID></ram:DespatchAdviceReferencedDocument>"
      "<ram:ReceivingAdviceReferencedDocument><ram:IssuerAssignedID>WE</ram:IssuerAssignedID>"
      "</ram:ReceivingAdviceReferencedDocument>",
      "<ram:CreditorReferenceID>CI</ram:CreditorReferenceID><ram:PaymentReference>VZ"
      "</ram:PaymentReference><ram:TaxCurrencyCode>USD</ram:TaxCurrencyCode>"
      "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
      "<ram:PayeeTradeParty><ram:Name>Inkasso</ram:Name></ram:PayeeTradeParty>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
      "<ram:Information>SEPA</ram:Information><ram:ApplicableTradeSettlementFinancialCard>"
      "<ram:ID>1234</ram:ID><ram:CardholderName>Max</ram:CardholderName>"
      "</ram:ApplicableTradeSettlementFinancialCard><ram:PayerPartyDebtorFinancialAccount>"
      "<ram:IBANID>DE-DEBIT</ram:IBANID></ram:PayerPartyDebtorFinancialAccount>"
      "<ram:PayeePartyCreditorFinancialAccount><ram:ProprietaryID>12345</ram:ProprietaryID>"
      "<ram:AccountName>K</ram:AccountName></ram:PayeePartyCreditorFinancialAccount>"
      "<ram:PayeeSpecifiedCreditorFinancialInstitution><ram:BICID>BIC1</ram:BICID>"
      "</ram:PayeeSpecifiedCreditorFinancialInstitution></ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>30</ram:TypeCode>"
      "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02</ram:IBANID>"
      "<ram:ProprietaryID>ignored</ram:ProprietaryID></ram:PayeePartyCreditorFinancialAccount>"
      "</ram:SpecifiedTradeSettlementPaymentMeans>"
      "<ram:ApplicableTradeTax><ram:CalculatedAmount>0</ram:CalculatedAmount><ram:BasisAmount>5"
      "</ram:BasisAmount><ram:CategoryCode>E</ram:CategoryCode><ram:ExemptionReason>frei"
      "</ram:ExemptionReason><ram:ExemptionReasonCode>VATEX-EU-132</ram:ExemptionReasonCode>"
      "</ram:ApplicableTradeTax><ram:ApplicableTradeTax><ram:CalculatedAmount>19"
      "</ram:CalculatedAmount><ram:BasisAmount>100</ram:BasisAmount><ram:CategoryCode>S"
      "</ram:CategoryCode><ram:TaxPointDate><udt:DateString format='102'>20240310"
      "</udt:DateString></ram:TaxPointDate><ram:RateApplicablePercent>19"
      "</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
      "<ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format='102'>20240201"
      "</udt:DateTimeString></ram:StartDateTime></ram:BillingSpecifiedPeriod>"
      "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator>true</ram:ChargeIndicator>"
      "<ram:ActualAmount>5</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge>"
      "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false"
      "</udt:Indicator></ram:ChargeIndicator><ram:CalculationPercent>10</ram:CalculationPercent>"
      "<ram:BasisAmount>50</ram:BasisAmount><ram:ActualAmount>5</ram:ActualAmount>"
      "<ram:ReasonCode>95</ram:ReasonCode><ram:Reason>Rabatt</ram:Reason><ram:CategoryTradeTax>"
      "<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19"
      "</ram:RateApplicablePercent></ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>"
      "<ram:SpecifiedTradePaymentTerms><ram:Description>Zahlbar sofort</ram:Description>"
      "</ram:SpecifiedTradePaymentTerms><ram:SpecifiedTradePaymentTerms><ram:DueDateDateTime>"
      "<udt:DateTimeString format='102'>20240415</udt:DateTimeString></ram:DueDateDateTime>"
      "<ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>"
      "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>1"
      "</ram:LineTotalAmount><ram:ChargeTotalAmount>2</ram:ChargeTotalAmount>"
      "<ram:AllowanceTotalAmount>3</ram:AllowanceTotalAmount><ram:TaxBasisTotalAmount>4"
      "</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID='EUR'>5</ram:TaxTotalAmount>"
      "<ram:TaxTotalAmount currencyID='usd'>6</ram:TaxTotalAmount><ram:RoundingAmount>7"
      "</ram:RoundingAmount><ram:GrandTotalAmount>8</ram:GrandTotalAmount>"
      "<ram:TotalPrepaidAmount>9</ram:TotalPrepaidAmount><ram:DuePayableAmount>10"
      "</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
      "<ram:InvoiceReferencedDocument><ram:IssuerAssignedID>R0</ram:IssuerAssignedID>"
      "<ram:FormattedIssueDateTime><qdt:DateTimeString xmlns:qdt='urn:q' format='102'>20231231"
      "</qdt:DateTimeString></ram:FormattedIssueDateTime></ram:InvoiceReferencedDocument>"
      "<ram:ReceivableSpecifiedTradeAccountingAccount><ram:ID>KTO</ram:ID>"
      "</ram:ReceivableSpecifiedTradeAccountingAccount>"));
  // The ship-to party's ID, Name and address become the delivery fields of the invoice, not a
  // TXParty.
  EXPECT_EQ(inv.DeliveryLocationId, "LOC-ID");
  EXPECT_EQ(inv.DeliveryName, "Lager");
  EXPECT_EQ(inv.DeliveryAddress.City, "Bonn");
  EXPECT_EQ(inv.DeliveryDate, Date::FromYmd(2024, 3, 1));
  EXPECT_EQ(inv.DespatchAdviceRef, "LS");
  EXPECT_EQ(inv.ReceivingAdviceRef, "WE");
  // CreditorId comes from CreditorReferenceID, and Payee is a separate party read from
  // PayeeTradeParty.
  EXPECT_EQ(inv.CreditorId, "CI");
  EXPECT_EQ(inv.Payee.Name, "Inkasso");
  // Each payment means group as it stands; the document's payment reference and mandate with
  // each of them.
  ASSERT_EQ(inv.PaymentMeans.size(), 2u);
  // The first group maps the card, the debtor account and the creditor account. It has no IBANID,
  // so ProprietaryID 12345 is expected in Account->Iban. Bic comes from the separate creditor
  // financial institution element of the same group.
  const TXPaymentMeans& a = inv.PaymentMeans[0];
  EXPECT_EQ(a.Code, "58");
  EXPECT_EQ(a.Text, "SEPA");
  EXPECT_EQ(a.RemittanceInfo, "VZ");
  EXPECT_EQ(a.MandateRef, "M1");
  EXPECT_EQ(a.CardPan, "1234");
  EXPECT_EQ(a.CardHolder, "Max");
  EXPECT_EQ(a.DebitedAccount, "DE-DEBIT");
  ASSERT_TRUE(a.Account);
  EXPECT_EQ(a.Account->Iban, "12345");
  EXPECT_EQ(a.Account->Name, "K");
  EXPECT_EQ(a.Account->Bic, "BIC1");
  // The second group has both IBANID and ProprietaryID, and Iban is expected as DE02, so IBANID
  // takes priority over ProprietaryID.
  const TXPaymentMeans& b = inv.PaymentMeans[1];
  EXPECT_EQ(b.Code, "30");
  EXPECT_EQ(b.Text, ""); // not the first group's
  EXPECT_EQ(b.RemittanceInfo, "VZ");
  EXPECT_EQ(b.MandateRef, "M1");
  EXPECT_TRUE(b.CardPan.empty() && b.DebitedAccount.empty());
  ASSERT_TRUE(b.Account);
  EXPECT_EQ(b.Account->Iban, "DE02");
  // Two VAT entries, in document order.
  ASSERT_EQ(inv.Vats.size(), 2u);
  EXPECT_EQ(inv.Vats[0].Category, "E");
  // The exempt entry has no RateApplicablePercent, so Rate is empty rather than zero.
  EXPECT_FALSE(inv.Vats[0].Rate);
  EXPECT_EQ(inv.Vats[0].ExemptReason, "frei");
  EXPECT_EQ(inv.Vats[0].ExemptCode, "VATEX-EU-132");
  EXPECT_EQ(inv.Vats[1].Rate, 19_d);
  EXPECT_EQ(inv.TaxPointDate, Date::FromYmd(2024, 3, 10)); // from the entry that has one
  // The billing period gives only a start, so this checks that PeriodStart is read without an end
  // date.
  EXPECT_EQ(inv.PeriodStart, Date::FromYmd(2024, 2, 1));
  // The first entry writes ChargeIndicator as bare text, the second wraps it in udt:Indicator, and
  // both forms are expected to be read.
  ASSERT_EQ(inv.AllowCharges.size(), 2u);
  EXPECT_TRUE(inv.AllowCharges[0].IsCharge);
  const TXAllowCharge& ac = inv.AllowCharges[1];
  EXPECT_FALSE(ac.IsCharge);
  // Percent, BaseAmount and VatRate are optional values; here each is present because the entry
  // supplies CalculationPercent, BasisAmount and a rate.
  EXPECT_TRUE(ac.Percent && ac.BaseAmount && ac.VatRate);
  EXPECT_EQ(ac.Percent, 10_d);
  EXPECT_EQ(ac.BaseAmount, 50_d);
  EXPECT_EQ(ac.Reason, "Rabatt");
  EXPECT_EQ(ac.ReasonCode, "95");
  EXPECT_EQ(ac.VatCategory, "S");
  // PaymentTerms comes from the first terms entry and DueDate from the second, so values are
  // gathered across all terms entries.
  EXPECT_EQ(inv.PaymentTerms, "Zahlbar sofort");
  EXPECT_EQ(inv.DueDate, Date::FromYmd(2024, 4, 15));
  // The totals are 1 to 10, one per element, so mapping any element to the wrong field makes the
  // test fail.
  EXPECT_EQ(inv.LineTotal, 1_d);
  EXPECT_EQ(inv.ChargeTotal, 2_d);
  EXPECT_EQ(inv.AllowanceTotal, 3_d);
  EXPECT_EQ(inv.TaxBasisTotal, 4_d);
  // Of the two TaxTotalAmount values, the one whose currencyID matches InvoiceCurrencyCode EUR (5)
  // is expected as TaxTotal, and the 'usd' one (6) as TaxTotalTaxCurrency.
  EXPECT_EQ(inv.TaxTotal, 5_d);
  EXPECT_TRUE(inv.TaxTotalTaxCurrency);
  EXPECT_EQ(inv.TaxTotalTaxCurrency, 6_d);
  EXPECT_EQ(inv.Rounding, 7_d);
  EXPECT_EQ(inv.GrandTotal, 8_d);
  EXPECT_EQ(inv.Prepaid, 9_d);
  EXPECT_EQ(inv.DuePayable, 10_d);
  // The preceding invoice's date uses a qdt prefix with its own namespace and is still read, so
  // the date lookup does not require the udt prefix.
  ASSERT_EQ(inv.Preceding.size(), 1u);
  EXPECT_EQ(inv.Preceding[0].Date, Date::FromYmd(2023, 12, 31));
  EXPECT_EQ(inv.AccountingRef, "KTO");
}

// With no SpecifiedTradeSettlementPaymentMeans, a payment reference or mandate on its own still
// yields one entry with an empty Code. The last check shows that an invoice with none of these has
// no payment means at all.
TEST(CiiReader, PaymentReferenceWithoutPaymentMeansIsKept) {
  const TXInvoice inv = LoadText(CiiInvoice(
      "", "",
      "<ram:PaymentReference>VZ</ram:PaymentReference><ram:SpecifiedTradePaymentTerms>"
      "<ram:DirectDebitMandateID>M1</ram:DirectDebitMandateID></ram:SpecifiedTradePaymentTerms>"));
  ASSERT_EQ(inv.PaymentMeans.size(), 1u);
  EXPECT_EQ(inv.PaymentMeans[0].Code, "");
  EXPECT_EQ(inv.PaymentMeans[0].RemittanceInfo, "VZ");
  EXPECT_EQ(inv.PaymentMeans[0].MandateRef, "M1");
  EXPECT_TRUE(LoadText(CiiInvoice("", "", "")).PaymentMeans.empty());
}

TEST(CiiReader, TaxTotalInTheSameAccountingCurrency) {
  // BT-6 equal to BT-5: the second total is the one in the VAT accounting currency (BT-111).
  const TXInvoice inv = LoadText(
      CiiInvoice("", "",
                 "<ram:TaxCurrencyCode>EUR</ram:TaxCurrencyCode><ram:InvoiceCurrencyCode>EUR"
                 "</ram:InvoiceCurrencyCode><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                 "<ram:TaxTotalAmount currencyID='EUR'>5</ram:TaxTotalAmount>"
                 "<ram:TaxTotalAmount currencyID='EUR'>6</ram:TaxTotalAmount>"
                 "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>"));
  // Both totals carry currencyID EUR, so the currency cannot tell them apart and document order
  // decides: the first (5) is TaxTotal, the second (6) is TaxTotalTaxCurrency.
  EXPECT_EQ(inv.TaxCurrency, "EUR");
  EXPECT_EQ(inv.TaxTotal, 5_d);
  EXPECT_EQ(inv.TaxTotalTaxCurrency, 6_d);
}

TEST(CiiReader, VatPointCodeIsReadInTheUblCodes) {
  // CII writes BT-8 as UNTDID 2475 (5, 29, 72), the model keeps the UBL codes of UNTDID 2005.
  const std::pair<const char*, const char*> cases[] = {
      {"5", "3"}, {"29", "35"}, {"72", "432"}, {"99", "99"}, {"", ""}};
  for (const auto& [cii, model] : cases) {
    // The code goes into the second ApplicableTradeTax only, while the first has none, so the
    // reader is expected to find it in a later entry.
    const std::string code =
        *cii ? std::string("<ram:DueDateTypeCode>") + cii + "</ram:DueDateTypeCode>" : "";
    const TXInvoice inv = LoadText(CiiInvoice(
        "", "",
        "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode><ram:ApplicableTradeTax>"
        "<ram:CategoryCode>S</ram:CategoryCode></ram:ApplicableTradeTax><ram:ApplicableTradeTax>"
        "<ram:CategoryCode>S</ram:CategoryCode>" +
            code +
            "</ram:ApplicableTradeTax>"
            "<ram:SpecifiedTradePaymentTerms><ram:Description>#SKONTO#TAGE=7#PROZENT=2.00#\n  "
            "</ram:Description></ram:SpecifiedTradePaymentTerms>"));
    EXPECT_EQ(inv.TaxPointDateCode, model) << cii;
    // The spaces after the final newline are removed and the newline itself is kept, so only
    // trailing spaces are trimmed from the terms text.
    EXPECT_EQ(inv.PaymentTerms, "#SKONTO#TAGE=7#PROZENT=2.00#\n");
  }
}

// Fills one line item with nearly every field, including the product, the gross and net price, the
// line VAT, the period, a line charge and the line references.
TEST(CiiReader, LinesWithPricesAndProducts) {
  const std::string line =
      "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument>"
      "<ram:LineID>1</ram:LineID><ram:IncludedNote><ram:Content>Hinweis</ram:Content>"
      "</ram:IncludedNote></ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct>"
      "<ram:GlobalID schemeID='0160'>4012345000009</ram:GlobalID><ram:SellerAssignedID>S"
      "</ram:SellerAssignedID><ram:BuyerAssignedID>B</ram:BuyerAssignedID><ram:Name>Ware"
      "</ram:Name><ram:Description>D</ram:Description><ram:ApplicableProductCharacteristic>"
      "<ram:Description>Farbe</ram:Description><ram:Value>rot</ram:Value>"
      "</ram:ApplicableProductCharacteristic><ram:DesignatedProductClassification>"
      "<ram:ClassCode listID='TST' listVersionID='3'>9</ram:ClassCode>"
      "</ram:DesignatedProductClassification>"
      "<ram:DesignatedProductClassification><ram:ClassCode> </ram:ClassCode>"
      "</ram:DesignatedProductClassification><ram:OriginTradeCountry><ram:ID>CN</ram:ID>"
      "</ram:OriginTradeCountry></ram:SpecifiedTradeProduct><ram:SpecifiedLineTradeAgreement>"
      "<ram:BuyerOrderReferencedDocument><ram:LineID>7</ram:LineID>"
      "</ram:BuyerOrderReferencedDocument><ram:GrossPriceProductTradePrice><ram:ChargeAmount>12"
      "</ram:ChargeAmount><ram:BasisQuantity unitCode='KGM'>100</ram:BasisQuantity>"
      "<ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false"
      "</udt:Indicator></ram:ChargeIndicator></ram:AppliedTradeAllowanceCharge>"
      "</ram:GrossPriceProductTradePrice><ram:NetPriceProductTradePrice><ram:ChargeAmount>10"
      "</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>"
      "<ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode='KGM'>250"
      "</ram:BilledQuantity></ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement>"
      "<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S"
      "</ram:CategoryCode><ram:RateApplicablePercent>7</ram:RateApplicablePercent>"
      "</ram:ApplicableTradeTax><ram:BillingSpecifiedPeriod><ram:StartDateTime>2024-01-01"
      "</ram:StartDateTime><ram:EndDateTime><udt:DateTimeString format='102'>20240131"
      "</udt:DateTimeString></ram:EndDateTime></ram:BillingSpecifiedPeriod>"
      "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>true"
      "</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount>"
      "</ram:SpecifiedTradeAllowanceCharge><ram:SpecifiedTradeSettlementLineMonetarySummation>"
      "<ram:LineTotalAmount>25</ram:LineTotalAmount>"
      "</ram:SpecifiedTradeSettlementLineMonetarySummation><ram:AdditionalReferencedDocument>"
      "<ram:IssuerAssignedID>LS</ram:IssuerAssignedID><ram:TypeCode>916</ram:TypeCode>"
      "</ram:AdditionalReferencedDocument><ram:AdditionalReferencedDocument>"
      "<ram:IssuerAssignedID>OB</ram:IssuerAssignedID><ram:TypeCode>130</ram:TypeCode>"
      "<ram:ReferenceTypeCode>AAB</ram:ReferenceTypeCode></ram:AdditionalReferencedDocument>"
      "<ram:ReceivableSpecifiedTradeAccountingAccount><ram:ID>KST</ram:ID>"
      "</ram:ReceivableSpecifiedTradeAccountingAccount></ram:SpecifiedLineTradeSettlement>"
      "</ram:IncludedSupplyChainTradeLineItem>";
  // The line item goes into the fourth slot of CiiInvoice, and the header slots stay empty.
  const TXInvoice inv = LoadText(CiiInvoice("", "", "", line));
  ASSERT_EQ(inv.Lines.size(), 1u);
  const TXLine& l = inv.Lines[0];
  EXPECT_EQ(l.Id, "1");
  EXPECT_EQ(l.Note, "Hinweis");
  // The product's GlobalID and its schemeID become StdItemId and StdItemScheme.
  EXPECT_EQ(l.StdItemId, "4012345000009");
  EXPECT_EQ(l.StdItemScheme, "0160");
  EXPECT_EQ(l.SellerItemId, "S");
  EXPECT_EQ(l.BuyerItemId, "B");
  EXPECT_EQ(l.Name, "Ware");
  EXPECT_EQ(l.Description, "D");
  // The characteristic's Description becomes the attribute Name.
  ASSERT_EQ(l.Attributes.size(), 1u);
  EXPECT_EQ(l.Attributes[0].Name, "Farbe");
  // The blank ClassCode is dropped, leaving one. listID fills Name and listVersionID fills
  // ListVersion.
  ASSERT_EQ(l.ClassCodes.size(), 1u);
  EXPECT_EQ(l.ClassCodes[0].Name, "TST");
  EXPECT_EQ(l.ClassCodes[0].ListVersion, "3");
  EXPECT_EQ(l.OriginCountry, "CN");
  // OrderLineRef is the LineID of the line's BuyerOrderReferencedDocument.
  EXPECT_EQ(l.OrderLineRef, "7");
  EXPECT_TRUE(l.GrossPrice);
  EXPECT_EQ(l.GrossPrice, 12_d);
  EXPECT_TRUE(l.PriceDiscount); // present without amount
  // The gross price's allowance has only an indicator and no amount, so PriceDiscount is set to 0.
  EXPECT_EQ(l.PriceDiscount, 0_d);
  EXPECT_EQ(l.NetPrice, 10_d);
  EXPECT_TRUE(l.BaseQuantity); // taken from the gross price
  EXPECT_EQ(l.BaseQuantity, 100_d);
  EXPECT_EQ(l.BaseQuantityUnit, "KGM");
  EXPECT_EQ(l.Quantity, 250_d);
  EXPECT_EQ(l.UnitCode, "KGM");
  EXPECT_EQ(l.VatCategory, "S");
  EXPECT_EQ(l.VatRate, 7_d);
  // StartDateTime holds ISO text directly, while EndDateTime wraps a format 102 DateTimeString,
  // and both are expected to parse.
  EXPECT_EQ(l.PeriodStart, Date::FromYmd(2024, 1, 1));
  EXPECT_EQ(l.PeriodEnd, Date::FromYmd(2024, 1, 31));
  ASSERT_EQ(l.AllowCharges.size(), 1u);
  EXPECT_TRUE(l.AllowCharges[0].IsCharge);
  EXPECT_EQ(l.LineTotal, 25_d);
  // The reference with type 130 becomes the line's ObjectId, and its ReferenceTypeCode becomes
  // ObjectScheme.
  EXPECT_EQ(l.ObjectId, "OB");
  EXPECT_EQ(l.ObjectScheme, "AAB");
  ASSERT_EQ(l.DocumentRefs.size(), 1u); // type 916 is no object identifier
  EXPECT_EQ(l.DocumentRefs[0].Id, "LS");
  EXPECT_EQ(l.DocumentRefs[0].TypeCode, "916");
  // The line AccountingRef comes from the line's own ReceivableSpecifiedTradeAccountingAccount.
  EXPECT_EQ(l.AccountingRef, "KST");
}

} // namespace
} // namespace fakturon
