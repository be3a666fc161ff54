#include "pdf/cp1252.h"

#include "base/text.h"

namespace fakturon {
namespace {

// Characters of the bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
};

// Best-fit bytes of Latin Extended-A and -B (U+0100 to U+024F): the code page's own byte
// where it has the letter, else the base letter of an accented or stroked letter, else "?".
constexpr char kLatinExtended[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"                                // U+0100
    "GgGgHhHhIiIiIiIiIi\?\?JjKkkLlLlLlL"                              // U+0120
    "lLlNnNnNn\?\?\?OoOoOo\x8C\x9CRrRrRrSsSsSs"                       // U+0140
    "\x8A\x9ATtTtTtUuUuUuUuUuUuWwYy\x9FZzZz\x8E\x9Es"                 // U+0160
    "b\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\?\x83\?\?\?\?I\?\?l\?\?\?\?\?" // U+0180
    "Oo\?\?\?\?\?\?\?\?\?\?\?\?\?Uu\?\?\?\?Zz\?\?\?\?\?\?\?\?\?"      // U+01A0
    "\?\?\?\?\?\?\?\?\?\?\?\?\?AaIiOoUuUuUuUuUu\?Aa"                  // U+01C0
    "Aa\xC6\xE6GgGgKkOoOo\?\?j\?\?\?Gg\?\?NnAa\xC6\xE6\xD8\xF8"       // U+01E0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt\?\?Hh"                              // U+0200
    "\?\?\?\?\?\?AaEeOoOoOoOoYy\?\?\?\?\?\?ACc\?T\?"                  // U+0220
    "\?\?\?\?\?\?EeJj\?\?RrYy";                                       // U+0240

// Best-fit bytes of Latin Extended Additional (U+1E00 to U+1EFF).
constexpr char kLatinAdditional[] = "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFf"        // U+1E00
                                    "GgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"        // U+1E20
                                    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"        // U+1E40
                                    "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"        // U+1E60
                                    "WwWwWwWwWwXxXxYyZzZzZzhtwy\?s\?\?\?\?"   // U+1E80
                                    "AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"        // U+1EA0
                                    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOo"        // U+1EC0
                                    "OoOoUuUuUuUuUuUuUuYyYyYyYy\?\?\?\?\?\?"; // U+1EE0

static_assert(sizeof kLatinExtended - 1 == 0x250 - 0x100);
static_assert(sizeof kLatinAdditional - 1 == 0x100);

} // namespace

std::uint8_t Cp1252FromCodePoint(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<std::uint8_t>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c && c != 0)
      return static_cast<std::uint8_t>(0x80 + i);
  if (c >= 0x100 && c < 0x250)
    return static_cast<std::uint8_t>(kLatinExtended[c - 0x100]);
  if (c >= 0x1E00 && c < 0x1F00)
    return static_cast<std::uint8_t>(kLatinAdditional[c - 0x1E00]);
  return '?';
}

std::string Cp1252Bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t c : DecodeUtf8(utf8))
    out.push_back(static_cast<char>(Cp1252FromCodePoint(c)));
  return out;
}

char32_t Cp1252ToCodePoint(std::uint8_t b) {
  if (b >= 0x80 && b <= 0x9F)
    return kHigh[b - 0x80];
  return b;
}

} // namespace fakturon
