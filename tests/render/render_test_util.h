#pragma once
// Reading back what the renderer drew: the text, rules and rectangles of a page's content
// stream in millimetres from the top-left corner.

#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_document.h"

namespace fakturon::test {

struct TextRun {
  std::string font; // resource name of the first font: F1 regular, F2 bold
  double size = 0;  // points
  double x = 0;     // millimetres from the left edge
  double y = 0;     // baseline, millimetres from the top edge
  std::string text; // UTF-8, of every font of the text object (fallback faces included)
};

struct RuleOp {
  double width = 0; // millimetres
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct RectOp {
  double x = 0, y = 0, w = 0, h = 0; // top-left corner and size in millimetres
};

// The text objects of a page of the document, or of content text drawn in it, their glyphs
// read back as text through the document's fonts.
std::vector<TextRun> TextRuns(const TPdfDocument& doc, int page);
std::vector<TextRun> TextRuns(const TPdfDocument& doc, std::string_view content);
std::vector<RuleOp> Rules(std::string_view content);
std::vector<RectOp> Rects(std::string_view content);
// The rectangles of paths that are filled as a whole (TPdfDocument::FillRects).
std::vector<RectOp> PathRects(std::string_view content);

// Runs whose text is exactly `text`, or which contain it.
std::vector<TextRun> RunsWithText(const std::vector<TextRun>& runs, std::string_view text);
std::vector<TextRun> RunsContaining(const std::vector<TextRun>& runs, std::string_view text);
// All texts of the runs, one per line, for failure messages.
std::string Dump(const std::vector<TextRun>& runs);

// The bytes of the PDF literal string at the start of s ("(" ... ")"), escapes resolved.
std::string PdfLiteral(std::string_view s);

// The hexadecimal glyph numbers that show the text in the document's font with this resource
// name, as far as the document has drawn its characters; "?" for each character not drawn yet.
std::string GlyphHex(const TPdfDocument& doc, std::string_view resName, std::string_view text);

} // namespace fakturon::test
