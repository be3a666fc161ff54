/*
 * Tests how the UBL reader maps the elements of Invoice and CreditNote documents onto TXInvoice,
 * TXParty, TXLine and their parts. Each test builds a document through Ubl, which puts the number
 * R1 first and wraps the body with UblDoc, loads it through the full loader and checks the fields.
 * Beyond plain mapping, the tests pin down choices the reader makes: which of several candidates
 * wins, which blank values are dropped, how credit notes differ from invoices, and how tax totals
 * are split between document and tax currency.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/decimal_literal.h"

namespace fakturon {
namespace {

using namespace test::literals;

using test::LoadError;
using test::LoadText;
using test::UblDoc;

// R1 is always prepended, so no body trips the missing-number error; root selects an Invoice or
// CreditNote document.
TXInvoice Ubl(const std::string& body, const std::string& root = "Invoice") {
  return LoadText(UblDoc("<cbc:ID>R1</cbc:ID>" + body, root));
}

TEST(UblReader, TypeCodeAndCurrencyAsGiven) {
  // Nothing is filled in: the rule check reports what is missing (BR-04, BR-05).
  EXPECT_EQ(Ubl("").TypeCode, "");
  EXPECT_EQ(Ubl("").Currency, "");
  EXPECT_EQ(Ubl("", "CreditNote").TypeCode, "");
  // A blank type code is trimmed to empty, not kept as a blank.
  EXPECT_EQ(Ubl("<cbc:InvoiceTypeCode> </cbc:InvoiceTypeCode>").TypeCode, "");
  EXPECT_EQ(Ubl("<cbc:InvoiceTypeCode>326</cbc:InvoiceTypeCode>").TypeCode, "326");
  // A credit note looks at its own element only.
  EXPECT_EQ(Ubl("<cbc:InvoiceTypeCode>384</cbc:InvoiceTypeCode>", "CreditNote").TypeCode, "");
  // The document kind is kept beside the code.
  EXPECT_TRUE(Ubl("", "CreditNote").CreditNoteDocument);
  EXPECT_FALSE(Ubl("").CreditNoteDocument);
  // With an empty code the text still follows the root: Gutschrift for a CreditNote root, Rechnung
  // otherwise.
  EXPECT_EQ(Ubl("", "CreditNote").DocTypeText(), "Gutschrift");
  EXPECT_EQ(Ubl("").DocTypeText(), "Rechnung");
}

// PaymentDueDate inside PaymentMeans fills DueDate only when cbc:DueDate is absent; the credit
// note case has it alone, and when both are given 2024-04-01 from cbc:DueDate beats 2024-05-01.
TEST(UblReader, DueDateFromPaymentMeansOnlyWhenMissing) {
  const std::string pm = "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
                         "<cbc:PaymentDueDate>2024-05-01</cbc:PaymentDueDate></cac:PaymentMeans>";
  EXPECT_EQ(Ubl(pm, "CreditNote").DueDate, Date::FromYmd(2024, 5, 1));
  EXPECT_EQ(Ubl("<cbc:DueDate>2024-04-01</cbc:DueDate>" + pm).DueDate, Date::FromYmd(2024, 4, 1));
}

// Each PaymentMeans element becomes one TXPaymentMeans in document order, with its own account,
// card and mandate, so nothing is merged between instructions.
TEST(UblReader, PaymentMeansAccountsCardsMandates) {
  const TXInvoice inv =
      Ubl("<cac:PaymentMeans><cbc:PaymentID>Ref-1</cbc:PaymentID>"
          "<cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051</cbc:ID><cbc:Name>Konto A"
          "</cbc:Name><cac:FinancialInstitutionBranch><cbc:ID>BYLADEM1001</cbc:ID>"
          "</cac:FinancialInstitutionBranch></cac:PayeeFinancialAccount></cac:PaymentMeans>"
          "<cac:PaymentMeans><cbc:PaymentMeansCode name='SEPA credit transfer'>58"
          "</cbc:PaymentMeansCode><cbc:PaymentID>Ref-2</cbc:PaymentID>"
          "<cac:CardAccount><cbc:PrimaryAccountNumberID>1234</cbc:PrimaryAccountNumberID>"
          "<cbc:HolderName>Max</cbc:HolderName></cac:CardAccount>"
          "<cac:PaymentMandate><cbc:ID>M-1</cbc:ID><cac:PayerFinancialAccount><cbc:ID>DE99</cbc:ID>"
          "</cac:PayerFinancialAccount></cac:PaymentMandate>"
          "<cac:PayeeFinancialAccount><cbc:ID>AT611904300234573201</cbc:ID>"
          "</cac:PayeeFinancialAccount></cac:PaymentMeans>");
  // Every instruction with its own parts.
  ASSERT_EQ(inv.PaymentMeans.size(), 2u);
  const TXPaymentMeans& a = inv.PaymentMeans[0];
  // The first instruction has no code element, so Code and Text, which comes from the code's name
  // attribute, both stay empty.
  EXPECT_EQ(a.Code, "");
  EXPECT_EQ(a.Text, "");
  EXPECT_EQ(a.RemittanceInfo, "Ref-1");
  ASSERT_TRUE(a.Account);
  EXPECT_EQ(a.Account->Iban, "DE02120300000000202051");
  EXPECT_EQ(a.Account->Name, "Konto A");
  // The BIC is taken from the branch ID inside the payee account.
  EXPECT_EQ(a.Account->Bic, "BYLADEM1001");
  EXPECT_TRUE(a.CardPan.empty() && a.MandateRef.empty() && a.DebitedAccount.empty());
  const TXPaymentMeans& b = inv.PaymentMeans[1];
  EXPECT_EQ(b.Code, "58");
  EXPECT_EQ(b.Text, "SEPA credit transfer");
  EXPECT_EQ(b.RemittanceInfo, "Ref-2");
  ASSERT_TRUE(b.Account);
  EXPECT_EQ(b.Account->Iban, "AT611904300234573201");
  EXPECT_EQ(b.CardPan, "1234");
  EXPECT_EQ(b.CardHolder, "Max");
  // The mandate reference and the payer's account come from PaymentMandate; the payee account
  // beside them still fills Account.
  EXPECT_EQ(b.MandateRef, "M-1");
  EXPECT_EQ(b.DebitedAccount, "DE99");
}

// Notes of all PaymentTerms elements are joined with CR LF in order; the blank-only note adds no
// empty line, so A, A2 and B give A\r\nA2\r\nB.
TEST(UblReader, PaymentTermsJoinEveryNote) {
  const TXInvoice inv =
      Ubl("<cac:PaymentTerms><cbc:Note>A</cbc:Note><cbc:Note>A2</cbc:Note></cac:PaymentTerms>"
          "<cac:PaymentTerms><cbc:Note> </cbc:Note></cac:PaymentTerms>"
          "<cac:PaymentTerms><cbc:Note>B</cbc:Note></cac:PaymentTerms>");
  EXPECT_EQ(inv.PaymentTerms, "A\r\nA2\r\nB");
}

// A note holding #SKONTO# lines is trimmed at its start but keeps one final line feed, and that
// line feed, not CR LF, separates it from the next note; the inner line break stays a plain line
// feed.
TEST(UblReader, SkontoTermsKeepTheirFinalLineBreak) {
  const TXInvoice inv =
      Ubl("<cac:PaymentTerms><cbc:Note>\n  #SKONTO#TAGE=7#PROZENT=2.00#\n"
          "#SKONTO#TAGE=14#PROZENT=1.00#\n    </cbc:Note></cac:PaymentTerms>"
          "<cac:PaymentTerms><cbc:Note>Netto 30 Tage</cbc:Note></cac:PaymentTerms>");
  EXPECT_EQ(inv.PaymentTerms,
            "#SKONTO#TAGE=7#PROZENT=2.00#\n#SKONTO#TAGE=14#PROZENT=1.00#\nNetto 30 Tage");
}

// The invoice period's DescriptionCode becomes TaxPointDateCode, and a classification keeps listID
// as Name and listVersionID as ListVersion.
TEST(UblReader, VatPointCodeAndClassificationVersion) {
  const TXInvoice inv = Ubl(
      "<cac:InvoicePeriod><cbc:DescriptionCode>35</cbc:DescriptionCode></cac:InvoicePeriod>"
      "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Item><cac:CommodityClassification>"
      "<cbc:ItemClassificationCode listID='STI' listVersionID='2.1'>9</cbc:ItemClassificationCode>"
      "</cac:CommodityClassification></cac:Item></cac:InvoiceLine>");
  EXPECT_EQ(inv.TaxPointDateCode, "35");
  ASSERT_EQ(inv.Lines[0].ClassCodes.size(), 1u);
  EXPECT_EQ(inv.Lines[0].ClassCodes[0].Name, "STI");
  EXPECT_EQ(inv.Lines[0].ClassCodes[0].ListVersion, "2.1");
}

TEST(UblReader, ExtensionSubLinesAtEveryDepth) {
  // A sub-line (BG-DEX-01) has the parts of a line; sub-lines nest.
  const auto sub = [](const std::string& id, const std::string& qty, const std::string& price,
                      const std::string& inner = "") {
    return "<cac:SubInvoiceLine><cbc:ID>" + id + "</cbc:ID><cbc:InvoicedQuantity unitCode='MTR'>" +
           qty +
           "</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID='EUR'>1.00"
           "</cbc:LineExtensionAmount><cac:Item><cbc:Description>Beschreibung " +
           id + "</cbc:Description><cbc:Name>Teil " + id +
           "</cbc:Name><cac:ClassifiedTaxCategory>"
           "<cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item>"
           "<cac:Price><cbc:PriceAmount>" +
           price + "</cbc:PriceAmount></cac:Price>" + inner + "</cac:SubInvoiceLine>";
  };
  const TXInvoice inv =
      Ubl("<cac:InvoiceLine><cbc:ID>1</cbc:ID>" +
          sub("1.1", "32.50", "0.061232374", sub("1.1.1", "1", "2", sub("1.1.1.1", "3", "4"))) +
          sub("1.2", "5", "6") + "</cac:InvoiceLine><cac:InvoiceLine><cbc:ID>2</cbc:ID>" +
          sub("2.1", "7", "8") + "</cac:InvoiceLine>");
  ASSERT_EQ(inv.Lines.size(), 2u); // sub-lines are no lines of their own
  EXPECT_EQ(inv.SubLineCount(), 5u);
  EXPECT_EQ(inv.Lines[0].SubLineCount(), 4u);
  const TXLine& first = inv.Lines[0];
  ASSERT_EQ(first.SubLines.size(), 2u);
  const TXLine& s11 = first.SubLines[0];
  EXPECT_EQ(s11.Id, "1.1");
  EXPECT_EQ(s11.Name, "Teil 1.1");
  EXPECT_EQ(s11.Description, "Beschreibung 1.1");
  // Quantity and price keep their written digits, 32.50 with its trailing zero and a nine-place
  // price, so ToString returns them unchanged.
  EXPECT_EQ(s11.Quantity.ToString(), "32.50");
  EXPECT_EQ(s11.UnitCode, "MTR");
  EXPECT_EQ(s11.NetPrice.ToString(), "0.061232374");
  EXPECT_EQ(s11.LineTotal.ToString(), "1.00");
  EXPECT_EQ(s11.VatCategory, "S");
  EXPECT_EQ(s11.VatRate, 19_d);
  ASSERT_EQ(s11.SubLines.size(), 1u);
  ASSERT_EQ(s11.SubLines[0].SubLines.size(), 1u);
  EXPECT_EQ(s11.SubLines[0].SubLines[0].Id, "1.1.1.1");
  EXPECT_EQ(s11.SubLines[0].SubLines[0].NetPrice, 4_d);
  EXPECT_EQ(first.SubLines[1].Id, "1.2");
  EXPECT_EQ(inv.Lines[1].SubLines.at(0).Quantity, 7_d);

  // A credit note's sub-lines credit their quantity.
  const TXInvoice credit =
      Ubl("<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cac:SubCreditNoteLine><cbc:ID>1.1</cbc:ID>"
          "<cbc:CreditedQuantity unitCode='C62'>2</cbc:CreditedQuantity></cac:SubCreditNoteLine>"
          "</cac:CreditNoteLine>",
          "CreditNote");
  // In a credit note, SubCreditNoteLine with CreditedQuantity plays the part of SubInvoiceLine
  // with InvoicedQuantity.
  EXPECT_EQ(credit.SubLineCount(), 1u);
  EXPECT_EQ(credit.Lines.at(0).SubLines.at(0).Quantity, 2_d);

  // Sub-lines nested beyond any real invoice are refused with a clear message: the parser's
  // nesting limit comes first.
  std::string deep = "<cac:InvoiceLine><cbc:ID>1</cbc:ID>";
  for (int i = 0; i < 300; ++i)
    deep += "<cac:SubInvoiceLine><cbc:ID>S" + std::to_string(i) + "</cbc:ID>";
  for (int i = 0; i < 300; ++i)
    deep += "</cac:SubInvoiceLine>";
  deep += "</cac:InvoiceLine>";
  // Only the message prefix is compared, because the line and column depend on how UblDoc lays out
  // the wrapper; 300 levels of sub-lines go past the 256 named in the message.
  EXPECT_EQ(
      LoadError(UblDoc("<cbc:ID>R1</cbc:ID>" + deep))
          .rfind(
              "Die XML-Datei ist zu tief verschachtelt: mehr als 256 Ebenen von Elementen (Zeile ",
              0),
      0u);

  // An unreadable value of a sub-line names the sub-line.
  EXPECT_EQ(LoadError(UblDoc("<cbc:ID>R1</cbc:ID><cac:InvoiceLine><cbc:ID>1</cbc:ID>" +
                             sub("1.1", "2,5", "1") + "</cac:InvoiceLine>")),
            "Ungültige Menge in Menge (BT-129) der Position 1.1: 2,5");
}

// Each PrepaidPayment becomes a third-party payment, with ID as Type, PaidAmount as Amount and
// InstructionID as Description. A missing amount reads as zero, while an unreadable one is an
// error naming BT-DEX-002.
TEST(UblReader, ThirdPartyPayments) {
  const TXInvoice inv =
      Ubl("<cac:PrepaidPayment><cbc:ID>MobilesBezahlen</cbc:ID><cbc:PaidAmount currencyID='EUR'>"
          "19.96</cbc:PaidAmount><cbc:InstructionID>Mobiles Bezahlen (Fremdleistungen)"
          "</cbc:InstructionID></cac:PrepaidPayment>"
          "<cac:PrepaidPayment><cbc:ID>B</cbc:ID></cac:PrepaidPayment>");
  ASSERT_EQ(inv.ThirdPartyPayments.size(), 2u);
  EXPECT_EQ(inv.ThirdPartyPayments[0].Type, "MobilesBezahlen");
  EXPECT_EQ(inv.ThirdPartyPayments[0].Amount.ToString(), "19.96");
  EXPECT_EQ(inv.ThirdPartyPayments[0].Description, "Mobiles Bezahlen (Fremdleistungen)");
  EXPECT_EQ(inv.ThirdPartyPayments[1].Type, "B");
  EXPECT_TRUE(inv.ThirdPartyPayments[1].Amount.IsZero());
  EXPECT_EQ(LoadError(UblDoc("<cbc:ID>R1</cbc:ID><cac:PrepaidPayment><cbc:PaidAmount>zehn"
                             "</cbc:PaidAmount></cac:PrepaidPayment>")),
            "Ungültiger Betrag in Betrag der Zahlung Dritter (BT-DEX-002): zehn");
}

// The first TaxTotal is in EUR and the second in lowercase usd, which still matches the USD tax
// currency, so currency codes are compared without regard to case.
TEST(UblReader, TaxTotalsInDocumentAndTaxCurrency) {
  const std::string totals =
      "<cac:TaxTotal><cbc:TaxAmount currencyID='EUR'>19.00</cbc:TaxAmount><cac:TaxSubtotal>"
      "<cbc:TaxableAmount currencyID='EUR'>100</cbc:TaxableAmount><cbc:TaxAmount "
      "currencyID='EUR'>19</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19"
      "</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory>"
      "</cac:TaxSubtotal></cac:TaxTotal><cac:TaxTotal><cbc:TaxAmount currencyID='usd'>21.5"
      "</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount>1</cbc:TaxableAmount>"
      "</cac:TaxSubtotal></cac:TaxTotal>";
  TXInvoice inv = Ubl("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
                      "<cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>" +
                      totals);
  // The EUR total and its one subtotal go to TaxTotal and Vats; the usd total goes to
  // TaxTotalTaxCurrency and its subtotal stays out of Vats.
  EXPECT_EQ(inv.TaxTotal, 19_d);
  EXPECT_TRUE(inv.TaxTotalTaxCurrency);
  EXPECT_EQ(inv.TaxTotalTaxCurrency, 21.5_d);
  ASSERT_EQ(inv.Vats.size(), 1u);
  EXPECT_EQ(inv.Vats[0].Category, "S");
  EXPECT_TRUE(inv.Vats[0].Rate);
  EXPECT_EQ(inv.Vats[0].Rate, 19_d);
  EXPECT_EQ(inv.Vats[0].Basis, 100_d);

  // Tax currency equal to the document currency: both count, the later amount wins.
  inv = Ubl("<cbc:DocumentCurrencyCode>USD</cbc:DocumentCurrencyCode>"
            "<cbc:TaxCurrencyCode>usd</cbc:TaxCurrencyCode>" +
            totals);
  // With equal currencies and a subtotal in both totals, both are read as the invoice's: the later
  // 21.5 overwrites 19 and both subtotals land in Vats.
  EXPECT_FALSE(inv.TaxTotalTaxCurrency);
  EXPECT_EQ(inv.TaxTotal, 21.5_d);
  EXPECT_EQ(inv.Vats.size(), 2u);

  // Without a document currency the USD total still counts as the tax currency's.
  inv = Ubl("<cbc:TaxCurrencyCode>USD</cbc:TaxCurrencyCode>" + totals);
  // A total in the tax currency counts for it even without a DocumentCurrencyCode, and Currency
  // stays empty.
  EXPECT_TRUE(inv.TaxTotalTaxCurrency);
  EXPECT_EQ(inv.Currency, "");

  // The same currency for both, as EN 16931 allows: the total without breakdown beside the one
  // with it is the total in the VAT accounting currency (BT-111).
  inv = Ubl("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
            "<cbc:TaxCurrencyCode>EUR</cbc:TaxCurrencyCode>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID='EUR'>19.00</cbc:TaxAmount><cac:TaxSubtotal>"
            "<cbc:TaxAmount currencyID='EUR'>19</cbc:TaxAmount></cac:TaxSubtotal></cac:TaxTotal>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID='EUR'>19.00</cbc:TaxAmount></cac:TaxTotal>");
  EXPECT_EQ(inv.TaxTotal, 19_d);
  EXPECT_EQ(inv.TaxTotalTaxCurrency, 19_d);
  // Only the total with a breakdown contributes a Vats entry.
  EXPECT_EQ(inv.Vats.size(), 1u);
  // Alone, a total without breakdown is the invoice's.
  inv = Ubl("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
            "<cbc:TaxCurrencyCode>EUR</cbc:TaxCurrencyCode>"
            "<cac:TaxTotal><cbc:TaxAmount currencyID='EUR'>7</cbc:TaxAmount></cac:TaxTotal>");
  // A lone total without breakdown has nothing to pair with, so it stays the invoice's total and
  // TaxTotalTaxCurrency stays unset.
  EXPECT_EQ(inv.TaxTotal, 7_d);
  EXPECT_FALSE(inv.TaxTotalTaxCurrency);
}

// A reference with DocumentTypeCode 130 becomes the object reference with its scheme and is not
// listed as an attachment, so five references yield four attachments in document order.
TEST(UblReader, SupportingDocumentsAndObjectReference) {
  const TXInvoice inv =
      Ubl("<cac:AdditionalDocumentReference><cbc:ID schemeID='AAB'>OBJ-1</cbc:ID>"
          "<cbc:DocumentTypeCode>130</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>"
          "<cac:AdditionalDocumentReference><cbc:ID>LS-1</cbc:ID><cbc:DocumentTypeCode>916"
          "</cbc:DocumentTypeCode><cbc:DocumentDescription>Lieferschein</cbc:DocumentDescription>"
          "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode='application/pdf' "
          "filename='ls.pdf'>SGFsbG8=</cbc:EmbeddedDocumentBinaryObject></cac:Attachment>"
          "</cac:AdditionalDocumentReference>"
          "<cac:AdditionalDocumentReference><cbc:ID>ONLY-ID</cbc:ID>"
          "</cac:AdditionalDocumentReference>"
          "<cac:AdditionalDocumentReference><cbc:ID>EXT</cbc:ID><cac:Attachment>"
          "<cac:ExternalReference><cbc:URI>https://example.org/a</cbc:URI></cac:ExternalReference>"
          "</cac:Attachment></cac:AdditionalDocumentReference>"
          "<cac:AdditionalDocumentReference><cbc:ID>LEER</cbc:ID><cac:Attachment>"
          "<cbc:EmbeddedDocumentBinaryObject mimeCode='application/pdf' filename='leer.pdf'> "
          "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>");
  EXPECT_EQ(inv.ObjectRef, "OBJ-1");
  EXPECT_EQ(inv.ObjectScheme, "AAB");
  ASSERT_EQ(inv.Attachments.size(), 4u);
  const TXAttachment& a = inv.Attachments[0];
  EXPECT_EQ(a.Id, "LS-1");
  EXPECT_EQ(a.TypeCode, "916");
  EXPECT_EQ(a.Description, "Lieferschein");
  EXPECT_EQ(a.MimeType, "application/pdf");
  EXPECT_EQ(a.FileName, "ls.pdf");
  // The embedded base64 payload is decoded into Data.
  EXPECT_EQ(ToString(a.Data), "Hallo");
  const TXAttachment& b = inv.Attachments[1];
  EXPECT_EQ(b.Id, "ONLY-ID");
  EXPECT_TRUE(b.TypeCode.empty() && b.Description.empty() && b.MimeType.empty() &&
              b.FileName.empty() && b.Uri.empty() && b.Data.empty());
  EXPECT_EQ(inv.Attachments[2].Uri, "https://example.org/a");
  // EmptyData is set only when a binary object is given but blank; a bare id, an external URI or
  // real data leave it false.
  EXPECT_FALSE(a.EmptyData || b.EmptyData || inv.Attachments[2].EmptyData);
  // Given, but empty: the conversion says so.
  const TXAttachment& empty = inv.Attachments[3];
  EXPECT_TRUE(empty.EmptyData);
  // A blank payload is empty but not invalid, so the two flags stay distinct.
  EXPECT_FALSE(empty.InvalidData);
  EXPECT_TRUE(empty.Data.empty());
}

TEST(UblReader, CreditNoteProjectRefIsDocumentTypeFifty) {
  const std::string refs =
      "<cac:AdditionalDocumentReference><cbc:ID>PRJ-9</cbc:ID><cbc:DocumentTypeCode>50"
      "</cbc:DocumentTypeCode></cac:AdditionalDocumentReference>";
  const TXInvoice credit = Ubl(refs, "CreditNote");
  // In a credit note a type 50 reference fills ProjectRef and is removed from the attachments.
  EXPECT_EQ(credit.ProjectRef, "PRJ-9");
  EXPECT_TRUE(credit.Attachments.empty());
  // An invoice has its own ProjectReference element; a type 50 reference stays a document.
  const TXInvoice invoice = Ubl(refs);
  EXPECT_EQ(invoice.ProjectRef, "");
  ASSERT_EQ(invoice.Attachments.size(), 1u);
  EXPECT_EQ(invoice.Attachments[0].TypeCode, "50");
}

// The seller has several identifiers, two tax schemes, two address lines and a trading name; the
// buyer and the payee add SEPA identifiers to show which one becomes CreditorId.
TEST(UblReader, PartiesIdentifiersNamesAndSepa) {
  const std::string seller =
      "<cac:AccountingSupplierParty><cac:Party>"
      "<cbc:EndpointID schemeID='EM'>rechnung@firma.de</cbc:EndpointID>"
      "<cac:PartyIdentification><cbc:ID schemeID='0088'>4000001000005</cbc:ID>"
      "</cac:PartyIdentification>"
      "<cac:PartyIdentification><cbc:ID>K-77</cbc:ID></cac:PartyIdentification>"
      "<cac:PartyIdentification><cbc:ID schemeID='0060'>123456789</cbc:ID>"
      "</cac:PartyIdentification>"
      "<cac:PartyIdentification><cbc:ID schemeID='sepa'>DE98ZZZ09999999999</cbc:ID>"
      "</cac:PartyIdentification>"
      "<cac:PartyName><cbc:Name>FIRMA GMBH</cbc:Name></cac:PartyName>"
      "<cac:PostalAddress><cbc:StreetName>Hauptstr. 1</cbc:StreetName><cbc:AdditionalStreetName>"
      "Hof</cbc:AdditionalStreetName><cac:AddressLine><cbc:Line>Gebäude 3</cbc:Line>"
      "</cac:AddressLine><cac:AddressLine><cbc:Line>ignored</cbc:Line></cac:AddressLine>"
      "<cbc:CityName>Köln</cbc:CityName><cbc:PostalZone>50667</cbc:PostalZone>"
      "<cbc:CountrySubentity>NRW</cbc:CountrySubentity><cac:Country><cbc:IdentificationCode>DE"
      "</cbc:IdentificationCode></cac:Country></cac:PostalAddress>"
      "<cac:PartyTaxScheme><cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>vat"
      "</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "<cac:PartyTaxScheme><cbc:CompanyID>201/113/40209</cbc:CompanyID><cac:TaxScheme><cbc:ID>"
      "FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "<cac:PartyLegalEntity><cbc:RegistrationName>Firma GmbH</cbc:RegistrationName>"
      "<cbc:CompanyID schemeID='0002'>HRB 1</cbc:CompanyID><cbc:CompanyLegalForm>GmbH"
      "</cbc:CompanyLegalForm></cac:PartyLegalEntity>"
      "<cac:Contact><cbc:Name>Max</cbc:Name><cbc:Telephone>0221</cbc:Telephone>"
      "<cbc:ElectronicMail>max@firma.de</cbc:ElectronicMail></cac:Contact>"
      "</cac:Party></cac:AccountingSupplierParty>";
  const std::string buyer =
      "<cac:AccountingCustomerParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID='SEPA'>"
      "LOST</cbc:ID></cac:PartyIdentification><cac:PartyName><cbc:Name>Stadt</cbc:Name>"
      "</cac:PartyName></cac:Party></cac:AccountingCustomerParty>";
  const std::string payee =
      "<cac:PayeeParty><cac:PartyIdentification><cbc:ID schemeID='SEPA'>PAYEE-CI</cbc:ID>"
      "</cac:PartyIdentification><cac:PartyName><cbc:Name>Inkasso</cbc:Name></cac:PartyName>"
      "</cac:PayeeParty>";
  TXInvoice inv = Ubl(seller + buyer + payee);
  // The SEPA scheme matches regardless of case: the sepa identifier leaves Ids for CreditorId, and
  // three identifiers remain with their schemes.
  const TXParty& s = inv.Seller;
  EXPECT_EQ(s.EndpointId, "rechnung@firma.de");
  EXPECT_EQ(s.EndpointScheme, "EM");
  // Every identifier keeps its scheme, in document order; SEPA is the creditor identifier.
  EXPECT_EQ(s.Ids, (std::vector<TXIdentifier>{
                       {"4000001000005", "0088"}, {"K-77", ""}, {"123456789", "0060"}}));
  // Name comes from the legal entity's RegistrationName, not from PartyName.
  EXPECT_EQ(s.Name, "Firma GmbH");
  EXPECT_EQ(s.TradingName, ""); // equal to the name apart from letter case
  EXPECT_EQ(s.Address.Line1, "Hauptstr. 1");
  EXPECT_EQ(s.Address.Line2, "Hof");
  // Only the first AddressLine is read; the second is ignored.
  EXPECT_EQ(s.Address.Line3, "Gebäude 3");
  EXPECT_EQ(s.Address.City, "Köln");
  EXPECT_EQ(s.Address.Zip, "50667");
  EXPECT_EQ(s.Address.Subdivision, "NRW");
  EXPECT_EQ(s.Address.Country, "DE");
  // The tax scheme chooses the field: lowercase vat still fills VatId, and FC fills TaxNo.
  EXPECT_EQ(s.VatId, "DE123456789");
  EXPECT_EQ(s.TaxNo, "201/113/40209");
  EXPECT_EQ(s.LegalId, "HRB 1");
  EXPECT_EQ(s.LegalScheme, "0002");
  // LegalInfo is taken from CompanyLegalForm.
  EXPECT_EQ(s.LegalInfo, "GmbH");
  EXPECT_EQ(s.ContactName, "Max");
  EXPECT_EQ(s.ContactPhone, "0221");
  EXPECT_EQ(s.ContactMail, "max@firma.de");
  EXPECT_EQ(inv.Buyer.Name, "Stadt");
  // The buyer's SEPA identifier is neither kept in Ids nor used as creditor id.
  EXPECT_TRUE(inv.Buyer.Ids.empty());
  EXPECT_EQ(inv.Payee.Name, "Inkasso");
  EXPECT_EQ(inv.CreditorId, "PAYEE-CI"); // the payee is read after the seller

  // Without a payee, the seller's SEPA identifier is the creditor id.
  inv = Ubl(seller);
  EXPECT_EQ(inv.CreditorId, "DE98ZZZ09999999999");
}

// One invoice line uses every mapped field and is followed by a CreditNoteLine that an Invoice
// root ignores, so one line is read.
TEST(UblReader, LineFields) {
  const TXInvoice inv = Ubl(
      "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:Note>N1</cbc:Note><cbc:Note>N2</cbc:Note>"
      "<cbc:InvoicedQuantity unitCode='H87'>-2.5</cbc:InvoicedQuantity>"
      "<cbc:LineExtensionAmount currencyID='EUR'>-25</cbc:LineExtensionAmount>"
      "<cbc:AccountingCost>KST-1</cbc:AccountingCost><cac:InvoicePeriod><cbc:StartDate>2024-01-01"
      "</cbc:StartDate><cbc:EndDate>2024-01-31</cbc:EndDate></cac:InvoicePeriod>"
      "<cac:OrderLineReference><cbc:LineID>7</cbc:LineID></cac:OrderLineReference>"
      "<cac:DocumentReference><cbc:ID>LS-9</cbc:ID></cac:DocumentReference>"
      "<cac:DocumentReference><cbc:ID schemeID='ABZ'>OB-1</cbc:ID><cbc:DocumentTypeCode>130"
      "</cbc:DocumentTypeCode></cac:DocumentReference>"
      "<cac:DocumentReference><cbc:ID>B-7</cbc:ID><cbc:DocumentTypeCode>916"
      "</cbc:DocumentTypeCode></cac:DocumentReference>"
      "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>1"
      "</cbc:Amount></cac:AllowanceCharge><cac:AllowanceCharge><cbc:ChargeIndicator>TRUE"
      "</cbc:ChargeIndicator><cbc:Amount>2</cbc:Amount></cac:AllowanceCharge>"
      "<cac:Item><cbc:Description>Desc</cbc:Description><cbc:Name>Schraube</cbc:Name>"
      "<cac:BuyersItemIdentification><cbc:ID>B-1</cbc:ID></cac:BuyersItemIdentification>"
      "<cac:SellersItemIdentification><cbc:ID>S-1</cbc:ID></cac:SellersItemIdentification>"
      "<cac:StandardItemIdentification><cbc:ID schemeID='0160'>4012345000009</cbc:ID>"
      "</cac:StandardItemIdentification><cac:OriginCountry><cbc:IdentificationCode>CN"
      "</cbc:IdentificationCode></cac:OriginCountry>"
      "<cac:CommodityClassification><cbc:ItemClassificationCode listID='STI'>123"
      "</cbc:ItemClassificationCode></cac:CommodityClassification>"
      "<cac:CommodityClassification><cbc:ItemClassificationCode listID='X'> "
      "</cbc:ItemClassificationCode></cac:CommodityClassification>"
      "<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>0</cbc:Percent>"
      "</cac:ClassifiedTaxCategory>"
      "<cac:AdditionalItemProperty><cbc:Name>Farbe</cbc:Name><cbc:Value>rot</cbc:Value>"
      "</cac:AdditionalItemProperty><cac:AdditionalItemProperty><cbc:Name>Leer</cbc:Name>"
      "<cbc:Value> </cbc:Value></cac:AdditionalItemProperty></cac:Item>"
      "<cac:Price><cbc:PriceAmount>10</cbc:PriceAmount><cbc:BaseQuantity unitCode='C62'>1"
      "</cbc:BaseQuantity><cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator>"
      "<cbc:Amount>2</cbc:Amount></cac:AllowanceCharge></cac:Price></cac:InvoiceLine>"
      "<cac:CreditNoteLine><cbc:ID>ignored</cbc:ID></cac:CreditNoteLine>");
  ASSERT_EQ(inv.Lines.size(), 1u);
  const TXLine& l = inv.Lines[0];
  EXPECT_EQ(l.Id, "1");
  // Of several line notes only the first is kept.
  EXPECT_EQ(l.Note, "N1");
  // Negative quantity and total keep their sign.
  EXPECT_EQ(l.Quantity, -2.5_d);
  EXPECT_EQ(l.UnitCode, "H87");
  EXPECT_EQ(l.LineTotal, -25_d);
  EXPECT_EQ(l.AccountingRef, "KST-1");
  EXPECT_EQ(l.PeriodStart, Date::FromYmd(2024, 1, 1));
  EXPECT_EQ(l.PeriodEnd, Date::FromYmd(2024, 1, 31));
  EXPECT_EQ(l.OrderLineRef, "7");
  // Only a reference of type 130 is the object identifier (BT-128); the others are kept apart.
  EXPECT_EQ(l.ObjectId, "OB-1");
  EXPECT_EQ(l.ObjectScheme, "ABZ");
  ASSERT_EQ(l.DocumentRefs.size(), 2u);
  EXPECT_EQ(l.DocumentRefs[0].Id, "LS-9");
  EXPECT_EQ(l.DocumentRefs[0].TypeCode, "");
  EXPECT_EQ(l.DocumentRefs[1].Id, "B-7");
  EXPECT_EQ(l.DocumentRefs[1].TypeCode, "916");
  // ChargeIndicator TRUE in capitals counts as a charge, unlike 1 at document level.
  ASSERT_EQ(l.AllowCharges.size(), 2u);
  EXPECT_FALSE(l.AllowCharges[0].IsCharge);
  EXPECT_TRUE(l.AllowCharges[1].IsCharge);
  EXPECT_EQ(l.Description, "Desc");
  EXPECT_EQ(l.Name, "Schraube");
  EXPECT_EQ(l.BuyerItemId, "B-1");
  EXPECT_EQ(l.SellerItemId, "S-1");
  EXPECT_EQ(l.StdItemId, "4012345000009");
  EXPECT_EQ(l.StdItemScheme, "0160");
  EXPECT_EQ(l.OriginCountry, "CN");
  // A blank classification code is dropped, so of two only the STI one remains.
  ASSERT_EQ(l.ClassCodes.size(), 1u);
  EXPECT_EQ(l.ClassCodes[0].Name, "STI");
  EXPECT_EQ(l.ClassCodes[0].Value, "123");
  EXPECT_EQ(l.VatCategory, "S");
  // A rate of 0 is present, not absent.
  EXPECT_TRUE(l.VatRate);
  EXPECT_EQ(l.VatRate, 0_d);
  // Item properties are kept even when the value is blank, which reads as empty.
  ASSERT_EQ(l.Attributes.size(), 2u);
  EXPECT_EQ(l.Attributes[1].Name, "Leer");
  EXPECT_EQ(l.Attributes[1].Value, "");
  EXPECT_EQ(l.NetPrice, 10_d);
  EXPECT_TRUE(l.BaseQuantity);
  EXPECT_EQ(l.BaseQuantityUnit, "C62");
  EXPECT_TRUE(l.PriceDiscount);
  EXPECT_EQ(l.PriceDiscount, 2_d);
  // GrossPrice stays unset when not given; GrossPriceOrDerived adds the price discount back, 10
  // plus 2 giving 12.
  EXPECT_FALSE(l.GrossPrice);
  // The price the discount was taken from, for the page and the CII.
  EXPECT_EQ(l.GrossPriceOrDerived(), 12_d);
}

// A header with every mapped document-level field, including a blank note and a preceding invoice
// with a blank ID, both of which are dropped.
TEST(UblReader, DocumentLevelFields) {
  const TXInvoice inv = Ubl(
      "<cbc:CustomizationID>urn:x</cbc:CustomizationID><cbc:ProfileID>P1</cbc:ProfileID>"
      "<cbc:IssueDate>2024-03-15</cbc:IssueDate><cbc:Note>#ADU#Hinweis</cbc:Note><cbc:Note> "
      "</cbc:Note><cbc:TaxPointDate>2024-03-10</cbc:TaxPointDate>"
      "<cbc:AccountingCost>4711</cbc:AccountingCost><cbc:BuyerReference>04011000-12345-03"
      "</cbc:BuyerReference><cac:InvoicePeriod><cbc:StartDate>2024-02-01</cbc:StartDate>"
      "</cac:InvoicePeriod><cac:OrderReference><cbc:ID>PO-1</cbc:ID><cbc:SalesOrderID>SO-1"
      "</cbc:SalesOrderID></cac:OrderReference><cac:BillingReference>"
      "<cac:InvoiceDocumentReference><cbc:ID>R0</cbc:ID><cbc:IssueDate>2024-01-01</cbc:IssueDate>"
      "</cac:InvoiceDocumentReference></cac:BillingReference><cac:BillingReference>"
      "<cac:InvoiceDocumentReference><cbc:ID> </cbc:ID></cac:InvoiceDocumentReference>"
      "</cac:BillingReference><cac:DespatchDocumentReference><cbc:ID>LS</cbc:ID>"
      "</cac:DespatchDocumentReference><cac:ReceiptDocumentReference><cbc:ID>WE</cbc:ID>"
      "</cac:ReceiptDocumentReference><cac:OriginatorDocumentReference><cbc:ID>LOS</cbc:ID>"
      "</cac:OriginatorDocumentReference><cac:ContractDocumentReference><cbc:ID>V</cbc:ID>"
      "</cac:ContractDocumentReference><cac:ProjectReference><cbc:ID>PR</cbc:ID>"
      "</cac:ProjectReference><cac:Delivery><cbc:ActualDeliveryDate>2024-03-01"
      "</cbc:ActualDeliveryDate><cac:DeliveryLocation><cbc:ID schemeID='0088'>LOC</cbc:ID>"
      "<cac:Address><cbc:CityName>Bonn</cbc:CityName></cac:Address></cac:DeliveryLocation>"
      "<cac:DeliveryParty><cac:PartyName><cbc:Name>Lager</cbc:Name></cac:PartyName>"
      "</cac:DeliveryParty></cac:Delivery><cac:AllowanceCharge><cbc:ChargeIndicator>1"
      "</cbc:ChargeIndicator><cbc:MultiplierFactorNumeric>3</cbc:MultiplierFactorNumeric>"
      "<cbc:Amount>3</cbc:Amount><cbc:BaseAmount>100</cbc:BaseAmount>"
      "<cbc:AllowanceChargeReasonCode>95</cbc:AllowanceChargeReasonCode><cac:TaxCategory>"
      "<cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:TaxCategory></cac:AllowanceCharge>"
      "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>1</cbc:LineExtensionAmount>"
      "<cbc:TaxExclusiveAmount>2</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount>3"
      "</cbc:TaxInclusiveAmount><cbc:AllowanceTotalAmount>4</cbc:AllowanceTotalAmount>"
      "<cbc:ChargeTotalAmount>5</cbc:ChargeTotalAmount><cbc:PrepaidAmount>6</cbc:PrepaidAmount>"
      "<cbc:PayableRoundingAmount>7</cbc:PayableRoundingAmount><cbc:PayableAmount>8"
      "</cbc:PayableAmount></cac:LegalMonetaryTotal>");
  EXPECT_EQ(inv.CustomizationId, "urn:x");
  EXPECT_EQ(inv.ProcessId, "P1");
  EXPECT_EQ(inv.IssueDate, Date::FromYmd(2024, 3, 15));
  // The blank note is dropped, and the #ADU# prefix is kept as written.
  EXPECT_EQ(inv.Notes, (std::vector<std::string>{"#ADU#Hinweis"}));
  EXPECT_EQ(inv.TaxPointDate, Date::FromYmd(2024, 3, 10));
  EXPECT_EQ(inv.AccountingRef, "4711");
  EXPECT_EQ(inv.BuyerReference, "04011000-12345-03");
  EXPECT_EQ(inv.PeriodStart, Date::FromYmd(2024, 2, 1));
  // A period with only a start leaves PeriodEnd unset.
  EXPECT_FALSE(inv.PeriodEnd.IsSet());
  EXPECT_EQ(inv.OrderRef, "PO-1");
  EXPECT_EQ(inv.SalesOrderRef, "SO-1");
  // The billing reference with a blank ID yields no preceding entry.
  ASSERT_EQ(inv.Preceding.size(), 1u);
  EXPECT_EQ(inv.Preceding[0].Number, "R0");
  EXPECT_EQ(inv.Preceding[0].Date, Date::FromYmd(2024, 1, 1));
  EXPECT_EQ(inv.DespatchAdviceRef, "LS");
  EXPECT_EQ(inv.ReceivingAdviceRef, "WE");
  EXPECT_EQ(inv.TenderRef, "LOS");
  EXPECT_EQ(inv.ContractRef, "V");
  EXPECT_EQ(inv.ProjectRef, "PR");
  EXPECT_EQ(inv.DeliveryDate, Date::FromYmd(2024, 3, 1));
  EXPECT_EQ(inv.DeliveryLocationId, "LOC");
  EXPECT_EQ(inv.DeliveryLocationScheme, "0088");
  EXPECT_EQ(inv.DeliveryAddress.City, "Bonn");
  EXPECT_EQ(inv.DeliveryName, "Lager");
  ASSERT_EQ(inv.AllowCharges.size(), 1u);
  const TXAllowCharge& ac = inv.AllowCharges[0];
  EXPECT_FALSE(ac.IsCharge); // "1" is no "true"
  // MultiplierFactorNumeric becomes Percent, beside base amount 100 and reason code 95.
  EXPECT_TRUE(ac.Percent);
  EXPECT_EQ(ac.Percent, 3_d);
  EXPECT_TRUE(ac.BaseAmount);
  EXPECT_EQ(ac.BaseAmount, 100_d);
  EXPECT_EQ(ac.ReasonCode, "95");
  EXPECT_EQ(ac.VatCategory, "S");
  EXPECT_TRUE(ac.VatRate);
  EXPECT_EQ(ac.VatRate, 19_d);
  // TaxExclusiveAmount maps to TaxBasisTotal, TaxInclusiveAmount to GrandTotal,
  // PayableRoundingAmount to Rounding and PayableAmount to DuePayable; the distinct values 1 to 8
  // show that each element lands in its own field.
  EXPECT_EQ(inv.LineTotal, 1_d);
  EXPECT_EQ(inv.TaxBasisTotal, 2_d);
  EXPECT_EQ(inv.GrandTotal, 3_d);
  EXPECT_EQ(inv.AllowanceTotal, 4_d);
  EXPECT_EQ(inv.ChargeTotal, 5_d);
  EXPECT_EQ(inv.Prepaid, 6_d);
  EXPECT_EQ(inv.Rounding, 7_d);
  EXPECT_EQ(inv.DuePayable, 8_d);
}

TEST(UblReader, CreditNoteLinesAndQuantities) {
  const TXInvoice inv = Ubl("<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cbc:CreditedQuantity "
                            "unitCode='C62'>3</cbc:CreditedQuantity></cac:CreditNoteLine>"
                            "<cac:InvoiceLine><cbc:ID>x</cbc:ID></cac:InvoiceLine>",
                            "CreditNote");
  // Under a CreditNote root only CreditNoteLine is read, with CreditedQuantity as the quantity;
  // the InvoiceLine beside it is ignored.
  ASSERT_EQ(inv.Lines.size(), 1u);
  EXPECT_EQ(inv.Lines[0].Quantity, 3_d);
  EXPECT_EQ(inv.Lines[0].UnitCode, "C62");
}

} // namespace
} // namespace fakturon
