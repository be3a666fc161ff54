#include "pdf/pdf_font.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "pdf/cp1252.h"
#include "pdf/deflate.h"
#include "pdf/font_lookup.h"
#include "pdf/truetype.h"

namespace fakturon {
namespace {

// The ASCII letters, digits and "-" of the file name without folder and extension.
std::string BaseFontOfFile(const std::string& path) {
  std::string name;
  for (char c : WithoutExtension(FileNameOf(path))) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
      name.push_back(c);
  }
  return name.empty() ? "Font" : name;
}

// A font file read and parsed, shared by every document of the process that uses it.
struct LoadedFont {
  std::shared_ptr<const Bytes> data;
  std::size_t hash = 0; // ContentHash of data
  TrueTypeMetrics metrics;
};

// Identity and state of a file on disk: a file that is replaced or changed is read again.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t mtimeNs = 0, ctimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return std::nullopt;
  auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// Font files by path. Every conversion registers the same two fonts; reading and parsing them
// once per process instead of once per document saves about a tenth of a document's time.
class FontFileCache {
public:
  std::optional<LoadedFont> Find(const std::string& path, const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end() || !(it->second.first == stamp))
      return std::nullopt;
    return it->second.second;
  }
  void Put(const std::string& path, const FileStamp& stamp, const LoadedFont& font) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries)
      entries_.clear();
    entries_[path] = {stamp, font};
  }

private:
  static constexpr std::size_t kMaxEntries = 16;
  std::mutex mutex_;
  std::map<std::string, std::pair<FileStamp, LoadedFont>> entries_;
};

FontFileCache& Cache() {
  static FontFileCache cache;
  return cache;
}

// Reads, checks and parses the font file, or takes it from the cache. `face` names the font in
// the messages; `installed` marks a file found by the font service, whose read errors get the
// font's own message.
LoadedFont LoadFontFile(const std::string& path, const std::string& face, bool installed) {
  const std::optional<FileStamp> stamp = StampOf(path);
  if (stamp)
    if (std::optional<LoadedFont> hit = Cache().Find(path, *stamp))
      return *hit;
  Bytes data;
  if (installed) {
    if (!stamp || stamp->size == 0)
      throw Error("Schriftdaten nicht lesbar (keine TrueType-Schrift?): " + face);
    try {
      data = ReadFileBytes(path);
    } catch (const Error&) {
      throw Error("Schriftdaten nicht lesbar: " + face);
    }
  } else {
    data = ReadFileBytes(path);
  }
  CheckPlainTrueType(data, face);
  LoadedFont font;
  font.metrics = ParseTrueType(data);
  font.hash = ContentHash(data);
  font.data = std::make_shared<const Bytes>(std::move(data));
  if (stamp)
    Cache().Put(path, *stamp, font);
  return font;
}

} // namespace

TPdfFont::TPdfFont(const std::string& face, bool bold, std::string resName)
    : FResName(std::move(resName)) {
  LoadedFont font;
  if (EqualsNoCase(ExtensionOf(face), ".ttf") && FileExists(face)) {
    font = LoadFontFile(face, face, false);
    FBaseFont = BaseFontOfFile(face);
    FFamily = FBaseFont;
  } else {
    const std::optional<InstalledFont> installed =
        FindInstalledFont(Utf16Left(face, 31), bold ? 700 : 400);
    if (!installed)
      throw Error("Schrift nicht verfügbar: " + face);
    font = LoadFontFile(installed->File, face, true);
    // The PDF names the font it embeds, which the platform may have chosen for a missing face.
    FFamily = installed->Family.empty() ? face : installed->Family;
    FBaseFont = installed->PostScriptName;
    if (FBaseFont.empty())
      FBaseFont = ReplaceAll(FFamily, " ", "") + (bold ? "-Bold" : "");
    FSubstituted = !EqualsNoCase(ReplaceAll(FFamily, " ", ""), ReplaceAll(face, " ", ""));
  }
  FData = std::move(font.data);
  FDataHash = font.hash;
  FWidths = font.metrics.Widths;
  FAscent = font.metrics.Ascent;
  FDescent = font.metrics.Descent;
  FCapHeight = font.metrics.CapHeight;
  FBBox = font.metrics.BBox;
  FItalicAngle = font.metrics.ItalicAngle;
}

TPdfFont::~TPdfFont() = default;

double TPdfFont::TextWidth(std::string_view s, double size) const {
  std::int64_t units = 0;
  for (char c : Cp1252Bytes(s))
    units += FWidths[static_cast<unsigned char>(c)];
  return UnitsToMm(units, size);
}

} // namespace fakturon
