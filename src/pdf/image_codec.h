#pragma once
// JPEG frame header reading and the conversion of other images to JPEG.

#include <cstdint>
#include <span>
#include <string>

#include "base/bytes.h"

namespace fakturon {

// Size and component count from the first start-of-frame marker; Components 0 when the data
// is no JPEG or has no frame header. Never reads outside the data.
struct JpegInfo {
  int Width = 0;
  int Height = 0;
  int Components = 0;
};
JpegInfo ParseJpegHeader(std::span<const std::uint8_t> data);

// Decodes an image (PNG, JPEG of any colour space, BMP, PPM/PGM), flattens transparency onto
// white and encodes it as a three-component JPEG of quality 90. `fileName` names the image in
// the German messages (and is read again for BMP and PPM).
Bytes ConvertToJpeg(std::span<const std::uint8_t> data, const std::string& fileName);

} // namespace fakturon
