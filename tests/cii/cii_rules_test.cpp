// The official rules over the CII documents generated from the UBL samples: XML Schema,
// EN 16931 and, for XRechnung documents, the XRechnung rules. A generated document may carry
// no fatal finding that its UBL source does not carry itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <sstream>

#include "base/files.h"
#include "cii/cii_test_util.h"
#include "cii/cii_writer.h"
#include "model/load.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

struct Findings {
  std::set<std::string> fatal; // rule ids
  bool schemaOk = false;
  bool summarised = false;
};

// The checker's output for several files: "<file>: FATAL <rule> <text>" and
// "<file>: SUMMARY xsd=ok|fail fatal=N warning=M".
std::map<std::string, Findings> ParseFindings(const std::string& output) {
  std::map<std::string, Findings> byFile;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos)
      continue;
    Findings& f = byFile[line.substr(0, colon)];
    std::istringstream words(line.substr(colon + 2));
    std::string kind, rule;
    words >> kind >> rule;
    if (kind == "FATAL") {
      f.fatal.insert(rule);
    } else if (kind == "SUMMARY") {
      f.summarised = true;
      f.schemaOk = rule == "xsd=ok";
    }
  }
  return byFile;
}

// Rules whose UBL and CII forms differ, so that a generated document may fail one its source
// passes: each with why. A later step of the conversion names them in a notice.
const std::map<std::string, std::string>& BindingDifferences() {
  static const std::map<std::string, std::string> rules = {
      {"BR-E-01", "the UBL rule also counts the categories of the VAT breakdown: a breakdown of "
                  "category E without a line of it passes in UBL only"},
      {"BR-CO-16", "CII cannot hold the third-party payments (BG-DEX-09) that the amount due "
                   "includes"},
      {"BR-53", "CII forbids a VAT accounting currency (BT-6) equal to the invoice currency, which "
                "UBL allows"},
      {"PEPPOL-EN16931-R053", "CII tells the two VAT totals apart by currency only: with BT-6 "
                              "equal to BT-5 both count as the invoice's"},
      {"PEPPOL-EN16931-R054", "as PEPPOL-EN16931-R053"},
  };
  return rules;
}

TEST(CiiRules, GeneratedDocumentsAddNoFatalFinding) {
  // The corpus, the fixtures of the page and the conversion cases.
  std::vector<std::string> samples = test::UblSamples();
  ASSERT_FALSE(samples.empty()) << "no UBL samples in " << test::CorpusDir();
  for (const char* folder : {"fixtures", "cases"})
    for (const std::string& file : test::UblFilesBelow(test::DataPath(folder)))
      samples.push_back(file);
  const std::string tool = test::ToolPath("validate-einvoice");
  REQUIRE_TOOL("java");

  test::TempDir dir;
  std::vector<std::string> generated;
  for (std::size_t i = 0; i < samples.size();) {
    const TXInvoice inv = LoadInvoice(samples[i]);
    if (!inv.IssueDate) { // no CII is written without issue date: the conversion fails
      samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const std::string out = dir.file(std::to_string(i) + "-" + FileNameOf(samples[i]));
    WriteFileAtomic(out, BuildCiiXml(inv));
    generated.push_back(out);
    ++i;
  }
  // One run per side: the checker costs seconds per call, not per file.
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), samples.begin(), samples.end());
  const test::ProcessResult sourceRun = test::Run(argv);
  ASSERT_NE(sourceRun.exitCode, 2) << sourceRun.err;
  argv.resize(1);
  argv.insert(argv.end(), generated.begin(), generated.end());
  const test::ProcessResult generatedRun = test::Run(argv);
  ASSERT_NE(generatedRun.exitCode, 2) << generatedRun.err;

  const auto sources = ParseFindings(sourceRun.out);
  const auto results = ParseFindings(generatedRun.out);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i]);
    const auto src = sources.find(samples[i]);
    const auto got = results.find(generated[i]);
    ASSERT_TRUE(src != sources.end() && src->second.summarised) << sourceRun.out;
    ASSERT_TRUE(got != results.end() && got->second.summarised) << generatedRun.out;
    EXPECT_TRUE(got->second.schemaOk);
    for (const std::string& rule : got->second.fatal)
      EXPECT_TRUE(src->second.fatal.count(rule) || BindingDifferences().count(rule))
          << "new fatal finding " << rule;
  }
}

} // namespace
} // namespace fakturon
