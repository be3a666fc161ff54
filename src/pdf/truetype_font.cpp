#include "pdf/truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/error.h"
#include "pdf/cp1252.h"

namespace fakturon {
namespace {

constexpr const char* kIncomplete = "Unvollständige TrueType-Schrift";
constexpr const char* kNoUnicodeCmap = "TrueType-Schrift ohne Unicode-cmap (Format 4)";

// Big-endian reads at byte offsets; offsets are 64-bit so that sums of 32-bit table offsets
// cannot wrap. A read that does not lie completely inside the data throws.
class FontBytes {
public:
  explicit FontBytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint16_t U16(std::uint64_t pos) const {
    Need(pos, 2);
    return static_cast<std::uint16_t>(data_[pos] << 8 | data_[pos + 1]);
  }
  std::int16_t S16(std::uint64_t pos) const { return static_cast<std::int16_t>(U16(pos)); }
  std::uint32_t U32(std::uint64_t pos) const {
    Need(pos, 4);
    return static_cast<std::uint32_t>(data_[pos]) << 24 | data_[pos + 1] << 16 |
           data_[pos + 2] << 8 | data_[pos + 3];
  }
  bool TagIs(std::uint64_t pos, const char* tag) const {
    Need(pos, 4);
    return std::memcmp(data_.data() + pos, tag, 4) == 0;
  }

private:
  void Need(std::uint64_t pos, std::uint64_t count) const {
    if (pos > data_.size() || data_.size() - pos < count)
      throw Error(kIncomplete);
  }

  std::span<const std::uint8_t> data_;
};

// v × 1000 / unitsPerEm, rounded to nearest with ties to even.
std::int32_t ScaleUnits(int v, int unitsPerEm) {
  return static_cast<std::int32_t>(std::nearbyint(v * 1000.0 / unitsPerEm));
}

struct TableOffsets {
  std::uint64_t head = 0, hhea = 0, hmtx = 0, cmap = 0, os2 = 0, post = 0;
};

TableOffsets ReadTableDirectory(const FontBytes& f) {
  TableOffsets t;
  const int numTables = f.U16(4);
  for (int i = 0; i < numTables; ++i) {
    const std::uint64_t rec = 12 + 16 * static_cast<std::uint64_t>(i);
    const std::uint64_t offset = f.U32(rec + 8);
    if (f.TagIs(rec, "head"))
      t.head = offset;
    else if (f.TagIs(rec, "hhea"))
      t.hhea = offset;
    else if (f.TagIs(rec, "hmtx"))
      t.hmtx = offset;
    else if (f.TagIs(rec, "cmap"))
      t.cmap = offset;
    else if (f.TagIs(rec, "OS/2"))
      t.os2 = offset;
    else if (f.TagIs(rec, "post"))
      t.post = offset;
  }
  return t;
}

// A format 4 subtable: segments of character ranges mapped to glyphs.
class CmapFormat4 {
public:
  CmapFormat4(const FontBytes& f, std::uint64_t sub) : f_(f) {
    const std::uint64_t segCountX2 = f.U16(sub + 6);
    segCount_ = segCountX2 / 2;
    endCodes_ = sub + 14;
    startCodes_ = sub + 16 + segCountX2;
    idDeltas_ = startCodes_ + segCountX2;
    idRangeOffsets_ = idDeltas_ + segCountX2;
  }

  // The glyph of a BMP character; 0 (.notdef) when it has none.
  unsigned Glyph(unsigned u) const {
    for (std::uint64_t k = 0; k < segCount_; ++k) {
      if (f_.U16(endCodes_ + 2 * k) < u)
        continue;
      const unsigned start = f_.U16(startCodes_ + 2 * k);
      if (start > u)
        return 0;
      const unsigned delta = f_.U16(idDeltas_ + 2 * k);
      const std::uint64_t rangeOffsetPos = idRangeOffsets_ + 2 * k;
      const unsigned rangeOffset = f_.U16(rangeOffsetPos);
      if (rangeOffset == 0)
        return (u + delta) & 0xFFFF;
      const unsigned g = f_.U16(rangeOffsetPos + rangeOffset + 2 * (u - start));
      return g == 0 ? 0 : (g + delta) & 0xFFFF;
    }
    return 0;
  }

private:
  const FontBytes& f_;
  std::uint64_t segCount_ = 0;
  std::uint64_t endCodes_ = 0, startCodes_ = 0, idDeltas_ = 0, idRangeOffsets_ = 0;
};

// Offset of the Windows Unicode BMP (3, 1) subtable; it must be of format 4.
std::uint64_t FindUnicodeSubtable(const FontBytes& f, std::uint64_t cmap) {
  const int n = f.U16(cmap + 2);
  for (int k = 0; k < n; ++k) {
    const std::uint64_t rec = cmap + 4 + 8 * static_cast<std::uint64_t>(k);
    if (f.U16(rec) == 3 && f.U16(rec + 2) == 1) {
      const std::uint64_t sub = cmap + f.U32(rec + 4);
      if (f.U16(sub) != 4)
        throw Error(kNoUnicodeCmap);
      return sub;
    }
  }
  throw Error(kNoUnicodeCmap);
}

} // namespace

void CheckPlainTrueType(std::span<const std::uint8_t> data, std::string_view face) {
  static constexpr std::uint8_t kSfnt10[4] = {0x00, 0x01, 0x00, 0x00};
  if (data.size() <= 12 || std::memcmp(data.data(), kSfnt10, 4) != 0)
    throw Error("Schrift " + std::string(face) +
                " ist keine einfache TrueType-Datei (z.B. TTC/OTF). "
                "Bitte in der INI eine andere Schrift wählen (z.B. Arial).");
}

TrueTypeMetrics ParseTrueType(std::span<const std::uint8_t> data) {
  const FontBytes f(data);
  const TableOffsets t = ReadTableDirectory(f);
  if (t.head == 0 || t.hhea == 0 || t.hmtx == 0 || t.cmap == 0)
    throw Error(kIncomplete);

  TrueTypeMetrics m;
  const int unitsPerEm = f.U16(t.head + 18);
  if (unitsPerEm == 0)
    throw Error(kIncomplete);
  for (int i = 0; i < 4; ++i)
    m.BBox[i] = ScaleUnits(f.S16(t.head + 36 + 2 * i), unitsPerEm);

  m.Ascent = ScaleUnits(f.S16(t.hhea + 4), unitsPerEm);
  m.Descent = ScaleUnits(f.S16(t.hhea + 6), unitsPerEm);
  const unsigned numberOfHMetrics = f.U16(t.hhea + 34);
  if (numberOfHMetrics == 0)
    throw Error(kIncomplete);

  m.CapHeight = m.Ascent;
  if (t.os2 != 0 && f.U16(t.os2) >= 2)
    m.CapHeight = ScaleUnits(f.S16(t.os2 + 88), unitsPerEm);

  if (t.post != 0)
    m.ItalicAngle = f.S16(t.post + 4) + f.U16(t.post + 6) / 65536.0;

  const CmapFormat4 cmap(f, FindUnicodeSubtable(f, t.cmap));
  for (int c = 32; c < 256; ++c) {
    const char32_t u = Cp1252ToCodePoint(static_cast<std::uint8_t>(c));
    if (u == 0)
      continue;
    const unsigned glyph = std::min(cmap.Glyph(u), numberOfHMetrics - 1);
    m.Widths[c] = ScaleUnits(f.U16(t.hmtx + 4 * static_cast<std::uint64_t>(glyph)), unitsPerEm);
  }
  return m;
}

} // namespace fakturon
