// Images: JPEGs taken as they are, everything else converted; the frame header reader.

#include <functional>

#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <zlib.h>

#include "base/error.h"
#include "base/files.h"
#include "pdf/image_codec.h"
#include "pdf/pdf_image.h"
#include "pdf/test_images.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::ErrorOf;

class PdfImageTest : public ::testing::Test {
protected:
  // Writes the file into this test's temporary directory and returns its full path, ready to pass
  // to TPdfImage.
  std::string Write(const std::string& name, const Bytes& data) {
    WriteFileAtomic(dir.file(name), data);
    return dir.file(name);
  }
  // gtest builds a new fixture for each test, so every test gets its own directory.
  test::TempDir dir;
};

TEST_F(PdfImageTest, JpegsWithOneOrThreeComponentsAreTakenByteForByte) {
  struct Case {
    const char* name;
    test::JpegKind kind;
    int components;
  };
  // The upper-case name shows that a JPEG keeps its bytes with a capitalised extension. The
  // photo.png case further down shows that content alone does not decide.
  const Case cases[] = {
      {"baseline.jpg", test::JpegKind::Rgb, 3},
      {"progressive.jpeg", test::JpegKind::Progressive, 3},
      {"grey.jpg", test::JpegKind::Gray, 1},
      {"CAPITALS.JPG", test::JpegKind::Rgb, 3},
  };
  for (const auto& c : cases) {
    // The odd 37 × 21 size makes a swapped width and height show up.
    const Bytes jpeg = test::MakeJpeg(37, 21, c.kind);
    const TPdfImage img(Write(c.name, jpeg), "Im1");
    EXPECT_EQ(img.Data(), jpeg) << c.name;
    EXPECT_EQ(img.Width(), 37);
    EXPECT_EQ(img.Height(), 21);
    EXPECT_EQ(img.Components(), c.components) << c.name;
    EXPECT_EQ(img.ResName(), "Im1");
  }
}

TEST_F(PdfImageTest, CmykJpegIsReencodedAsRgb) {
  const Bytes cmyk = test::MakeJpeg(16, 8, test::JpegKind::Cmyk);
  // This guards that the generated input really has four components, so the comparisons below test
  // the conversion.
  ASSERT_EQ(ParseJpegHeader(cmyk).Components, 4);
  const TPdfImage img(Write("cmyk.jpg", cmyk), "Im1");
  EXPECT_NE(img.Data(), cmyk);
  EXPECT_EQ(img.Components(), 3);
  int w = 0, h = 0;
  const auto rgb = test::DecodeJpegRgb(img.Data(), w, h);
  ASSERT_EQ(rgb.size(), 16u * 8 * 3);
  for (std::uint8_t v : rgb)
    EXPECT_GE(v, 250); // no ink is white
}

TEST_F(PdfImageTest, PngTransparencyIsFlattenedOntoWhite) {
  const int w = 16, h = 16;
  std::vector<std::uint8_t> rgba(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // left is true for columns 0 to 7. For example, i = 18 is column 2 of row 1.
    const bool left = i % w < w / 2;
    // Left half fully transparent black, right half opaque dark blue.
    rgba[i * 4 + 0] = left ? 0 : 10;
    rgba[i * 4 + 1] = left ? 0 : 20;
    rgba[i * 4 + 2] = left ? 0 : 200;
    rgba[i * 4 + 3] = left ? 0 : 255;
  }
  const TPdfImage img(Write("logo.png", test::MakePng(w, h, rgba)), "Im1");
  EXPECT_EQ(img.Components(), 3);
  EXPECT_EQ(img.Width(), w);
  EXPECT_EQ(img.Height(), h);
  int dw = 0, dh = 0;
  const auto rgb = test::DecodeJpegRgb(img.Data(), dw, dh);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w * h * 3));
  // Pixels are stored row-major with three bytes each. The size check above ensures that indexing
  // with the input width stays in range.
  auto px = [&](int x, int y, int c) { return rgb[(y * w + x) * 3 + c]; };
  for (int c = 0; c < 3; ++c)
    EXPECT_GE(px(2, 8, c), 245) << c;
  // Pixel (13, 8) is opaque dark blue, so the wide bounds only allow for JPEG loss.
  EXPECT_LE(px(13, 8, 0), 40);
  EXPECT_GE(px(13, 8, 2), 170);
}

TEST_F(PdfImageTest, HalfTransparentPixelsBlendWithWhite) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 64; ++i)
    rgba.insert(rgba.end(), {255, 0, 0, 128});
  const TPdfImage img(Write("half.png", test::MakePng(8, 8, rgba)), "Im1");
  int w = 0, h = 0;
  const auto rgb = test::DecodeJpegRgb(img.Data(), w, h);
  ASSERT_FALSE(rgb.empty());
  // (c × a + 255 × (255 − a)) div 255: red stays 255, green and blue become 127.
  EXPECT_NEAR(rgb[3 * 27 + 0], 255, 4);
  EXPECT_NEAR(rgb[3 * 27 + 1], 127, 4);
  EXPECT_NEAR(rgb[3 * 27 + 2], 127, 4);
}

TEST_F(PdfImageTest, BmpIsConverted) {
  std::vector<std::uint8_t> rgb(6 * 4 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200; // an opaque orange
    rgb[i + 1] = 120;
    rgb[i + 2] = 20;
  }
  const std::string path = dir.file("bild.bmp");
  // tjSaveImage picks BMP from the file extension, pitch 0 means tightly packed rows, and it
  // returns 0 on success.
  ASSERT_EQ(tjSaveImage(path.c_str(), rgb.data(), 6, 0, 4, TJPF_RGB, 0), 0);
  const TPdfImage img(path, "Im1");
  EXPECT_EQ(img.Width(), 6);
  EXPECT_EQ(img.Height(), 4);
  EXPECT_EQ(img.Components(), 3);
  int w = 0, h = 0;
  const auto decoded = test::DecodeJpegRgb(img.Data(), w, h);
  ASSERT_EQ(decoded.size(), rgb.size());
  EXPECT_NEAR(decoded[0], 200, 6);
  EXPECT_NEAR(decoded[1], 120, 6);
  EXPECT_NEAR(decoded[2], 20, 6);
}

TEST_F(PdfImageTest, JpegWithAnotherExtensionIsReencoded) {
  const Bytes jpeg = test::MakeJpeg(10, 10);
  // JPEG bytes under a .png name are decoded by content and written out again, still as a
  // 3-component JPEG.
  const TPdfImage img(Write("photo.png", jpeg), "Im1");
  EXPECT_NE(img.Data(), jpeg);
  EXPECT_EQ(ParseJpegHeader(img.Data()).Components, 3);
  EXPECT_EQ(img.Width(), 10);
}

TEST_F(PdfImageTest, UnusableFilesGiveTheirMessage) {
  const std::string text = Write("notes.jpg", ToBytes("kein Bild"));
  EXPECT_EQ(ErrorOf([&] { TPdfImage(text, "Im1"); }), "Bildformat wird nicht unterstützt: " + text);
  const std::string missing = dir.file("missing.png");
  EXPECT_EQ(ErrorOf([&] { TPdfImage(missing, "Im1"); }), "Bilddatei nicht gefunden: " + missing);
  Bytes cut = test::MakeJpeg(64, 64);
  // Dropping the last 300 bytes removes the end of the scan data.
  cut.resize(cut.size() - 300);
  // A truncated JPEG still decodes (the rest grey), as JPEG decoders do; a damaged PNG does not.
  EXPECT_EQ(TPdfImage(Write("broken.png", cut), "Im1").Components(), 3);
  Bytes png = test::MakePng(4, 4, std::vector<std::uint8_t>(64, 200));
  // 30 bytes keep the signature, the IHDR length, its name and its 13 data bytes, but cut the IHDR
  // checksum and everything after it.
  png.resize(30);
  const std::string badPng = Write("bad.png", png);
  EXPECT_EQ(ErrorOf([&] { TPdfImage(badPng, "Im1"); }),
            "Bildformat wird nicht unterstützt: " + badPng);
}

TEST_F(PdfImageTest, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // A PNG of a few bytes whose header declares 30000 × 30000 pixels (3.6 GB as RGBA).
  Bytes png = test::MakePng(1, 1, std::vector<std::uint8_t>(4, 200));
  // MakePng made a 1 × 1 image, so the two high bytes of each word are already zero. Only the low
  // two are written: 117 and 48 for 30000.
  for (int i = 0; i < 2; ++i) { // width and height, big-endian, after "IHDR"
    png[16 + 4 * i + 2] = 30000 >> 8;
    png[16 + 4 * i + 3] = 30000 & 0xFF;
  }
  // The checksum is recomputed so the chunk stays valid and the expected message can only come
  // from the declared size.
  const uLong crc = crc32(0, png.data() + 12, 17); // over "IHDR" and its 13 bytes
  for (int k = 0; k < 4; ++k)
    png[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  const std::string file = Write("riesig.png", png);
  EXPECT_EQ(ErrorOf([&] { TPdfImage(file, "Im1"); }),
            "Das Bild ist zu groß (30000 × 30000 Bildpunkte).");
}

// Cases without a start marker, or with a segment or frame header that runs past the data, must
// give all zeros. Segments that are not frames, fill bytes and RST markers must be skipped over.
TEST(JpegHeader, FrameHeaderCases) {
  struct Case {
    const char* name;
    Bytes data;
    int width, height, components;
  };
  const Case cases[] = {
      {"empty", {}, 0, 0, 0},
      {"SOI only", {0xFF, 0xD8}, 0, 0, 0},
      {"no SOI", {0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 3, 0, 0}, 0, 0, 0},
      {"SOF0", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3, 3, 0, 0}, 3, 2, 3},
      {"SOF2 grey", {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 1, 0, 2, 0, 1, 0, 0}, 512, 256, 1},
      {"SOF after APP0",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC1, 0, 11, 8, 0, 5, 0, 7, 4, 0},
       7,
       5,
       4},
      {"DHT is no frame",
       {0xFF, 0xD8, 0xFF, 0xC4, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 3},
       1,
       1,
       3},
      {"fill and RST markers",
       {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0x01, 0x00, 0xFF, 0xC0, 0, 11, 8, 0, 9, 0, 8, 1, 0},
       8,
       9,
       1},
      {"segment longer than the data",
       {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
       0,
       0,
       0},
      {"frame header cut", {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A result of all zeros means that no usable frame header was found.
    const JpegInfo info = ParseJpegHeader(c.data);
    EXPECT_EQ(info.Width, c.width) << c.name;
    EXPECT_EQ(info.Height, c.height) << c.name;
    EXPECT_EQ(info.Components, c.components) << c.name;
  }
}

} // namespace
} // namespace fakturon
