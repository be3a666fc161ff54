#include "pdf/font_subset.h"

#include <limits>

#include <hb-subset.h>
#include <openssl/evp.h>

#include "base/error.h"
#include "pdf/content_cache.h"
#include "pdf/cp1252.h"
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
Bytes RunSubsetter(std::span<const std::uint8_t> font) {
  if (font.size() > std::numeric_limits<unsigned>::max())
    return {};
  HbBlob blob(hb_blob_create(reinterpret_cast<const char*>(font.data()),
                             static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr,
                             nullptr));
  HbFace face(hb_face_create(blob.get(), 0));
  HbInput input(hb_subset_input_create_or_fail());
  if (!input)
    return {};
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  for (int code = 32; code < 256; ++code)
    if (const char32_t u = Cp1252ToCodePoint(static_cast<std::uint8_t>(code)))
      hb_set_add(unicodes, u);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : kDroppedTables)
    hb_set_add(dropped, hb_tag_from_string(tag, 4));
  // Glyph numbers change, which is fine: a TrueType font dictionary reaches its glyphs through
  // the character map. The outline of .notdef stays, so that a code the font lacks shows the
  // same box as with the whole font.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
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

std::shared_ptr<const FontSubset> MakeSubset(std::span<const std::uint8_t> font) {
  auto subset = std::make_shared<FontSubset>();
  subset->Data = RunSubsetter(font);
  if (subset->Data.empty())
    return nullptr;
  // The font dictionary keeps the widths of the whole font; a subset that would show other
  // widths, or that our own reader cannot read, is not used.
  try {
    CheckPlainTrueType(subset->Data, "");
    if (ParseTrueType(subset->Data).Widths != ParseTrueType(font).Widths)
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

// Subsets by font file, failures (null) included, so that a font is subset (or found
// unsuitable) once per process. A document uses a few font files.
TContentCache<FontSubset>& Cache() {
  static TContentCache<FontSubset> cache(16);
  return cache;
}

} // namespace

std::shared_ptr<const FontSubset> CodePageSubset(std::span<const std::uint8_t> font,
                                                 std::size_t hash) {
  return Cache().Get(font, hash, MakeSubset);
}

void ClearFontSubsets() {
  Cache().Clear();
}

} // namespace fakturon
