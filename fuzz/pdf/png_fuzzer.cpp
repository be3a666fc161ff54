// Bytes of a would-be PNG file through the decoder of TPdfImage, which flattens the picture onto
// white and encodes it as JPEG: anything may fail with Error, nothing may crash, and what comes
// out is a three-component JPEG.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "base/error.h"
#include "pdf/image_codec.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Writes the right checksum into every complete chunk. libpng rejects a chunk whose CRC does
// not match, so without this nearly every mutation would end at the first changed chunk; the
// decoder is a system library that the fuzzer's coverage does not see into.
void MendChunkChecksums(std::vector<std::uint8_t>& png) {
  std::size_t pos = sizeof kSignature;
  while (png.size() - pos >= 12) {
    const std::uint32_t length = Be32(&png[pos]);
    if (length > png.size() - pos - 12)
      return;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, &png[pos + 4], static_cast<uInt>(length + 4)));
    std::uint8_t* out = &png[pos + 8 + length];
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + length;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only data with the PNG signature reaches the PNG decoder; BMP and PPM data would be read
  // again from the file name.
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return 0;
  std::vector<std::uint8_t> png(data, data + size);
  MendChunkChecksums(png);
  try {
    const fakturon::Bytes jpeg = fakturon::ConvertToJpeg(png, "fuzz.png");
    const fakturon::JpegInfo info = fakturon::ParseJpegHeader(jpeg);
    if (info.Components != 3 || info.Width <= 0 || info.Height <= 0)
      std::abort();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
