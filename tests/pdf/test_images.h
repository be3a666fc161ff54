#pragma once
// Small images made in the tests with the JPEG and PNG libraries.

#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace fakturon::test {

enum class JpegKind { Rgb, Progressive, Gray, Cmyk };

// A width × height JPEG with a colour gradient (CMYK: all channels 255, i.e. no ink).
Bytes MakeJpeg(int width, int height, JpegKind kind = JpegKind::Rgb);

// A PNG of RGBA pixels (4 bytes per pixel, rows unpadded).
Bytes MakePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// Decodes a JPEG to RGB pixels (3 bytes per pixel); empty on failure.
std::vector<std::uint8_t> DecodeJpegRgb(const Bytes& jpeg, int& width, int& height);

} // namespace fakturon::test
