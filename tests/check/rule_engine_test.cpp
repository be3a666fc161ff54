// The engine around the rules: scenarios from the root and the customization identifier, the
// severity changes of the XRechnung scenarios, line numbers, the message helper EvaluateString,
// runs on several threads at once, and a dynamic error that leaves the run incomplete.

#include "check/rule_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace fakturon::check {
namespace {

// The opening tag of a UBL invoice with its default namespace and the cac and cbc prefixes
// declared. A case then only appends its children and the closing tag, so the scenarios below
// differ only in what follows the root.
constexpr const char* kUblOpen =
    "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
    "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n";

// Keeps the text and the document parsed from it together, because RunRules takes both and the
// line numbers of findings are compared against this same text. Text is declared before Doc, so it
// is set before the parse. The parse reads the member, not the argument, which has already been
// moved from.
struct Parsed {
  std::string Text;
  pugi::xml_document Doc;
  explicit Parsed(std::string text) : Text(std::move(text)) {
    // A parse failure is recorded as a test failure, but the object is still built, so the test
    // goes on with whatever was loaded.
    EXPECT_TRUE(Doc.load_buffer(Text.data(), Text.size(), kParseOptions));
  }
};

// Each case gives a root element with its specification identifier, and the kind, XRechnung
// variant and display name DetectScenario must derive from them. The second case puts spaces
// around the identifier and still expects the Extension variant.
TEST(RuleEngineTest, ScenarioFromRootAndSpecificationId) {
  struct Case {
    std::string Xml;
    DocumentKind Kind;
    Variant V;
    const char* Name;
  } cases[] = {
      {std::string(kUblOpen) +
           "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:"
           "xrechnung_3.0</cbc:CustomizationID></Invoice>",
       DocumentKind::UblInvoice, Variant::Standard, "XRechnung 3.0 UBL-Rechnung"},
      {std::string(kUblOpen) +
           "<cbc:CustomizationID> urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:"
           "xrechnung_3.0#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0 "
           "</cbc:CustomizationID></Invoice>",
       DocumentKind::UblInvoice, Variant::Extension, "XRechnung 3.0 Extension UBL-Rechnung"},
      {std::string(kUblOpen) + "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>"
                               "</Invoice>",
       DocumentKind::UblInvoice, Variant::None, "EN 16931 UBL-Rechnung"},
      {"<cn:CreditNote xmlns:cn=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"/>",
       DocumentKind::UblCreditNote, Variant::None, "EN 16931 UBL-Gutschrift"},
      {"<rsm:CrossIndustryInvoice "
       "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
       "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
       "ReusableAggregateBusinessInformationEntity:100\"><rsm:ExchangedDocumentContext>"
       "<ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>urn:cen.eu:en16931:2017#compliant#"
       "urn:xeinkauf.de:kosit:xrechnung_3.0#compliant#urn:xeinkauf.de:kosit:xrechnung:cvd_0.9"
       "</ram:ID></ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
       "</rsm:CrossIndustryInvoice>",
       DocumentKind::Cii, Variant::Cvd, "XRechnung 3.0 CVD CII"},
      // an Invoice element in another namespace is no UBL invoice
      {"<Invoice xmlns=\"urn:example\"/>", DocumentKind::Unknown, Variant::None,
       "unbekanntes Dokument"},
  };
  // The case's XML goes into each failure message, because the cases have no names of their own.
  for (const Case& c : cases) {
    Parsed p(c.Xml);
    Scenario s = DetectScenario(p.Doc);
    EXPECT_EQ(s.Kind, c.Kind) << c.Xml;
    EXPECT_EQ(s.XRechnung, c.V) << c.Xml;
    EXPECT_EQ(s.Name, c.Name) << c.Xml;
  }
}

// A document of unknown kind gives an incomplete run with a reason and no findings. An empty,
// complete run would read as a document that passes.
TEST(RuleEngineTest, UnknownDocumentIsNotChecked) {
  Parsed p("<Invoice xmlns=\"urn:example\"/>");
  RuleRun run = RunRules(p.Doc, p.Text, DetectScenario(p.Doc));
  EXPECT_FALSE(run.Complete);
  EXPECT_TRUE(run.Findings.empty());
  EXPECT_FALSE(run.IncompleteReason.empty());
}

std::string SampleText(const std::string& rel) {
  return test::ReadFile(test::DataPath("invoices/" + rel));
}

// Changing only the payable amount leaves the totals inconsistent, so BR-CO-16 must fire, with its
// context node on cac:LegalMonetaryTotal.
TEST(RuleEngineTest, FindingsCarryTheLineOfTheirContextNode) {
  // a payable amount that does not add up: BR-CO-16 on the monetary total
  std::string text = SampleText("xrechnung/business-cases/standard/01.01a-INVOICE_ubl.xml");
  auto pos = text.find("<cbc:PayableAmount currencyID=\"EUR\">");
  ASSERT_NE(pos, std::string::npos);
  // value is the first character after the '>' of the opening tag, and end is the next '<'.
  // Exactly the amount text is replaced, whatever its length.
  auto value = text.find('>', pos) + 1;
  auto end = text.find('<', value);
  text.replace(value, end - value, "999.99");
  Parsed p(text);
  RuleRun run = RunRules(p.Doc, p.Text, DetectScenario(p.Doc));
  auto it = std::find_if(run.Findings.begin(), run.Findings.end(),
                         [](const RuleFinding& f) { return f.Rule == "BR-CO-16"; });
  ASSERT_NE(it, run.Findings.end());
  std::string element = "<cac:LegalMonetaryTotal>";
  auto at = text.find(element);
  // Lines are counted from one: an element on the first line has no newline before it, so the
  // count of newlines before the tag gets one added.
  int line =
      static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
  EXPECT_EQ(it->Line, line);
  EXPECT_EQ(it->Level, Severity::Error);
  EXPECT_EQ(it->Location, "/ubl:Invoice[1]/cac:LegalMonetaryTotal[1]");
  EXPECT_EQ(it->RuleSet, "EN16931-UBL");
  // a placeholder of a message: the values the finding is about
  EXPECT_EQ(EvaluateString("cbc:PayableAmount", *it), "999.99");
  EXPECT_EQ(EvaluateString("cbc:PayableAmount/@currencyID", *it), "EUR");
  EXPECT_EQ(EvaluateString("count(../cac:InvoiceLine)", *it), "2");
  EXPECT_THROW(EvaluateString("cbc:PayableAmount[", *it), std::runtime_error);
}

TEST(RuleEngineTest, ScenarioChangesSeverities) {
  // BR-CL-23 (unit code) is an error in EN 16931 and a warning in the XRechnung scenarios
  std::string text = SampleText("xrechnung/business-cases/standard/01.01a-INVOICE_ubl.xml");
  auto pos = text.find("unitCode=\"");
  ASSERT_NE(pos, std::string::npos);
  // pos + 10 is the first character after unitCode=" (ten characters). The length runs to the next
  // quote, so only the value of the first unitCode is replaced.
  text.replace(pos + 10, text.find('"', pos + 10) - pos - 10, "XX9");
  Parsed p(text);
  Scenario xr = DetectScenario(p.Doc);
  ASSERT_EQ(xr.XRechnung, Variant::Standard);
  // A copy of the detected scenario with only the variant cleared, so the two runs differ in
  // nothing but the XRechnung scenario.
  Scenario en = xr;
  en.XRechnung = Variant::None;
  auto level = [&](const Scenario& s) {
    RuleRun run = RunRules(p.Doc, p.Text, s);
    for (const RuleFinding& f : run.Findings)
      if (f.Rule == "BR-CL-23")
        return f.Level;
    // Information is returned only so the lambda has a value after the failure is recorded; it
    // matches neither expectation below.
    ADD_FAILURE() << "BR-CL-23 did not fire";
    return Severity::Information;
  };
  EXPECT_EQ(level(xr), Severity::Warning);
  EXPECT_EQ(level(en), Severity::Error);
}

// The amount is changed in the CII sample, so the run must end incomplete. At least one rule set
// is named as failed, and the reason carries the German wording the engine uses for a value it
// cannot evaluate.
TEST(RuleEngineTest, DynamicErrorLeavesTheRunIncomplete) {
  // a decimal comma in an amount: the official rules' run stops on it, so does ours
  std::string text = SampleText("xrechnung/business-cases/standard/01.01a-INVOICE_uncefact.xml");
  auto pos = text.find("<ram:DuePayableAmount>");
  ASSERT_NE(pos, std::string::npos);
  auto value = pos + std::string("<ram:DuePayableAmount>").size();
  text.replace(value, text.find('<', value) - value, "1,50");
  Parsed p(text);
  RuleRun run = RunRules(p.Doc, p.Text, DetectScenario(p.Doc));
  EXPECT_FALSE(run.Complete);
  EXPECT_FALSE(run.FailedRuleSets.empty());
  EXPECT_NE(run.IncompleteReason.find("nicht auswertbar"), std::string::npos)
      << run.IncompleteReason;
}

// Runs every sample invoice once on this thread to get the expected results, then runs them all
// again on four threads at once. Each thread's findings, in order, must equal the single-threaded
// ones.
TEST(RuleEngineTest, SeveralThreadsGiveTheSameFindings) {
  std::vector<std::string> texts;
  for (const std::string& f : test::XmlFilesBelow(test::DataPath("invoices")))
    texts.push_back(test::ReadFile(f));
  auto runAll = [&texts] {
    std::vector<std::string> out;
    for (const std::string& t : texts) {
      pugi::xml_document doc;
      doc.load_buffer(t.data(), t.size(), kParseOptions);
      RuleRun run = RunRules(doc, t, DetectScenario(doc));
      std::string s;
      for (const RuleFinding& f : run.Findings)
        s += f.Rule + "@" + f.Location + ";";
      // The marker is appended so that a run that stops early differs from a complete run with the
      // same findings.
      out.push_back(s + (run.Complete ? "" : "incomplete"));
    }
    return out;
  };
  std::vector<std::string> expected = runAll();
  // results is sized before any thread starts and never resized, so each thread writes only
  // through a reference to its own element.
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&r, &runAll] { r = runAll(); });
  for (auto& t : threads)
    t.join();
  for (const auto& r : results)
    EXPECT_EQ(r, expected);
}

} // namespace
} // namespace fakturon::check
