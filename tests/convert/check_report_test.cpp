// The check's report as the programs hand it on: the verdict line, the reason a strict
// conversion gives, the text and the HTML document of a result; a strict conversion and a
// check without conversion on real files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "check/report.h"
#include "convert/check_report.h"
#include "convert/converter.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

using check::Finding;
using check::Report;
using check::Severity;

Finding Error(const std::string& rule, const std::string& message = "Fehlertext") {
  return Finding{rule, Severity::Error, message, "BG-22 Gesamtbeträge (/ubl:Invoice)", 43};
}
Finding Warning(const std::string& rule) {
  return Finding{rule, Severity::Warning, "Warntext", "", 0};
}

// Fills fixed syntax, scenario and rule versions. An incomplete report also gets an
// IncompleteReason, which the verdict and refusal texts quote.
Report WithFindings(std::vector<Finding> findings, bool complete = true) {
  Report r;
  r.Syntax = "UBL";
  r.Scenario = "XRechnung 3.0 UBL-Rechnung";
  r.RuleVersions = "EN 16931 1.3.16, XRechnung 3.0.2";
  r.Findings = std::move(findings);
  r.Complete = complete;
  if (!complete)
    r.IncompleteReason = "Die Schemaprüfung konnte nicht ausgeführt werden: zu groß.";
  return r;
}

TEST(CheckReportTest, VerdictRulesAndStrictRefusalAsATable) {
  struct Case {
    Report report;
    std::string verdict, rules, refusal;
    // The summary verdict expected from CheckSummaryOf.
    TCheckVerdict summary;
  } cases[] = {
      {WithFindings({}), "annehmen – keine Fehler", "", "", TCheckVerdict::Accept},
      {WithFindings({Warning("BR-DE-27"), Warning("BR-DE-28")}),
       "annehmen – keine Fehler, 2 Warnungen", "", "", TCheckVerdict::Accept},
      {WithFindings({Warning("BR-DE-27"), Error("BR-CO-10"), Error("BR-CO-16")}),
       "zurückweisen – 2 Fehler, 1 Warnung", "BR-CO-10, BR-CO-16",
       "Die Rechnung verletzt 2 Geschäftsregeln (BR-CO-10, BR-CO-16) – nicht umgewandelt.",
       TCheckVerdict::Reject},
      // One rule broken twice is one rule.
      {WithFindings({Error("BR-CO-10"), Error("BR-CO-10")}), "zurückweisen – 2 Fehler", "BR-CO-10",
       "Die Rechnung verletzt 1 Geschäftsregel (BR-CO-10) – nicht umgewandelt.",
       TCheckVerdict::Reject},
      // At most five rules are named.
      {WithFindings({Error("R1"), Error("R2"), Error("R3"), Error("R1"), Error("R4"), Error("R5"),
                     Error("R6"), Error("R7")}),
       "zurückweisen – 8 Fehler", "R1, R2, R3, R4, R5, …",
       "Die Rechnung verletzt 7 Geschäftsregeln (R1, R2, R3, R4, R5, …) – nicht umgewandelt.",
       TCheckVerdict::Reject},
      // A check that could not complete is never "annehmen" and refused by a strict conversion.
      {WithFindings({Warning("BR-DE-27")}, false),
       "unvollständig – Die Schemaprüfung konnte nicht ausgeführt werden: zu groß.", "",
       "Die Prüfung ist unvollständig (Die Schemaprüfung konnte nicht ausgeführt werden: zu "
       "groß.) – nicht umgewandelt.",
       TCheckVerdict::Incomplete},
      // An error is certain also when a step could not run.
      {WithFindings({Error("XSD")}, false),
       "zurückweisen – 1 Fehler (Prüfung unvollständig: Die Schemaprüfung konnte nicht "
       "ausgeführt werden: zu groß.)",
       "XSD", "Die Rechnung verletzt 1 Geschäftsregel (XSD) – nicht umgewandelt.",
       TCheckVerdict::Reject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    // The verdict counts findings, while the refusal counts distinct rules. In the fifth case R1
    // appears twice, so 8 errors name 7 rules.
    EXPECT_EQ(VerdictLine(c.report), c.verdict);
    EXPECT_EQ(ErrorRulesText(c.report), c.rules);
    EXPECT_EQ(StrictRefusal(c.report), c.refusal);
    const TCheckSummary s = CheckSummaryOf(c.report);
    EXPECT_EQ(s.Verdict, c.summary);
    // The summary's counts must equal the Report's own Errors and Warnings.
    EXPECT_EQ(s.Errors, c.report.Errors());
    EXPECT_EQ(s.Warnings, c.report.Warnings());
    // The reason is carried into the summary only for an incomplete check.
    EXPECT_EQ(s.IncompleteReason, c.report.Complete ? "" : c.report.IncompleteReason);
    ASSERT_EQ(s.Findings.size(), c.report.Findings.size());
    // Each summary finding's place must equal PlaceText of the matching report finding.
    for (std::size_t i = 0; i < s.Findings.size(); ++i)
      EXPECT_EQ(s.Findings[i].Place, check::PlaceText(c.report.Findings[i]));
  }
}

TEST(CheckReportTest, TextAndHtmlOfAResult) {
  // The file name, seller and message contain characters that HTML must escape.
  TConvertResult r;
  r.Source = "/eingang/rechnung <1>.xml";
  r.Target = "/ausgang/Lieferant - Rechnung 4711.pdf";
  r.Ok = true;
  r.Number = "4711";
  r.Seller = "Müller & Söhne";
  // The date appears as 27.11.2026, and 1234.5 appears as 1.234,50, with a dot grouping thousands
  // and two decimals after a comma.
  r.IssueDate = Date::FromYmd(2026, 11, 27);
  r.Amount = *Decimal::Parse("1234.5");
  r.Currency = "EUR";
  r.Check = WithFindings(
      {Warning("BR-DE-27"), Error("BR-CO-10", "Wert <b>1 & 2</b> \"zu hoch\" ist 'falsch'")});

  // Only the file name is shown, not its folder. Labels are padded to the longest label, findings
  // follow a blank line in report order, and the message is not escaped in plain text.
  EXPECT_EQ(CheckReportText(r),
            "Prüfbericht\n"
            "Datei:         rechnung <1>.xml\n"
            "Rechnung:      4711 vom 27.11.2026, Müller & Söhne, 1.234,50 EUR\n"
            "Ergebnis:      zurückweisen – 1 Fehler, 1 Warnung\n"
            "Szenario:      XRechnung 3.0 UBL-Rechnung\n"
            "Geprüft gegen: XML-Schema, EN 16931 1.3.16, XRechnung 3.0.2\n"
            "Umwandlung:    umgewandelt in Lieferant - Rechnung 4711.pdf\n"
            "\n"
            "  WARNUNG BR-DE-27 Dokument: Warntext\n"
            "  FEHLER BR-CO-10 Zeile 43, BG-22 Gesamtbeträge (/ubl:Invoice): Wert <b>1 & 2</b> "
            "\"zu hoch\" ist 'falsch'\n");

  const std::string html = CheckReportHtml(r);
  // rfind with position 0 only matches at the start, so this tests a prefix.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Prüfbericht – rechnung &lt;1&gt;.xml</title>",
                       0),
            0u)
      << html;
  // Every special character of the message (&, <, >, " and ') becomes an entity in the HTML.
  for (const char* part :
       {"<tr><th>Rechnung</th><td>4711 vom 27.11.2026, Müller &amp; Söhne, 1.234,50 EUR</td></tr>",
        "<tr><th>Ergebnis</th><td>zurückweisen – 1 Fehler, 1 Warnung</td></tr>",
        "<thead><tr><th>Schwere</th><th>Regel</th><th>Meldung</th><th>Stelle</th></tr></thead>",
        "<tr><td class=\"warnung\">Warnung</td><td>BR-DE-27</td><td>Warntext</td>"
        "<td class=\"stelle\">Dokument</td></tr>",
        "<tr><td class=\"fehler\">Fehler</td><td>BR-CO-10</td><td>Wert &lt;b&gt;1 &amp; "
        "2&lt;/b&gt; &quot;zu hoch&quot; ist &#39;falsch&#39;</td><td class=\"stelle\">Zeile 43, "
        "BG-22 Gesamtbeträge (/ubl:Invoice)</td></tr>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  // No raw tag from the message text may survive in the HTML.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");

  // The CII written from the source breaks a rule more: the head says which.
  r.CiiCheck = WithFindings({Error("BR-CO-10", "…"), Error("BR-E-01", "…")});
  EXPECT_NE(CheckReportText(r).find(
                "Geprüft gegen:    XML-Schema, EN 16931 1.3.16, XRechnung 3.0.2\n"
                "Eingebettete CII: 2 Fehler (BR-CO-10, BR-E-01) – nur in der CII-Datei: BR-E-01\n"
                "Umwandlung:       umgewandelt in Lieferant - Rechnung 4711.pdf\n"),
            std::string::npos)
      << CheckReportText(r);
  // With the same error rules as the source check, no CII line is shown.
  r.CiiCheck = WithFindings({Error("BR-CO-10", "…")});
  EXPECT_EQ(CheckReportText(r).find("Eingebettete CII"), std::string::npos);
  r.CiiCheck.reset();

  // A file that could not be read has no check: the report says so and why.
  TConvertResult unread;
  unread.Source = "/eingang/fehlt.xml";
  unread.Message = "Datei nicht gefunden.";
  unread.CheckOnly = true;
  EXPECT_EQ(CheckReportText(unread), "Prüfbericht\n"
                                     "Datei:    fehlt.xml\n"
                                     "Ergebnis: nicht geprüft – Datei nicht gefunden.\n");
  // A result without a check has no findings table.
  EXPECT_EQ(CheckReportHtml(unread).find("<table class=\"befunde\">"), std::string::npos);
}

TEST(CheckReportFixtureTest, FindsWhatTheOfficialRulesFind) {
  // The rejected invoice of the tests: the native check and the official rules agree on it.
  const std::string fixture = test::DataPath("check-report/rule-violations_ubl.xml");
  // The external validator gives the official verdict on the same fixture.
  const test::ProcessResult official = test::Run({test::ToolPath("validate-einvoice"), fixture});
  // Exit code 1 marks a rejected invoice.
  ASSERT_EQ(official.exitCode, 1) << official.out << official.err;
  std::multiset<std::string> expected, found;
  std::istringstream lines(official.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("FATAL ", 0) == 0 || line.rfind("WARNING ", 0) == 0)
      expected.insert(line.substr(0, line.find(' ', line.find(' ') + 1)));
  const std::string xml = test::ReadFile(fixture);
  // The check takes the XML as a byte span.
  const Report r = check::CheckInvoiceXml(std::as_bytes(std::span(xml.data(), xml.size())));
  for (const Finding& f : r.Findings)
    found.insert((f.Level == Severity::Error ? "FATAL " : "WARNING ") + f.Rule);
  // A multiset keeps repeated rules, so both sides must also agree on how often each rule is
  // found.
  EXPECT_EQ(found,
            (std::multiset<std::string>{"FATAL BR-CO-10", "FATAL BR-CO-16", "WARNING BR-DE-27"}));
  EXPECT_EQ(found, expected) << official.out;
}

class CheckedConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // XDG_CACHE_HOME is pointed into the temporary folder so nothing is written outside it.
    setenv("XDG_CACHE_HOME", FDir.file(".cache").c_str(), 1);
    fs::copy_file(test::DataPath("check-report/rule-violations_ubl.xml"), FDir.file("regel.xml"));
  }
  // Returns the names in the output folder, or nothing if the folder was never created.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    if (fs::exists(FDir.file("aus")))
      for (const auto& e : fs::directory_iterator(FDir.file("aus")))
        names.push_back(e.path().filename());
    return names;
  }
  test::TempDir FDir;
};

TEST_F(CheckedConversionTest, StrictRefusesWhatCheckRejects) {
  TConvertOptions o;
  o.OutputDir = FDir.file("aus");
  o.Strict = true;
  const TConvertResult r = ConvertFile(FDir.file("regel.xml"), o);
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.CheckOnly);
  // A strict refusal uses StrictRefusal's text as the message.
  EXPECT_EQ(r.Message,
            "Die Rechnung verletzt 2 Geschäftsregeln (BR-CO-10, BR-CO-16) – nicht umgewandelt.");
  // The invoice's data and the report stay for the programs to show.
  EXPECT_EQ(r.Number, "RE-2026-1042");
  ASSERT_TRUE(r.Check.has_value());
  EXPECT_EQ(r.Check->Errors(), 2);
  EXPECT_TRUE(Written().empty());
  // The last head row reports the refusal, prefixed "nicht umgewandelt:".
  EXPECT_EQ(CheckReportHead(r).back(),
            (std::pair<std::string, std::string>(
                "Umwandlung", "nicht umgewandelt: Die Rechnung verletzt 2 Geschäftsregeln "
                              "(BR-CO-10, BR-CO-16) – nicht umgewandelt.")));

  // Without strictness the same file is converted.
  o.Strict = false;
  // Rule errors alone do not stop a normal conversion, which writes one PDF.
  EXPECT_TRUE(ConvertFile(FDir.file("regel.xml"), o).Ok);
  EXPECT_EQ(Written().size(), 1u);
}

TEST_F(CheckedConversionTest, CheckOnlyWritesNothing) {
  // A rejected invoice, a valid one, text that is no XML, a hybrid PDF and a missing file.
  fs::copy_file(std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml",
                FDir.file("gut.xml"));
  test::WriteFile(FDir.file("text.xml"), "Hallo Welt\n");
  TConvertOptions convert;
  convert.OutputDir = FDir.file("pdf");
  // The hybrid PDF is written to its own folder, so the check-only folder must stay absent.
  const TConvertResult hybrid = ConvertFile(FDir.file("regel.xml"), convert);
  ASSERT_TRUE(hybrid.Ok) << hybrid.Message;

  TConvertOptions o;
  o.OutputDir = FDir.file("aus");
  o.CheckOnly = true;
  // The message is the verdict line when the file was checked, or the read error when it was not.
  // The number is empty when none could be read.
  struct Case {
    std::string file;
    bool checked;
    std::string message, number;
  } cases[] = {
      {FDir.file("regel.xml"), true, "zurückweisen – 2 Fehler, 1 Warnung", "RE-2026-1042"},
      {FDir.file("gut.xml"), true, "annehmen – keine Fehler", "WB-26-3318"},
      {FDir.file("text.xml"), true, "zurückweisen – 1 Fehler", ""},
      // The PDF's embedded CII, in which the official rules also find BR-S-08.
      {hybrid.Target, true, "zurückweisen – 3 Fehler, 1 Warnung", "RE-2026-1042"},
      {FDir.file("fehlt.xml"), false, "Datei nicht gefunden.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TConvertResult r = ConvertFile(c.file, o);
    // A check-only result is never Ok and never has a target, whatever the verdict.
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.CheckOnly);
    EXPECT_EQ(r.Check.has_value(), c.checked);
    EXPECT_EQ(r.Message, c.message);
    EXPECT_EQ(r.Number, c.number);
    EXPECT_TRUE(r.Target.empty());
  }
  EXPECT_TRUE(Written().empty());
  // Check-only mode does not even create the output folder.
  EXPECT_FALSE(fs::exists(FDir.file("aus")));
}

} // namespace
} // namespace fakturon
