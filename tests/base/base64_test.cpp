// Base64: the standard encoding and the lenient decoding of invoice attachments.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/base64.h"

namespace fakturon {
namespace {

// Checks the encoder against the standard test vectors, one for each padding case: two "=" after
// one leftover byte, one after two, none after a full group.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases)
    EXPECT_EQ(EncodeBase64(ToBytes(plain)), encoded);
}

TEST(Base64, EveryByteRoundTrips) {
  // Sizes 0 to 3 cover each remainder modulo 3, and 256 and 257 fill a whole byte range and one
  // more.
  for (std::size_t size : {0u, 1u, 2u, 3u, 256u, 257u, 1000u}) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
      data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string text = EncodeBase64(data);
    // The output is always padded to whole groups of four: 257 bytes give (259 / 3) * 4 = 344
    // characters.
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeBase64(text), std::optional<Bytes>(data)) << size;
  }
}

TEST(Base64, DecodesBlanksAndMissingPaddingButNeverGuesses) {
  const std::optional<std::string> kInvalid;
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"SGFsbG8=", "Hallo"},
      {"SGFs\r\nbG8=", "Hallo"},
      {" S G\tF s b G 8 = ", "Hallo"},
      {"SGFsbG8", "Hallo"}, // padding missing
      {"SGFsbA", "Hall"},
      {"SGFsbA==", "Hall"},
      {"", ""},
      {"  \n", ""},
      {"SGFsb", kInvalid},         // a partial group: six bits make no byte
      {"S G\tF*s!b=G8", kInvalid}, // characters outside the alphabet
      {"SGFs-bG8=", kInvalid},     // the URL-safe alphabet is another one
      {"SGFsbG8=SGFs", kInvalid},  // data after the padding
      {"SGFsbA===", kInvalid},
      {"SGFsbG8==", kInvalid},
      {"====", kInvalid},
      {"SGFs\x01bG8=", kInvalid},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<Bytes> got = DecodeBase64(text);
    // Presence is compared first, and the decoded text only when both sides have a value.
    EXPECT_EQ(got.has_value(), expected.has_value()) << text;
    if (got && expected) {
      EXPECT_EQ(ToString(*got), *expected) << text;
    }
  }
}

TEST(Base64, LineBreaksChangeNothing) {
  // 300 is a multiple of 3, so the hand-built encoding below needs no padding and data[i + 2]
  // stays in range.
  std::string data(300, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // Three bytes make 24 bits, emitted as four 6-bit indices from the highest.
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    for (int k = 3; k >= 0; --k)
      b64.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  std::string broken;
  // The 400 characters break into five lines of 76 and one of 20, each ending in CRLF.
  for (std::size_t i = 0; i < b64.size(); i += 76)
    broken += b64.substr(i, 76) + "\r\n";
  // value() throws when decoding fails, which fails the test.
  EXPECT_EQ(ToString(DecodeBase64(broken).value()), data);
  EXPECT_EQ(ToString(DecodeBase64(b64).value()), data);
}

} // namespace
} // namespace fakturon
