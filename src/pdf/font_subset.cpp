#include "pdf/font_subset.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include <hb-subset.h>
#include <openssl/evp.h>

#include "base/error.h"
#include "pdf/deflate.h"
#include "pdf/truetype.h"

namespace fakturon {
namespace {

template <auto Destroy> struct HbDeleter {
  template <class T> void operator()(T* p) const { Destroy(p); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDeleter<hb_face_destroy>>;
using HbInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_destroy>>;

// Tables a PDF reader never uses: it places every glyph itself, so glyph substitution,
// positioning and kerning only add bytes.
constexpr const char* kDroppedTables[] = {"GSUB", "GPOS", "GDEF", "kern", "JSTF", "BASE", "DSIG"};

// The subset font file, or empty when HarfBuzz cannot make one.
Bytes RunSubsetter(std::span<const std::uint8_t> font, const std::vector<std::uint16_t>& glyphs) {
  if (font.size() > std::numeric_limits<unsigned>::max())
    return {};
  HbBlob blob(hb_blob_create(reinterpret_cast<const char*>(font.data()),
                             static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr));
  HbFace face(hb_face_create(blob.get(), 0));
  HbInput input(hb_subset_input_create_or_fail());
  if (!input)
    return {};
  hb_set_t* glyphSet = hb_subset_input_glyph_set(input.get());
  for (std::uint16_t g : glyphs)
    hb_set_add(glyphSet, g);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : kDroppedTables)
    hb_set_add(dropped, hb_tag_from_string(tag, 4));
  // The page text names glyphs by their numbers in the whole font, so they keep them. The
  // character map keeps the characters of the glyphs kept. The outline of .notdef stays.
  hb_subset_input_set_flags(input.get(),
                            HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  HbFace subset(hb_subset_or_fail(face.get(), input.get()));
  if (!subset)
    return {};
  HbBlob result(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(result.get(), &length);
  if (!data || length == 0)
    return {};
  return Bytes(data, data + length);
}

// Six capital letters from the MD5 digest of the subset: the same subset always gets the same
// tag, so output stays reproducible, and different subsets get different tags.
std::string SubsetTag(const Bytes& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1 || length < 6)
    return {};
  std::string tag;
  for (int i = 0; i < 6; ++i)
    tag.push_back(static_cast<char>('A' + digest[i] % 26));
  return tag;
}

std::shared_ptr<const FontSubset> MakeSubset(const TFontFace& face,
                                             const std::vector<std::uint16_t>& glyphs) {
  auto subset = std::make_shared<FontSubset>();
  subset->Data = RunSubsetter(*face.Data, glyphs);
  if (subset->Data.empty())
    return nullptr;
  // The font dictionary gives the widths of the whole font; a subset that would show other
  // widths or lose a glyph number, or that our own reader cannot read, is not used.
  try {
    CheckPlainTrueType(subset->Data, "");
    const TrueTypeFont font = ParseTrueType(subset->Data);
    for (std::uint16_t g : glyphs)
      if (g >= font.GlyphCount() || font.Width(g) != face.Font.Width(g))
        return nullptr;
  } catch (const Error&) {
    return nullptr;
  }
  subset->Tag = SubsetTag(subset->Data);
  if (subset->Tag.empty())
    return nullptr;
  subset->Hash = ContentHash(subset->Data);
  return subset;
}

// Subsets by face and glyphs, failures (null) included, so that a subset is made (or found
// unsuitable) once per process. Most documents of a process use the same few.
class SubsetCache {
public:
  std::shared_ptr<const FontSubset> Get(const TFontFace& face,
                                        const std::vector<std::uint16_t>& glyphs) {
    const Key key{face.Hash, face.Data->size(), glyphs};
    {
      std::lock_guard lock(FMutex);
      if (const Entry* hit = FindLocked(key, face))
        return hit->subset;
    }
    std::shared_ptr<const FontSubset> subset = MakeSubset(face, glyphs);
    std::lock_guard lock(FMutex);
    if (const Entry* hit = FindLocked(key, face))
      return hit->subset;
    if (FCount >= kMaxEntries) {
      FEntries.clear();
      FCount = 0;
    }
    FEntries[key].push_back(Entry{face.Data, subset});
    ++FCount;
    return subset;
  }

  void Clear() {
    std::lock_guard lock(FMutex);
    FEntries.clear();
    FCount = 0;
  }

private:
  struct Key {
    std::size_t hash = 0, size = 0; // of the font file
    std::vector<std::uint16_t> glyphs;
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    std::shared_ptr<const Bytes> font;
    std::shared_ptr<const FontSubset> subset;
  };

  const Entry* FindLocked(const Key& key, const TFontFace& face) const {
    const auto it = FEntries.find(key);
    if (it == FEntries.end())
      return nullptr;
    for (const Entry& e : it->second)
      if (e.font == face.Data || *e.font == *face.Data)
        return &e;
    return nullptr;
  }

  static constexpr std::size_t kMaxEntries = 64;
  std::mutex FMutex;
  std::map<Key, std::vector<Entry>> FEntries;
  std::size_t FCount = 0;
};

SubsetCache& Cache() {
  static SubsetCache cache;
  return cache;
}

} // namespace

std::shared_ptr<const FontSubset> GlyphSubset(const TFontFace& face,
                                              const std::vector<std::uint16_t>& glyphs) {
  return Cache().Get(face, glyphs);
}

std::vector<std::uint16_t> WesternGlyphs(const TFontFace& face) {
  static constexpr char32_t kMarks[] = {0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017D, 0x017E,
                                        0x0192, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019,
                                        0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
                                        0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
  std::vector<std::uint16_t> glyphs;
  auto add = [&](char32_t c) {
    if (const std::uint16_t g = face.Font.Glyph(c))
      glyphs.push_back(g);
  };
  for (char32_t c = 0x20; c <= 0x7E; ++c)
    add(c);
  for (char32_t c = 0xA0; c <= 0xFF; ++c)
    add(c);
  for (char32_t c : kMarks)
    add(c);
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  return glyphs;
}

void ClearFontSubsets() {
  Cache().Clear();
}

} // namespace fakturon
