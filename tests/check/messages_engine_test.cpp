// The German messages of rule findings with the values of the invoice: small documents, each a
// sample invoice with one value changed, and the message the check gives for the broken rule.
// Needs the rule engine (these tests are built once it is part of the check library); that the
// rule fires at all is the engine's agreement with the official rules, tested there.

#include <gtest/gtest.h>

// GCC 12 warns about its own <regex> in optimised sanitizer builds (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "check/check.h"
#include "check/messages_de.h"
#include "support/test_support.h"

namespace fakturon::check {
namespace {

// Reads a sample UBL or CII invoice, replaces one value found by a regular expression, runs the
// whole check on the changed bytes and compares the German message of the expected rule word for
// word. CheckMutated makes the change and runs the check. Each MessageCase carries the base file,
// the pattern, the replacement, the rule and the expected message. The Arithmetic cases cover
// totals and tax sums with their tolerances, and the Values cases cover single values, dates,
// codes and missing or extra elements. A last suite checks every sample invoice unchanged and
// looks for placeholders left in any message.
const std::string kUbl = "xrechnung/business-cases/standard/01.01a-INVOICE_ubl.xml";
const std::string kCii = "xrechnung/business-cases/standard/01.01a-INVOICE_uncefact.xml";

struct MessageCase {
  // Name is also what gtest prints for a failing parameter, through the operator<< below.
  const char* Name;
  std::string Base;
  const char* Pattern;     // the first match is replaced; a group 1 in it is kept
  const char* Replacement; // literal text
  const char* Rule;
  const char* Message; // the German message of the rule's first finding
};

// gtest prints a failing parameter with this operator, so a failure names the case instead of
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const MessageCase& c) {
  return os << c.Name;
}

Report CheckMutated(const MessageCase& c) {
  // The base sample is read afresh for every case, so no case sees another case's change.
  const std::string text = test::ReadFile(test::DataPath("invoices/" + c.Base));
  std::smatch m;
  // std::regex uses ECMAScript syntax by default, so the \s* in the patterns spans the line breaks
  // and indentation between elements.
  EXPECT_TRUE(std::regex_search(text, m, std::regex(c.Pattern))) << c.Pattern;
  // With a group, the match is rebuilt as group 1 followed by Replacement. Without one (m.size()
  // is 1), the whole match is replaced. For example, the UblDue pattern keeps the PayableAmount
  // start tag and turns 336.9 into 336.95. Only the first match in the file changes.
  const std::string mutated = m.prefix().str() + (m.size() > 1 ? m[1].str() : std::string()) +
                              c.Replacement + m.suffix().str();
  return CheckInvoiceXml(std::as_bytes(std::span(mutated.data(), mutated.size())));
}

class RuleMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RuleMessageTest, NamesTheValues) {
  const MessageCase& c = GetParam();
  const Report r = CheckMutated(c);
  // Other findings the change may cause are ignored; only the first finding of the expected rule
  // is compared.
  const auto it = std::find_if(r.Findings.begin(), r.Findings.end(),
                               [&](const Finding& f) { return f.Rule == c.Rule; });
  ASSERT_NE(it, r.Findings.end()) << c.Rule << " not found";
  // Compared exactly, so number formatting, the quotation marks and the tolerance wording are all
  // part of the expectation.
  EXPECT_EQ(it->Message, c.Message);
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, RuleMessageTest,
    ::testing::Values(
        MessageCase{"UblLineSum", kUbl, "(<cbc:LineExtensionAmount currencyID=\"EUR\">)314.86",
                    "1234.5", "BR-CO-10",
                    "Die Summe der Nettobeträge der Positionen (BT-106) ist mit 1.234,50 "
                    "angegeben, die Nettobeträge der Positionen (BT-131) ergeben zusammen aber "
                    "314,86 (Abweichung nicht zulässig)."},
        MessageCase{"CiiLineSum", kCii, "(<ram:LineTotalAmount>)314.86", "1234.5", "BR-CO-10",
                    "Die Summe der Nettobeträge der Positionen (BT-106) ist mit 1.234,50 "
                    "angegeben, die Nettobeträge der Positionen (BT-131) ergeben zusammen aber "
                    "314,86 (Abweichung nicht zulässig)."},
        MessageCase{"UblTotalWithoutVat", kUbl,
                    "(<cbc:TaxExclusiveAmount currencyID=\"EUR\">)314.86", "314.96", "BR-CO-13",
                    "Der Gesamtbetrag ohne Umsatzsteuer (BT-109) ist mit 314,96 angegeben, die "
                    "Summe der Nettobeträge der Positionen (BT-106 als Summe der BT-131, 314,86) "
                    "abzüglich der Nachlässe (BT-107, (nicht angegeben)) zuzüglich der Zuschläge "
                    "(BT-108, (nicht angegeben)) ergibt aber 314,86 (Abweichung nicht "
                    "zulässig)."},
        MessageCase{"UblDue", kUbl, "(<cbc:PayableAmount currencyID=\"EUR\">)336.9", "336.95",
                    "BR-CO-16",
                    "Der fällige Zahlungsbetrag (BT-115) ist mit 336,95 angegeben, der "
                    "Gesamtbetrag einschließlich Umsatzsteuer (BT-112, 336,90) abzüglich des "
                    "gezahlten Betrags (BT-113, (nicht angegeben)) zuzüglich des Rundungsbetrags "
                    "(BT-114, (nicht angegeben)) ergibt aber 336,90 (Abweichung nicht "
                    "zulässig)."},
        MessageCase{"CiiDue", kCii, "(<ram:DuePayableAmount>)336.9", "336.95", "BR-CO-16",
                    "Der fällige Zahlungsbetrag (BT-115) ist mit 336,95 angegeben, der "
                    "Gesamtbetrag einschließlich Umsatzsteuer (BT-112, 336,90) abzüglich des "
                    "gezahlten Betrags (BT-113, (nicht angegeben)) zuzüglich des Rundungsbetrags "
                    "(BT-114, (nicht angegeben)) ergibt aber 336,90 (Abweichung nicht "
                    "zulässig)."},
        MessageCase{"UblCategoryTax", kUbl,
                    "(<cbc:TaxableAmount currencyID=\"EUR\">314.86</cbc:TaxableAmount>\\s*<cbc:"
                    "TaxAmount currencyID=\"EUR\">)22.04",
                    "25.04", "BR-CO-17",
                    "Der Steuerbetrag der Kategorie (BT-117) ist mit 25,04 angegeben, der "
                    "Steuerbasisbetrag (BT-116, 314,86) mal dem Steuersatz (BT-119, 7 %) durch "
                    "100, auf zwei Nachkommastellen gerundet, ergibt aber 22,04 (zulässige "
                    "Abweichung unter 1,00)."},
        MessageCase{"CiiCategoryTax", kCii, "(<ram:CalculatedAmount>)22.04", "25.04", "BR-CO-17",
                    "Der Steuerbetrag der Kategorie (BT-117) ist mit 25,04 angegeben, der "
                    "Steuerbasisbetrag (BT-116, 314,86) mal dem Steuersatz (BT-119, 7 %) durch "
                    "100, auf zwei Nachkommastellen gerundet, ergibt aber 22,04 (zulässige "
                    "Abweichung bis 1,00)."},
        MessageCase{"UblTaxTotal", kUbl,
                    "(<cac:TaxTotal>\\s*<cbc:TaxAmount currencyID=\"EUR\">)22.04", "23.04",
                    "BR-CO-14",
                    "Der Umsatzsteuergesamtbetrag (BT-110) ist mit 23,04 angegeben, die "
                    "Steuerbeträge der Kategorien (BT-117) ergeben zusammen aber 22,04 "
                    "(Abweichung nicht zulässig)."},
        MessageCase{"UblStandardRateBase", kUbl, "(<cbc:TaxableAmount currencyID=\"EUR\">)314.86",
                    "300.00", "BR-S-08",
                    "Der Steuerbasisbetrag (BT-116) der Umsatzsteueraufschlüsselung (BG-23) mit "
                    "der Kategorie „Umsatzsteuer zum Normalsatz“ (Code S, BT-118) und dem "
                    "Steuersatz 7 % (BT-119) ist mit 300,00 angegeben, die Nettobeträge der "
                    "Positionen (BT-131) abzüglich der Nachlässe (BT-92) zuzüglich der Zuschläge "
                    "(BT-99) dieser Kategorie (BT-151, BT-95, BT-102) und dieses Steuersatzes "
                    "(BT-152, BT-96, BT-103) ergeben aber 314,86 (zulässige Abweichung unter "
                    "1,00)."},
        MessageCase{"CiiStandardRateBase", kCii,
                    "(<ram:CalculatedAmount>22.04</ram:CalculatedAmount>\\s*<ram:TypeCode>VAT</"
                    "ram:TypeCode>\\s*<ram:BasisAmount>)314.86",
                    "300.00", "BR-S-08",
                    "Der Steuerbasisbetrag (BT-116) der Umsatzsteueraufschlüsselung (BG-23) mit "
                    "der Kategorie „Umsatzsteuer zum Normalsatz“ (Code S, BT-118) und dem "
                    "Steuersatz 7 % (BT-119) ist mit 300,00 angegeben, die Nettobeträge der "
                    "Positionen (BT-131) abzüglich der Nachlässe (BT-92) zuzüglich der Zuschläge "
                    "(BT-99) dieser Kategorie (BT-151, BT-95, BT-102) und dieses Steuersatzes "
                    "(BT-152, BT-96, BT-103) ergeben aber 314,86 (Abweichung nicht zulässig)."},
        MessageCase{"UblStandardRateTax", kUbl,
                    "(<cbc:TaxableAmount currencyID=\"EUR\">314.86</cbc:TaxableAmount>\\s*<cbc:"
                    "TaxAmount currencyID=\"EUR\">)22.04",
                    "25.04", "BR-S-09",
                    "Der Steuerbetrag (BT-117) der Umsatzsteueraufschlüsselung (BG-23) mit der "
                    "Kategorie „Umsatzsteuer zum Normalsatz“ (Code S, BT-118) ist mit 25,04 "
                    "angegeben, der Steuerbasisbetrag (BT-116, 314,86) mal dem Steuersatz "
                    "(BT-119, 7 %) ergibt aber 22,04 (zulässige Abweichung unter 1,00)."},
        MessageCase{"UblLineAmount", kUbl, "(<cbc:LineExtensionAmount currencyID=\"EUR\">)288.79",
                    "288.89", "PEPPOL-EN16931-R120",
                    "Der Nettobetrag der Position (BT-131) ist mit 288,89 angegeben, die Menge "
                    "(BT-129, 1) mal dem Nettopreis (BT-146, 288,79) durch die Basismenge "
                    "(BT-149, 1) zuzüglich der Zuschläge (BT-141) abzüglich der Nachlässe "
                    "(BT-136) ergibt aber 288,79 (zulässige Abweichung bis 0,02)."},
        MessageCase{"CiiLineAmount", kCii, "(<ram:LineTotalAmount>)288.79", "288.89",
                    "PEPPOL-EN16931-R120",
                    "Der Nettobetrag der Position (BT-131) ist mit 288,89 angegeben, die Menge "
                    "(BT-129, 1) mal dem Nettopreis (BT-146, 288,79) durch die Basismenge "
                    "(BT-149, 1) zuzüglich der Zuschläge (BT-141) abzüglich der Nachlässe "
                    "(BT-136) ergibt aber 288,79 (zulässige Abweichung bis 0,02)."}));

// Where a rule is about a value's form, the value is quoted as the invoice gives it: BR-DEC-23
// shows 288.791 unformatted. Dates read day.month.year in both syntaxes, from the UBL 2016-12-31
// as from the CII 20161231 with format 102. Patterns without a group replace the whole match. The
// buyer reference is removed by an empty replacement. The extension block is inserted by writing
// it in front of the CustomizationID start tag, which the replacement puts back.
INSTANTIATE_TEST_SUITE_P(
    Values, RuleMessageTest,
    ::testing::Values(
        MessageCase{"UblNegativePrice", kUbl, "(<cbc:PriceAmount currencyID=\"EUR\">)288.79",
                    "-288.79", "BR-27",
                    "Der Nettopreis des Artikels (BT-146) darf nicht negativ sein; er ist "
                    "-288,79."},
        MessageCase{"CiiNegativePrice", kCii, "(<ram:ChargeAmount>)288.79", "-288.79", "BR-27",
                    "Der Nettopreis des Artikels (BT-146) darf nicht negativ sein; er ist "
                    "-288,79."},
        MessageCase{"UblDecimals", kUbl, "(<cbc:LineExtensionAmount currencyID=\"EUR\">)288.79",
                    "288.791", "BR-DEC-23",
                    "Der Nettobetrag der Position (BT-131) darf höchstens zwei "
                    "Nachkommastellen haben; angegeben ist 288.791."},
        MessageCase{"UblCurrency", kUbl, "<cbc:DocumentCurrencyCode>EUR",
                    "<cbc:DocumentCurrencyCode>EUX", "BR-CL-04",
                    "Der Code für die Rechnungswährung (BT-5) muss der Codeliste ISO 4217 alpha-3 "
                    "entsprechen; „EUX“ ist dort nicht enthalten."},
        MessageCase{"CiiCurrency", kCii, "<ram:InvoiceCurrencyCode>EUR",
                    "<ram:InvoiceCurrencyCode>EUX", "BR-CL-04",
                    "Der Code für die Rechnungswährung (BT-5) muss der Codeliste ISO 4217 alpha-3 "
                    "entsprechen; „EUX“ ist dort nicht enthalten."},
        MessageCase{"UblLinePeriod", kUbl, "<cbc:EndDate>2016-12-31", "<cbc:EndDate>2015-12-31",
                    "BR-30",
                    "Das Ende des Abrechnungszeitraums der Position (BT-135, 31.12.2015) liegt "
                    "vor seinem Beginn (BT-134, 01.01.2016)."},
        MessageCase{"CiiLinePeriod", kCii,
                    "(<ram:EndDateTime>\\s*<udt:DateTimeString format=\"102\">)20161231",
                    "20151231", "BR-30",
                    "Das Ende des Abrechnungszeitraums der Position (BT-135, 31.12.2015) liegt "
                    "vor seinem Beginn (BT-134, 01.01.2016)."},
        MessageCase{"UblNoBuyerReference", kUbl, "<cbc:BuyerReference>[^<]*</cbc:BuyerReference>",
                    "", "BR-DE-15",
                    "Das Element \"Buyer reference\" (BT-10) muss übermittelt werden."},
        MessageCase{"UblExtension", kUbl, "<cbc:CustomizationID>",
                    "<ext:UBLExtensions xmlns:ext=\"urn:oasis:names:specification:ubl:schema:"
                    "xsd:CommonExtensionComponents-2\"><ext:UBLExtension><ext:ExtensionContent>"
                    "<x xmlns=\"urn:x\">1</x></ext:ExtensionContent></ext:UBLExtension></"
                    "ext:UBLExtensions><cbc:CustomizationID>",
                    "UBL-CR-001", "Das Element „ext:UBLExtensions“ soll nicht angegeben werden."}));

// One test per sample file found below the invoices data directory.
class RuleMessages : public ::testing::TestWithParam<test::SampleFile> {};

// Whatever the rules find in a sample invoice (warnings, informations), the messages have no
// placeholder left and none that could not be evaluated.
TEST_P(RuleMessages, AllFilled) {
  // Each sample must be checked completely; if it is not, the failure prints the reason.
  const std::string text = test::ReadFile(GetParam().path);
  const Report r = CheckInvoiceXml(std::as_bytes(std::span(text.data(), text.size())));
  EXPECT_TRUE(r.Complete) << r.IncompleteReason;
  for (const Finding& f : r.Findings) {
    // (nicht ermittelbar) is what a placeholder becomes when its expression could not be
    // evaluated, and a remaining { marks a placeholder left unfilled.
    EXPECT_EQ(f.Message.find("(nicht ermittelbar)"), std::string::npos) << f.Message;
    EXPECT_EQ(f.Message.find("{"), std::string::npos) << f.Message;
  }
}

// The empty first argument gives the instantiation no prefix, and SampleCaseName turns each sample
// into the test name.
INSTANTIATE_TEST_SUITE_P(
    , RuleMessages,
    ::testing::ValuesIn(test::SampleFiles(test::XmlFilesBelow(test::DataPath("invoices")))),
    test::SampleCaseName);

} // namespace
} // namespace fakturon::check
