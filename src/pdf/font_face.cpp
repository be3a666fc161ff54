#include "pdf/font_face.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "pdf/deflate.h"
#include "pdf/font_lookup.h"

namespace fakturon {
namespace {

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
  std::shared_ptr<const TFontFace> Find(const std::string& path, const FileStamp& stamp) {
    std::lock_guard lock(FMutex);
    const auto it = FEntries.find(path);
    if (it == FEntries.end() || !(it->second.first == stamp))
      return nullptr;
    return it->second.second;
  }
  void Put(const std::string& path, const FileStamp& stamp, std::shared_ptr<const TFontFace> face) {
    std::lock_guard lock(FMutex);
    if (FEntries.size() >= kMaxEntries)
      FEntries.clear();
    FEntries[path] = {stamp, std::move(face)};
  }

private:
  static constexpr std::size_t kMaxEntries = 16;
  std::mutex FMutex;
  std::map<std::string, std::pair<FileStamp, std::shared_ptr<const TFontFace>>> FEntries;
};

FontFileCache& FileCache() {
  static FontFileCache cache;
  return cache;
}

// The fallback faces found so far: by character and weight (null for none), and by file, so
// that one file is one face object.
class FallbackCache {
public:
  std::shared_ptr<const TFallbackFace> Get(char32_t c, int weight) {
    const auto key = std::make_pair(c, weight);
    {
      std::lock_guard lock(FMutex);
      if (const auto it = FByChar.find(key); it != FByChar.end())
        return it->second;
    }
    std::shared_ptr<const TFallbackFace> found;
    for (const InstalledFont& font : FindFallbackFonts(c, weight)) {
      std::shared_ptr<const TFallbackFace> face = FaceOfFile(font);
      if (face && face->Face->Font.Glyph(c) != 0) {
        found = std::move(face);
        break;
      }
    }
    std::lock_guard lock(FMutex);
    if (FByChar.size() >= kMaxCharacters)
      FByChar.clear();
    return FByChar.emplace(key, std::move(found)).first->second;
  }

private:
  // The face of an installed file, null when it cannot be embedded (not a plain TrueType file,
  // damaged, or without TrueType outlines).
  std::shared_ptr<const TFallbackFace> FaceOfFile(const InstalledFont& font) {
    {
      std::lock_guard lock(FMutex);
      if (const auto it = FByFile.find(font.File); it != FByFile.end())
        return it->second;
    }
    std::shared_ptr<TFallbackFace> face;
    try {
      auto loaded = LoadFontFace(font.File, font.Family, true);
      if (loaded->Font.HasOutlines) {
        face = std::make_shared<TFallbackFace>();
        face->Face = std::move(loaded);
        face->Family = font.Family;
        face->BaseFont =
            font.PostScriptName.empty() ? ReplaceAll(font.Family, " ", "") : font.PostScriptName;
      }
    } catch (const Error&) {
    }
    std::lock_guard lock(FMutex);
    return FByFile.emplace(font.File, std::move(face)).first->second;
  }

  // Only a pathological caller asks for this many different characters.
  static constexpr std::size_t kMaxCharacters = 8192;
  std::mutex FMutex;
  std::map<std::pair<char32_t, int>, std::shared_ptr<const TFallbackFace>> FByChar;
  std::map<std::string, std::shared_ptr<const TFallbackFace>> FByFile;
};

} // namespace

std::shared_ptr<const TFontFace> LoadFontFace(const std::string& path, const std::string& face,
                                              bool installed) {
  const std::optional<FileStamp> stamp = StampOf(path);
  if (stamp)
    if (std::shared_ptr<const TFontFace> hit = FileCache().Find(path, *stamp))
      return hit;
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
  auto loaded = std::make_shared<TFontFace>();
  loaded->Font = ParseTrueType(data);
  loaded->Hash = ContentHash(data);
  loaded->Data = std::make_shared<const Bytes>(std::move(data));
  if (stamp)
    FileCache().Put(path, *stamp, loaded);
  return loaded;
}

std::shared_ptr<const TFallbackFace> FallbackFace(char32_t c, int weight) {
  static FallbackCache cache;
  return cache.Get(c, weight);
}

} // namespace fakturon
