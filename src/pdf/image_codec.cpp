/*
 * Converts PNG, JPEG, BMP and PPM/PGM images to JPEG data, and reads the frame size of JPEG data.
 * ConvertToJpeg picks a decoder by the leading bytes. Each decoder fills one unpadded RGBA surface
 * whose size PixelBytes checks before allocating. Transparency is then blended onto white and
 * libjpeg-turbo encodes the result. ParseJpegHeader only walks the marker segments and decodes
 * nothing.
 */
#include "pdf/image_codec.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>
#include <png.h>
#include <turbojpeg.h>

#include "base/error.h"

namespace fakturon {
namespace {

// An RGBA surface, 4 bytes per pixel, rows unpadded.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct TjDeleter {
  void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

struct TjFree {
  void operator()(unsigned char* p) const { tjFree(p); }
};

// The largest image decoded: 64 million pixels (256 MB as RGBA). A header may declare any size;
// the pixels are allocated from it before the data is read.
constexpr std::size_t kMaxPixels = std::size_t{64} << 20;

// A non-positive side throws bad_alloc, which ConvertToJpeg reports as an unsupported format. Too
// many pixels throws the size error, which passes through. The test divides so that it cannot
// overflow: 8192 × 8192 equals kMaxPixels and passes, while 8193 × 8192 fails.
std::size_t PixelBytes(int width, int height, int channels) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (width <= 0 || height <= 0)
    throw std::bad_alloc();
  if (w > kMaxPixels / h)
    throw Error(fmt::format("Das Bild ist zu groß ({} × {} Bildpunkte).", width, height));
  return w * h * channels;
}

bool DecodePng(std::span<const std::uint8_t> data, Rgba& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  if (image.width > static_cast<png_uint_32>(std::numeric_limits<int>::max()) ||
      image.height > static_cast<png_uint_32>(std::numeric_limits<int>::max())) {
    png_image_free(&image);
    return false;
  }
  // The libpng image is freed before an exception from the size check leaves this function.
  try {
    out.pixels.resize(PixelBytes(out.width, out.height, 4));
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // Row stride 0 makes libpng write rows of width × 4 bytes, which is the unpadded layout of Rgba.
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool DecodeJpeg(std::span<const std::uint8_t> data, Rgba& out) {
  TjHandle tj(tjInitDecompress());
  if (!tj)
    return false;
  const auto size = static_cast<unsigned long>(data.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data.data(), size, &width, &height, &subsamp, &colorspace) != 0)
    return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(PixelBytes(width, height, 4));
  // A warning (such as data that ends early) still leaves a complete picture.
  auto decompress = [&](int pixelFormat) {
    return tjDecompress2(tj.get(), data.data(), size, out.pixels.data(), width, 0, height,
                         pixelFormat, 0) == 0 ||
           tjGetErrorCode(tj.get()) == TJERR_WARNING;
  };
  if (colorspace != TJCS_CMYK && colorspace != TJCS_YCCK)
    return decompress(TJPF_RGBA);
  // CMYK JPEGs are taken to carry inverted values, as the usual (Adobe) writers store them:
  // a stored 255 means no ink.
  if (!decompress(TJPF_CMYK))
    return false;
  // Each stored C, M and Y value is scaled by K to give R, G and B, and alpha becomes opaque.
  // Stored (255, 0, 255, 200) becomes (200, 0, 200, 255).
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    const unsigned k = out.pixels[i + 3];
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = static_cast<std::uint8_t>(out.pixels[i + c] * k / 255);
    out.pixels[i + 3] = 255;
  }
  return true;
}

// BMP and PPM/PGM through the loader of the JPEG library, which reads the file itself.
bool DecodeBmpOrPpm(const std::string& fileName, Rgba& out) {
  int width = 0, height = 0, format = TJPF_RGB;
  // The loader reads fileName from disk, not data, and returns packed RGB rows (alignment 1) of
  // three bytes per pixel.
  std::unique_ptr<unsigned char, TjFree> buffer(
      tjLoadImage(fileName.c_str(), &width, 1, &height, &format, 0));
  if (!buffer)
    return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(PixelBytes(width, height, 4));
  const unsigned char* rgb = buffer.get();
  for (std::size_t i = 0; i < out.pixels.size(); i += 4, rgb += 3) {
    out.pixels[i] = rgb[0];
    out.pixels[i + 1] = rgb[1];
    out.pixels[i + 2] = rgb[2];
    out.pixels[i + 3] = 255;
  }
  return true;
}

bool StartsWith(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// The format is chosen by the leading bytes only: the PNG signature, the JPEG start-of-image
// marker, "BM", or "P1" to "P6". Anything else is unsupported.
bool Decode(std::span<const std::uint8_t> data, const std::string& fileName, Rgba& out) {
  if (StartsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
    return DecodePng(data, out);
  if (StartsWith(data, {0xFF, 0xD8}))
    return DecodeJpeg(data, out);
  if (StartsWith(data, {'B', 'M'}) ||
      (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6'))
    return DecodeBmpOrPpm(fileName, out);
  return false;
}

} // namespace

JpegInfo ParseJpegHeader(std::span<const std::uint8_t> d) {
  JpegInfo info;
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
    return info;
  auto u16 = [&](std::size_t p) { return d[p] << 8 | d[p + 1]; };
  std::size_t pos = 2;
  // Every read below is at most at pos + 9, which the loop condition keeps inside the data.
  while (pos + 9 < d.size()) {
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    const std::uint8_t m = d[pos + 1];
    // These markers have no length field: TEM, RST0 to RST7, SOI and a fill byte 0xFF. Each takes
    // two bytes.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8) || m == 0xFF) {
      pos += 2;
      continue;
    }
    // These are the start-of-frame markers C0 to CF, except DHT (C4), JPG (C8) and DAC (CC). After
    // FF, the marker, two length bytes and the precision byte come the big-endian height at pos +
    // 5, the width at pos + 7 and the component count at pos + 9.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      info.Height = u16(pos + 5);
      info.Width = u16(pos + 7);
      info.Components = d[pos + 9];
      return info;
    }
    // Other segments are skipped by their length field, which counts itself but not the two marker
    // bytes.
    pos += 2 + u16(pos + 2);
  }
  return info;
}

Bytes ConvertToJpeg(std::span<const std::uint8_t> data, const std::string& fileName) {
  Rgba image;
  bool decoded = false;
  // A bad_alloc from PixelBytes or from a resize is reported as an unsupported format. The size
  // error passes through.
  try {
    decoded = Decode(data, fileName, image);
  } catch (const std::bad_alloc&) {
    decoded = false;
  }
  if (!decoded)
    throw Error("Bildformat wird nicht unterstützt: " + fileName);

  // Blends onto white with c' = (c × a + 255 × (255 − a)) / 255. Black at alpha 128 becomes 127,
  // and alpha 0 gives white.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned a = image.pixels[i + 3];
    if (a == 255)
      continue;
    for (int c = 0; c < 3; ++c)
      image.pixels[i + c] =
          static_cast<std::uint8_t>((image.pixels[i + c] * a + 255 * (255 - a)) / 255);
    image.pixels[i + 3] = 255;
  }

  TjHandle tj(tjInitCompress());
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  const bool ok = tj && tjCompress2(tj.get(), image.pixels.data(), image.width, 0, image.height,
                                    TJPF_RGBA, &jpeg, &jpegSize, TJSAMP_444, 90, 0) == 0;
  // The library may allocate the output even when compression fails, so it is owned before the
  // check.
  std::unique_ptr<unsigned char, TjFree> owned(jpeg);
  if (!ok)
    throw Error("Bild konnte nicht nach JPEG umgewandelt werden: " + fileName);
  return Bytes(jpeg, jpeg + jpegSize);
}

} // namespace fakturon
