#pragma once
// Number and string encodings of the PDF syntax that the document and the file writer share.
// All results are printable ASCII.

#include <string>
#include <string_view>

namespace fakturon {

// A4 portrait in points.
inline constexpr double kPdfPageWidth = 595.28;
inline constexpr double kPdfPageHeight = 841.89;

// A number with at most three decimals, no trailing zeros and "." as separator
// (pattern "0.###"): 595.28, 7, 6.5, 0.098.
std::string FmtNum(double x);
// Millimetres converted to points, then FmtNum.
std::string FmtMm(double mm);
// The PDF y coordinate (points from the bottom) of y millimetres from the top of the page.
double PdfY(double mm);

// <FEFF...>: the text as UTF-16BE with byte-order mark in uppercase hexadecimal digits.
std::string HexText(std::string_view utf8);
// A literal string of ASCII only: each UTF-16 code unit outside 0x20..0x7E becomes "_".
std::string AsciiLiteral(std::string_view utf8);
// "&", "<" and ">" as XML entities (quotes unchanged).
std::string XmpEscape(std::string_view s);
// A PDF name without its "/": characters outside "!" to "~", "#" and the delimiters
// ()<>[]{}/% are written as #xx of their UTF-8 bytes, so any text gives a valid name.
std::string PdfName(std::string_view s);

} // namespace fakturon
