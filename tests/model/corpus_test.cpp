// Loads every real sample invoice and compares key business terms with values read from the
// same file independently: libxml2 with XPath on local names (support/xpath.h), and OpenSSL
// for Base64.

#include <gtest/gtest.h>

#include <cmath>
#include <openssl/evp.h>

#include "base/text.h"
#include "model/load.h"
#include "support/decimal_literal.h"
#include "support/test_support.h"
#include "support/xpath.h"

namespace fakturon {
namespace {

// The trimmed texts an expression selects, and the first of them. The paths use local-name(), so
// the prefixes of the sample do not matter.
std::vector<std::string> All(const test::XPathDoc& x, const std::string& xpath) {
  std::vector<std::string> values = x.Texts(xpath);
  for (std::string& v : values)
    v = Trim(v);
  return values;
}
std::string One(const test::XPathDoc& x, const std::string& xpath) {
  return Trim(x.Text(xpath));
}

// "a/b" on local names below the root: /*/*[local-name()='a']/*[local-name()='b']
std::string P(const std::string& path) {
  // Attribute steps, steps with a predicate and text() are appended as written, so their names are
  // not matched by local name. Empty steps from leading, trailing or doubled slashes are skipped.
  std::string x = "/*";
  for (const std::string& step : Split(path, '/')) {
    if (step.empty())
      continue;
    if (step[0] == '@' || step.find('[') != std::string::npos || step == "text()")
      x += "/" + step;
    else
      x += "/*[local-name()='" + step + "']";
  }
  return x;
}

// The number exactly as the file writes it, 0 when it writes none.
Decimal Num(const std::string& s) {
  // Text that Decimal::Parse rejects also gives 0, so a malformed amount compares equal to a
  // missing one.
  return Decimal::Parse(Trim(s)).value_or(Decimal());
}

// Accepts ISO text of ten or more characters with '-' at index 4 (a time may follow) or eight
// digits as in format 102. Anything else gives a default Date.
Date IsoOr102(const std::string& s) {
  int y, m, d;
  if (s.size() >= 10 && s[4] == '-' && sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3)
    return Date::FromYmd(y, m, d);
  if (s.size() == 8 && sscanf(s.c_str(), "%4d%2d%2d", &y, &m, &d) == 3)
    return Date::FromYmd(y, m, d);
  return Date();
}

// Removes whitespace first, because EVP_DecodeBlock rejects it. EVP_DecodeBlock counts the bytes
// that padding fills, so up to two trailing '=' are subtracted: 8 characters give 6 bytes, and one
// '=' brings that to 5. Invalid input returns the largest size_t so the size comparison fails
// instead of looking empty.
std::size_t DecodedSize(std::string b64) {
  std::string clean;
  for (char c : b64)
    if (!isspace(static_cast<unsigned char>(c)))
      clean.push_back(c);
  if (clean.empty())
    return 0;
  std::vector<unsigned char> out(clean.size());
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0)
    return static_cast<std::size_t>(-1);
  std::size_t pad = 0;
  while (pad < 2 && clean.size() > pad && clean[clean.size() - 1 - pad] == '=')
    ++pad;
  return static_cast<std::size_t>(n) - pad;
}

// Reference values read from the sample through XPath, compared with the loaded TXInvoice in
// KeyTerms. Values the sample omits stay empty, zero or default-dated.
struct Expected {
  std::string number, currency, typeCode, seller, buyer;
  Date issueDate;
  std::vector<Decimal> lineTotals;
  Decimal lineTotal, taxBasis, taxTotal, grandTotal, due;
  std::vector<std::pair<Decimal, Decimal>> vats; // basis, amount
  std::vector<std::size_t> attachmentSizes;      // decoded size, 0 when nothing is embedded
  std::size_t subLines = 0;                      // XRechnung extension, all depths
  std::vector<Decimal> thirdPartyPayments;       // XRechnung extension
};

// credit selects the CreditNote element names. A missing type code defaults to 381 for credit
// notes and 380 otherwise.
Expected ReadUbl(const test::XPathDoc& x, bool credit) {
  Expected e;
  // The // axis counts sub-lines at every nesting depth, matching SubLineCount.
  e.subLines = x.Count("//*[local-name()='SubInvoiceLine' or local-name()='SubCreditNoteLine']");
  for (const std::string& paid : All(x, P("PrepaidPayment/PaidAmount")))
    e.thirdPartyPayments.push_back(Num(paid));
  e.number = One(x, P("ID"));
  e.issueDate = IsoOr102(One(x, P("IssueDate")));
  e.typeCode = One(x, P(credit ? "CreditNoteTypeCode" : "InvoiceTypeCode"));
  if (e.typeCode.empty())
    e.typeCode = credit ? "381" : "380";
  e.currency = One(x, P("DocumentCurrencyCode"));
  const std::string party = "/*[local-name()='Party']";
  // The registration name is tried first and the party name second, for both seller and buyer, and
  // the result is compared with DisplayName.
  e.seller = One(x, P("AccountingSupplierParty") + party +
                        "/*[local-name()='PartyLegalEntity']/*[local-name()='RegistrationName']");
  if (e.seller.empty())
    e.seller = One(x, P("AccountingSupplierParty") + party +
                          "/*[local-name()='PartyName']/*[local-name()='Name']");
  e.buyer = One(x, P("AccountingCustomerParty") + party +
                       "/*[local-name()='PartyLegalEntity']/*[local-name()='RegistrationName']");
  if (e.buyer.empty())
    e.buyer = One(x, P("AccountingCustomerParty") + party +
                         "/*[local-name()='PartyName']/*[local-name()='Name']");
  for (const auto& v :
       All(x, P(std::string(credit ? "CreditNoteLine" : "InvoiceLine") + "/LineExtensionAmount")))
    e.lineTotals.push_back(Num(v));
  e.lineTotal = Num(One(x, P("LegalMonetaryTotal/LineExtensionAmount")));
  e.taxBasis = Num(One(x, P("LegalMonetaryTotal/TaxExclusiveAmount")));
  e.grandTotal = Num(One(x, P("LegalMonetaryTotal/TaxInclusiveAmount")));
  e.due = Num(One(x, P("LegalMonetaryTotal/PayableAmount")));
  const std::string cur = e.currency.empty() ? "EUR" : e.currency;
  // Only the TaxTotal whose TaxAmount is in the document currency (EUR when none is given) counts,
  // so a TaxTotal in another currency stays out of taxTotal and vats.
  const std::string docTotal =
      P("TaxTotal") + "[*[local-name()='TaxAmount']/@currencyID='" + cur + "']";
  e.taxTotal = Num(One(x, docTotal + "/*[local-name()='TaxAmount']"));
  const auto bases =
      All(x, docTotal + "/*[local-name()='TaxSubtotal']/*[local-name()='TaxableAmount']");
  const auto amounts =
      All(x, docTotal + "/*[local-name()='TaxSubtotal']/*[local-name()='TaxAmount']");
  // Bases and amounts are paired by position. at() throws if there are fewer amounts than bases.
  for (std::size_t i = 0; i < bases.size(); ++i)
    e.vats.emplace_back(Num(bases[i]), Num(amounts.at(i)));
  // Type 130 is the invoiced object; in a credit note type 50 is the project reference.
  const std::string refs = P("AdditionalDocumentReference") +
                           "[not(*[local-name()='DocumentTypeCode']='130')" +
                           (credit ? " and not(*[local-name()='DocumentTypeCode']='50')]" : "]");
  // References are counted by their ID children. Each one is then addressed by its 1-based
  // position in the parenthesised set, and a reference without an embedded object records 0.
  const std::size_t nRefs = x.Count(refs + "/*[local-name()='ID']");
  for (std::size_t i = 1; i <= nRefs; ++i)
    e.attachmentSizes.push_back(DecodedSize(One(
        x, "(" + refs + ")[" + std::to_string(i) +
               "]/*[local-name()='Attachment']/*[local-name()='EmbeddedDocumentBinaryObject']")));
  return e;
}

// Unlike ReadUbl, the type code gets no default, and the seller and buyer are read only from Name.
Expected ReadCii(const test::XPathDoc& x) {
  Expected e;
  const std::string t = "SupplyChainTradeTransaction/";
  const std::string a = t + "ApplicableHeaderTradeAgreement/";
  const std::string s = t + "ApplicableHeaderTradeSettlement/";
  e.number = One(x, P("ExchangedDocument/ID"));
  e.typeCode = One(x, P("ExchangedDocument/TypeCode"));
  e.issueDate = IsoOr102(One(x, P("ExchangedDocument/IssueDateTime/DateTimeString")));
  e.currency = One(x, P(s + "InvoiceCurrencyCode"));
  e.seller = One(x, P(a + "SellerTradeParty/Name"));
  e.buyer = One(x, P(a + "BuyerTradeParty/Name"));
  for (const auto& v :
       All(x, P(t + "IncludedSupplyChainTradeLineItem/SpecifiedLineTradeSettlement/"
                    "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount")))
    e.lineTotals.push_back(Num(v));
  const std::string sum = s + "SpecifiedTradeSettlementHeaderMonetarySummation/";
  e.lineTotal = Num(One(x, P(sum + "LineTotalAmount")));
  e.taxBasis = Num(One(x, P(sum + "TaxBasisTotalAmount")));
  e.grandTotal = Num(One(x, P(sum + "GrandTotalAmount")));
  e.due = Num(One(x, P(sum + "DuePayableAmount")));
  const std::string cur = e.currency.empty() ? "EUR" : e.currency;
  // Taken from the totals in the invoice currency (EUR when none is given). When there are none,
  // the total without a currencyID is used.
  const auto taxTotals = All(x, P(sum + "TaxTotalAmount") + "[@currencyID='" + cur + "']");
  e.taxTotal = taxTotals.empty() ? Num(One(x, P(sum + "TaxTotalAmount") + "[not(@currencyID)]"))
                                 : Num(taxTotals.back());
  const auto bases = All(x, P(s + "ApplicableTradeTax/BasisAmount"));
  const auto amounts = All(x, P(s + "ApplicableTradeTax/CalculatedAmount"));
  for (std::size_t i = 0; i < bases.size(); ++i)
    e.vats.emplace_back(Num(bases[i]), Num(amounts.at(i)));
  // Types 130 and 50 are excluded in every CII document, while ReadUbl excludes 50 only in credit
  // notes.
  const std::string refs = P(a + "AdditionalReferencedDocument") +
                           "[not(*[local-name()='TypeCode']='130' or "
                           "*[local-name()='TypeCode']='50')]";
  const std::size_t nRefs = x.Count(refs);
  for (std::size_t i = 1; i <= nRefs; ++i)
    e.attachmentSizes.push_back(DecodedSize(One(
        x, "(" + refs + ")[" + std::to_string(i) + "]/*[local-name()='AttachmentBinaryObject']")));
  return e;
}

class CorpusSample : public ::testing::TestWithParam<test::SampleFile> {};

// The root element picks the reader: CrossIndustryInvoice for CII, otherwise UBL, with credit set
// by a CreditNote root. Lines, VAT entries, third-party payments and attachments are compared by
// position after their counts match, so the model is expected to keep document order.
TEST_P(CorpusSample, KeyTerms) {
  const std::string& file = GetParam().path;
  const test::XPathDoc x = test::XPathDoc::FromFile(file);
  ASSERT_TRUE(x.ok());
  TXInvoice inv;
  ASSERT_NO_THROW(inv = LoadInvoice(file));
  Expected e;
  if (x.Count("/*[local-name()='CrossIndustryInvoice']") > 0)
    e = ReadCii(x);
  else
    e = ReadUbl(x, x.Count("/*[local-name()='CreditNote']") > 0);
  EXPECT_EQ(inv.Number, e.number);
  EXPECT_EQ(inv.IssueDate, e.issueDate);
  EXPECT_EQ(inv.TypeCode, e.typeCode);
  EXPECT_EQ(inv.Currency, e.currency);
  EXPECT_EQ(inv.Seller.DisplayName(), e.seller);
  EXPECT_EQ(inv.Buyer.DisplayName(), e.buyer);
  ASSERT_EQ(inv.Lines.size(), e.lineTotals.size());
  for (std::size_t i = 0; i < e.lineTotals.size(); ++i)
    EXPECT_EQ(inv.Lines[i].LineTotal, e.lineTotals[i]) << "line " << i;
  EXPECT_EQ(inv.LineTotal, e.lineTotal);
  EXPECT_EQ(inv.TaxBasisTotal, e.taxBasis);
  EXPECT_EQ(inv.TaxTotal, e.taxTotal);
  EXPECT_EQ(inv.GrandTotal, e.grandTotal);
  EXPECT_EQ(inv.DuePayable, e.due);
  ASSERT_EQ(inv.Vats.size(), e.vats.size());
  for (std::size_t i = 0; i < e.vats.size(); ++i) {
    EXPECT_EQ(inv.Vats[i].Basis, e.vats[i].first);
    EXPECT_EQ(inv.Vats[i].Amount, e.vats[i].second);
  }
  EXPECT_EQ(inv.SubLineCount(), e.subLines);
  ASSERT_EQ(inv.ThirdPartyPayments.size(), e.thirdPartyPayments.size());
  for (std::size_t i = 0; i < e.thirdPartyPayments.size(); ++i)
    EXPECT_EQ(inv.ThirdPartyPayments[i].Amount, e.thirdPartyPayments[i]);
  ASSERT_EQ(inv.Attachments.size(), e.attachmentSizes.size());
  for (std::size_t i = 0; i < e.attachmentSizes.size(); ++i)
    EXPECT_EQ(inv.Attachments[i].Data.size(), e.attachmentSizes[i]) << "attachment " << i;
}

// SampleCaseName turns each sample into a test name, and the empty first argument leaves the suite
// without a prefix.
INSTANTIATE_TEST_SUITE_P(, CorpusSample, ::testing::ValuesIn(test::CorpusSamples()),
                         test::SampleCaseName);

// With no sample files, the parameterised suite above runs no cases, so this test fails instead to
// make the gap visible.
TEST(Corpus, HasSamples) {
  EXPECT_FALSE(test::XmlFilesBelow(test::CorpusDir()).empty())
      << "no sample invoices in " << test::CorpusDir();
}

} // namespace
} // namespace fakturon
