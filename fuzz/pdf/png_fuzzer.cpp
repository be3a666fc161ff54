// Bytes of a would-be PNG file through the decoder of TPdfImage, which flattens the picture onto
// white and encodes it as JPEG: anything may fail with Error, nothing may crash, and what comes
// out is a three-component JPEG.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "pdf/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only data with the PNG signature reaches the PNG decoder; BMP and PPM data would be read
  // again from the file name.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
    return 0;
  try {
    const fakturon::Bytes jpeg = fakturon::ConvertToJpeg({data, size}, "fuzz.png");
    const fakturon::JpegInfo info = fakturon::ParseJpegHeader(jpeg);
    if (info.Components != 3 || info.Width <= 0 || info.Height <= 0)
      std::abort();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
