// The XML Schema step: its German messages, what it refuses, and its agreement with the
// official schema step of the project's checking tool over the sample invoices and a set of
// documents broken on purpose.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "check/check.h"
#include "check/schema.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon::check {
namespace {

// Sample invoices, relative to the invoices data folder, used as bases for the mutations below:
// UBL invoices, a UBL credit note and the CII counterparts. The one with allowances has at least
// two cac:AllowanceCharge elements, as the path test below relies on.
const std::string kUbl = "xrechnung/business-cases/standard/01.01a-INVOICE_ubl.xml";
const std::string kUblAllowances = "xrechnung/business-cases/standard/02.01a-INVOICE_ubl.xml";
const std::string kCreditNote = "ubl-creditnote/en16931/CreditNote-Min_content_with_VAT.xml";
const std::string kCii = "xrechnung/business-cases/standard/01.01a-INVOICE_uncefact.xml";
const std::string kCiiAllowances = "xrechnung/business-cases/standard/02.01a-INVOICE_uncefact.xml";

// Reads a sample invoice by its path relative to the invoices data folder.
std::string Invoice(const std::string& relative) {
  return test::ReadFile(test::DataPath("invoices/" + relative));
}

// A copy of a sample invoice with the first occurrence of `from` replaced by `to`; with
// `until`, the text from `from` to the end of the first `until` after it is replaced.
std::string Mutated(const std::string& relative, const std::string& from, const std::string& to,
                    const std::string& until = "") {
  std::string text = Invoice(relative);
  const std::size_t at = text.find(from);
  // Throws rather than returning the text unchanged. A mutation whose text the sample no longer
  // has fails loudly, instead of being checked as if it were a valid document.
  if (at == std::string::npos)
    throw std::runtime_error("not in " + relative + ": " + from);
  std::size_t end = at + from.size();
  if (!until.empty()) {
    // The search for until starts after from. For example, from "<cac:Item>" with until
    // "</cac:Item>" removes the first Item element up to and including its closing tag.
    const std::size_t u = text.find(until, end);
    if (u == std::string::npos)
      throw std::runtime_error("not in " + relative + ": " + until);
    end = u + until.size();
  }
  // std::string::replace changes text in place and returns it, so the mutated copy is returned.
  return text.replace(at, end - at, to);
}

// Valid only when the text parsed, the root is one of the known kinds, validation actually ran and
// no problem was reported. An empty Problems list alone is not enough, because a run that did not
// happen also has none.
bool SchemaValid(const SchemaResult& r) {
  return r.WellFormed && r.Kind != DocumentKind::Unknown && r.Ran && r.Problems.empty();
}

// ------------------------------------------------------------------ German messages

struct MessageCase {
  // The libxml2 message as it is given, and the German message it must become.
  const char* Libxml;
  const char* German;
};

class SchemaMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SchemaMessageTest, IsGerman) {
  EXPECT_EQ(GermanSchemaMessage(GetParam().Libxml), GetParam().German);
}

const std::string kCbc = "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}";
const std::string kCac =
    "{urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2}";

// The cases cover how names are written. Elements in the UBL, CII and data type namespaces get
// their usual prefixes, while an element in another namespace keeps its {uri} form. "Expected is
// (" becomes a single expectation and "Expected is one of (" a list. Type, facet, attribute and
// content messages each get their own wording. An unrecognised message after "Element '...':"
// keeps the element name and adds the English text, and any other text is only prefixed.
INSTANTIATE_TEST_SUITE_P(
    Libxml2, SchemaMessageTest,
    ::testing::Values(
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-"
                    "2}Foo': This element is not expected. Expected is one of ( "
                    "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}"
                    "ProfileExecutionID, "
                    "{urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2}ID ).",
                    "Das Element „cbc:Foo“ ist an dieser Stelle nicht erlaubt (unbekannt, in "
                    "falscher Reihenfolge oder zu oft); erwartet wird eines von: "
                    "cbc:ProfileExecutionID, cbc:ID."},
        MessageCase{"Element '{urn:x}Bar': This element is not expected. Expected is ( "
                    "{urn:un:unece:uncefact:data:standard:"
                    "ReusableAggregateBusinessInformationEntity:100}ID ).",
                    "Das Element „{urn:x}Bar“ ist an dieser Stelle nicht erlaubt (unbekannt, in "
                    "falscher Reihenfolge oder zu oft); erwartet wird: ram:ID."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}Note': This element is not expected.",
                    "Das Element „cbc:Note“ ist an dieser Stelle nicht erlaubt."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonAggregateComponents-2}LegalMonetaryTotal': Missing child element(s). "
                    "Expected is one of ( {urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}PrepaidAmount, {urn:oasis:names:specification:ubl:"
                    "schema:xsd:CommonBasicComponents-2}PayableAmount ).",
                    "Im Element „cac:LegalMonetaryTotal“ fehlt ein Pflicht-Unterelement; erwartet "
                    "wird eines von: cbc:PrepaidAmount, cbc:PayableAmount."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}IssueDate': '2016-13-04' is not a valid value of "
                    "the atomic type 'xs:date'.",
                    "Das Element „cbc:IssueDate“ hat den ungültigen Wert „2016-13-04“; erwartet "
                    "wird ein Datum in der Form JJJJ-MM-TT (Datentyp xs:date)."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}PayableAmount': '336,9' is not a valid value of the "
                    "local atomic type.",
                    "Das Element „cbc:PayableAmount“ hat den ungültigen Wert „336,9“; erwartet "
                    "wird eine Zahl mit Punkt als Dezimaltrennzeichen, z. B. 1234.50."},
        MessageCase{"Element '{urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100}"
                    "Indicator': 'ja' is not a valid value of the atomic type 'xs:boolean'.",
                    "Das Element „udt:Indicator“ hat den ungültigen Wert „ja“; erwartet wird true "
                    "oder false (Datentyp xs:boolean)."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}Name': 'it's' is not a valid value of the atomic "
                    "type 'xs:token'.",
                    "Das Element „cbc:Name“ hat den ungültigen Wert „it's“ (Datentyp xs:token)."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}PayableAmount', attribute 'foo': The attribute "
                    "'foo' is not allowed.",
                    "Das Attribut „foo“ ist am Element „cbc:PayableAmount“ nicht erlaubt."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}PayableAmount': The attribute 'currencyID' is "
                    "required but missing.",
                    "Am Element „cbc:PayableAmount“ fehlt das Pflichtattribut „currencyID“."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonAggregateComponents-2}AccountingSupplierParty': Character content "
                    "other than whitespace is not allowed because the content type is "
                    "'element-only'.",
                    "Das Element „cac:AccountingSupplierParty“ darf keinen Text enthalten, nur "
                    "Unterelemente."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonBasicComponents-2}IssueDate': Element content is not allowed, because "
                    "the content type is a simple type definition.",
                    "Das Element „cbc:IssueDate“ darf keine Unterelemente enthalten, nur einen "
                    "Wert."},
        MessageCase{"Element '{urn:oasis:names:specification:ubl:schema:xsd:Invoice-3}Invoice': "
                    "No matching global declaration available for the validation root.",
                    "Das Wurzelelement „{urn:oasis:names:specification:ubl:schema:xsd:Invoice-3}"
                    "Invoice“ ist im XML-Schema nicht deklariert."},
        MessageCase{"Element 'Code': [facet 'enumeration'] The value 'X' is not an element of "
                    "the set {'A', 'B'}.",
                    "Das Element „Code“ hat den unzulässigen Wert „X“; erlaubt sind: A, B."},
        MessageCase{"Element 'Code': [facet 'pattern'] The value 'x y' is not accepted by the "
                    "pattern '[A-Z]+'.",
                    "Das Element „Code“ hat den Wert „x y“, der nicht die vorgeschriebene Form "
                    "hat (Muster [A-Z]+)."},
        MessageCase{"Element 'Code': [facet 'minLength'] The value has a length of '0'; this "
                    "underruns the allowed minimum length of '1'.",
                    "Das Element „Code“ hat einen Wert der Länge 0; erlaubt sind mindestens 1."},
        MessageCase{"Element 'Code': Some message libxml2 may add one day.",
                    "Das Element „Code“: Verstoß gegen das XML-Schema: Some message libxml2 may "
                    "add one day."},
        MessageCase{"Something else entirely.",
                    "Verstoß gegen das XML-Schema: Something else entirely."}));

// ------------------------------------------------------------------ behaviour

TEST(SchemaTest, SampleInvoicesOfEachKindAreValid) {
  // One sample of each document kind must pass the schema and be recognised as its kind.
  for (const auto& [file, kind] : {std::pair{kUbl, DocumentKind::UblInvoice},
                                   {kCreditNote, DocumentKind::UblCreditNote},
                                   {kCii, DocumentKind::Cii}}) {
    const SchemaResult r = ValidateSchema(Invoice(file));
    // On failure, shows the first problem, or why the schema step did not run when there are no
    // problems.
    EXPECT_TRUE(SchemaValid(r)) << file << ": "
                                << (r.Problems.empty() ? r.NotRunReason : r.Problems[0].Message);
    EXPECT_EQ(r.Kind, kind) << file;
  }
}

TEST(SchemaTest, ProblemNamesLineAndPath) {
  const SchemaResult r =
      ValidateSchema(Mutated(kUbl, "<cbc:IssueDate>2016-04-04", "<cbc:IssueDate>2016-13-04"));
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0].Line, 8);
  EXPECT_EQ(r.Problems[0].Path, "/ubl:Invoice/cbc:IssueDate");
  EXPECT_EQ(r.Problems[0].Message, "Das Element „cbc:IssueDate“ hat den ungültigen Wert "
                                   "„2016-13-04“; erwartet wird ein Datum in der Form JJJJ-MM-TT "
                                   "(Datentyp xs:date).");
}

// Only cac:AllowanceCharge gets a position, because it has siblings of the same name. The first
// "false" indicator in this sample lies in the second AllowanceCharge, so the expected index is 2.
TEST(SchemaTest, PositionsOnlyWhereSiblingsShareTheName) {
  const SchemaResult r =
      ValidateSchema(Mutated(kUblAllowances, "<cbc:ChargeIndicator>false</cbc:ChargeIndicator>",
                             "<cbc:ChargeIndicator>nein</cbc:ChargeIndicator>"));
  ASSERT_EQ(r.Problems.size(), 1u) << r.Problems[0].Message;
  EXPECT_EQ(r.Problems[0].Path, "/ubl:Invoice/cac:AllowanceCharge[2]/cbc:ChargeIndicator");
}

TEST(SchemaTest, SecondMessageAboutTheSameValueIsLeftOut) {
  // libxml2 reports the child element and then the empty value of the same element.
  const SchemaResult r =
      ValidateSchema(Mutated(kUbl, "<cbc:IssueDate>2016-04-04</cbc:IssueDate>",
                             "<cbc:IssueDate><cbc:X/>2016-04-04</cbc:IssueDate>"));
  // Both reports about the same element are merged into one, and the message about the child
  // element is the one kept.
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0].Message,
            "Das Element „cbc:IssueDate“ darf keine Unterelemente enthalten, nur einen Wert.");
}

// Inserts 150 parties before the first cac:PartyName, each with one unknown cbc:Bad. The problems
// kept are capped at kMaxSchemaProblems, and the rest are counted in Omitted, so the two add up to
// 150.
TEST(SchemaTest, ManyProblemsAreCappedAndCounted) {
  std::string text = Invoice(kUbl);
  // Each unknown element inside a party is a problem of its own.
  std::string many;
  for (int i = 0; i < 150; ++i)
    many += "<cac:PartyName><cbc:Name>a</cbc:Name><cbc:Bad/></cac:PartyName>\n";
  text.insert(text.find("<cac:PartyName>"), many);
  const SchemaResult r = ValidateSchema(text);
  EXPECT_EQ(r.Problems.size(), kMaxSchemaProblems);
  EXPECT_EQ(r.Problems.size() + r.Omitted, 150u);
}

TEST(SchemaTest, UnknownRootIsAProblemNotAFailureToRun) {
  const SchemaResult r = ValidateSchema("<?xml version=\"1.0\"?>\n<Rechnung><Nr>1</Nr></Rechnung>");
  EXPECT_TRUE(r.WellFormed);
  EXPECT_EQ(r.Kind, DocumentKind::Unknown);
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0].Line, 2);
  EXPECT_EQ(r.Problems[0].Message,
            "Das Wurzelelement „Rechnung“ ist keine Rechnung: erwartet wird UBL 2.1 Invoice oder "
            "CreditNote oder UN/CEFACT CII CrossIndustryInvoice im jeweiligen Namensraum.");
}

// One text that is not well-formed XML, the German message expected for it, and the line it must
// be reported on.
struct BrokenXml {
  const char* Text;
  const char* Message;
  int Line;
};

class NotWellFormedTest : public ::testing::TestWithParam<BrokenXml> {};

// Text that is not well-formed gives WellFormed false and exactly one problem, with the cause and
// the line.
TEST_P(NotWellFormedTest, NamesTheCauseAndLine) {
  const SchemaResult r = ValidateSchema(GetParam().Text);
  EXPECT_FALSE(r.WellFormed);
  ASSERT_EQ(r.Problems.size(), 1u);
  EXPECT_EQ(r.Problems[0].Message, GetParam().Message);
  EXPECT_EQ(r.Problems[0].Line, GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, NotWellFormedTest,
    ::testing::Values(
        BrokenXml{"<a>\n<b>\n</a>",
                  "Die Datei ist kein wohlgeformtes XML: das End-Tag passt nicht zum Start-Tag "
                  "„b“.",
                  3},
        BrokenXml{"<a/>\n<b/>",
                  "Die Datei ist kein wohlgeformtes XML: Inhalt nach dem "
                  "Wurzelelement.",
                  2},
        BrokenXml{"<a>&nbsp;</a>",
                  "Die Datei ist kein wohlgeformtes XML: unbekannte Entität "
                  "„nbsp“.",
                  1},
        BrokenXml{"<a x=\"1\" x=\"2\"/>",
                  "Die Datei ist kein wohlgeformtes XML: das Attribut „x“ steht doppelt.", 1},
        BrokenXml{"<a>\n<p:b/></a>",
                  "Die Datei ist kein wohlgeformtes XML: der Namensraum-Präfix „p“ ist nicht "
                  "deklariert.",
                  2},
        BrokenXml{"",
                  "Die Datei ist kein wohlgeformtes XML: Die Datei enthält kein "
                  "XML-Dokument.",
                  1}));

// The document points to a schema at an address that cannot resolve. It must still be valid, which
// holds only if the compiled schemas are used in place of that address.
TEST(SchemaTest, SchemaLocationOfTheDocumentIsIgnored) {
  // The compiled schemas are used whatever the document points to; nothing is fetched.
  const SchemaResult r = ValidateSchema(
      Mutated(kUbl, "<ubl:Invoice ",
              "<ubl:Invoice xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2 "
              "http://invalid.example/UBL-Invoice-2.1.xsd\" "));
  EXPECT_TRUE(SchemaValid(r));
}

TEST(SchemaTest, ValidatesOnManyThreadsAtOnce) {
  const std::string valid = Invoice(kCii);
  // The letter before the percentage gives exactly one problem, which each run must report.
  const std::string broken =
      Mutated(kCii, "<ram:RateApplicablePercent>", "<ram:RateApplicablePercent>x");
  // Four threads each validate the valid and the broken document ten times at once. Every
  // unexpected result is counted in the atomic counter.
  std::vector<std::jthread> threads;
  std::atomic<int> wrong = 0;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!SchemaValid(ValidateSchema(valid)))
          ++wrong;
        if (ValidateSchema(broken).Problems.size() != 1)
          ++wrong;
      }
    });
  // Clearing the vector destroys the std::jthread objects, which join their threads, so wrong is
  // read only after every thread has finished.
  threads.clear();
  EXPECT_EQ(wrong, 0);
}

// ------------------------------------------------------------------ agreement

// Documents that break the schema in the ways invoices do break it (and two that only look
// unusual but are valid), to hold against the official schema step.
struct Mutant {
  // Names the mutant's file, mutants/<Name>.xml, in the official run.
  const char* Name;
  // The sample invoice the mutation is applied to.
  std::string Base;
  const char* From; // replaced by To, up to the end of Until when there is one
  const char* To;
  // Checked against the official verdict as well as used for agreement, so a mutant that stops
  // breaking the schema is caught.
  bool Breaks; // the mutation breaks the schema (the official step must say so too)
  // Empty means only From itself is replaced.
  const char* Until = "";
};

// Each mutant is applied with Mutated, so its From and Until must occur in its base sample or the
// test throws. not-xml removes the closing root tag and is the only mutant meant to leave
// malformed XML. unknown-root replaces the whole document from the XML declaration to the closing
// root tag.
const Mutant kMutants[] = {
    {"ubl-date", kUbl, "<cbc:IssueDate>2016-04-04", "<cbc:IssueDate>2016-13-04", true},
    {"ubl-date-time", kUbl, "<cbc:IssueDate>2016-04-04", "<cbc:IssueDate>2016-04-04T10:00:00",
     true},
    {"ubl-amount-comma", kUbl, "<cbc:PayableAmount currencyID=\"EUR\">336.9",
     "<cbc:PayableAmount currencyID=\"EUR\">336,9", true},
    {"ubl-amount-empty", kUbl, "<cbc:PayableAmount currencyID=\"EUR\">336.9",
     "<cbc:PayableAmount currencyID=\"EUR\">", true},
    {"ubl-currency-missing", kUbl, "<cbc:PayableAmount currencyID=\"EUR\">", "<cbc:PayableAmount>",
     true},
    {"ubl-attribute-unknown", kUbl, "<cbc:PayableAmount currencyID=\"EUR\">",
     "<cbc:PayableAmount currencyID=\"EUR\" waehrung=\"EUR\">", true},
    {"ubl-element-unknown", kUbl, "<cbc:ID>",
     "<cbc:Rechnungsnummer>1</cbc:Rechnungsnummer><cbc:ID>", true},
    {"ubl-order", kUbl, "<cbc:ID>123456XX</cbc:ID>\n    <cbc:IssueDate>2016-04-04</cbc:IssueDate>",
     "<cbc:IssueDate>2016-04-04</cbc:IssueDate>\n    <cbc:ID>123456XX</cbc:ID>", true},
    {"ubl-twice", kUbl, "<cbc:ID>123456XX</cbc:ID>", "<cbc:ID>1</cbc:ID><cbc:ID>2</cbc:ID>", true},
    {"ubl-text-in-aggregate", kUbl, "<cac:AccountingSupplierParty>",
     "<cac:AccountingSupplierParty>Verkäufer", true},
    {"ubl-child-in-value", kUbl, "<cbc:IssueDate>2016-04-04</cbc:IssueDate>",
     "<cbc:IssueDate><cbc:X/>2016-04-04</cbc:IssueDate>", true},
    {"ubl-mandatory-missing", kUbl,
     "<cbc:PayableAmount currencyID=\"EUR\">336.9</cbc:PayableAmount>", "", true},
    {"ubl-root-namespace", kUbl, "xsd:Invoice-2\"", "xsd:Invoice-3\"", true},
    {"ubl-creditnote-element", kUbl, "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>",
     "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>", true},
    {"ubl-no-namespace", kUbl, "<cbc:Note>", "<Note>x</Note><cbc:Note>", true},
    {"ubl-indicator", kUblAllowances, "<cbc:ChargeIndicator>false", "<cbc:ChargeIndicator>nein",
     true},
    {"ubl-line-missing-item", kUbl, "<cac:Item>", "", true, "</cac:Item>"},
    {"ubl-valid-schema-location", kUbl, "<ubl:Invoice ",
     "<!-- Kommentar --><?verarbeitung x?><ubl:Invoice xmlns:xsi=\"http://www.w3.org/2001/"
     "XMLSchema-instance\" xsi:schemaLocation=\"urn:x http://invalid.example/x.xsd\" ",
     false},
    {"ubl-valid-extension", kUbl, "<cbc:CustomizationID>",
     "<ext:UBLExtensions xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:"
     "CommonExtensionComponents-2\"><ext:UBLExtension><ext:ExtensionContent><x:any "
     "xmlns:x=\"urn:x\"/></ext:ExtensionContent></ext:UBLExtension></ext:UBLExtensions>"
     "<cbc:CustomizationID>",
     false},
    {"cn-invoice-element", kCreditNote, "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>",
     "<cbc:InvoiceTypeCode>381</cbc:InvoiceTypeCode>", true},
    {"cn-date", kCreditNote, "<cbc:IssueDate>2018-07-31", "<cbc:IssueDate>31.07.2018", true},
    {"cii-percent", kCii, "<ram:RateApplicablePercent>", "<ram:RateApplicablePercent>x", true},
    {"cii-indicator", kCiiAllowances, "<udt:Indicator>true", "<udt:Indicator>ja", true},
    {"cii-element-unknown", kCii, "<rsm:ExchangedDocument>",
     "<rsm:ExchangedDocument><ram:Unbekannt>1</ram:Unbekannt>", true},
    {"cii-foreign-element", kCii, "<rsm:ExchangedDocument>",
     "<rsm:ExchangedDocument><foo:Bar xmlns:foo=\"urn:x\"/>", true},
    {"cii-order", kCii, "<ram:ID>123456XX</ram:ID>\n        <ram:TypeCode>380</ram:TypeCode>",
     "<ram:TypeCode>380</ram:TypeCode>\n        <ram:ID>123456XX</ram:ID>", true},
    {"cii-missing-transaction", kCii, "<rsm:SupplyChainTradeTransaction>", "", true,
     "</rsm:SupplyChainTradeTransaction>"},
    {"cii-attribute-unknown", kCii, "<ram:BilledQuantity unitCode=\"XPP\">",
     "<ram:BilledQuantity unitCode=\"XPP\" einheit=\"Stk\">", true},
    {"cii-text-in-aggregate", kCii, "<rsm:ExchangedDocument>", "<rsm:ExchangedDocument>Text", true},
    {"cii-amount-exponent", kCii, "<ram:LineTotalAmount>288.79", "<ram:LineTotalAmount>1E2", true},
    {"cii-valid-comment", kCii, "<rsm:ExchangedDocument>",
     "<rsm:ExchangedDocument><!-- <ram:Falsch/> -->", false},
    {"not-xml", kUbl, "</ubl:Invoice>", "", true},
    {"unknown-root", kUbl, "<?xml", "<?xml version=\"1.0\"?><Rechnung/>", true, "</ubl:Invoice>"},
};

struct OfficialVerdicts {
  // Keys are paths relative to the folder the tool ran over, such as mutants/ubl-date.xml. The
  // value is true when the tool's schema step accepted the file.
  std::map<std::string, bool> SchemaOk; // by file name
  // The tool's standard output and error together, printed when the verdicts do not match the
  // files.
  std::string Output;
};

// Runs the project's checking tool once over the folder and reads its schema verdicts.
OfficialVerdicts RunOfficial(const std::string& folder) {
  const test::ProcessResult r = test::Run({test::ToolPath("validate-einvoice"), folder});
  OfficialVerdicts v;
  v.Output = r.out + r.err;
  // An exit code other than 0 or 1 means the tool itself did not finish. The verdicts stay empty,
  // so the caller's count check fails and prints Output.
  if (r.exitCode != 0 && r.exitCode != 1)
    return v;
  std::istringstream lines(r.out);
  std::string line;
  // Each document has a summary line of the form "<path>: SUMMARY xsd=...". For example,
  // "<dir>/mutants/ubl-date.xml: SUMMARY xsd=ok ..." gives the key mutants/ubl-date.xml with true.
  // Only "ok" followed by a space counts as accepted.
  constexpr std::string_view kSummary = ": SUMMARY xsd=";
  while (std::getline(lines, line))
    if (const std::size_t at = line.find(kSummary); at != std::string::npos)
      v.SchemaOk[fs::path(line.substr(0, at)).lexically_relative(folder).string()] =
          line.compare(at + kSummary.size(), 3, "ok ") == 0;
  return v;
}

// Copies every sample invoice under corpus/ and writes each mutant under mutants/ in a temporary
// folder. It runs the official tool once over it, then checks each file with CheckInvoiceXml.
TEST(SchemaAgreementTest, SameVerdictAsTheOfficialSchema) {
  REQUIRE_TOOL("java");
  REQUIRE_TOOL("xmllint");
  test::TempDir dir;
  std::vector<std::string> files;
  for (const std::string& path : test::XmlFilesBelow(test::DataPath("invoices"))) {
    const std::string name = "corpus/" + fs::relative(path, test::DataPath("invoices")).string();
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    fs::copy_file(path, dir.file(name));
    files.push_back(name);
  }
  fs::create_directories(dir.file("mutants"));
  for (const Mutant& m : kMutants) {
    const std::string name = std::string("mutants/") + m.Name + ".xml";
    test::WriteFile(dir.file(name), Mutated(m.Base, m.From, m.To, m.Until));
    files.push_back(name);
  }

  const OfficialVerdicts official = RunOfficial(dir.path());
  // Every file written must have exactly one official verdict; otherwise the tool's output is
  // printed.
  ASSERT_EQ(official.SchemaOk.size(), files.size()) << official.Output;
  int corpus = 0, mutants = 0, agreed = 0;
  for (const std::string& name : files) {
    const std::string text = test::ReadFile(dir.file(name));
    const Report report = CheckInvoiceXml(std::as_bytes(std::span(text.data(), text.size())));
    // The document counts as schema-valid for us when no finding of the XSD or XML rule has error
    // level. Findings of other rules do not affect this verdict.
    const bool ours =
        std::none_of(report.Findings.begin(), report.Findings.end(), [](const Finding& f) {
          return (f.Rule == "XSD" || f.Rule == "XML") && f.Level == Severity::Error;
        });
    const bool theirs = official.SchemaOk.at(name);
    EXPECT_EQ(ours, theirs) << name
                            << (report.Findings.empty() ? std::string()
                                                        : ": " + report.Findings[0].Message);
    agreed += ours == theirs;
    (name.rfind("corpus/", 0) == 0 ? corpus : mutants)++;
  }
  // Each mutant must also do what it is declared to do: break the official schema step exactly
  // when Breaks is set, and stay well-formed XML unless it is not-xml.
  for (const Mutant& m : kMutants) {
    EXPECT_EQ(!official.SchemaOk.at(std::string("mutants/") + m.Name + ".xml"), m.Breaks)
        << m.Name << ": the mutant does not do what it is meant to";
    // Each breaks the schema, not the XML (but the one that is meant to).
    EXPECT_EQ(ValidateSchema(Mutated(m.Base, m.From, m.To, m.Until)).WellFormed,
              std::string(m.Name) != "not-xml")
        << m.Name;
  }
  // Printed even when everything agrees, to show how many documents the comparison covered.
  std::cout << "schema verdicts agree on " << agreed << " of " << files.size() << " documents ("
            << corpus << " sample invoices, " << mutants << " mutants)\n";
}

} // namespace
} // namespace fakturon::check
