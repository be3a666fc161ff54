// Agreement of the native rule check with the official rules (the rule XSLTs run by Saxon in
// tests/tools/validate-einvoice), on rule id, severity and location of every finding:
//  - the sample invoices and mutations of them, against the official findings recorded in
//    tests/data/check/official (scripts/record-official-findings); one test runs the official
//    tool live over the sample invoices to show that the recording is its own;
//  - the EN 16931 unit tests and the XRechnung test instances, against their own expectation
//    for the rule they judge and against the recorded official findings for every other rule.

#include "check/rule_engine.h"
#include "check/rules/rule_tables.h"
#include "check/test_documents.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
// GCC 12 reports uninitialized members inside libstdc++'s <regex> when it inlines it with the
// sanitizers on (a false positive in the library's own code): not for our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <set>
#include <sstream>

namespace fakturon::check {
namespace {

using testing::Expectation;
using testing::TestDocument;

// A finding as the official report gives it: severity as validate-einvoice prints it, rule id,
// location.
struct Line {
  std::string Severity; // FATAL, WARNING, ERROR (a rule set stopped: Rule is its label)
  std::string Rule;
  std::string Location;
  auto operator<=>(const Line&) const = default;
};

using Findings = std::multiset<Line>;

struct Recording {
  std::map<std::string, Findings> Docs;
};

Recording LoadRecording(const std::string& set) {
  Recording r;
  std::ifstream in(test::DataPath("check/official/" + set + ".txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t'))
      f.push_back(part);
    if (f.size() < 2)
      continue;
    Findings& doc = r.Docs[f[0]];
    if (f[1] == "DOC")
      continue;
    doc.insert({f[1], f.size() > 2 ? f[2] : "", f.size() > 3 ? f[3] : ""});
  }
  return r;
}

struct NativeResult {
  Findings Lines;
  RuleRun Run;
};

NativeResult RunNative(const std::string& xml) {
  NativeResult r;
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), kParseOptions)) {
    r.Lines.insert({"ERROR", "not-well-formed", ""});
    return r;
  }
  Scenario s = DetectScenario(doc);
  r.Run = RunRules(doc, xml, s);
  for (const RuleFinding& f : r.Run.Findings)
    r.Lines.insert({f.Level == Severity::Error ? "FATAL" : "WARNING", f.Rule, f.Location});
  for (const std::string& failed : r.Run.FailedRuleSets)
    r.Lines.insert({"ERROR", failed, ""});
  return r;
}

// Rules where the native check and the official rules cannot agree, with the reason. Each entry
// names the document (a regular expression over its name in the test set) and the rule. Empty:
// every rule agrees on every document of the test sets.
struct Allowed {
  const char* Document;
  const char* Rule;
  const char* Reason;
};
const std::vector<Allowed> kAllowList = {};

bool IsAllowed(const std::string& doc, const std::string& rule) {
  for (const Allowed& a : kAllowList)
    if (rule == a.Rule && std::regex_search(doc, std::regex(a.Document)))
      return true;
  return false;
}

struct Tally {
  int Documents = 0;
  int Compared = 0; // findings compared (official and native together, counted once)
  std::vector<std::string> Differences;

  void Compare(const std::string& name, const Findings& official, Findings native) {
    ++Documents;
    // the official tool does not always say which rule set stopped ("?"): a rule set of ours
    // that stopped and that the official run does not name matches it
    if (official.count({"ERROR", "?", ""})) {
      Findings renamed;
      for (Line l : native) {
        if (l.Severity == "ERROR" && !official.count(l))
          l.Rule = "?";
        renamed.insert(l);
      }
      native = std::move(renamed);
    }
    std::vector<Line> onlyOfficial, onlyNative;
    std::set_difference(official.begin(), official.end(), native.begin(), native.end(),
                        std::back_inserter(onlyOfficial));
    std::set_difference(native.begin(), native.end(), official.begin(), official.end(),
                        std::back_inserter(onlyNative));
    Compared += static_cast<int>(official.size() + onlyNative.size());
    for (const Line& l : onlyOfficial)
      if (!IsAllowed(name, l.Rule))
        Differences.push_back(name + ": " + l.Rule + " official " + l.Severity + " @ " +
                              l.Location + ", native " + Describe(native, l.Rule));
    for (const Line& l : onlyNative)
      if (!IsAllowed(name, l.Rule))
        Differences.push_back(name + ": " + l.Rule + " native " + l.Severity + " @ " + l.Location +
                              ", official " + Describe(official, l.Rule));
  }

  static std::string Describe(const Findings& f, const std::string& rule) {
    std::string out;
    for (const Line& l : f)
      if (l.Rule == rule)
        out += (out.empty() ? "" : ", ") + l.Severity + " @ " + l.Location;
    return out.empty() ? "none" : out;
  }

  void Report(const std::string& set) const {
    std::cout << set << ": " << Documents << " documents, " << Compared << " findings compared, "
              << Differences.size() << " differences\n";
    for (std::size_t i = 0; i < Differences.size() && i < 60; ++i)
      ADD_FAILURE() << Differences[i];
    EXPECT_EQ(Differences.size(), 0u) << set << ": differences from the official rules";
  }
};

void CompareFolder(const std::string& set, const std::string& folder) {
  Recording rec = LoadRecording(set);
  ASSERT_FALSE(rec.Docs.empty()) << "no recording for " << set;
  Tally t;
  for (const std::string& rel : testing::XmlFilesBelow(folder)) {
    auto it = rec.Docs.find(rel);
    if (it == rec.Docs.end()) {
      t.Differences.push_back(rel + ": not in the recording (scripts/record-official-findings)");
      continue;
    }
    t.Compare(rel, it->second, RunNative(test::ReadFile(folder + "/" + rel)).Lines);
  }
  t.Report(set);
}

class RuleCheck : public ::testing::TestWithParam<test::SampleFile> {};

// Each sample invoice: the findings the official rules give for it (recorded).
TEST_P(RuleCheck, AsOfficial) {
  static const Recording rec = LoadRecording("invoices");
  const std::string rel =
      std::filesystem::relative(GetParam().path, test::DataPath("invoices")).generic_string();
  const auto it = rec.Docs.find(rel);
  ASSERT_NE(it, rec.Docs.end()) << rel
                                << ": not in the recording (scripts/record-official-findings)";
  Tally t;
  t.Compare(rel, it->second, RunNative(test::ReadFile(GetParam().path)).Lines);
  t.Report("invoices");
}

INSTANTIATE_TEST_SUITE_P(
    , RuleCheck,
    ::testing::ValuesIn(test::SampleFiles(test::XmlFilesBelow(test::DataPath("invoices")))),
    test::SampleCaseName);

TEST(RuleAgreementTest, MutatedInvoices) {
  CompareFolder("mutants", test::DataPath("check/mutants"));
}

// The rule ids an XSLT has, to skip expectations on rules the rule set no longer has.
std::set<std::string> RuleIds(std::initializer_list<const rules::RuleSet*> sets) {
  std::set<std::string> ids;
  for (const rules::RuleSet* rs : sets)
    for (int r = 0; r < rs->RuleCount; ++r)
      for (int a = 0; a < rs->Rules[r].AssertCount; ++a)
        ids.insert(rs->Rules[r].Asserts[a].Id);
  return ids;
}

void CheckOfficialTestSet(const std::string& set, const std::string& folder, bool vefa) {
  Recording rec = LoadRecording(set);
  ASSERT_FALSE(rec.Docs.empty()) << "no recording for " << set;
  std::set<std::string> known = vefa ? RuleIds({&rules::kEn16931Ubl, &rules::kEn16931Cii})
                                     : RuleIds({&rules::kXRechnungUbl, &rules::kXRechnungCii});
  Tally t;
  int expectations = 0, skipped = 0;
  std::vector<std::string> unmet;
  for (const std::string& rel : testing::XmlFilesBelow(folder)) {
    if (rel.find('/') == std::string::npos && !rel.ends_with(".xml"))
      continue;
    std::vector<TestDocument> docs = vefa ? testing::ExpandVefa(folder + "/" + rel, rel)
                                          : testing::ExpandXmute(folder + "/" + rel, rel);
    for (const TestDocument& d : docs) {
      NativeResult native = RunNative(d.Xml);
      // The test set judges the XRechnung rules applied directly, also to a document whose
      // specification identifier a mutation has changed so that the XRechnung scenario would not
      // apply: then the expectations are checked with the XRechnung rules forced on.
      RuleRun forced;
      const RuleRun* judged = &native.Run;
      if (!vefa) {
        pugi::xml_document doc;
        doc.load_buffer(d.Xml.data(), d.Xml.size(), kParseOptions);
        Scenario s = DetectScenario(doc);
        if (s.XRechnung == Variant::None) {
          s.XRechnung = Variant::Standard;
          forced = RunRules(doc, d.Xml, s);
          judged = &forced;
        }
      }
      for (const Expectation& e : d.Expect) {
        if (!known.count(e.Rule)) {
          ++skipped;
          continue;
        }
        ++expectations;
        std::vector<const RuleFinding*> fired;
        for (const RuleFinding& f : judged->Findings)
          if (f.Rule == e.Rule)
            fired.push_back(&f);
        bool ok = true;
        switch (e.What) {
        case Expectation::Kind::MustNotFire:
          ok = fired.empty();
          break;
        case Expectation::Kind::MustFire:
          ok = !fired.empty();
          break;
        case Expectation::Kind::MustFireAsError:
        case Expectation::Kind::MustFireAsWarning: {
          std::string flag = e.What == Expectation::Kind::MustFireAsError ? "fatal" : "warning";
          ok = !fired.empty() && std::all_of(fired.begin(), fired.end(), [&](const auto* f) {
            return (f->Flag.empty() ? "fatal" : f->Flag) == flag;
          });
          break;
        }
        }
        if (!ok && !IsAllowed(d.Name, e.Rule))
          unmet.push_back(d.Name + ": " + e.Rule + " expected to " +
                          (e.What == Expectation::Kind::MustNotFire ? "not fire" : "fire") +
                          (fired.empty() ? ", did not fire" : ", fired") +
                          (judged->Complete ? "" : " (" + judged->IncompleteReason + ")"));
      }
      auto it = rec.Docs.find(d.Name);
      if (it == rec.Docs.end())
        t.Differences.push_back(d.Name +
                                ": not in the recording (scripts/record-official-findings)");
      else
        t.Compare(d.Name, it->second, native.Lines);
    }
  }
  std::cout << set << ": " << expectations << " expectations of the test set checked (" << skipped
            << " on rule ids the rules no longer have), " << unmet.size() << " unmet\n";
  for (std::size_t i = 0; i < unmet.size() && i < 40; ++i)
    ADD_FAILURE() << unmet[i];
  EXPECT_EQ(unmet.size(), 0u);
  t.Report(set);
}

TEST(RuleAgreementTest, En16931UnitTests) {
  CheckOfficialTestSet("en16931-unit", test::DataPath("check/en16931-unit"), true);
}

TEST(RuleAgreementTest, XRechnungTestInstances) {
  CheckOfficialTestSet("xrechnung-instances", test::DataPath("check/xrechnung-instances"), false);
}

// The recordings are what the official rules find today: validate-einvoice run live over the
// sample invoices and the mutations of them (about half a minute).
void CompareWithLiveRun(const std::string& set, const std::string& folder) {
  test::ProcessResult r = test::Run({test::ToolPath("validate-einvoice"), "--locations", folder});
  ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
  Recording rec = LoadRecording(set);
  std::map<std::string, Findings> live;
  std::regex lineRe(R"(^(.*?\.xml): (FATAL|WARNING|ERROR|SUMMARY)\b ?(.*)$)");
  std::istringstream out(r.out);
  std::string line;
  while (std::getline(out, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, lineRe))
      continue;
    std::string name = m[1].str().substr(folder.size() + 1);
    Findings& doc = live[name];
    std::string rest = m[3];
    if (m[2] == "FATAL" || m[2] == "WARNING") {
      auto at = rest.rfind("  @ ");
      doc.insert({m[2], rest.substr(0, rest.find(' ')),
                  at == std::string::npos ? "" : rest.substr(at + 4)});
    } else if (m[2] == "ERROR") {
      std::smatch label;
      static const std::regex labelRe(R"(^(\S+) schematron did not run)");
      doc.insert({"ERROR", std::regex_search(rest, label, labelRe) ? label[1].str() : "?", ""});
    }
  }
  EXPECT_EQ(live.size(), rec.Docs.size());
  for (const auto& [name, findings] : rec.Docs)
    EXPECT_EQ(live[name], findings) << name
                                    << ": the recording differs from the official run "
                                       "(scripts/record-official-findings)";
}

TEST(RuleAgreementTest, RecordingOfSamplesIsOfficial) {
  REQUIRE_TOOL("java");
  CompareWithLiveRun("invoices", test::DataPath("invoices"));
}

TEST(RuleAgreementTest, RecordingOfMutantsIsOfficial) {
  REQUIRE_TOOL("java");
  CompareWithLiveRun("mutants", test::DataPath("check/mutants"));
}

} // namespace
} // namespace fakturon::check
