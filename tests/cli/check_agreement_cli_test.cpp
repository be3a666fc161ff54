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

// What the program finds (-pruefen -json) in the files, each by its path relative to root, and
// what it wrote to standard error.
struct ProgramRun {
  std::map<std::string, Findings> Docs;
  std::string Err;
};

ProgramRun RunProgram(const fs::path& root, const std::vector<std::string>& files) {
  std::vector<std::string> args = {FAKTURON_CLI, "-pruefen", "-json"};
  args.insert(args.end(), files.begin(), files.end());
  const test::ProcessResult r = test::Run(args);
  ProgramRun native;
  native.Err = r.err;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    const nlohmann::json o = nlohmann::json::parse(line);
    Findings& doc = native.Docs[fs::relative(o["file"].get<std::string>(), root).generic_string()];
    for (const nlohmann::json& f : o["findings"]) {
      const std::string rule = f["rule"];
      if (rule != "XSD") // the recording is of the rules, not of the schema
        doc.insert({f["severity"] == "error" ? "error" : "warning", rule});
    }
  }
  return native;
}

// A stopped rule set shows as an incomplete check, which the check's own tests compare; so does
// a document the official run found against the XML schema.
bool Compared(const Recorded& recorded, const std::string& file) {
  return recorded.Stopped.count(file) == 0 && recorded.Schema.count(file) == 0;
}

void ExpectSame(const std::string& set, const std::string& file, const Findings& official,
                const ProgramRun& native) {
  const auto found = native.Docs.find(file);
  ASSERT_NE(found, native.Docs.end()) << set << ": " << file << " not in the output\n"
                                      << native.Err;
  EXPECT_EQ(found->second, official) << set << ": " << file << "\n  official:" << Describe(official)
                                     << "\n  program: " << Describe(found->second);
}

class CheckCli : public ::testing::TestWithParam<test::SampleFile> {};

// Each sample invoice, the program run on it alone.
TEST_P(CheckCli, AsOfficial) {
  static const Recorded recorded = LoadRecording("invoices");
  const fs::path root = test::DataPath("invoices");
  const std::string file = fs::relative(GetParam().path, root).generic_string();
  const auto official = recorded.Docs.find(file);
  ASSERT_NE(official, recorded.Docs.end())
      << file << ": not in the recording (scripts/record-official-findings)";
  if (!Compared(recorded, file))
    GTEST_SKIP() << "the official rules stopped or found against the schema";
  ExpectSame("invoices", file, official->second, RunProgram(root, {GetParam().path}));
}

INSTANTIATE_TEST_SUITE_P(
    , CheckCli,
    ::testing::ValuesIn(test::SampleFiles(test::XmlFilesBelow(test::DataPath("invoices")))),
    test::SampleCaseName);

// The broken copies, the program run once over all of them: every file the recording names.
TEST(CheckAgreementCliTest, BrokenCopiesOfSamples) {
  const Recorded recorded = LoadRecording("mutants");
  ASSERT_FALSE(recorded.Docs.empty());
  const fs::path root = test::DataPath("check/mutants");
  const ProgramRun native = RunProgram(root, test::XmlFilesBelow(root.string()));
  int compared = 0;
  for (const auto& [file, official] : recorded.Docs) {
    if (!Compared(recorded, file))
      continue;
    ExpectSame("mutants", file, official, native);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

} // namespace
} // namespace fakturon
