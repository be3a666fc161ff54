/*
 * Reads the text, line and rectangle operators of a page content stream back into values a test
 * can check. ContentLines splits the stream, and each parser takes only lines of one fixed
 * operator shape and skips all others. Positions turn from points measured up from the page bottom
 * into millimetres measured down from the top. Run text comes from the document's ShownText, and
 * GlyphHex goes from text back to glyph hex.
 */
#include "render_test_util.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/text.h"

namespace fakturon::test {

namespace {

// Page height in points; MmY subtracts from it so y counts down from the top edge.
constexpr double kPageHeight = 841.89;
// 72 points per inch: 72 pt gives 25.4 mm. Also used for widths and heights, which need no flip.
double MmX(double pt) {
  return pt * 25.4 / 72;
}
// y=0, the page bottom, gives about 297 mm; y=841.89 gives 0.
double MmY(double pt) {
  return (kPageHeight - pt) * 25.4 / 72;
}

// Views point into content, which must outlive them. A final newline adds no empty line; two
// newlines in a row give one.
std::vector<std::string_view> ContentLines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    if (nl == std::string_view::npos)
      nl = content.size();
    lines.push_back(content.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// strtod turns a non-numeric token into 0 rather than skipping it, so callers check the count.
std::vector<double> Numbers(std::string_view s) {
  std::vector<double> r;
  std::istringstream in{std::string(s)};
  std::string tok;
  while (in >> tok)
    r.push_back(std::strtod(tok.c_str(), nullptr));
  return r;
}

// The bytes of a PDF literal string starting at s[0] == '('; pos ends after ')'.
std::string Literal(std::string_view s, std::size_t& pos) {
  std::string out;
  pos = 1;
  while (pos < s.size() && s[pos] != ')') {
    char c = s[pos++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // Up to three octal digits make one byte; any other escaped character is kept as itself.
    if (pos < s.size() && s[pos] >= '0' && s[pos] <= '7') {
      int v = 0;
      for (int i = 0; i < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++i)
        v = v * 8 + (s[pos++] - '0');
      out.push_back(static_cast<char>(v));
    } else if (pos < s.size()) {
      out.push_back(s[pos++]);
    }
  }
  // Steps over the closing parenthesis.
  ++pos;
  return out;
}

} // namespace

std::string PdfLiteral(std::string_view s) {
  std::size_t end = 0;
  return Literal(s, end);
}

// The glyph numbers of a hexadecimal string at s[0] == '<'.
std::vector<std::uint16_t> HexGlyphs(std::string_view s) {
  std::vector<std::uint16_t> glyphs;
  const std::size_t end = s.find('>');
  // Four hex digits per glyph up to '>': "<00410042>" has '>' at 9 and gives 0x0041, 0x0042;
  // digits short of four are ignored.
  for (std::size_t i = 1; i + 4 <= end; i += 4)
    glyphs.push_back(
        static_cast<std::uint16_t>(std::stoul(std::string(s.substr(i, 4)), nullptr, 16)));
  return glyphs;
}

std::vector<TextRun> TextRuns(const TPdfDocument& doc, int page) {
  return TextRuns(doc, doc.PageContent(page));
}

std::vector<TextRun> TextRuns(const TPdfDocument& doc, std::string_view content) {
  std::vector<TextRun> runs;
  for (std::string_view line : ContentLines(content)) {
    // BT /F1 9 Tf x y Td <glyphs> Tj [/FB1 9 Tf <glyphs> Tj]... ET
    if (line.substr(0, 4) != "BT /")
      continue;
    const std::size_t tf = line.find(" Tf ");
    const std::size_t td = line.find(" Td <");
    if (tf == std::string_view::npos || td == std::string_view::npos)
      continue;
    TextRun r;
    const std::string_view fontAndSize = line.substr(4, tf - 4);
    const std::size_t blank = fontAndSize.find(' ');
    r.font = std::string(fontAndSize.substr(0, blank));
    r.size = std::strtod(std::string(fontAndSize.substr(blank + 1)).c_str(), nullptr);
    // Exactly x and y must sit between Tf and Td, or the line is dropped.
    const std::vector<double> xy = Numbers(line.substr(tf + 4, td - tf - 4));
    if (xy.size() != 2)
      continue;
    r.x = MmX(xy[0]);
    r.y = MmY(xy[1]);
    // Font of the current segment; the run keeps the first font and size while its text joins
    // every segment.
    std::string font = r.font;
    std::size_t pos = td + 4;
    while (pos < line.size() && line[pos] == '<') {
      r.text += doc.ShownText(font, HexGlyphs(line.substr(pos)));
      // After "> Tj ", a '/' starts a font switch and anything else, such as ET, ends the run.
      pos = line.find("> Tj ", pos) + 5;
      if (line.substr(pos, 1) != "/")
        break;
      const std::size_t space = line.find(' ', pos);
      font = std::string(line.substr(pos + 1, space - pos - 1));
      pos = line.find(" Tf <", pos) + 4;
    }
    runs.push_back(std::move(r));
  }
  return runs;
}

std::string GlyphHex(const TPdfDocument& doc, std::string_view resName, std::string_view text) {
  std::vector<std::uint16_t> all;
  // Decodes every glyph number at once, so a character's position in the result is its glyph
  // number.
  for (unsigned g = 0; g < 0x10000; ++g)
    all.push_back(static_cast<std::uint16_t>(g));
  const std::u32string shown = DecodeUtf8(doc.ShownText(resName, all)); // one per glyph
  std::string hex;
  for (char32_t c : DecodeUtf8(text)) {
    // The replacement character is never looked up, so it and any character without a glyph become
    // '?'; the first matching glyph wins, e.g. index 0x24 gives "0024".
    const std::size_t g = c == 0xFFFD ? std::u32string::npos : shown.find(c);
    if (g == std::u32string::npos) {
      hex += '?';
      continue;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(g & 0xFFFF));
    hex += digits;
  }
  return hex;
}

std::vector<RuleOp> Rules(std::string_view content) {
  std::vector<RuleOp> rules;
  for (std::string_view line : ContentLines(content)) {
    // w0 w x1 y1 m x2 y2 l S
    if (line.size() < 4 || line.substr(line.size() - 4) != " l S")
      continue;
    std::string s(line);
    // Dropping the w and m operators leaves five numbers: width, x1, y1, x2, y2.
    for (const char* op : {" w ", " m "})
      s = ReplaceAll(s, op, " ");
    const std::vector<double> n = Numbers(s.substr(0, s.size() - 4));
    if (n.size() != 5)
      continue;
    // The width only scales; x values scale and y values flip.
    rules.push_back({MmX(n[0]), MmX(n[1]), MmY(n[2]), MmX(n[3]), MmY(n[4])});
  }
  return rules;
}

std::vector<RectOp> Rects(std::string_view content) {
  std::vector<RectOp> rects;
  for (std::string_view line : ContentLines(content)) {
    // x y(bottom) w h re f
    if (line.size() < 5 || line.substr(line.size() - 5) != " re f")
      continue;
    const std::vector<double> n = Numbers(line.substr(0, line.size() - 5));
    if (n.size() != 4)
      continue;
    // Stores the top edge from the page top: bottom 0 and height 72 pt give 297.0 − 25.4 = 271.6
    // mm.
    rects.push_back({MmX(n[0]), MmY(n[1]) - MmX(n[3]), MmX(n[2]), MmX(n[3])});
  }
  return rects;
}

std::vector<RectOp> PathRects(std::string_view content) {
  std::vector<RectOp> rects;
  for (std::string_view line : ContentLines(content)) {
    // x y(bottom) w h re, one rectangle of a path filled by a later "f"
    if (line.size() < 3 || line.substr(line.size() - 3) != " re")
      continue;
    const std::vector<double> n = Numbers(line.substr(0, line.size() - 3));
    if (n.size() != 4)
      continue;
    rects.push_back({MmX(n[0]), MmY(n[1]) - MmX(n[3]), MmX(n[2]), MmX(n[3])});
  }
  return rects;
}

std::vector<TextRun> RunsWithText(const std::vector<TextRun>& runs, std::string_view text) {
  std::vector<TextRun> r;
  for (const TextRun& run : runs)
    if (run.text == text)
      r.push_back(run);
  return r;
}

// An empty text matches every run.
std::vector<TextRun> RunsContaining(const std::vector<TextRun>& runs, std::string_view text) {
  std::vector<TextRun> r;
  for (const TextRun& run : runs)
    if (run.text.find(text) != std::string::npos)
      r.push_back(run);
  return r;
}

// One line per run, with position in millimetres.
std::string Dump(const std::vector<TextRun>& runs) {
  std::ostringstream out;
  for (const TextRun& r : runs)
    out << r.font << " " << r.size << " (" << r.x << ", " << r.y << ") " << r.text << "\n";
  return out.str();
}

} // namespace fakturon::test
