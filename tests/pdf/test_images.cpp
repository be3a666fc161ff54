/*
 * Builds small JPEG and PNG images in memory with libjpeg-turbo and libpng, and decodes JPEGs back
 * to RGB pixels. Each function creates its own library handle or image struct, fills or reads a
 * pixel buffer, and returns the bytes.
 */
#include "pdf/test_images.h"

#include <cstring>
#include <stdexcept>

#include <png.h>
#include <turbojpeg.h>

namespace fakturon::test {

Bytes MakeJpeg(int width, int height, JpegKind kind) {
  const int pf = kind == JpegKind::Gray ? TJPF_GRAY : kind == JpegKind::Cmyk ? TJPF_CMYK : TJPF_RGB;
  // tjPixelSize gives bytes per pixel: 1 for gray, 3 for RGB, 4 for CMYK.
  const int channels = tjPixelSize[pf];
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
  // Example: x = width/2, channel 1, row 0 gives 127 + 80 = 207.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] =
            kind == JpegKind::Cmyk
                ? 255
                : static_cast<std::uint8_t>((x * 255 / width + c * 80 + y) % 256);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int subsamp = kind == JpegKind::Gray ? TJSAMP_GRAY : TJSAMP_420;
  const int flags = kind == JpegKind::Progressive ? TJFLAG_PROGRESSIVE : 0;
  // Pitch 0 means rows are packed at width × channels bytes.
  if (tjCompress2(tj, pixels.data(), width, 0, height, pf, &out, &size, subsamp, 85, flags) != 0)
    throw std::runtime_error(tjGetErrorStr2(tj));
  // The library allocated the output buffer, so it is copied into a vector and then released with
  // tjFree.
  Bytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

Bytes MakePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer, this call only reports the needed size in size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error("png size");
  Bytes png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error("png write");
  // Trims the buffer to the bytes actually written.
  png.resize(size);
  return png;
}

std::vector<std::uint8_t> DecodeJpegRgb(const Bytes& jpeg, int& width, int& height) {
  tjhandle tj = tjInitDecompress();
  int subsamp = 0, colorspace = 0;
  std::vector<std::uint8_t> rgb;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsamp, &colorspace) ==
      0) {
    // If either the header or the pixel decode fails, the result is empty.
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
      rgb.clear();
  }
  tjDestroy(tj);
  return rgb;
}

} // namespace fakturon::test
