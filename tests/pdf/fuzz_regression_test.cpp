// The inputs the fuzzers once found troublesome (fuzz/pdf/regressions), each with the outcome it
// must have when a document uses it: the exact German message, or that it loads. The fuzz
// targets replay the same files for crashes; here each file's result is pinned down.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expect_error.h"

#include "base/error.h"
#include "pdf/pdf_font.h"

namespace fakturon {
namespace {

using test::ErrorOf;

const std::string kRegressions = FAKTURON_SOURCE_DIR "/fuzz/pdf/regressions/";

// The names of the files in a folder, sorted.
std::vector<std::string> FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file())
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A new regression input needs its expected outcome in the table below.
template <typename Case, std::size_t N>
void ExpectTableCoversFolder(const Case (&cases)[N], const std::string& folder) {
  std::vector<std::string> names;
  for (const Case& c : cases)
    names.push_back(c.file);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, FileNamesIn(folder)) << folder;
}

constexpr const char* kLoads = "(keine Ausnahme)"; // what ErrorOf gives when nothing is thrown
constexpr const char* kNotPlain = " ist keine einfache TrueType-Datei (z.B. TTC/OTF). Bitte in der "
                                  "INI eine andere Schrift wählen (z.B. Arial).";
constexpr const char* kIncomplete = "Unvollständige TrueType-Schrift";
constexpr const char* kNoUnicodeCmap = "TrueType-Schrift ohne Unicode-cmap (Format 4)";

struct FontCase {
  const char* file;
  std::string message; // kNotPlain is preceded by "Schrift <path>"
};

TEST(FuzzRegressions, FontFilesGiveTheirMessage) {
  const std::string folder = kRegressions + "font";
  const FontCase cases[] = {
      {"not-sfnt.ttf", kNotPlain},
      {"incomplete-short.ttf", kIncomplete},   // 13 bytes: a table directory of no tables
      {"incomplete-1.ttf", kIncomplete},       // the hmtx table lies beyond the end
      {"incomplete-2.ttf", kIncomplete},       // the cmap glyph index array runs past the end
      {"no-unicode-cmap.ttf", kNoUnicodeCmap}, // the cmap has no (3, 1) subtable
      // unitsPerEm 48, 32768 horizontal metrics, odd tags: unusual but readable
      {"parses.ttf", kLoads},
  };
  ExpectTableCoversFolder(cases, folder);
  for (const FontCase& c : cases) {
    const std::string path = folder + "/" + c.file;
    const std::string expected = c.message == kNotPlain ? "Schrift " + path + kNotPlain : c.message;
    EXPECT_EQ(ErrorOf([&] { TPdfFont(path, false, "F1"); }), expected) << c.file;
  }
}

} // namespace
} // namespace fakturon
