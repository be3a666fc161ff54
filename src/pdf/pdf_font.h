#pragma once
// One embedded TrueType font of a PDF document: the whole font file (embedded unchanged unless
// the document asks for subsets) with the metrics and the advance widths of the code page 1252
// codes 32 to 255.
// A font file is read and parsed once per process and shared by later fonts of the same file
// until the file changes on disk; installed-font matches are likewise kept per process.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace fakturon {

class TPdfFont {
public:
  // Obtains and reads the font. A path ending in ".ttf" (any letter case) that names an
  // existing file is read from disk (bold has no effect there; the base font name comes from
  // the file name); anything else is the face name of an installed font, chosen by the
  // platform's font matching with weight 700 (bold) or 400. Throws Error with the German
  // message for a font that is unavailable, not a plain TrueType file or damaged; a ".ttf"
  // file that cannot be read throws the file service's Error.
  TPdfFont(const std::string& face, bool bold, std::string resName);
  ~TPdfFont();
  TPdfFont(const TPdfFont&) = delete;
  TPdfFont& operator=(const TPdfFont&) = delete;

  // Width of the text in millimetres at `size` points: the sum of the code page 1252 widths
  // (control characters count 0) × size / 1000 × 25.4 / 72.
  double TextWidth(std::string_view s, double size) const;
  // A sum of FWidths values converted to millimetres at `size` points, exactly as TextWidth.
  static double UnitsToMm(std::int64_t units, double size) {
    return static_cast<double>(units) * size / 1000 * 25.4 / 72;
  }

  const Bytes& Data() const { return *FData; }                            // the font file
  const std::array<std::int32_t, 256>& Widths() const { return FWidths; } // 1/1000 em
  std::int32_t Ascent() const { return FAscent; }
  std::int32_t Descent() const { return FDescent; }
  std::int32_t CapHeight() const { return FCapHeight; }
  const std::array<std::int32_t, 4>& BBox() const { return FBBox; }
  double ItalicAngle() const { return FItalicAngle; }
  const std::string& BaseFont() const { return FBaseFont; } // /BaseFont and /FontName
  // The family of the embedded font, e.g. "Liberation Sans" for a requested "Arial".
  const std::string& Family() const { return FFamily; }
  // The platform chose another family than the face asked for, which is not installed.
  bool Substituted() const { return FSubstituted; }
  const std::string& ResName() const { return FResName; } // "F1", "F2", ...
  int ObjFont() const { return FObjFont; } // first of its three object numbers, while saving
  std::size_t DataHash() const { return FDataHash; } // content hash of Data()

private:
  friend class PdfFileWriter; // numbers the objects while saving

  std::shared_ptr<const Bytes> FData; // shared with other documents that use the same file
  std::size_t FDataHash = 0;          // ContentHash of FData, for the shared compressed stream
  std::array<std::int32_t, 256> FWidths{};
  std::int32_t FAscent = 0;
  std::int32_t FDescent = 0;
  std::int32_t FCapHeight = 0;
  std::array<std::int32_t, 4> FBBox{};
  double FItalicAngle = 0;
  std::string FBaseFont;
  std::string FFamily;
  bool FSubstituted = false;
  std::string FResName;
  int FObjFont = 0;
};

} // namespace fakturon
