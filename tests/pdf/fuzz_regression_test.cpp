// Inputs the fuzzers once found troublesome, replayed through the same entry points: each must
// give a result or an Error, never a crash (the asan build checks the reads).

#include <filesystem>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "pdf/image_codec.h"
#include "pdf/truetype.h"

namespace fakturon {
namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file())
      files.push_back(e.path().string());
  return files;
}

TEST(FuzzRegressions, FontInputs) {
  for (const std::string& file : FilesIn(FAKTURON_PDF_REGRESSIONS "/font")) {
    const Bytes data = ReadFileBytes(file);
    try {
      CheckPlainTrueType(data, "fuzz");
      ParseTrueType(data);
    } catch (const Error&) {
    }
    SUCCEED() << file;
  }
}

TEST(FuzzRegressions, JpegHeaderInputs) {
  for (const std::string& file : FilesIn(FAKTURON_PDF_REGRESSIONS "/jpeg")) {
    const JpegInfo info = ParseJpegHeader(ReadFileBytes(file));
    EXPECT_GE(info.Components, 0) << file;
  }
}

} // namespace
} // namespace fakturon
