// Base64: the standard encoding and the lenient decoding of invoice attachments.

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

namespace fakturon {
namespace {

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
  for (std::size_t size : {0u, 1u, 2u, 3u, 256u, 257u, 1000u}) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
      data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string text = EncodeBase64(data);
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeBase64(text), data) << size;
  }
}

TEST(Base64, DecodingIsLenient) {
  EXPECT_EQ(ToString(DecodeBase64("SGFsbG8=")), "Hallo");
  EXPECT_EQ(ToString(DecodeBase64("SGFs\r\nbG8=")), "Hallo");
  EXPECT_EQ(ToString(DecodeBase64("S G\tF*s!b=G8")), "Hallo");
  EXPECT_EQ(ToString(DecodeBase64("SGFsbA")), "Hall");
  EXPECT_EQ(ToString(DecodeBase64("SGFsb")), "Hal"); // the bits of an incomplete byte go
  EXPECT_TRUE(DecodeBase64("").empty());
  EXPECT_TRUE(DecodeBase64("====").empty());
  // Line breaks every 76 characters change nothing.
  std::string data(300, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    for (int k = 3; k >= 0; --k)
      b64.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  std::string broken;
  for (std::size_t i = 0; i < b64.size(); i += 76)
    broken += b64.substr(i, 76) + "\r\n";
  EXPECT_EQ(ToString(DecodeBase64(broken)), data);
  EXPECT_EQ(ToString(DecodeBase64(b64)), data);
}

} // namespace
} // namespace fakturon
