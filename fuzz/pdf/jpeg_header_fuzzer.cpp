// Bytes of a would-be JPEG file through the frame header reader of TPdfImage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pdf/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fakturon::JpegInfo info = fakturon::ParseJpegHeader({data, size});
  if (info.Width < 0 || info.Width > 0xFFFF || info.Height < 0 || info.Height > 0xFFFF ||
      info.Components < 0 || info.Components > 0xFF)
    std::abort();
  return 0;
}
