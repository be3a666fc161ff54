// The console program's check (-pruefen -json) against the official rules: the findings the
// official rules give for the sample invoices and for broken copies of them (recorded in
// tests/data/check/official) are those the program reports, rule by rule and severity by
// severity, file by file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace fakturon {
namespace {

namespace fs = std::filesystem;

// Severity as compared ("error" for a fatal finding, "warning" otherwise) and rule id.
using Findings = std::multiset<std::pair<std::string, std::string>>;

struct Recorded {
  std::map<std::string, Findings> Docs;
  std::set<std::string> Stopped; // documents where the official run stopped a rule set
  std::set<std::string> Schema;  // documents the official run found against the XML schema
};

Recorded LoadRecording(const std::string& set) {
  Recorded r;
  std::ifstream in(test::DataPath("check/official/" + set + ".txt"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');)
      f.push_back(part);
    if (f.size() < 2)
      continue;
    Findings& doc = r.Docs[f[0]];
    if (f[1] == "DOC")
      continue;
    if (f[1] == "ERROR")
      r.Stopped.insert(f[0]);
    else if (f.size() > 2 && f[2] == "XSD")
      r.Schema.insert(f[0]);
    else if (f.size() > 2)
      doc.insert({f[1] == "FATAL" ? "error" : "warning", f[2]});
  }
  return r;
}

std::string Describe(const Findings& findings) {
  std::string s;
  for (const auto& [severity, rule] : findings)
    s += " " + rule + "(" + severity + ")";
  return s.empty() ? " (keine)" : s;
}

// Runs the program once over the files below the folder and compares every file the recording
// names.
void ExpectAgreement(const std::string& set, const std::string& folder) {
  const Recorded recorded = LoadRecording(set);
  ASSERT_FALSE(recorded.Docs.empty()) << set;
  const fs::path root = test::DataPath(folder);
  std::vector<std::string> args = {FAKTURON_CLI, "-pruefen", "-json"};
  for (const std::string& file : test::XmlFilesBelow(root.string()))
    args.push_back(file);
  const test::ProcessResult r = test::Run(args);
  std::map<std::string, Findings> native;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json o = nlohmann::json::parse(line);
    Findings& doc = native[fs::relative(o["file"].get<std::string>(), root).generic_string()];
    for (const nlohmann::json& f : o["findings"]) {
      const std::string rule = f["rule"];
      if (rule != "XSD") // the recording is of the rules, not of the schema
        doc.insert({f["severity"] == "error" ? "error" : "warning", rule});
    }
  }
  int compared = 0;
  for (const auto& [file, official] : recorded.Docs) {
    // A stopped rule set shows as an incomplete check, which the check's own tests compare.
    if (recorded.Stopped.count(file) != 0 || recorded.Schema.count(file) != 0)
      continue;
    const auto found = native.find(file);
    ASSERT_NE(found, native.end()) << set << ": " << file << " not in the output\n" << r.err;
    EXPECT_EQ(found->second, official)
        << set << ": " << file << "\n  official:" << Describe(official)
        << "\n  program: " << Describe(found->second);
    ++compared;
  }
  EXPECT_GT(compared, 0) << set;
}

TEST(CheckAgreementCliTest, SampleInvoices) {
  ExpectAgreement("invoices", "invoices");
}

TEST(CheckAgreementCliTest, BrokenCopiesOfSamples) {
  ExpectAgreement("mutants", "check/mutants");
}

} // namespace
} // namespace fakturon
