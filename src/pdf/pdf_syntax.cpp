/*
 * Encodes numbers, page coordinates and strings for the PDF and XMP output; each function only
 * builds a new string from its argument.
 */
#include "pdf/pdf_syntax.h"

#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex16(std::string& out, char16_t u) {
  // Four digits, high nibble first: U+00E4 gives "00E4".
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(u >> shift) & 0xF]);
}

} // namespace

std::string FmtNum(double x) {
  return FormatInvariant(x, 0, 3);
}

std::string FmtMm(double mm) {
  // Example: 10 mm is 28.3464… points, written "28.346".
  return FmtNum(mm * 72 / 25.4);
}

double PdfY(double mm) {
  // Flips the axis: 0 mm gives 841.89, the top edge, and 297 mm gives about 0.
  return kPdfPageHeight - mm * 72 / 25.4;
}

std::string HexText(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::string out = "<FEFF";
  out.reserve(6 + 4 * units.size());
  for (char16_t u : units)
    AppendHex16(out, u);
  out.push_back('>');
  return out;
}

std::string AsciiLiteral(std::string_view utf8) {
  std::string out = "(";
  for (char16_t u : Utf8ToUtf16(utf8)) {
    if (u == '(' || u == ')' || u == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(u));
    } else if (u < 0x20 || u > 0x7E) {
      // Applies to each code unit, so "ä" gives one "_" and a character above U+FFFF, being a
      // surrogate pair, gives two.
      out.push_back('_');
    } else {
      out.push_back(static_cast<char>(u));
    }
  }
  out.push_back(')');
  return out;
}

std::string XmpEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

std::string PdfName(std::string_view s) {
  constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    // Works on UTF-8 bytes: "ä" (C3 A4) gives "#C3#A4", a space gives "#20" and "#" itself gives
    // "#23".
    if (b < 0x21 || b > 0x7E || kDelimiters.find(ch) != std::string_view::npos) {
      out.push_back('#');
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

} // namespace fakturon
