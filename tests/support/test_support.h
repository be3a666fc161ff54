#pragma once
// Shared helpers of the tests: temporary folders, files, running programs and locating the
// shared sample invoices.

#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace fakturon::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// The folder of real sample invoices: $FAKTURON_CORPUS, else ../shared/testdata beside the
// source tree; empty when it does not exist.
std::string CorpusDir();
// Every *.xml file below the folder, sorted.
std::vector<std::string> XmlFilesBelow(const std::string& folder);
// A folder beside the source tree in ../shared (schemas, tools); empty when absent.
std::string SharedPath(const std::string& relative);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// Runs a program with arguments (no shell involved), capturing both output streams.
ProcessResult Run(const std::vector<std::string>& argv, const std::string& workDir = "");
// True when the program is found on PATH.
bool HaveTool(const std::string& name);

// pdfa-check (from the shared tools folder) over several PDFs in one run: for each file the
// rules it reports as FAIL, with the message ("FX-11 ..."). Empty map when the tool is absent.
std::string PdfaCheckTool();
std::vector<std::string> PdfaFailures(const std::vector<std::string>& pdfs,
                                      const std::vector<std::string>& ignoredRules);

} // namespace fakturon::test
