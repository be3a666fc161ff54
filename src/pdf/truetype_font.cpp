/*
 * Turns the bytes of a TrueType file into a TrueTypeFont. ParseTrueType finds the tables through
 * the table directory and reads scaled metrics from head, hhea, OS/2 and post. It then builds one
 * width per glyph from hmtx and fills the character-to-glyph tables from one Unicode cmap
 * subtable. Every read goes through FontBytes, which throws the incomplete-font Error instead of
 * reading past the data. Glyph later answers lookups from Bmp for U+0000..U+FFFF and by binary
 * search in the sorted Supplementary ranges above that. Both rely on Widths to send glyphs without
 * metrics to 0.
 */
#include "pdf/truetype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/error.h"

namespace fakturon {
namespace {

constexpr const char* kIncomplete = "Unvollständige TrueType-Schrift";
constexpr const char* kNoUnicodeCmap = "TrueType-Schrift ohne Unicode-cmap (Format 4)";

// Big-endian reads at byte offsets; offsets are 64-bit so that sums of 32-bit table offsets
// cannot wrap. A read that does not lie completely inside the data throws.
class FontBytes {
public:
  // Only the span is kept, not the bytes, so the data must outlive this object; ParseTrueType
  // keeps it local to one call.
  explicit FontBytes(std::span<const std::uint8_t> data) : FData(data) {}

  std::uint16_t U16(std::uint64_t pos) const {
    Need(pos, 2);
    return static_cast<std::uint16_t>(FData[pos] << 8 | FData[pos + 1]);
  }
  std::int16_t S16(std::uint64_t pos) const { return static_cast<std::int16_t>(U16(pos)); }
  std::uint32_t U32(std::uint64_t pos) const {
    Need(pos, 4);
    return static_cast<std::uint32_t>(FData[pos]) << 24 | FData[pos + 1] << 16 |
           FData[pos + 2] << 8 | FData[pos + 3];
  }
  bool TagIs(std::uint64_t pos, const char* tag) const {
    Need(pos, 4);
    return std::memcmp(FData.data() + pos, tag, 4) == 0;
  }
  // Whether count bytes at pos lie inside the data.
  bool Has(std::uint64_t pos, std::uint64_t count) const {
    // Comparing pos with the size first keeps size - pos from wrapping. For example, with size 100
    // and pos 98, a count of 2 passes and a count of 3 fails.
    return pos <= FData.size() && FData.size() - pos >= count;
  }

private:
  void Need(std::uint64_t pos, std::uint64_t count) const {
    if (!Has(pos, count))
      throw Error(kIncomplete);
  }

  std::span<const std::uint8_t> FData;
};

// v × 1000 / unitsPerEm, rounded to nearest with ties to even.
std::int32_t ScaleUnits(int v, int unitsPerEm) {
  // Every metric is brought to 1/1000 em this way: -434 at 2048 units per em gives -211.91, so
  // -212.
  return static_cast<std::int32_t>(std::nearbyint(v * 1000.0 / unitsPerEm));
}

struct TableOffsets {
  std::uint64_t head = 0, hhea = 0, hmtx = 0, cmap = 0, os2 = 0, post = 0, maxp = 0;
  bool glyf = false, loca = false;
};

// Each 16-byte record after the 12-byte header holds tag, checksum, offset and length, and only
// the offset at byte 8 is kept. An offset of 0 means absent, so a table placed at offset 0 counts
// as missing. A tag listed twice keeps its last offset. glyf and loca are only noted as present.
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
    else if (f.TagIs(rec, "maxp"))
      t.maxp = offset;
    else if (f.TagIs(rec, "glyf"))
      t.glyf = true;
    else if (f.TagIs(rec, "loca"))
      t.loca = true;
  }
  return t;
}

// The subtables of the character map that are read.
struct UnicodeSubtables {
  std::uint64_t full = 0; // (3, 10) of format 12, 0 when absent
  std::uint64_t bmp = 0;  // (3, 1) of format 4, 0 when absent
};

// Records of 8 bytes (platform, encoding, 32-bit offset from the cmap start) follow the 4-byte
// header, and only platform 3 is looked at. The first (3, 10) record whose subtable has format 12
// is taken, and (3, 10) subtables of other formats are passed over. Only the first (3, 1) record
// counts; if its subtable is not format 4 the Error is thrown, even when a format-12 subtable is
// found.
UnicodeSubtables FindUnicodeSubtables(const FontBytes& f, std::uint64_t cmap) {
  UnicodeSubtables found;
  bool bmpRecord = false;
  const int n = f.U16(cmap + 2);
  for (int k = 0; k < n; ++k) {
    const std::uint64_t rec = cmap + 4 + 8 * static_cast<std::uint64_t>(k);
    if (f.U16(rec) != 3)
      continue;
    const std::uint64_t sub = cmap + f.U32(rec + 4);
    if (f.U16(rec + 2) == 10 && found.full == 0 && f.U16(sub) == 12) {
      found.full = sub;
    } else if (f.U16(rec + 2) == 1 && !bmpRecord) {
      bmpRecord = true;
      if (f.U16(sub) != 4)
        throw Error(kNoUnicodeCmap);
      found.bmp = sub;
    }
  }
  if (found.full == 0 && found.bmp == 0)
    throw Error(kNoUnicodeCmap);
  return found;
}

} // namespace

// A font not built by ParseTrueType has an empty Bmp and no ranges, so it maps every character to
// 0.
std::uint16_t TrueTypeFont::Glyph(char32_t c) const {
  if (c <= 0xFFFF)
    return c < Bmp.size() ? Bmp[c] : 0;
  // upper_bound finds the first range starting above c, so the range before it is the last one
  // starting at or below c. For example, a range 0x1F600..0x1F64F from glyph 500 gives glyph 501
  // for 0x1F601.
  const auto it = std::upper_bound(Supplementary.begin(), Supplementary.end(), c,
                                   [](char32_t u, const Range& r) { return u < r.First; });
  if (it == Supplementary.begin())
    return 0;
  const Range& r = *(it - 1);
  if (c > r.Last)
    return 0;
  const std::uint64_t g = std::uint64_t{r.FirstGlyph} + (c - r.First);
  // A range may run past the glyphs the font has; such glyphs and those with width -1 both give 0.
  return g < Widths.size() && Widths[g] >= 0 ? static_cast<std::uint16_t>(g) : 0;
}

void CheckPlainTrueType(std::span<const std::uint8_t> data, std::string_view face) {
  static constexpr std::uint8_t kSfnt10[4] = {0x00, 0x01, 0x00, 0x00};
  if (data.size() <= 12 || std::memcmp(data.data(), kSfnt10, 4) != 0)
    throw Error("Schrift " + std::string(face) +
                " ist keine einfache TrueType-Datei (z.B. TTC/OTF). "
                "Bitte in der INI eine andere Schrift wählen (z.B. Arial).");
}

TrueTypeFont ParseTrueType(std::span<const std::uint8_t> data) {
  const FontBytes f(data);
  const TableOffsets t = ReadTableDirectory(f);
  if (t.head == 0 || t.hhea == 0 || t.hmtx == 0 || t.cmap == 0)
    throw Error(kIncomplete);

  TrueTypeFont font;
  font.HasOutlines = t.glyf && t.loca;
  TrueTypeMetrics& m = font.Metrics;
  // unitsPerEm at byte 18 of head divides every scaled value, hence the zero check. The bounding
  // box follows at byte 36 as four signed values.
  const int unitsPerEm = f.U16(t.head + 18);
  if (unitsPerEm == 0)
    throw Error(kIncomplete);
  for (int i = 0; i < 4; ++i)
    m.BBox[i] = ScaleUnits(f.S16(t.head + 36 + 2 * i), unitsPerEm);

  m.Ascent = ScaleUnits(f.S16(t.hhea + 4), unitsPerEm);
  m.Descent = ScaleUnits(f.S16(t.hhea + 6), unitsPerEm);
  // numberOfHMetrics sits at byte 34 of hhea. With 0 there would be no advance to share, and
  // numberOfHMetrics - 1 below would wrap.
  const unsigned numberOfHMetrics = f.U16(t.hhea + 34);
  if (numberOfHMetrics == 0)
    throw Error(kIncomplete);

  // Without an OS/2 table of version 2 or later, which holds sCapHeight at byte 88, the cap height
  // is taken as the ascent.
  m.CapHeight = m.Ascent;
  if (t.os2 != 0 && f.U16(t.os2) >= 2)
    m.CapHeight = ScaleUnits(f.S16(t.os2 + 88), unitsPerEm);

  // italicAngle is 16.16 fixed point, with the signed whole part at byte 4 and the fraction at
  // byte 6: -13 and 0x8000 give -12.5.
  if (t.post != 0)
    m.ItalicAngle = f.S16(t.post + 4) + f.U16(t.post + 6) / 65536.0;

  const UnicodeSubtables subtables = FindUnicodeSubtables(f, t.cmap);

  // Glyphs past the last long metric share its advance. A glyph whose metric lies outside the
  // file is marked as not there, so that no character is drawn with it.
  const unsigned glyphCount = t.maxp != 0 ? f.U16(t.maxp + 4) : numberOfHMetrics;
  font.Widths.resize(glyphCount, -1);
  for (unsigned g = 0; g < glyphCount; ++g) {
    // Each long metric takes 4 bytes, its advance first. With 3 long metrics and 5 glyphs, glyphs
    // 3 and 4 read the advance of record 2 at hmtx + 8.
    const std::uint64_t pos = t.hmtx + 4 * std::uint64_t{std::min(g, numberOfHMetrics - 1)};
    if (f.Has(pos, 2))
      font.Widths[g] = ScaleUnits(f.U16(pos), unitsPerEm);
  }
  if (glyphCount == 0 || font.Widths[0] < 0)
    throw Error(kIncomplete); // not even the metric of .notdef
  // A glyph number is kept only when the file gives it a width, else it becomes 0. This keeps the
  // character maps in line with Width.
  auto usable = [&](std::uint64_t g) {
    return g < font.Widths.size() && font.Widths[g] >= 0 ? static_cast<std::uint16_t>(g) : 0;
  };

  // Each character is mapped by the first segment or group that ends at or after it (the
  // lookup of the format), so every character is visited once however the ranges overlap.
  font.Bmp.assign(0x10000, 0);
  // Format 12 holds its group count at byte 12 and 12-byte groups (first, last, first glyph) from
  // byte 16. A count larger than the data ends with the incomplete Error at the first group
  // outside it.
  if (subtables.full != 0) {
    const std::uint64_t sub = subtables.full;
    const std::uint64_t groups = f.U32(sub + 12);
    std::int64_t done = -1; // highest character mapped so far
    for (std::uint64_t k = 0; k < groups; ++k) {
      const std::uint64_t rec = sub + 16 + 12 * k;
      const std::int64_t first = f.U32(rec),
                         last = std::min<std::int64_t>(f.U32(rec + 4), 0x10FFFF);
      const std::uint32_t firstGlyph = f.U32(rec + 8);
      // Starting past done skips characters that an earlier group already mapped. With groups
      // 0x41..0x5A and 0x50..0x60, the first group keeps 0x50..0x5A.
      const std::int64_t from = std::max(first, done + 1);
      for (std::int64_t c = from; c <= std::min<std::int64_t>(last, 0xFFFF); ++c)
        font.Bmp[c] = usable(std::uint64_t{firstGlyph} + (c - first));
      // Only the part above U+FFFF goes to Supplementary, and it starts after every character
      // mapped so far. This keeps the ranges sorted and apart, as Glyph's binary search needs. A
      // part whose first glyph already exceeds 16 bits is dropped.
      const std::int64_t supplementaryFrom = std::max<std::int64_t>(from, 0x10000);
      if (supplementaryFrom <= last && firstGlyph + (supplementaryFrom - first) < 0x10000)
        font.Supplementary.push_back(
            {static_cast<char32_t>(supplementaryFrom), static_cast<char32_t>(last),
             static_cast<std::uint32_t>(firstGlyph + (supplementaryFrom - first))});
      done = std::max(done, last);
    }
  } else {
    // Format 4 holds four parallel arrays of segCountX2 / 2 entries: end codes from byte 14, then,
    // after a 2-byte pad, start codes, deltas and range offsets.
    const std::uint64_t sub = subtables.bmp;
    const std::uint64_t segCountX2 = f.U16(sub + 6);
    const std::uint64_t endCodes = sub + 14, startCodes = sub + 16 + segCountX2;
    const std::uint64_t idDeltas = startCodes + segCountX2, idRangeOffsets = idDeltas + segCountX2;
    std::int64_t done = -1;
    for (std::uint64_t k = 0; k < segCountX2 / 2; ++k) {
      const unsigned end = f.U16(endCodes + 2 * k), start = f.U16(startCodes + 2 * k);
      const unsigned delta = f.U16(idDeltas + 2 * k);
      const std::uint64_t rangeOffsetPos = idRangeOffsets + 2 * k;
      const unsigned rangeOffset = f.U16(rangeOffsetPos);
      // As with format 12, characters that an earlier segment covered keep their first mapping.
      for (std::int64_t c = std::max<std::int64_t>(start, done + 1); c <= end; ++c) {
        const auto u = static_cast<unsigned>(c);
        if (rangeOffset == 0) {
          // The delta is added modulo 65536: delta 65507 with 'A' (65) gives glyph 36.
          font.Bmp[u] = usable((u + delta) & 0xFFFF);
        } else {
          // A nonzero range offset counts in bytes from its own place in the array into the glyph
          // array. A 0 found there stays 0 and gets no delta.
          const unsigned g = f.U16(rangeOffsetPos + rangeOffset + 2 * (u - start));
          font.Bmp[u] = g == 0 ? 0 : usable((g + delta) & 0xFFFF);
        }
      }
      done = std::max<std::int64_t>(done, end);
    }
  }
  return font;
}

} // namespace fakturon
