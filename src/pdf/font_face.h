#pragma once
// Font files read and parsed once per process, and the installed faces that stand in for the
// characters a chosen face lacks.

#include <cstddef>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "pdf/truetype.h"

namespace fakturon {

// A font file and what it says about its glyphs, shared by every document that embeds it.
struct TFontFace {
  std::shared_ptr<const Bytes> Data;
  std::size_t Hash = 0; // ContentHash of Data, for the shared compressed stream
  TrueTypeFont Font;
};

// Reads, checks and parses the font file, or takes it from the per-process cache; a file that
// is replaced or changed on disk is read again. `face` names the font in the messages;
// `installed` marks a file found by the font service, whose read errors get the font's own
// message. Throws Error like CheckPlainTrueType and ParseTrueType, and the file service's Error
// for a file of one's own that cannot be read.
std::shared_ptr<const TFontFace> LoadFontFace(const std::string& path, const std::string& face,
                                              bool installed);

// An installed face that has a character the chosen face lacks.
struct TFallbackFace {
  std::shared_ptr<const TFontFace> Face;
  std::string BaseFont; // the PostScript name, e.g. "DejaVuSans-Bold"
  std::string Family;   // e.g. "DejaVu Sans"
};

// The first face of the platform's fallback for the weight (400 or 700) that maps c to a glyph
// and has TrueType outlines; null when no installed face does. The same face is the same
// object for every character. Kept per process; safe to call from several threads.
std::shared_ptr<const TFallbackFace> FallbackFace(char32_t c, int weight);

} // namespace fakturon
