// The check of the CII a conversion writes from a UBL source: a rule the CII breaks and the
// source does not is named in a notice and on the page, the PDF is written all the same. Each
// file breaks, in the written CII, one rule that the UBL binding of EN 16931 states otherwise
// (the official rules agree: see tests/data/README.md).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "convert/cii_check.h"
#include "convert/converter.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using Strings = std::vector<std::string>;

struct Case {
  const char* file;     // in tests/data
  Strings ciiOnly;      // the rules only the CII breaks; empty: source and CII agree
  std::string notice;   // the notice on them; empty: none
  Strings sourceErrors; // the rules the source's check reports as errors
  std::string checkRow; // the page's row "Prüfung", as pdftotext -raw gives it
};

const Case kCases[] = {
    {"cii-check/exempt-breakdown-without-line_ubl.xml",
     {"BR-E-01"},
     "Die eingebettete CII-Datei verletzt BR-E-01, weil die Rechnung eine "
     "Umsatzsteuer-Aufschlüsselung der Kategorie E (steuerbefreit) ohne Position, Abschlag oder "
     "Zuschlag dieser Kategorie enthält; im UBL-Original ist das zulässig.",
     {},
     "Prüfung EN 16931 1.3.16 – UBL-Original: keine Fehler; eingebettete CII: 1 Fehler (BR-E-01)"},
    {"cii-check/taxable-amount-rounded_ubl.xml",
     {"BR-S-08"},
     "Die eingebettete CII-Datei verletzt BR-S-08, weil die Bemessungsgrundlage (BT-116) einer "
     "Aufschlüsselung der Kategorie S (Normalsatz) um einen Rundungsbetrag unter 1 von der "
     "Summe ihrer Positionen, Abschläge und Zuschläge abweicht; im UBL-Original ist diese "
     "Rundungsdifferenz zulässig, in der CII-Datei nicht.",
     {},
     "Prüfung EN 16931 1.3.16 – UBL-Original: keine Fehler; eingebettete CII: 1 Fehler (BR-S-08)"},
    {"fixtures/third-party-payment_ubl.xml",
     {"BR-CO-16"},
     "Die eingebettete CII-Datei verletzt BR-CO-16, weil die Rechnung Zahlungen Dritter "
     "(BG-DEX-09) vom fälligen Betrag abzieht, die das CII-Format nicht aufnehmen kann: dort "
     "erklärt sich der fällige Betrag (BT-115) nicht aus den übrigen Beträgen; im UBL-Original "
     "ist das zulässig.",
     {},
     "eingebettete CII: 1 Fehler (BR-CO-16)"},
    // The source breaks two rules itself; the CII three more.
    {"cases/tax-currency-same_ubl.xml",
     {"PEPPOL-EN16931-R053", "PEPPOL-EN16931-R054", "BR-53"},
     "Die eingebettete CII-Datei verletzt PEPPOL-EN16931-R053, PEPPOL-EN16931-R054 und BR-53, "
     "weil die Umsatzsteuer-Buchungswährung (BT-6) gleich der Rechnungswährung (BT-5, EUR) ist: "
     "das UBL-Original hält die Umsatzsteuersumme in Buchungswährung (BT-111) von der in "
     "Rechnungswährung (BT-110) getrennt, die CII-Datei kann beide nicht unterscheiden.",
     {"BR-CO-15", "PEPPOL-EN16931-R005"},
     "UBL-Original: 2 Fehler – zurückweisen, siehe Prüfbericht; eingebettete CII: 5 Fehler "
     "(BR-CO-15, PEPPOL-EN16931-R005, PEPPOL-EN16931-R053, PEPPOL-EN16931-R054, BR-53)"},
    // Source and CII break the same rule: nothing to add.
    {"cii-check/amount-due-unexplained_ubl.xml",
     {},
     "",
     {"BR-CO-16"},
     "Prüfung EN 16931 1.3.16: 1 Fehler – zurückweisen, siehe Prüfbericht"},
    {"cases/en16931_ubl.xml", {}, "", {}, "Prüfung EN 16931 1.3.16: keine Fehler"},
};

Strings ErrorRules(const check::Report& r) {
  Strings rules;
  for (const check::Finding& f : r.Findings)
    if (f.Level == check::Severity::Error &&
        std::find(rules.begin(), rules.end(), f.Rule) == rules.end())
      rules.push_back(f.Rule);
  return rules;
}

// The page's text with its line breaks as blanks: a long row wraps.
std::string PageText(const std::string& pdf) {
  std::string page = test::Run({"pdftotext", "-raw", pdf, "-"}).out;
  for (char& c : page)
    if (c == '\n')
      c = ' ';
  return page;
}

class CiiCheckCase : public ::testing::TestWithParam<Case> {};

TEST_P(CiiCheckCase, Reported) {
  const Case& c = GetParam();
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  TConvertOptions o;
  o.OutputDir = dir.path();
  o.Pattern = "{Datei}";
  const TConvertResult r = ConvertFile(test::DataPath(c.file), o);
  ASSERT_TRUE(r.Ok) << r.Message;
  ASSERT_TRUE(r.Check.has_value());
  EXPECT_EQ(ErrorRules(*r.Check), c.sourceErrors);
  ASSERT_TRUE(r.CiiCheck.has_value());
  Strings ciiOnly;
  for (const check::Finding& f : CiiOnlyErrors(*r.Check, *r.CiiCheck))
    ciiOnly.push_back(f.Rule);
  EXPECT_EQ(ciiOnly, c.ciiOnly);

  Strings notices;
  for (const std::string& n : r.Notices)
    if (n.rfind("Die eingebettete CII-Datei", 0) == 0)
      notices.push_back(n);
  EXPECT_EQ(notices, c.notice.empty() ? Strings{} : Strings{c.notice});

  REQUIRE_TOOL("pdftotext");
  const std::string page = PageText(r.Target);
  EXPECT_NE(page.find(c.checkRow), std::string::npos) << c.checkRow << "\n" << page;
  if (c.ciiOnly.empty()) {
    EXPECT_EQ(page.find("eingebettete CII"), std::string::npos) << page;
  }
}

INSTANTIATE_TEST_SUITE_P(, CiiCheckCase, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return test::CaseNameOf(param.param.file); });

TEST(CiiCheck, NamesWhatTheOfficialRulesFindInTheCiiAlone) {
  // One run of the official rules over every case's source and written CII: the rules they find
  // broken in the CII and not in the source are the rules the conversion names.
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  std::filesystem::create_directories(dir.file("xml"));
  TConvertOptions o;
  o.OutputDir = dir.file("pdf");
  o.Pattern = "{Datei}";
  o.KeepCiiXml = true;
  std::vector<std::set<std::string>> named;
  for (const Case& c : kCases) {
    const TConvertResult r = ConvertFile(test::DataPath(c.file), o);
    ASSERT_TRUE(r.Ok && r.Check && r.CiiCheck) << c.file << ": " << r.Message;
    const std::string n = std::to_string(named.size());
    test::WriteFile(dir.file("xml/" + n + "-ubl.xml"), test::ReadFile(test::DataPath(c.file)));
    test::WriteFile(dir.file("xml/" + n + "-cii.xml"), r.CiiXml);
    named.emplace_back();
    for (const check::Finding& f : CiiOnlyErrors(*r.Check, *r.CiiCheck))
      named.back().insert(f.Rule);
  }
  const test::ProcessResult official =
      test::Run({test::ToolPath("validate-einvoice"), dir.file("xml")});
  ASSERT_NE(official.out.find("SUMMARY"), std::string::npos) << official.out << official.err;
  std::map<std::string, std::set<std::string>> fatal; // by file name
  std::istringstream lines(official.out);
  for (std::string line; std::getline(lines, line);)
    if (const std::size_t at = line.find(": FATAL "); at != std::string::npos) {
      const std::string file = std::filesystem::path(line.substr(0, at)).filename();
      const std::size_t rule = at + 8;
      fatal[file].insert(line.substr(rule, line.find(' ', rule) - rule));
    }
  for (std::size_t i = 0; i < named.size(); ++i) {
    std::set<std::string> ciiOnly;
    const std::string n = std::to_string(i);
    for (const std::string& rule : fatal[n + "-cii.xml"])
      if (!fatal[n + "-ubl.xml"].count(rule))
        ciiOnly.insert(rule);
    EXPECT_EQ(named[i], ciiOnly) << kCases[i].file << "\n" << official.out;
  }
}

TEST(CiiCheck, ACiiSourceIsNotCheckedTwice) {
  // It is embedded as it is: its own check is the embedded document's.
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  TConvertOptions o;
  o.OutputDir = dir.path();
  const TConvertResult r = ConvertFile(test::DataPath("cases/payment-means_uncefact.xml"), o);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_TRUE(r.Check.has_value());
  EXPECT_FALSE(r.CiiCheck.has_value());
}

TEST(CiiCheck, RulesOfBothBindingsCompareByTheirSharedId) {
  EXPECT_EQ(BindingNeutralRule("PEPPOL-EN16931-R043-1"), "PEPPOL-EN16931-R043");
  EXPECT_EQ(BindingNeutralRule("PEPPOL-EN16931-R043"), "PEPPOL-EN16931-R043");
  EXPECT_EQ(BindingNeutralRule("BR-CO-16"), "BR-CO-16");
  EXPECT_EQ(BindingNeutralRule("BR-DE-TMP-32"), "BR-DE-TMP-32");

  check::Report source, cii;
  source.Findings = {{"PEPPOL-EN16931-R043", check::Severity::Error, "a", "", 0},
                     {"BR-CO-10", check::Severity::Warning, "b", "", 0},
                     {"BR-61", check::Severity::Error, "g", "", 0}};
  // CII-SR-470 restates BR-61 for the CII: the same missing account.
  cii.Findings = {{"PEPPOL-EN16931-R043-2", check::Severity::Error, "c", "", 0},
                  {"CII-SR-470", check::Severity::Error, "h", "", 0},
                  {"BR-CO-10", check::Severity::Error, "d", "", 0},
                  {"BR-CO-10", check::Severity::Error, "e", "", 0},
                  {"BR-DE-TMP-32", check::Severity::Warning, "f", "", 0}};
  const std::vector<check::Finding> only = CiiOnlyErrors(source, cii);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].Rule, "BR-CO-10");
  EXPECT_EQ(only[0].Message, "d");

  // A rule without a reason of the binding is named with its own message and its count.
  TXInvoice inv;
  EXPECT_EQ(CiiOnlyNotices(only, cii, inv),
            Strings{"Die eingebettete CII-Datei verletzt BR-CO-10, das UBL-Original nicht "
                    "(2 Stellen): d"});
}

} // namespace
} // namespace fakturon
