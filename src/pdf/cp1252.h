#pragma once
// The one Windows code page 1252 encoder of page text. Measuring (TPdfFont::TextWidth) and
// drawing (TextLiteral) both go through it, so a string always measures as it is drawn.
// Every character (code point) becomes exactly one byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace fakturon {

// The code page byte of a character: the byte itself where the code page has the character,
// the base letter for an accented Latin letter the code page lacks (e.g. "ő" gives "o",
// "Ł" gives "L"), "?" for anything else.
std::uint8_t Cp1252FromCodePoint(char32_t c);

// The bytes of UTF-8 text, one per character (invalid UTF-8 bytes become "?").
std::string Cp1252Bytes(std::string_view utf8);

// The character of a code page byte, or 0 for the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D). Byte 0 gives 0 as well.
char32_t Cp1252ToCodePoint(std::uint8_t b);

} // namespace fakturon
