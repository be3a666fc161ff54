/*
 * Checks that ConvertBatch gives the same results as ConvertFile called once per file. A parallel
 * run with several job counts must report in input order and write byte-identical files, a cancel
 * flag must stop it after the files already in flight, and an exception from the report callback
 * must end the batch and be rethrown. The fixture fixes SOURCE_DATE_EPOCH so that outputs of
 * separate runs can be compared byte for byte. Run collects the report lines and the folder
 * contents into a TOutcome.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "base/files.h"
#include "convert/batch.h"
#include "convert/converter.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

// FAKTURON_SOURCE_DIR is supplied by the build and points into the source tree.
std::string Example(const std::string& name) {
  return std::string(FAKTURON_SOURCE_DIR) + "/examples/" + name;
}

// What a batch gave: one line per reported file in report order, and the files of the folder.
struct TOutcome {
  std::vector<std::string> Lines;
  std::map<std::string, std::string> Files; // name -> content
};

class BatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1); // the same dates in every run
  }
  // Removing the variable again keeps the fixed date from reaching other tests.
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }

  // Only the output folder is set; every other option keeps its default.
  TConvertOptions Options(const std::string& folder) {
    TConvertOptions o;
    o.OutputDir = FDir.file(folder);
    return o;
  }

  // The line is built exactly as in the sequential reference loop, so the two line lists compare
  // directly.
  TOutcome Run(const std::vector<std::string>& files, const std::string& folder, int jobs) {
    TOutcome outcome;
    std::size_t expected = 0;
    ConvertBatch(files, Options(folder), jobs, [&](std::size_t index, TConvertResult&& r) {
      // expected counts up from 0, so any report out of input order fails.
      EXPECT_EQ(index, expected++) << "reports come in input order";
      std::string line = FileNameOf(r.Source) + (r.Ok ? " OK " : " FEHLER ") +
                         FileNameOf(r.Target) + " " + r.Message;
      for (const std::string& notice : r.Notices)
        line += " | " + notice;
      if (r.Ok) {
        // An OK report must come only after its PDF is on disk.
        EXPECT_TRUE(FileExists(r.Target)) << "reported only once written";
      }
      outcome.Lines.push_back(line);
    });
    // The map is keyed by file name, so the order of directory_iterator does not matter.
    for (const auto& e : fs::directory_iterator(FDir.file(folder)))
      outcome.Files[e.path().filename()] = test::ReadFile(e.path());
    return outcome;
  }

  // Examples with the same invoice several times, a missing and a broken file among them.
  std::vector<std::string> Mixed() {
    // An unclosed root element, so reading it fails.
    test::WriteFile(FDir.file("kaputt.xml"), "<Invoice>");
    std::vector<std::string> files;
    // 3 rounds of 4 names give 12 entries before the two inserts.
    for (int round = 0; round < 3; ++round)
      for (const char* name : {"01-rechnung-ubl-zuschlaege-anlage.xml", "02-gutschrift-ubl.xml",
                               "03-rechnung-cii.xml", "04-rechnung-mehrseitig-ubl.xml"})
        files.push_back(Example(name));
    // The second insert index counts the first insert, giving 14 entries in total. fehlt.xml is
    // never created.
    files.insert(files.begin() + 3, FDir.file("fehlt.xml"));
    files.insert(files.begin() + 7, FDir.file("kaputt.xml"));
    return files;
  }

  test::TempDir FDir;
};

TEST_F(BatchTest, ParallelRunGivesTheOutputOfASequentialOne) {
  const std::vector<std::string> files = Mixed();
  // The reference: ConvertFile for one file after the other.
  TOutcome sequential;
  // Every run writes into the same folder: the full path goes into each file's ID.
  const TConvertOptions o = Options("out");
  for (const std::string& file : files) {
    const TConvertResult r = ConvertFile(file, o);
    std::string line = FileNameOf(r.Source) + (r.Ok ? " OK " : " FEHLER ") + FileNameOf(r.Target) +
                       " " + r.Message;
    for (const std::string& notice : r.Notices)
      line += " | " + notice;
    sequential.Lines.push_back(line);
  }
  for (const auto& e : fs::directory_iterator(FDir.file("out")))
    sequential.Files[e.path().filename()] = test::ReadFile(e.path());
  ASSERT_EQ(sequential.Lines.size(), files.size());
  // Only the 12 readable entries write a PDF; the missing and the broken file write nothing.
  ASSERT_EQ(sequential.Files.size(), 12u);
  // The third copy of the same invoice gets a "(3)" suffix instead of overwriting the first.
  EXPECT_TRUE(
      sequential.Files.count("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (3).pdf"));

  // One job and several jobs must all match. The folder is emptied first so that name numbering
  // starts over.
  for (int jobs : {1, 2, 3, 8}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(FDir.file("out"));
    const TOutcome parallel = Run(files, "out", jobs);
    EXPECT_EQ(parallel.Lines, sequential.Lines);
    ASSERT_EQ(parallel.Files.size(), sequential.Files.size());
    for (const auto& [name, content] : sequential.Files) {
      ASSERT_TRUE(parallel.Files.count(name)) << name;
      // == inside EXPECT_TRUE keeps a mismatch from printing both PDFs; only the name is shown.
      EXPECT_TRUE(parallel.Files.at(name) == content) << name << " differs";
    }
  }
}

TEST_F(BatchTest, CancelStopsAfterTheFilesInFlight) {
  // Thirty copies of one valid file give enough work for cancelling to leave some unconverted.
  std::vector<std::string> files(30, Example("03-rechnung-cii.xml"));
  std::atomic<bool> cancel = false;
  std::vector<std::string> targets;
  const std::size_t reported = ConvertBatch(
      files, Options("out"), 2,
      [&](std::size_t, TConvertResult&& r) {
        ASSERT_TRUE(r.Ok) << r.Message;
        targets.push_back(r.Target);
        // The first report sets the flag, but files already started still finish and are reported,
        // so at least 1 and fewer than 30 are reported.
        cancel = true;
      },
      &cancel);
  // ConvertBatch returns the number of reports it made.
  EXPECT_EQ(reported, targets.size());
  EXPECT_GE(reported, 1u);
  EXPECT_LT(reported, files.size());
  // Exactly the reported files exist, each complete; no temporary file is left.
  std::vector<std::string> present;
  for (const auto& e : fs::directory_iterator(FDir.file("out")))
    present.push_back(e.path().string());
  std::sort(present.begin(), present.end());
  std::sort(targets.begin(), targets.end());
  // The folder holds exactly the reported targets, with no partial or temporary file.
  EXPECT_EQ(present, targets);
  for (const std::string& t : targets) {
    const std::string pdf = test::ReadFile(t);
    // Each file must end with the PDF end-of-file marker, so no file was cut short.
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n") << t;
  }

  // Cancelled before the start: nothing is converted.
  EXPECT_EQ(ConvertBatch(
                files, Options("none"), 2, [](std::size_t, TConvertResult&&) {}, &cancel),
            0u);
  // The flag is still true from the first call. The folder may or may not be created, but it must
  // hold nothing.
  EXPECT_FALSE(DirectoryExists(FDir.file("none")) && !fs::is_empty(FDir.file("none")));
}

TEST_F(BatchTest, FailingReportEndsTheBatchAndIsPassedOn) {
  std::vector<std::string> files(10, Example("02-gutschrift-ubl.xml"));
  std::vector<std::string> reported;
  EXPECT_THROW(ConvertBatch(files, Options("out"), 2,
                            [&](std::size_t, TConvertResult&& r) {
                              reported.push_back(r.Target);
                              // push_back comes before the throw, so the target whose report
                              // failed is in the reported list too.
                              if (reported.size() == 2)
                                throw std::runtime_error("Schreibfehler");
                            }),
               std::runtime_error);
  // No further file is started; every file written is complete and reported, also those
  // written with the one whose report failed; nothing temporary stays.
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(FDir.file("out"))) {
    // Any non-PDF entry, such as a leftover temporary file, fails the test.
    ASSERT_EQ(e.path().extension(), ".pdf") << e.path();
    const std::string pdf = test::ReadFile(e.path());
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n") << e.path();
    written.push_back(e.path());
  }
  std::sort(written.begin(), written.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(written, reported);
  EXPECT_GE(written.size(), 2u);
  EXPECT_LT(written.size(), files.size());
}

} // namespace
} // namespace fakturon
