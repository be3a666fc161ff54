// The CII document: layout, element order and the conditions of the optional groups.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/error.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "support/decimal_literal.h"
#include "support/sample_invoices.h"
#include "support/xpath.h"

namespace fakturon {
namespace {

using namespace test::literals;

using Strings = std::vector<std::string>;

// Query paths below the root.
constexpr const char* kSettlement = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/"
                                    "ram:ApplicableHeaderTradeSettlement";
// Absolute paths from the document root. Path appends a relative step to one of them.
constexpr const char* kAgreement = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/"
                                   "ram:ApplicableHeaderTradeAgreement";

// Example: Path(kSettlement, "ram:PaymentReference") gives
// ".../ram:ApplicableHeaderTradeSettlement/ram:PaymentReference".
std::string Path(const char* base, const char* rest) {
  return std::string(base) + "/" + rest;
}

// Each Write replaces xml, text and doc. A test can change the invoice and call Write again, and
// At and CountAt then query the newest document.
class CiiWriter : public ::testing::Test {
protected:
  // Writes the invoice and parses the result into doc.
  void Write(const TXInvoice& inv) {
    xml = BuildCiiXml(inv);
    text = ToString(xml);
    doc = std::make_unique<test::XPathDoc>(text);
    // A fatal assertion here ends only Write, not the calling test. The failure is still recorded,
    // and the document text is printed with it.
    ASSERT_TRUE(doc->ok()) << "the document is not well-formed:\n" << text;
  }
  // The Strings are compared in document order. A container element reads as "", because only its
  // own text is returned, as the "" entries of later tests show.
  Strings At(const std::string& xpath) const { return doc->Texts(xpath); }
  std::size_t CountAt(const std::string& xpath) const { return doc->Count(xpath); }

  Bytes xml;
  std::string text;
  std::unique_ptr<test::XPathDoc> doc;
};

// Fixes the exact bytes of the smallest output: the declaration, the namespace order, two-space
// indentation, and empty agreement and delivery groups written as open and close tags on two
// lines. It also fixes the five summation amounts as 0.00, with currencyID only on TaxTotalAmount.
TEST_F(CiiWriter, MinimalDocumentExactly) {
  Write(test::MinimalInvoice());
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<rsm:CrossIndustryInvoice "
                  "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                  "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\" "
                  "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
                  "ReusableAggregateBusinessInformationEntity:100\" "
                  "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
                  "  <rsm:ExchangedDocumentContext>\n"
                  "    <ram:GuidelineSpecifiedDocumentContextParameter>\n"
                  "      <ram:ID>urn:cen.eu:en16931:2017</ram:ID>\n"
                  "    </ram:GuidelineSpecifiedDocumentContextParameter>\n"
                  "  </rsm:ExchangedDocumentContext>\n"
                  "  <rsm:ExchangedDocument>\n"
                  "    <ram:ID>R-1</ram:ID>\n"
                  "    <ram:TypeCode>380</ram:TypeCode>\n"
                  "    <ram:IssueDateTime>\n"
                  "      <udt:DateTimeString format=\"102\">20240305</udt:DateTimeString>\n"
                  "    </ram:IssueDateTime>\n"
                  "  </rsm:ExchangedDocument>\n"
                  "  <rsm:SupplyChainTradeTransaction>\n"
                  "    <ram:ApplicableHeaderTradeAgreement>\n"
                  "    </ram:ApplicableHeaderTradeAgreement>\n"
                  "    <ram:ApplicableHeaderTradeDelivery>\n"
                  "    </ram:ApplicableHeaderTradeDelivery>\n"
                  "    <ram:ApplicableHeaderTradeSettlement>\n"
                  "      <ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>\n"
                  "      <ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
                  "        <ram:LineTotalAmount>0.00</ram:LineTotalAmount>\n"
                  "        <ram:TaxBasisTotalAmount>0.00</ram:TaxBasisTotalAmount>\n"
                  "        <ram:TaxTotalAmount currencyID=\"EUR\">0.00</ram:TaxTotalAmount>\n"
                  "        <ram:GrandTotalAmount>0.00</ram:GrandTotalAmount>\n"
                  "        <ram:DuePayableAmount>0.00</ram:DuePayableAmount>\n"
                  "      </ram:SpecifiedTradeSettlementHeaderMonetarySummation>\n"
                  "    </ram:ApplicableHeaderTradeSettlement>\n"
                  "  </rsm:SupplyChainTradeTransaction>\n"
                  "</rsm:CrossIndustryInvoice>\n");
}

// The quantity keeps its one decimal ("1.5"). The price, the rate and the line amount are written
// with two decimals: 4 gives "4.00", 19 gives "19.00".
TEST_F(CiiWriter, LineItemExactly) {
  TXInvoice inv = test::MinimalInvoice();
  TXLine line;
  line.Id = "1";
  line.Name = "Schrauben";
  line.Quantity = 1.5_d;
  line.UnitCode = "KGM";
  line.NetPrice = 4_d;
  line.LineTotal = 6_d;
  line.VatCategory = "S";
  line.VatRate = 19_d;
  inv.Lines.push_back(line);
  Write(inv);
  const std::string expected =
      "    <ram:IncludedSupplyChainTradeLineItem>\n"
      "      <ram:AssociatedDocumentLineDocument>\n"
      "        <ram:LineID>1</ram:LineID>\n"
      "      </ram:AssociatedDocumentLineDocument>\n"
      "      <ram:SpecifiedTradeProduct>\n"
      "        <ram:Name>Schrauben</ram:Name>\n"
      "      </ram:SpecifiedTradeProduct>\n"
      "      <ram:SpecifiedLineTradeAgreement>\n"
      "        <ram:NetPriceProductTradePrice>\n"
      "          <ram:ChargeAmount>4.00</ram:ChargeAmount>\n"
      "        </ram:NetPriceProductTradePrice>\n"
      "      </ram:SpecifiedLineTradeAgreement>\n"
      "      <ram:SpecifiedLineTradeDelivery>\n"
      "        <ram:BilledQuantity unitCode=\"KGM\">1.5</ram:BilledQuantity>\n"
      "      </ram:SpecifiedLineTradeDelivery>\n"
      "      <ram:SpecifiedLineTradeSettlement>\n"
      "        <ram:ApplicableTradeTax>\n"
      "          <ram:TypeCode>VAT</ram:TypeCode>\n"
      "          <ram:CategoryCode>S</ram:CategoryCode>\n"
      "          <ram:RateApplicablePercent>19.00</ram:RateApplicablePercent>\n"
      "        </ram:ApplicableTradeTax>\n"
      "        <ram:SpecifiedTradeSettlementLineMonetarySummation>\n"
      "          <ram:LineTotalAmount>6.00</ram:LineTotalAmount>\n"
      "        </ram:SpecifiedTradeSettlementLineMonetarySummation>\n"
      "      </ram:SpecifiedLineTradeSettlement>\n"
      "    </ram:IncludedSupplyChainTradeLineItem>\n"
      "    <ram:ApplicableHeaderTradeAgreement>\n";
  // Prefixing the opening tag of the transaction checks two things: the line item is its first
  // child, and the header agreement follows directly after the item.
  EXPECT_NE(text.find("  <rsm:SupplyChainTradeTransaction>\n" + expected), std::string::npos)
      << text;
}

TEST_F(CiiWriter, EncodingAndLineEnds) {
  TXInvoice inv = test::FullInvoice();
  inv.Seller.Name = "Müller & Söhne";
  Write(inv);
  ASSERT_GE(xml.size(), 5u);
  // rfind with position 0 matches only at the start, so this is a starts-with check. A byte order
  // mark would move the declaration and fail it.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:", 0), 0u); // no BOM
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // The umlauts check the UTF-8 output. The ampersand checks escaping: it must be escaped in the
  // text and read back as "&" through XPath.
  EXPECT_EQ(FindInvalidUtf8(text), std::string::npos);
  EXPECT_EQ(At(Path(kAgreement, "ram:SellerTradeParty/ram:Name")), Strings{"Müller & Söhne"});
  // Every line is indented by an even number of spaces and holds one element.
  for (const std::string& line : Split(text, '\n')) {
    if (line.empty())
      continue;
    const std::size_t indent = line.find_first_not_of(' ');
    EXPECT_EQ(indent % 2, 0u) << line;
    // After the indent each line opens with '<', so no text content runs over a line end.
    EXPECT_EQ(line[indent], '<') << line;
  }
}

TEST_F(CiiWriter, DocumentHeader) {
  TXInvoice inv = test::MinimalInvoice();
  inv.TypeCode = "326";
  // 326 must reach the XML even with PartialAsInvoice set.
  inv.PartialAsInvoice = true; // presented as an invoice, but the XML keeps the real type
  // A leap day checks the yyyymmdd form of format 102: "20240229".
  inv.IssueDate = Date::FromYmd(2024, 2, 29);
  inv.ProcessId = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
  inv.CustomizationId = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  Write(inv);
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:TypeCode"), Strings{"326"});
  EXPECT_EQ(At("//ram:IssueDateTime/udt:DateTimeString"), Strings{"20240229"});
  EXPECT_EQ(At("//ram:IssueDateTime/udt:DateTimeString/@format"), Strings{"102"});
  EXPECT_EQ(At("//ram:BusinessProcessSpecifiedDocumentContextParameter/ram:ID"),
            Strings{inv.ProcessId});
  EXPECT_EQ(At("//ram:GuidelineSpecifiedDocumentContextParameter/ram:ID"),
            Strings{inv.CustomizationId});
}

struct NoteCase {
  const char* note;
  const char* content;
  const char* subject; // nullptr: no subject code element
};

// The split as the cases show it: the note starts with '#', then a code of exactly three
// characters, a '#', and at least one more character. "#AAI#" has nothing after the code and stays
// whole. Characters are counted, not bytes, with an emoji counting as two: emoji plus "x" makes
// three and splits, emoji plus "xy" makes four and does not. Only the '#' that closes the code is
// removed, so "#REG##Text" gives "#Text".
TEST_F(CiiWriter, NoteSubjectCodeSplit) {
  const NoteCase cases[] = {
      {"#AAI#Allgemeine Hinweise", "Allgemeine Hinweise", "AAI"},
      {"#AAI#x", "x", "AAI"},
      {"#AAI#", "#AAI#", nullptr}, // five characters: not longer than five
      {"#AB#Text", "#AB#Text", nullptr},
      {"#ABCD#Text", "#ABCD#Text", nullptr},
      {"x#AAI#Text", "x#AAI#Text", nullptr},
      {"#AAI#  Text", "  Text", "AAI"},                         // the content is written as it is
      {"#ÄÖÜ#Umlaute", "Umlaute", "ÄÖÜ"},                       // characters, not bytes
      {"#\xF0\x9F\x98\x80x#Text", "Text", "\xF0\x9F\x98\x80x"}, // a pair counts as two
      {"#\xF0\x9F\x98\x80xy#Text", "#\xF0\x9F\x98\x80xy#Text", nullptr},
      {"#REG##Text", "#Text", "REG"},
  };
  // Each case writes a fresh minimal invoice that holds only that note.
  for (const NoteCase& c : cases) {
    TXInvoice inv = test::MinimalInvoice();
    inv.Notes = {c.note};
    Write(inv);
    EXPECT_EQ(At("//rsm:ExchangedDocument/ram:IncludedNote/ram:Content"), Strings{c.content})
        << c.note;
    EXPECT_EQ(At("//rsm:ExchangedDocument/ram:IncludedNote/ram:SubjectCode"),
              c.subject ? Strings{c.subject} : Strings{})
        << c.note;
  }
}

// Header notes keep their order, and each one is split on its own. The line note (BT-127) is
// written as given and never gets a SubjectCode.
TEST_F(CiiWriter, NotesInOrderAndLineNoteNotSplit) {
  TXInvoice inv = test::MinimalInvoice();
  inv.Notes = {"eins", "#AAI#zwei", "drei"};
  inv.Lines.emplace_back();
  inv.Lines[0].Note = "#AAI#Zeile";
  Write(inv);
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:IncludedNote/ram:Content"),
            (Strings{"eins", "zwei", "drei"}));
  EXPECT_EQ(At("//ram:AssociatedDocumentLineDocument/ram:IncludedNote/ram:Content"),
            Strings{"#AAI#Zeile"});
  EXPECT_EQ(CountAt("//ram:AssociatedDocumentLineDocument//ram:SubjectCode"), 0u);
}

TEST_F(CiiWriter, PaymentMeansEachWithItsOwnParts) {
  TXInvoice inv = test::FullInvoice(); // two instructions: a card and a debited account on one
  Write(inv);
  const std::string means = Path(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans");
  // Both instructions of the full invoice become groups of their own, and each keeps its own card,
  // accounts and text.
  ASSERT_EQ(CountAt(means), 2u);
  EXPECT_EQ(At(means + "/ram:TypeCode"), (Strings{"58", "58"}));
  // BT-82 only on the instruction that carries it.
  EXPECT_EQ(At(means + "[1]/ram:Information"), Strings{"SEPA-Überweisung"});
  EXPECT_EQ(CountAt(means + "[2]/ram:Information"), 0u);
  EXPECT_EQ(At(means + "[1]/ram:ApplicableTradeSettlementFinancialCard/ram:ID"), Strings{"1234"});
  EXPECT_EQ(At(means + "[1]/ram:ApplicableTradeSettlementFinancialCard/ram:CardholderName"),
            Strings{"Max Muster"});
  EXPECT_EQ(At(means + "[1]/ram:PayerPartyDebtorFinancialAccount/ram:IBANID"),
            Strings{"DE75512108001245126199"});
  EXPECT_EQ(CountAt(means + "[2]/ram:ApplicableTradeSettlementFinancialCard"), 0u);
  EXPECT_EQ(CountAt(means + "[2]/ram:PayerPartyDebtorFinancialAccount"), 0u);
  // One creditor IBAN in each group, in the order of the instructions.
  EXPECT_EQ(At(means + "/ram:PayeePartyCreditorFinancialAccount/ram:IBANID"),
            (Strings{"DE02120300000000202051", "DE02500105170137075030"}));
  EXPECT_EQ(At(means + "[1]/ram:PayeePartyCreditorFinancialAccount/ram:AccountName"),
            Strings{"Seller GmbH"});
  EXPECT_EQ(CountAt(means + "[2]/ram:PayeePartyCreditorFinancialAccount/ram:AccountName"), 0u);
  // A single BICID for both groups, so the institution is written only where the source gives a
  // BIC.
  EXPECT_EQ(At(means + "/ram:PayeeSpecifiedCreditorFinancialInstitution/ram:BICID"),
            Strings{"BYLADEM1001"});
}

TEST_F(CiiWriter, PaymentMeansWithoutAccountOrCode) {
  TXInvoice inv = test::MinimalInvoice();
  TXPaymentMeans cash;
  cash.Code = "10";
  // The surrounding blanks are trimmed: "  Bar  " is written as "Bar".
  cash.Text = "  Bar  ";
  inv.PaymentMeans = {cash};
  Write(inv);
  const std::string means = Path(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans");
  ASSERT_EQ(CountAt(means), 1u);
  EXPECT_EQ(CountAt(means + "/*"), 2u);
  EXPECT_EQ(At(means + "/ram:TypeCode"), Strings{"10"});
  EXPECT_EQ(At(means + "/ram:Information"), Strings{"Bar"});

  // Without a code the instruction is written as it is, without an empty code element (the
  // rule check names the missing code).
  TXPaymentMeans noCode;
  // Account and card are present but there is no code, so the group is written without a TypeCode.
  noCode.Account = TXAccount{"DE02120300000000202051", "Konto", "BYLADEM1001"};
  noCode.CardPan = "1234";
  inv.PaymentMeans = {noCode};
  Write(inv);
  ASSERT_EQ(CountAt(means), 1u);
  EXPECT_EQ(CountAt(means + "/ram:TypeCode"), 0u);
  EXPECT_EQ(At(means + "/ram:ApplicableTradeSettlementFinancialCard/ram:ID"), Strings{"1234"});
  EXPECT_EQ(At(means + "/ram:PayeePartyCreditorFinancialAccount/ram:IBANID"),
            Strings{"DE02120300000000202051"});

  // An instruction with nothing of a payment means group in it writes none.
  TXPaymentMeans referenceOnly;
  // The reference is a settlement-level element, so it is written even though no means group is.
  referenceOnly.RemittanceInfo = "VZ";
  inv.PaymentMeans = {referenceOnly};
  Write(inv);
  EXPECT_EQ(CountAt(means), 0u);
  EXPECT_EQ(At(Path(kSettlement, "ram:PaymentReference")), Strings{"VZ"});
}

// Worked through the cases: the first code, 58, is kept, so instruction 2 (code 10) and
// instruction 4 (code 59) are left out, and Written is 0, 1 and 3. Texts come only from written
// instructions: the first, "Konto A", is kept, "Konto B" is listed, and "Bar" is not. References
// and mandates are taken from every instruction, the ones left out included: R-2 and M-2 are
// listed. The second R-1 repeats the kept reference and is not listed.
TEST_F(CiiWriter, PaymentMeansTheCiiCanHold) {
  // CII holds instructions of one code (CII-SR-467) with one text (CII-SR-468), one payment
  // reference (CII-SR-469) and one mandate: the rest is left out, as the plan says.
  TXInvoice inv = test::MinimalInvoice();
  auto means = [](const char* code, const char* info, const char* reference, const char* mandate) {
    TXPaymentMeans m;
    m.Code = code;
    m.Text = info;
    m.RemittanceInfo = reference;
    m.MandateRef = mandate;
    return m;
  };
  // Index order: 0 has a code only, 1 has a text and reference, 2 is cash, 3 has everything, 4 is
  // a direct debit.
  inv.PaymentMeans = {means("58", "", "", ""), means("58", "Konto A", "R-1", ""),
                      means("10", "Bar", "R-2", ""), means("58", "Konto B", "R-1", "M-1"),
                      means("59", "", "", "M-2")};
  // Gives instruction 0 an account, so it has something of a payment means group besides its code.
  inv.PaymentMeans[0].Account = TXAccount{"DE02120300000000202051", "", ""};
  const TCiiPaymentPlan plan = PlanCiiPayment(inv);
  EXPECT_EQ(plan.Written, (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(plan.LeftOut, (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(plan.Text, "Konto A");
  EXPECT_EQ(plan.TextsLeftOut, Strings{"Konto B"});
  EXPECT_EQ(plan.Reference, "R-1");
  EXPECT_EQ(plan.ReferencesLeftOut, Strings{"R-2"});
  EXPECT_EQ(plan.Mandate, "M-1");
  EXPECT_EQ(plan.MandatesLeftOut, Strings{"M-2"});

  Write(inv);
  const std::string group = Path(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans");
  EXPECT_EQ(At(group + "/ram:TypeCode"), (Strings{"58", "58", "58"}));
  // The only Information element is the one in the second group, which is instruction 1 from the
  // source. The chosen text stays on the instruction that carried it.
  EXPECT_EQ(At(group + "/ram:Information"), Strings{"Konto A"});
  EXPECT_EQ(At(group + "[2]/ram:Information"), Strings{"Konto A"});
  EXPECT_EQ(At(Path(kSettlement, "ram:PaymentReference")), Strings{"R-1"});
  // The chosen mandate goes to the payment terms, not to a means group.
  EXPECT_EQ(At("//ram:SpecifiedTradePaymentTerms/ram:DirectDebitMandateID"), Strings{"M-1"});
}

TEST_F(CiiWriter, CategoryOCarriesNoRateOnLinesAndAllowances) {
  // EN 16931 forbids the rate of category O on lines and allowances or charges only; the VAT
  // breakdown keeps the rate the invoice gives (XRechnung BR-DE-14 requires it).
  TXInvoice inv = test::MinimalInvoice();
  // Entry fields in order: category, rate, taxable amount, VAT amount, exemption reason, reason
  // code. Z has no rate at all.
  inv.Vats = {{"O", 0_d, 100_d, 0_d, "Nicht steuerbar", "VATEX-EU-O"},
              {"E", 0_d, 50_d, 0_d, "", ""},
              {"Z", std::nullopt, 10_d, 0_d, "", ""}};
  TXAllowCharge ac;
  ac.VatCategory = "O";
  ac.VatRate = 0_d;
  inv.AllowCharges = {ac};
  inv.Lines.emplace_back();
  inv.Lines[0].VatCategory = "O";
  inv.Lines[0].VatRate = 0_d;
  Write(inv);
  const std::string tax = Path(kSettlement, "ram:ApplicableTradeTax");
  EXPECT_EQ(At(tax + "/ram:CategoryCode"), (Strings{"O", "E", "Z"}));
  EXPECT_EQ(At(tax + "[1]/ram:RateApplicablePercent"), Strings{"0.00"});
  EXPECT_EQ(At(tax + "[2]/ram:RateApplicablePercent"), Strings{"0.00"});
  // The Z entry has no rate, so no percent element is written rather than a 0.
  EXPECT_EQ(CountAt(tax + "[3]/ram:RateApplicablePercent"), 0u);
  EXPECT_EQ(At(tax + "[1]/ram:ExemptionReason"), Strings{"Nicht steuerbar"});
  EXPECT_EQ(At(tax + "[1]/ram:ExemptionReasonCode"), Strings{"VATEX-EU-O"});
  // No rate is written for the O allowance's tax category, nor anywhere in the line settlement.
  EXPECT_EQ(CountAt("//ram:CategoryTradeTax/ram:RateApplicablePercent"), 0u);
  EXPECT_EQ(CountAt("//ram:SpecifiedLineTradeSettlement//ram:RateApplicablePercent"), 0u);
}

TEST_F(CiiWriter, TaxPointDateAndCodeOnceInTheFirstVatEntry) {
  // CII-SR-461 and CII-SR-462: each at most once in the document.
  struct Case {
    const char* code;     // BT-8 as UBL gives it
    const char* expected; // DueDateTypeCode, empty for none
  } cases[] = {{"3", "5"}, {"35", "29"}, {"432", "72"}, {"", ""}, {"99", "99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TXInvoice inv = test::MinimalInvoice();
    // Two VAT entries, so the test can prove that the date and the code land only in the first.
    inv.Vats = {{"S", 19_d, 100_d, 19_d, "", ""}, {"S", 7_d, 10_d, 0.7_d, "", ""}};
    inv.TaxPointDate = Date::FromYmd(2024, 2, 1);
    inv.TaxPointDateCode = c.code;
    Write(inv);
    const std::string tax = Path(kSettlement, "ram:ApplicableTradeTax");
    EXPECT_EQ(At(tax + "[1]/ram:TaxPointDate/udt:DateString"), Strings{"20240201"});
    EXPECT_EQ(At(tax + "[1]/ram:TaxPointDate/udt:DateString/@format"), Strings{"102"});
    EXPECT_EQ(CountAt("//ram:TaxPointDate"), 1u);
    // *c.expected is false for "", which is the case that expects no DueDateTypeCode at all.
    EXPECT_EQ(At("//ram:DueDateTypeCode"), *c.expected ? Strings{c.expected} : Strings{});
    EXPECT_EQ(CountAt(tax + "[1]/ram:DueDateTypeCode"), *c.expected ? 1u : 0u);
  }
}

TEST_F(CiiWriter, PaymentTermsKeepTheirLineBreaks) {
  // XRechnung BR-DE-18: every Skonto line ends in a line break, the last one included.
  TXInvoice inv = test::MinimalInvoice();
  // The trailing newline must survive: the description is not trimmed, unlike the text of a
  // payment means.
  inv.PaymentTerms = "#SKONTO#TAGE=7#PROZENT=2.00#\n#SKONTO#TAGE=14#PROZENT=1.00#\n";
  Write(inv);
  EXPECT_EQ(At(Path(kSettlement, "ram:SpecifiedTradePaymentTerms/ram:Description")),
            Strings{inv.PaymentTerms});
}

// The rule the cases show: an identifier whose IBAN check passes (blanks allowed, upper-case
// country code) becomes IBANID. Any other non-empty identifier becomes ProprietaryID. An empty one
// becomes neither, while the account name is still written.
TEST_F(CiiWriter, AccountIdentifierIbanOrProprietary) {
  struct Case {
    const char* id;
    bool iban;
  } cases[] = {
      {"DE02120300000000202051", true},
      {"DE02 1203 0000 0000 2020 51", true}, // blanks are allowed in the check
      {"GB29NWBK60161331926819", true},
      {"DE02120300000000202052", false}, // check digits do not match
      {"de02120300000000202051", false}, // the country code is upper case
      {"1234567890", false},
      {"DE-DEBIT", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TXInvoice inv = test::MinimalInvoice();
    TXPaymentMeans transfer;
    transfer.Code = "58";
    transfer.Account = TXAccount{c.id, "Muster GmbH", ""};
    inv.PaymentMeans = {transfer};
    Write(inv);
    const std::string acc = Path(kSettlement, "ram:SpecifiedTradeSettlementPaymentMeans/"
                                              "ram:PayeePartyCreditorFinancialAccount");
    EXPECT_EQ(At(acc + "/ram:IBANID"), c.iban ? Strings{c.id} : Strings{});
    EXPECT_EQ(At(acc + "/ram:ProprietaryID"), c.iban || !*c.id ? Strings{} : Strings{c.id});
    EXPECT_EQ(At(acc + "/ram:AccountName"), Strings{"Muster GmbH"});
  }
}

TEST_F(CiiWriter, ClassificationKeepsListAndVersion) {
  TXInvoice inv = test::MinimalInvoice();
  inv.Lines.emplace_back();
  // Each entry is list, code and version. Attributes are written only when not empty: listID comes
  // from entries 1 and 3, listVersionID only from entry 1.
  inv.Lines[0].ClassCodes = {{"STI", "9873242", "2.1"}, {"", "12"}, {"IB", "0721-880X", ""}};
  Write(inv);
  const std::string code = "//ram:DesignatedProductClassification/ram:ClassCode";
  EXPECT_EQ(At(code), (Strings{"9873242", "12", "0721-880X"}));
  EXPECT_EQ(At(code + "/@listID"), (Strings{"STI", "IB"}));
  EXPECT_EQ(At(code + "/@listVersionID"), Strings{"2.1"});
}

TEST_F(CiiWriter, AllowanceAndChargeTotals) {
  TXInvoice inv = test::MinimalInvoice();
  const std::string sums = Path(kSettlement, "ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  // An allowance of 0 still asks for the allowance total, even when it is 0.
  inv.AllowCharges = {TXAllowCharge{}};
  Write(inv);
  EXPECT_EQ(At(sums + "/ram:AllowanceTotalAmount"), Strings{"0.00"});
  EXPECT_EQ(CountAt(sums + "/ram:ChargeTotalAmount"), 0u);

  inv.AllowCharges.clear();
  // The charge total comes from the invoice's own total field, even with no charge in the list.
  inv.ChargeTotal = 2.5_d;
  Write(inv);
  EXPECT_EQ(At(sums + "/ram:ChargeTotalAmount"), Strings{"2.50"});
  EXPECT_EQ(CountAt(sums + "/ram:AllowanceTotalAmount"), 0u);
  EXPECT_EQ(CountAt(sums + "/ram:RoundingAmount"), 0u);
  EXPECT_EQ(CountAt(sums + "/ram:TotalPrepaidAmount"), 0u);

  inv = test::FullInvoice();
  Write(inv);
  // Schema order with the full invoice's values: line total 150.00, charges 7.50, allowances 5.00,
  // tax basis 152.50 (150 + 7.50 − 5), two tax totals 19.00 and 20.50, rounding 0.01, grand total
  // 171.50 (152.50 + 19), prepaid 10.00, and due 161.51 (171.50 − 10 + 0.01).
  EXPECT_EQ(At(sums + "/*"), (Strings{"150.00", "7.50", "5.00", "152.50", "19.00", "20.50", "0.01",
                                      "171.50", "10.00", "161.51"}));
}

TEST_F(CiiWriter, AllowanceChargeElements) {
  TXInvoice inv = test::FullInvoice();
  Write(inv);
  const std::string header = Path(kSettlement, "ram:SpecifiedTradeAllowanceCharge");
  EXPECT_EQ(At(header + "/ram:ChargeIndicator/udt:Indicator"), (Strings{"false", "true"}));
  // In order: the indicator container, percent 10.00, basis 50.00, amount 5.00 (10 % of 50),
  // reason code, reason text, and the tax category container.
  EXPECT_EQ(At(header + "[1]/*"), (Strings{"", "10.00", "50.00", "5.00", "95", "Rabatt", ""}));
  EXPECT_EQ(At(header + "[2]/ram:CategoryTradeTax/*"), (Strings{"VAT", "S", "19.00"}));
  // Line level: the same elements, without a tax category.
  const char* line = "//ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge";
  // The lines of the full invoice carry four allowances or charges, all without CategoryTradeTax.
  EXPECT_EQ(CountAt(line), 4u);
  EXPECT_EQ(CountAt(std::string(line) + "/ram:CategoryTradeTax"), 0u);
}

TEST_F(CiiWriter, TaxCurrency) {
  TXInvoice inv = test::MinimalInvoice();
  // The tax currency is compared and written as given, so a different letter case still writes the
  // element.
  inv.TaxCurrency = "eur"; // the document currency in other letter case: written as given
  Write(inv);
  EXPECT_EQ(At("//ram:TaxCurrencyCode"), Strings{"eur"});

  inv.TaxCurrency = "USD";
  inv.TaxTotal = 19_d;
  inv.TaxTotalTaxCurrency = 20.57_d;
  Write(inv);
  // TaxCurrencyCode is the first child of the settlement and InvoiceCurrencyCode follows it. The
  // two tax totals come in the order invoice currency, then tax currency.
  EXPECT_EQ(At(Path(kSettlement, "*[1]")), Strings{"USD"});
  EXPECT_EQ(At(Path(kSettlement, "ram:TaxCurrencyCode/following-sibling::*[1]")), Strings{"EUR"});
  EXPECT_EQ(At("//ram:TaxTotalAmount"), (Strings{"19.00", "20.57"}));
  EXPECT_EQ(At("//ram:TaxTotalAmount/@currencyID"), (Strings{"EUR", "USD"}));
}

TEST_F(CiiWriter, FullPartyElementOrder) {
  Write(test::FullInvoice());
  const std::string seller = Path(kAgreement, "ram:SellerTradeParty");
  // Names returns the qualified names of the children in order: scheme-less IDs first, then
  // GlobalID, and two tax registrations, VAT first.
  EXPECT_EQ(doc->Names(seller + "/*"),
            (Strings{"ram:ID", "ram:ID", "ram:GlobalID", "ram:Name", "ram:Description",
                     "ram:SpecifiedLegalOrganization", "ram:DefinedTradeContact",
                     "ram:PostalTradeAddress", "ram:URIUniversalCommunication",
                     "ram:SpecifiedTaxRegistration", "ram:SpecifiedTaxRegistration"}));
  EXPECT_EQ(At(seller + "/ram:GlobalID/@schemeID"), Strings{"0088"});
  EXPECT_EQ(At(seller + "/ram:SpecifiedLegalOrganization/*"), (Strings{"HRB 1234", "Seller Shop"}));
  EXPECT_EQ(At(seller + "/ram:SpecifiedLegalOrganization/ram:ID/@schemeID"), Strings{"0002"});
  EXPECT_EQ(At(seller + "/ram:DefinedTradeContact//*[not(*)]"),
            (Strings{"Seller Contact", "+49 89 1234", "Seller.contact@example.com"}));
  // Address order: postcode, three address lines, city, country, subdivision.
  EXPECT_EQ(At(seller + "/ram:PostalTradeAddress/*"),
            (Strings{"12345", "Seller Street 1", "Seller Building", "Seller Floor 3", "Seller City",
                     "DE", "Bavaria"}));
  EXPECT_EQ(At(seller + "/ram:URIUniversalCommunication/ram:URIID/@schemeID"), Strings{"EM"});
  EXPECT_EQ(At(seller + "/ram:SpecifiedTaxRegistration/ram:ID"),
            (Strings{"DE123456789", "201/113/40209"}));
  EXPECT_EQ(At(seller + "/ram:SpecifiedTaxRegistration/ram:ID/@schemeID"), (Strings{"VA", "FC"}));
}

TEST_F(CiiWriter, ReducedParties) {
  Write(test::FullInvoice());
  // Both parties use the reduced layout: no Description, contact or URI, a legal organisation with
  // its ID only, and one VAT registration.
  for (const std::string& party : {Path(kAgreement, "ram:SellerTaxRepresentativeTradeParty"),
                                   Path(kSettlement, "ram:PayeeTradeParty")}) {
    EXPECT_EQ(
        doc->Names(party + "/*"),
        (Strings{"ram:ID", "ram:ID", "ram:GlobalID", "ram:Name", "ram:SpecifiedLegalOrganization",
                 "ram:PostalTradeAddress", "ram:SpecifiedTaxRegistration"}))
        << party;
    EXPECT_EQ(CountAt(party + "/ram:SpecifiedLegalOrganization/*"), 1u) << party; // ID only
    EXPECT_EQ(At(party + "/ram:SpecifiedTaxRegistration/ram:ID/@schemeID"), Strings{"VA"});
  }
}

TEST_F(CiiWriter, PartyNamesAndEmptiness) {
  TXInvoice inv = test::MinimalInvoice();
  // A trading name alone fills both the party name and TradingBusinessName.
  inv.Seller.TradingName = "Nur Handelsname";
  // A mail address alone leaves the payee group unwritten.
  inv.Payee.ContactMail = "x@example.com";   // nothing the payee group holds
  inv.TaxRep.Address.Subdivision = "Bayern"; // a subdivision alone is written too
  inv.Buyer.Address.Subdivision = "Hessen";
  Write(inv);
  EXPECT_EQ(At(Path(kAgreement, "ram:SellerTradeParty/ram:Name")), Strings{"Nur Handelsname"});
  EXPECT_EQ(At(Path(kAgreement,
                    "ram:SellerTradeParty/ram:SpecifiedLegalOrganization/ram:TradingBusinessName")),
            Strings{"Nur Handelsname"});
  EXPECT_EQ(CountAt("//ram:PayeeTradeParty"), 0u);
  EXPECT_EQ(At(Path(kAgreement, "ram:SellerTaxRepresentativeTradeParty/ram:PostalTradeAddress/*")),
            Strings{"Bayern"});
  EXPECT_EQ(At(Path(kAgreement, "ram:BuyerTradeParty/ram:PostalTradeAddress/*")),
            Strings{"Hessen"});

  // A payee or tax representative with only a VAT identifier is written.
  inv.Payee.VatId = "DE111";
  inv.TaxRep = TXParty{};
  inv.TaxRep.VatId = "DE222";
  Write(inv);
  EXPECT_EQ(At(Path(kSettlement, "ram:PayeeTradeParty/ram:SpecifiedTaxRegistration/ram:ID")),
            Strings{"DE111"});
  EXPECT_EQ(At(Path(kAgreement,
                    "ram:SellerTaxRepresentativeTradeParty/ram:SpecifiedTaxRegistration/ram:ID")),
            Strings{"DE222"});

  // Every identifier keeps its scheme: without one ram:ID, with one ram:GlobalID, ram:ID first.
  inv.Payee.Ids = {{"G-1", "0088"}, {"P-1", ""}, {"G-2", "0060"}};
  Write(inv);
  EXPECT_EQ(doc->Names(Path(kSettlement, "ram:PayeeTradeParty/*")),
            (Strings{"ram:ID", "ram:GlobalID", "ram:GlobalID", "ram:SpecifiedTaxRegistration"}));
  EXPECT_EQ(At(Path(kSettlement, "ram:PayeeTradeParty/ram:GlobalID")), (Strings{"G-1", "G-2"}));
  EXPECT_EQ(At(Path(kSettlement, "ram:PayeeTradeParty/ram:GlobalID/@schemeID")),
            (Strings{"0088", "0060"}));
  EXPECT_EQ(At(Path(kSettlement, "ram:PayeeTradeParty/ram:ID")), Strings{"P-1"});
}

TEST_F(CiiWriter, PrecedingInvoices) {
  TXInvoice inv = test::MinimalInvoice();
  // Only the first preceding invoice is written, so R-00 does not appear. Its date uses the qdt
  // namespace, unlike the udt dates elsewhere.
  inv.Preceding = {{"R-0", Date::FromYmd(2023, 12, 24)}, {"R-00", Date::FromYmd(2023, 1, 1)}};
  Write(inv);
  const std::string ref = Path(kSettlement, "ram:InvoiceReferencedDocument");
  ASSERT_EQ(CountAt(ref), 1u);
  EXPECT_EQ(At(ref + "/ram:IssuerAssignedID"), Strings{"R-0"});
  EXPECT_EQ(At(ref + "/ram:FormattedIssueDateTime/qdt:DateTimeString"), Strings{"20231224"});
  EXPECT_EQ(At(ref + "/ram:FormattedIssueDateTime/qdt:DateTimeString/@format"), Strings{"102"});

  // A default Date writes no date element, which leaves only IssuerAssignedID.
  inv.Preceding = {{"R-0", Date()}};
  Write(inv);
  EXPECT_EQ(CountAt(ref + "/*"), 1u);
}

TEST_F(CiiWriter, Attachments) {
  TXInvoice inv = test::MinimalInvoice();
  // 103 bytes: 100 'x', a newline, and the non-text bytes 0xFF and 0x01.
  const Bytes data = ToBytes(std::string(100, 'x') + "\n\xff\x01");
  // Fields in order: ID, description, file name, MIME type, URI, type code, data. A1 has no data,
  // so its file name is not written, and its empty type code is written as 916.
  inv.Attachments = {
      {"A1", "Ohne Daten", "ignored.txt", "text/plain", "https://example.com/a", "", Bytes()},
      {"A2", "", "", "", "", "916", data},
      {"A3", "Mit Namen", "a&b \"c\".pdf", "application/pdf", "", "130X", data},
  };
  inv.TenderRef = "Los 1";
  inv.ObjectRef = "OBJ";
  Write(inv);
  const std::string docs = Path(kAgreement, "ram:AdditionalReferencedDocument");
  // Five documents: the three attachments, then the tender reference and the object reference.
  ASSERT_EQ(CountAt(docs), 5u);
  EXPECT_EQ(At(docs + "[1]/*"), (Strings{"A1", "https://example.com/a", "916", "Ohne Daten"}));
  EXPECT_EQ(At(docs + "[2]/ram:TypeCode"), Strings{"916"});
  // A2's binary object has no attributes, because the empty MIME type and file name are left out.
  EXPECT_EQ(CountAt(docs + "[2]/ram:AttachmentBinaryObject/@*"), 0u); // no empty MIME code
  EXPECT_EQ(At(docs + "[3]/ram:AttachmentBinaryObject/@filename"), Strings{"a&b \"c\".pdf"});
  // Checked in the raw text, because XPath returns the value with the escapes already resolved.
  EXPECT_NE(text.find("filename=\"a&amp;b &quot;c&quot;.pdf\""), std::string::npos);
  const Strings encoded = At(docs + "[3]/ram:AttachmentBinaryObject");
  ASSERT_EQ(encoded.size(), 1u);
  EXPECT_EQ(encoded[0].find('\n'), std::string::npos); // one line
  EXPECT_EQ(encoded[0], EncodeBase64(data));
  // Worked: 96 bytes encode to 128 characters. The last 7 bytes (4 'x', the newline, 0xFF, 0x01)
  // give three groups, the last with one byte and "==" padding: 12 characters.
  EXPECT_EQ(encoded[0].substr(128), "eHh4eAr/AQ==");
  EXPECT_EQ(At(docs + "[4]/*"), (Strings{"Los 1", "50"}));
  EXPECT_EQ(At(docs + "[5]/*"), (Strings{"OBJ", "130"}));
}

TEST_F(CiiWriter, ProjectAndReferences) {
  TXInvoice inv = test::MinimalInvoice();
  inv.ProjectRef = "P-1";
  inv.ContractRef = "C-1";
  inv.DespatchAdviceRef = "DA";
  Write(inv);
  // The project reference gets the fixed name "Projekt".
  EXPECT_EQ(At("//ram:SpecifiedProcuringProject/*"), (Strings{"P-1", "Projekt"}));
  EXPECT_EQ(At("//ram:ContractReferencedDocument/ram:IssuerAssignedID"), Strings{"C-1"});
  // References the invoice does not give write no element.
  EXPECT_EQ(CountAt("//ram:BuyerOrderReferencedDocument"), 0u);
  EXPECT_EQ(At("//ram:DespatchAdviceReferencedDocument/ram:IssuerAssignedID"), Strings{"DA"});
  EXPECT_EQ(CountAt("//ram:ReceivingAdviceReferencedDocument"), 0u);
}

TEST_F(CiiWriter, Delivery) {
  TXInvoice inv = test::MinimalInvoice();
  inv.DeliveryLocationId = "LOC";
  Write(inv);
  const char* ship = "//ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty";
  EXPECT_EQ(At(std::string(ship) + "/ram:ID"), Strings{"LOC"});
  // Only the identifier is given, so the party holds one child.
  EXPECT_EQ(CountAt(std::string(ship) + "/*"), 1u);

  // With a scheme the location identifier moves to GlobalID, and a country alone fills the
  // address.
  inv.DeliveryLocationScheme = "0088";
  inv.DeliveryAddress.Country = "AT";
  Write(inv);
  EXPECT_EQ(At(std::string(ship) + "/ram:GlobalID/@schemeID"), Strings{"0088"});
  EXPECT_EQ(At(std::string(ship) + "/ram:PostalTradeAddress/*"), Strings{"AT"});

  inv = test::MinimalInvoice();
  inv.DeliveryDate = Date::FromYmd(2024, 1, 2);
  Write(inv);
  // A delivery date alone writes the event but no ShipToTradeParty.
  EXPECT_EQ(CountAt(ship), 0u);
  EXPECT_EQ(At("//ram:ActualDeliverySupplyChainEvent/ram:OccurrenceDateTime/udt:DateTimeString"),
            Strings{"20240102"});
}

TEST_F(CiiWriter, PaymentTerms) {
  TXInvoice inv = test::MinimalInvoice();
  TXPaymentMeans debit;
  debit.Code = "59";
  debit.MandateRef = "M-1";
  inv.PaymentMeans = {debit};
  Write(inv);
  // Code 59 with a mandate creates payment terms that hold only the mandate.
  EXPECT_EQ(At("//ram:SpecifiedTradePaymentTerms/*"), Strings{"M-1"});
  EXPECT_EQ(CountAt("//ram:SpecifiedTradePaymentTerms/ram:DirectDebitMandateID"), 1u);

  inv.PaymentMeans.clear();
  inv.DueDate = Date::FromYmd(2024, 5, 1);
  Write(inv);
  EXPECT_EQ(At("//ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
            Strings{"20240501"});
  EXPECT_EQ(CountAt("//ram:SpecifiedTradePaymentTerms/*"), 1u);

  inv.DueDate = Date();
  Write(inv);
  // With neither a mandate nor a due date the payment terms group is not written.
  EXPECT_EQ(CountAt("//ram:SpecifiedTradePaymentTerms"), 0u);
}

TEST_F(CiiWriter, LinePricesAndQuantities) {
  TXInvoice inv = test::FullInvoice();
  inv.Lines[1].BaseQuantity.reset();
  inv.Lines[1].GrossPrice.reset(); // net price plus discount then
  inv.Lines[0].BaseQuantityUnit.clear();
  inv.Lines[0].BaseQuantity = 100_d;
  Write(inv);
  const std::string line1 = "//ram:IncludedSupplyChainTradeLineItem[1]";
  const std::string line2 = "//ram:IncludedSupplyChainTradeLineItem[2]";
  // Three decimals are kept: gross 11.125 is net 10.125 plus the discount of 1.00.
  EXPECT_EQ(At(line1 + "//ram:GrossPriceProductTradePrice/ram:ChargeAmount"), Strings{"11.125"});
  EXPECT_EQ(At(line1 + "//ram:NetPriceProductTradePrice/ram:ChargeAmount"), Strings{"10.125"});
  // Once under the gross price and once under the net price. With its own unit cleared, the basis
  // quantity uses H87, the billed quantity's unit.
  EXPECT_EQ(At(line1 + "//ram:BasisQuantity"), (Strings{"100", "100"}));
  EXPECT_EQ(At(line1 + "//ram:BasisQuantity/@unitCode"), (Strings{"H87", "H87"}));
  EXPECT_EQ(At(line1 + "//ram:AppliedTradeAllowanceCharge/*"), (Strings{"", "1.00"}));
  EXPECT_EQ(At(line1 + "//ram:AppliedTradeAllowanceCharge/ram:ChargeIndicator/udt:Indicator"),
            Strings{"false"});
  EXPECT_EQ(At(line1 + "//ram:BilledQuantity"), Strings{"2.5"});
  EXPECT_EQ(At(line1 + "//ram:BilledQuantity/@unitCode"), Strings{"H87"});
  EXPECT_EQ(CountAt(line2 + "//ram:BasisQuantity"), 0u);
  // A price discount (BT-147) without gross price keeps its place: the gross price is the net
  // price plus the discount.
  EXPECT_EQ(At(line2 + "//ram:GrossPriceProductTradePrice/ram:ChargeAmount"), Strings{"11.125"});
  EXPECT_EQ(At(line2 + "//ram:AppliedTradeAllowanceCharge/ram:ActualAmount"), Strings{"1.00"});

  // A unit the source lacks is left out, never written empty.
  inv.Lines[1].UnitCode.clear();
  Write(inv);
  EXPECT_NE(text.find("<ram:BilledQuantity>2.5</ram:BilledQuantity>"), std::string::npos);
  EXPECT_EQ(text.find("=\"\""), std::string::npos);
}

TEST_F(CiiWriter, NoEmptyElementForWhatTheSourceLacks) {
  // A line without identifier, name, unit or VAT category, a VAT breakdown and an allowance
  // without category, an attachment without identifier and MIME type, no currency: each value
  // is left out; the rule check reports the source's gaps.
  TXInvoice inv = test::MinimalInvoice();
  inv.Currency.clear();
  inv.Lines.emplace_back();
  inv.Vats.push_back(TXVat{});
  inv.AllowCharges.push_back(TXAllowCharge{});
  TXAttachment a;
  a.Data = ToBytes("x");
  inv.Attachments.push_back(a);
  Write(inv);
  // Empty only what the schema requires and the source gives nothing for.
  EXPECT_EQ(doc->Names("//*[not(*) and normalize-space(.) = '']"),
            (Strings{"ram:AssociatedDocumentLineDocument", "ram:ApplicableHeaderTradeDelivery"}))
      << text;
  // No attribute anywhere may be blank.
  EXPECT_EQ(CountAt("//@*[normalize-space(.) = '']"), 0u) << text;
  EXPECT_EQ(CountAt("//ram:CategoryCode"), 0u);
  EXPECT_EQ(CountAt("//ram:InvoiceCurrencyCode"), 0u);
  EXPECT_EQ(CountAt("//ram:TaxTotalAmount/@currencyID"), 0u);
}

TEST_F(CiiWriter, TypeCodeAndIssueDateTheSchemaWants) {
  // Without a type code the document kind decides; a credit note must stay one.
  TXInvoice inv = test::MinimalInvoice();
  inv.TypeCode.clear();
  Write(inv);
  // An empty type code gives 380, a credit note gives 381, and an explicit code always wins.
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:TypeCode"), Strings{"380"});
  inv.CreditNoteDocument = true;
  Write(inv);
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:TypeCode"), Strings{"381"});
  inv.TypeCode = "384";
  Write(inv);
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:TypeCode"), Strings{"384"});
  // No issue date is made up.
  inv.IssueDate = Date();
  // BuildCiiXml is called directly, because Write expects a document back. Reaching the next line
  // means no error was thrown.
  try {
    BuildCiiXml(inv);
    ADD_FAILURE() << "no error for a missing issue date";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Das Rechnungsdatum (BT-2) fehlt; ohne es kann keine gültige "
                           "CII-Datei geschrieben werden.");
  }
}

TEST_F(CiiWriter, VatAccountingCurrencyWheneverGiven) {
  TXInvoice inv = test::MinimalInvoice();
  // Written although it equals the invoice currency: two tax totals, both in EUR.
  inv.TaxCurrency = "EUR"; // the invoice currency too
  inv.TaxTotal = 19_d;
  inv.TaxTotalTaxCurrency = 19_d;
  Write(inv);
  EXPECT_EQ(At(Path(kSettlement, "ram:TaxCurrencyCode")), Strings{"EUR"});
  EXPECT_EQ(At("//ram:TaxTotalAmount"), (Strings{"19.00", "19.00"}));
  EXPECT_EQ(At("//ram:TaxTotalAmount/@currencyID"), (Strings{"EUR", "EUR"}));
}

TEST_F(CiiWriter, NumbersKeepEveryDecimalOfTheInvoice) {
  // Prices, quantities and percentages are written with every decimal they have: rounded, a
  // rate of 8.125 % would no longer give the VAT amounts (PEPPOL-EN16931-R040), a price of
  // 0.061232374 no longer the line amount. Amounts keep their cents.
  TXInvoice inv = test::FullInvoice();
  TXLine& l = inv.Lines[0];
  l.NetPrice = 0.061232374_d;
  l.Quantity = 616.123456_d;
  l.VatRate = 8.125_d;
  // Amounts are written with two decimals: 37.7269 becomes 37.73 and the basis amount becomes
  // 1234567890.12. Price, quantity, rate and percent keep every decimal.
  l.LineTotal = 37.7269_d;
  inv.AllowCharges[0].Percent = 2.125_d;
  inv.AllowCharges[0].BaseAmount = 1234567890.12345678_d;
  inv.Vats[0].Rate = 8.125_d;
  Write(inv);
  const std::string line1 = "//ram:IncludedSupplyChainTradeLineItem[1]";
  EXPECT_EQ(At(line1 + "//ram:NetPriceProductTradePrice/ram:ChargeAmount"), Strings{"0.061232374"});
  EXPECT_EQ(At(line1 + "//ram:BilledQuantity"), Strings{"616.123456"});
  EXPECT_EQ(At(line1 + "//ram:ApplicableTradeTax/ram:RateApplicablePercent"), Strings{"8.125"});
  EXPECT_EQ(At(line1 + "//ram:LineTotalAmount"), Strings{"37.73"});
  const std::string header = Path(kSettlement, "ram:SpecifiedTradeAllowanceCharge[1]");
  EXPECT_EQ(At(header + "/ram:CalculationPercent"), Strings{"2.125"});
  EXPECT_EQ(At(header + "/ram:BasisAmount"), Strings{"1234567890.12"});
  EXPECT_EQ(At(Path(kSettlement, "ram:ApplicableTradeTax[1]/ram:RateApplicablePercent")),
            Strings{"8.125"});
}

TEST_F(CiiWriter, LineProduct) {
  Write(test::FullInvoice());
  const std::string product = "//ram:IncludedSupplyChainTradeLineItem[1]/ram:SpecifiedTradeProduct";
  EXPECT_EQ(At(product + "/ram:GlobalID/@schemeID"), Strings{"0160"});
  // Name and value pairs. The empty value of "Größe" is still written, so the pair stays whole.
  EXPECT_EQ(At(product + "/ram:ApplicableProductCharacteristic/*"),
            (Strings{"Farbe", "rot", "Größe", ""}));
  // "no-list" has no list, so only one listID is written.
  EXPECT_EQ(At(product + "/ram:DesignatedProductClassification/ram:ClassCode"),
            (Strings{"12345", "no-list"}));
  EXPECT_EQ(At(product + "/ram:DesignatedProductClassification/ram:ClassCode/@listID"),
            Strings{"STI"});
  EXPECT_EQ(At(product + "/ram:OriginTradeCountry/ram:ID"), Strings{"DE"});
  const std::string settlement =
      "//ram:IncludedSupplyChainTradeLineItem[1]/ram:SpecifiedLineTradeSettlement";
  // The line's object reference writes three values: its ID, type 130 and a scheme.
  EXPECT_EQ(At(settlement + "/ram:AdditionalReferencedDocument/*"),
            (Strings{"OBJ-1", "130", "AAB"}));
  EXPECT_EQ(At(settlement + "/ram:ReceivableSpecifiedTradeAccountingAccount/ram:ID"),
            Strings{"ACC-L1"});
  EXPECT_EQ(At(settlement + "/ram:BillingSpecifiedPeriod//udt:DateTimeString"),
            (Strings{"20240101", "20240131"}));
}

TEST_F(CiiWriter, PeriodWithOneDate) {
  TXInvoice inv = test::MinimalInvoice();
  inv.PeriodEnd = Date::FromYmd(2024, 6, 30);
  Write(inv);
  // Only the end date is given, so only EndDateTime is written.
  EXPECT_EQ(CountAt("//ram:BillingSpecifiedPeriod/ram:StartDateTime"), 0u);
  EXPECT_EQ(At("//ram:BillingSpecifiedPeriod/ram:EndDateTime/udt:DateTimeString"),
            Strings{"20240630"});
}

TEST_F(CiiWriter, ControlCharactersDropped) {
  TXInvoice inv = test::MinimalInvoice();
  // The length 7 is passed because a plain literal would end at the embedded \0. Form feed and NUL
  // are dropped, while the tab, which XML 1.0 allows, is kept.
  inv.Notes = {std::string("A\fB\0C\tD", 7)};
  Write(inv);
  EXPECT_EQ(At("//rsm:ExchangedDocument/ram:IncludedNote/ram:Content"), Strings{"ABC\tD"});
}

TEST_F(CiiWriter, ManyLinesInOrder) {
  TXInvoice inv = test::MinimalInvoice();
  for (int i = 0; i < 500; ++i) {
    TXLine l;
    l.Id = std::to_string(i + 1);
    inv.Lines.push_back(l);
  }
  Write(inv);
  // All 500 lines are written in input order, from "1" to "500".
  const Strings ids = At("//ram:AssociatedDocumentLineDocument/ram:LineID");
  ASSERT_EQ(ids.size(), 500u);
  EXPECT_EQ(ids.front(), "1");
  EXPECT_EQ(ids.back(), "500");
}

} // namespace
} // namespace fakturon
