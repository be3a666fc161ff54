#pragma once
// The state of a TPdfDocument, shared by the drawing code and the file writer.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdf/pdf_document.h"
#include "pdf/pdf_syntax.h"

namespace fakturon {

struct TPdfDocument::Impl {
  std::vector<std::unique_ptr<TPdfFont>> FFonts; // in registration order
  // Fallback faces drawn with (FB1, FB2, ...), in the order first drawn, and by face.
  std::vector<std::unique_ptr<TPdfFont>> FFallbackFonts;
  std::map<const TFontFace*, TPdfFont*> FFallbackByFace;
  std::set<char32_t> FMissing;              // characters drawn as a replacement
  std::vector<std::string> FPages;          // content text of each page
  std::vector<TPdfAttachment> FAttachments; // in the order added
  int FCur = -1;                            // index of the current page, -1 for none
  TPdfFont* FFont = nullptr;                // current font, not owned
  double FFontSize = 0;                     // points
  std::string FIccFile;
  std::string FSavedDate;            // creation date of the last save
  double FPageWidth = kPdfPageWidth; // points
  double FPageHeight = kPdfPageHeight;
};

} // namespace fakturon
