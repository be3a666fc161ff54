/*
 * Encodes bytes as padded Base64 text and decodes such text back to bytes. Encoding takes the
 * input three bytes at a time and pads a one- or two-byte tail with "=". Decoding looks each
 * character up in a table built at compile time and gathers six bits per alphabet character. It
 * emits three bytes per four characters, then checks the leftover count against the padding it
 * saw.
 */
#include "base/base64.h"

namespace fakturon {

void AppendBase64(std::string& out, const Bytes& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t n = data.size();
  // Four characters for each started group of three bytes: 4 input bytes reserve 8.
  out.reserve(out.size() + (n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                            std::uint32_t{data[i + 2]};
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of one or two bytes. "Ma" puts 19, 22 and 4 into the top three six-bit groups of v,
  // giving "TWE="; a single byte gives two characters and "==".
  if (i < n) {
    const bool two = i + 1 < n;
    const std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (two ? std::uint32_t{data[i + 1]} << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += two ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
}

std::string EncodeBase64(const Bytes& data) {
  std::string out;
  AppendBase64(out, data);
  return out;
}

namespace {

constexpr std::uint8_t kSkip = 64; // white space between the characters
constexpr std::uint8_t kPad = 65;  // "="
constexpr std::uint8_t kBad = 255; // anything else

struct DecodeTable {
  std::uint8_t value[256];
  // Every byte maps to kBad unless it is an alphabet character (its index 0..63), one of the four
  // white-space characters, or "=".
  constexpr DecodeTable() : value() {
    for (std::uint8_t& v : value)
      v = kBad;
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    value[static_cast<unsigned char>(' ')] = value[static_cast<unsigned char>('\t')] = kSkip;
    value[static_cast<unsigned char>('\r')] = value[static_cast<unsigned char>('\n')] = kSkip;
    value[static_cast<unsigned char>('=')] = kPad;
  }
};
constexpr DecodeTable kDecode;

} // namespace

std::optional<Bytes> DecodeBase64(std::string_view text) {
  // Room for three bytes per four characters plus three for a tail; chars never exceeds
  // text.size(), so written stays within the buffer.
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t written = 0, chars = 0, pads = 0;
  std::uint32_t acc = 0;
  for (const char ch : text) {
    const std::uint8_t v = kDecode.value[static_cast<unsigned char>(ch)];
    if (v < 64) {
      if (pads > 0)
        return std::nullopt; // data after the padding
      acc = (acc << 6) | v;
      if (++chars % 4 == 0) {
        out[written++] = static_cast<std::uint8_t>(acc >> 16);
        out[written++] = static_cast<std::uint8_t>(acc >> 8);
        out[written++] = static_cast<std::uint8_t>(acc);
        acc = 0;
      }
    } else if (v == kPad) {
      if (++pads > 2)
        return std::nullopt;
    } else if (v != kSkip) {
      return std::nullopt;
    }
  }
  // chars % 4 counts the characters of the last, incomplete group. Two of them hold one byte in
  // the top 8 of their 12 bits: "QQ" gives acc 1040 and byte 65.
  switch (chars % 4) {
  case 0:
    if (pads > 0)
      return std::nullopt;
    break;
  case 1:
    return std::nullopt; // six bits cannot make a byte
  case 2:
    if (pads != 0 && pads != 2)
      return std::nullopt;
    out[written++] = static_cast<std::uint8_t>(acc >> 4);
    break;
  case 3:
    if (pads > 1)
      return std::nullopt;
    out[written++] = static_cast<std::uint8_t>(acc >> 10);
    out[written++] = static_cast<std::uint8_t>(acc >> 2);
    break;
  }
  out.resize(written);
  return out;
}

} // namespace fakturon
