#pragma once
// The platform font service: which installed font file answers a face name and weight.

#include <optional>
#include <string>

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

} // namespace fakturon
