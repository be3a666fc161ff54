#pragma once
// Reading back what the renderer drew: the text, rules and rectangles of a page's content
// stream in millimetres from the top-left corner.

#include <string>
#include <string_view>
#include <vector>

namespace fakturon::test {

struct TextRun {
  std::string font; // resource name: F1 regular, F2 bold
  double size = 0;  // points
  double x = 0;     // millimetres from the left edge
  double y = 0;     // baseline, millimetres from the top edge
  std::string text; // UTF-8
};

struct RuleOp {
  double width = 0; // millimetres
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct RectOp {
  double x = 0, y = 0, w = 0, h = 0; // top-left corner and size in millimetres
};

std::vector<TextRun> TextRuns(std::string_view content);
std::vector<RuleOp> Rules(std::string_view content);
std::vector<RectOp> Rects(std::string_view content);

// Runs whose text is exactly `text`, or which contain it.
std::vector<TextRun> RunsWithText(const std::vector<TextRun>& runs, std::string_view text);
std::vector<TextRun> RunsContaining(const std::vector<TextRun>& runs, std::string_view text);
// All texts of the runs, one per line, for failure messages.
std::string Dump(const std::vector<TextRun>& runs);

// The bytes of the PDF literal string at the start of s ("(" ... ")"), escapes resolved.
std::string PdfLiteral(std::string_view s);

// Windows-1252 bytes as UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

} // namespace fakturon::test
