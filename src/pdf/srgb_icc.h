#pragma once
// The sRGB IEC61966-2.1 ICC profile that the program carries for the PDF/A output intent
// (from icc-profiles-free, Zlib licence), compiled in at build time.

#include <cstdint>
#include <span>

namespace fakturon {

std::span<const std::uint8_t> SrgbIccProfile();

} // namespace fakturon
