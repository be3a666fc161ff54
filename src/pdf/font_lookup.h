#pragma once
// The platform font service: which installed font file answers a face name and weight.

#include <optional>
#include <string>
#include <vector>

namespace fakturon {

// An installed font the platform's font matching chose.
struct InstalledFont {
  std::string File;
  std::string Family;         // the family of the chosen font, e.g. "Liberation Sans"
  std::string PostScriptName; // e.g. "LiberationSans-Bold"; empty when the font gives none
};

// The installed, non-italic outline font that the platform's font matching chooses for the
// face name and the weight (400 regular, 700 bold). The matcher may substitute another face for
// a missing one. nullopt when the service has no answer at all.
std::optional<InstalledFont> FindInstalledFont(const std::string& face, int weight);

// The installed, non-italic outline fonts whose character set has c, in the order of the
// platform's fallback for the weight (400 regular, 700 bold), the preferred fallback face
// (DejaVu Sans) first. Only single-face TrueType files are listed (no collections, no CFF
// outlines): a PDF embeds them as they are. Empty when no installed font has c.
std::vector<InstalledFont> FindFallbackFonts(char32_t c, int weight);

} // namespace fakturon
