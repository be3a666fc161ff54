/*
 * Trims, compares, replaces and splits text, and converts between UTF-8, UTF-16, UTF-32 and
 * Windows-1252. DecodeOne is the shared UTF-8 decoder: it turns each invalid byte into U+FFFD and
 * moves on by one byte, so every decoding loop makes progress and never reads past the end.
 * AppendUtf8 is the shared encoder and replaces surrogates and values above U+10FFFF, so its
 * output is always valid UTF-8. Case handling is ASCII-only except in UnicodeUpper.
 */
#include "base/text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace fakturon {

// Every byte up to 32 counts as blank, control characters included; bytes from 0x80 stay, so a
// UTF-8 character at either end is never cut.
std::string_view TrimView(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32)
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
    --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) {
  return std::string(TrimView(s));
}

std::string TrimKeepFinalLineBreak(std::string_view s) {
  const std::string_view t = TrimView(s);
  std::string r(t);
  // The tail is the part cut off the end; one '\n' is kept when any line break was in it, e.g. "
  // ab \r\n " gives "ab\n". Blank input gives an empty string with no line break.
  if (!t.empty()) {
    const std::string_view tail =
        s.substr(static_cast<std::size_t>(t.data() - s.data()) + t.size());
    if (tail.find('\n') != std::string_view::npos)
      r.push_back('\n');
  }
  return r;
}

bool IsBlank(std::string_view s) {
  return TrimView(s).empty();
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 32);
  return r;
}

std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return r;
}

static char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  return true;
}

// An empty needle is always found, since find("") returns 0.
bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
  return AsciiLower(haystack).find(AsciiLower(needle)) != std::string::npos;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty())
    return std::string(s);
  std::string r;
  r.reserve(s.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos)
      break;
    r.append(s.substr(pos, hit - pos));
    r.append(to);
    pos = hit + from.size();
  }
  r.append(s.substr(pos));
  return r;
}

// Positions found in the lowered copy are valid in s because ASCII lowering never changes the
// length.
std::string ReplaceAllNoCase(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty())
    return std::string(s);
  const std::string ls = AsciiLower(s), lf = AsciiLower(from);
  std::string r;
  r.reserve(s.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = ls.find(lf, pos);
    if (hit == std::string::npos)
      break;
    r.append(s.substr(pos, hit - pos));
    r.append(to);
    pos = hit + from.size();
  }
  r.append(s.substr(pos));
  return r;
}

// Always at least one part: "" gives [""], and "a,,b" gives "a", "" and "b", so n separators give
// n + 1 parts.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = s.find(sep, pos);
    if (hit == std::string_view::npos) {
      parts.emplace_back(s.substr(pos));
      return parts;
    }
    parts.emplace_back(s.substr(pos, hit - pos));
    pos = hit + 1;
  }
}

namespace {

// Decodes one code point at s[i]; advances i. Invalid sequences give U+FFFD and advance one
// byte, so that the caller always makes progress.
char32_t DecodeOne(std::string_view s, std::size_t& i, bool* ok = nullptr) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto fail = [&]() {
    if (ok)
      *ok = false;
    ++i;
    return char32_t{0xFFFD};
  };
  if (ok)
    *ok = true;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  // 0xC0 and 0xC1 can only begin overlong two-byte forms, and bytes above 0xF4 would start values
  // past U+10FFFF, so these lead bytes fail at once.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return fail();
  }
  // A sequence cut short by the end of the string fails here, before any byte beyond it is read.
  if (i + len > s.size())
    return fail();
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80)
      return fail();
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values above U+10FFFF are invalid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return fail();
  i += len;
  return cp;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF become U+FFFD, so no caller can produce invalid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();)
    r.push_back(DecodeOne(s, i));
  return r;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char32_t c : s)
    AppendUtf8(r, c);
  return r;
}

std::size_t FindInvalidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // ASCII bytes skip the decoder; only lead bytes from 0x80 up are checked.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool ok;
    DecodeOne(s, i, &ok);
    if (!ok)
      return start;
  }
  return std::string_view::npos;
}

std::string SanitizeUtf8(std::string_view s) {
  // Valid text is returned as it is; otherwise each invalid byte becomes one U+FFFD.
  if (FindInvalidUtf8(s) == std::string_view::npos)
    return std::string(s);
  return EncodeUtf8(DecodeUtf8(s));
}

std::optional<std::string> Windows1252ToUtf8(std::string_view s) {
  // The characters of the bytes 0x80 to 0x9F; 0 where the code page defines none. Every other
  // byte is the character of the same number.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
  };
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (const char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    const char32_t c = b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : b;
    // Bytes the code page leaves undefined make the whole conversion fail. A zero byte maps to
    // U+0000 and is kept, which is why b is checked too.
    if (c == 0 && b != 0)
      return std::nullopt;
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = DecodeOne(s, i);
    // A code point above the BMP becomes a surrogate pair, e.g. U+1F600: 0xF600 after the
    // subtraction, high 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      r.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      r.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      r.push_back(static_cast<char16_t>(cp));
    }
  }
  return r;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // Only a high surrogate followed by a low one is joined; a lone surrogate reaches AppendUtf8
    // and becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(r, c);
  }
  return r;
}

std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  // Counts UTF-16 code units: two for code points from U+10000, and one for each invalid byte,
  // since that becomes U+FFFD.
  for (std::size_t i = 0; i < s.size();)
    n += DecodeOne(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string Utf16Left(std::string_view s, std::size_t n) {
  std::size_t units = 0, i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    const std::size_t w = DecodeOne(s, next) >= 0x10000 ? 2 : 1;
    // Stops before a code point that would pass n units, so a surrogate pair is never split and
    // the result is a UTF-8 prefix of s.
    if (units + w > n)
      break;
    units += w;
    i = next;
  }
  return std::string(s.substr(0, i));
}

char32_t UnicodeUpper(char32_t c) {
  // glibc's C.UTF-8 locale carries the full Unicode case tables.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c < 0x80)
    return (c >= U'a' && c <= U'z') ? c - 32 : c;
  if (loc)
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
  // Only à to þ, less ÷ (0xF7), move down by 0x20; ÿ and everything else stay unchanged.
  return (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c; // Latin-1 without the locale
}

std::string UnicodeUpper(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();)
    AppendUtf8(r, UnicodeUpper(DecodeOne(s, i)));
  return r;
}

std::string Utf8LeftBytes(std::string_view s, std::size_t n) {
  if (s.size() <= n)
    return std::string(s);
  // s has more than n bytes here, so s[cut] exists. Going back while it is a continuation byte
  // keeps the character that starts before cut out of the result, which never has more than n
  // bytes.
  std::size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
    --cut; // s[cut] would continue the character before it
  return std::string(s.substr(0, cut));
}

} // namespace fakturon
