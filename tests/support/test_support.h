#pragma once

// Which sanitizer the tests are built with, for GCC (__SANITIZE_…__) and clang (__has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define FAKTURON_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAKTURON_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define FAKTURON_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FAKTURON_TEST_TSAN 1
#endif
#endif
// Shared helpers of the tests: temporary folders, files, running programs and locating the
// shared sample invoices.

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.h"

namespace fakturon::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return FPath; }
  std::string file(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// The lines of a program's output, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// The folder of real sample invoices: $FAKTURON_CORPUS when set, else the project's own copy in
// tests/data/invoices.
std::string CorpusDir();
// Every *.xml file below the folder, sorted.
std::vector<std::string> XmlFilesBelow(const std::string& folder);

// A sample invoice as the parameter of a test: its file and the name of its test case.
struct SampleFile {
  std::string path;
  std::string name;
};
// The longest name of a sample's test case: with a suite and test name of up to 24 characters
// ("SamplePdf.ShowsTheXml/") the whole name stays within 53 characters, which keeps a line of
// ctest's output (--max-width 53) within 100 columns.
inline constexpr std::size_t kMaxCaseNameLength = 28;
// A test case name from the file name without its extension: its words (runs of ASCII letters
// and digits) joined by underscores. A longer name than kMaxCaseNameLength keeps its first
// words and its last one (which names the syntax in the sample names: "_ubl", "_uncefact").
std::string CaseNameOf(const std::string& path);
// The files as test parameters named by CaseNameOf, a number added to a name taken before.
std::vector<SampleFile> SampleFiles(const std::vector<std::string>& paths);
// The sample invoices of the corpus (CorpusDir()) as test parameters.
std::vector<SampleFile> CorpusSamples();
// The name generator of INSTANTIATE_TEST_SUITE_P for sample files.
std::string SampleCaseName(const ::testing::TestParamInfo<SampleFile>& info);
// GoogleTest shows a sample by its path.
void PrintTo(const SampleFile& sample, std::ostream* os);
// The default face's files, the fallback face's and the system's sRGB profile, as Debian
// installs them (fonts-liberation2, fonts-dejavu-core, icc-profiles-free).
inline const std::string kLiberationSansRegular =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
inline const std::string kLiberationSansBold =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
inline const std::string kSystemIccProfile = "/usr/share/color/icc/sRGB.icc";
// The fallback face for characters the default face lacks (fonts-dejavu-core).
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A file or folder of the project's test data (tests/data/<relative>): schemas, rules.
std::string DataPath(const std::string& relative);
// A checking tool (pdfa-check, validate-einvoice): the copy in ../shared/tools beside the
// project when there is one, else the project's own in tests/tools.
std::string ToolPath(const std::string& name);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs a program with arguments (no shell involved), capturing both output streams.
ProcessResult Run(const std::vector<std::string>& argv, const std::string& workDir = "");
// True when the program is found on PATH.
bool HaveTool(const std::string& name);

// pdfa-check over several PDFs in one run: for each file the rules it reports as FAIL, with the
// message ("FX-11 ...").
std::vector<std::string> PdfaFailures(const std::vector<std::string>& pdfs,
                                      const std::vector<std::string>& ignoredRules);

} // namespace fakturon::test

// Something the test needs that scripts/install-deps installs is missing: that fails the test
// (a check that silently skips would hide what it is there to find).
#define REQUIRE_TOOL(name)                                                                         \
  if (!::fakturon::test::HaveTool(name))                                                           \
  FAIL() << (name) << " is not installed (scripts/install-deps installs it)"
#define REQUIRE_FILE(path)                                                                         \
  if (!std::filesystem::exists(path))                                                              \
  FAIL() << (path) << " is missing (scripts/install-deps installs it)"
