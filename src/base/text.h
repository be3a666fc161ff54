#pragma once
// UTF-8 text helpers shared by every part of the system. Text is UTF-8 in std::string;
// where the system counts characters it counts UTF-16 code units (or, for page text, code
// points), always through these helpers and never by bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakturon {

// Removes characters with a code of 32 or below at both ends.
std::string Trim(std::string_view s);
std::string_view TrimView(std::string_view s);
// Trim, but a line feed among the characters removed at the end is kept as the text's last
// character: a block of lines that ended in a line break still does.
std::string TrimKeepFinalLineBreak(std::string_view s);
// True when nothing but characters with a code of 32 or below is in s.
bool IsBlank(std::string_view s);

std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);
// Comparison that treats A-Z as a-z and nothing else.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view haystack, std::string_view needle);
// Full Unicode upper-casing (umlauts included; ß stays ß as a single character).
std::string UnicodeUpper(std::string_view s);
char32_t UnicodeUpper(char32_t c);

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
// Replaces every occurrence of `from` (ASCII letter case ignored) by `to`.
std::string ReplaceAllNoCase(std::string_view s, std::string_view from, std::string_view to);
std::vector<std::string> Split(std::string_view s, char sep);

// Decoding: invalid UTF-8 bytes each decode to U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t cp);
// Replaces every invalid UTF-8 sequence by U+FFFD; valid text is returned unchanged.
std::string SanitizeUtf8(std::string_view s);
// Position of the first invalid byte, or npos when s is valid UTF-8.
std::size_t FindInvalidUtf8(std::string_view s);

// Text in Windows code page 1252 as UTF-8; nullopt when it holds one of the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<std::string> Windows1252ToUtf8(std::string_view s);

std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// Length in UTF-16 code units.
std::size_t Utf16Length(std::string_view s);
// The first n UTF-16 code units (a surrogate pair cut in half is dropped).
std::string Utf16Left(std::string_view s, std::size_t n);
// The longest start of s that has at most n bytes and ends on a whole character.
std::string Utf8LeftBytes(std::string_view s, std::size_t n);

} // namespace fakturon
