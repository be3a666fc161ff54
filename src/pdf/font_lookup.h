#pragma once
// The platform font service: which installed font file answers a face name and weight.

#include <optional>
#include <string>

namespace fakturon {

// The file of the installed, non-italic outline font that the platform's font matching
// chooses for the face name and the weight (400 regular, 700 bold). The matcher may substitute
// another face for a missing one. nullopt when the service has no answer at all.
std::optional<std::string> FindInstalledFontFile(const std::string& face, int weight);

} // namespace fakturon
