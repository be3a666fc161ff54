#pragma once
// The system's own small PDF library: an in-memory A4 document with pages, TrueType fonts and
// embedded files, saved as a PDF/A-3b file. Coordinates are millimetres from
// the top-left corner, y downwards, text placed by its baseline; font sizes are points. Texts
// passed in are UTF-8; page text is Unicode: every character that the font or an installed
// fallback face has is drawn (see TPdfFont), and a text extractor gives it back.
//
// Drawing needs a page: every drawing operation before the first NewPage throws
// Error("Keine Seite angelegt") (no page is opened implicitly, as that would also reset the
// font). TextWidth and WrapText need a font like TextOut and throw Error("Keine Schrift
// gesetzt") without one.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/files.h"
#include "pdf/pdf_font.h"

namespace fakturon {

// A rectangle of the page: top-left corner and size in millimetres.
struct TPdfRect {
  double X = 0, Y = 0, W = 0, H = 0;
};

struct TPdfAttachment {
  std::string FileName;     // shown in the PDF (name tree key, /F and /UF)
  std::string MimeType;     // becomes the stream's /Subtype
  std::string Description;  // /Desc
  std::string Relationship; // /AFRelationship, e.g. "Alternative", "Source", "Supplement"
  // The file's bytes: Owned, or bytes the caller keeps alive until the document is saved.
  std::span<const std::uint8_t> Data;
  Bytes Owned;
  int ObjStream = 0; // assigned while saving
  int ObjSpec = 0;
};

// The parts of a PDF's file ID other than its file name.
struct TPdfIdSource {
  std::string Date;  // the creation date as written, D:...
  std::string Title; // the document title
};

// Gives bytes of SaveToBytes the file ID they would have had if saved for fileName: the ID is
// the only part of the file that depends on the name, and it keeps its length.
void SetPdfFileName(Bytes& pdf, const TPdfIdSource& source, const std::string& fileName);

class TPdfDocument {
public:
  // iccFile: the ICC profile of the PDF/A output intent; empty (the default) for the sRGB
  // profile compiled into the program, which needs no file at all.
  explicit TPdfDocument(std::string iccFile = std::string());
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // Registers a new font (resource name F1, F2, ...); errors of the font propagate.
  TPdfFont* AddFont(const std::string& face, bool bold);
  void AddAttachment(const std::string& fileName, const std::string& mime,
                     const std::string& description, const std::string& relationship, Bytes data);
  // The same without a copy: the bytes must stay alive and unchanged until the document has
  // been saved for the last time. Large embedded documents are not held twice.
  void AddAttachmentRef(const std::string& fileName, const std::string& mime,
                        const std::string& description, const std::string& relationship,
                        std::span<const std::uint8_t> data);

  void NewPage();
  int PageCount() const;
  // Makes an existing page (0-based) current again; throws Error for a page that does not exist.
  void SelectPage(int index);

  void SetFont(TPdfFont* font, double size);
  void SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);       // fill and text
  void SetStrokeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b); // lines
  // Throws Error("Keine Schrift gesetzt") without a current font; appends nothing for "".
  // Characters the font lacks are drawn with a fallback face, registered as a font of the
  // document (FB1, FB2, ...) when first drawn; characters no installed face has are drawn as
  // a replacement and listed by MissingCharacters.
  void TextOut(double x, double y, std::string_view s);
  void TextRight(double xRight, double y, std::string_view s);
  void TextCenter(double xCenter, double y, std::string_view s);
  void Line(double x1, double y1, double x2, double y2, double width);
  void FillRect(double x, double y, double w, double h);
  // The rectangles as one path, filled once: a shape made of many adjacent rectangles (a QR
  // code) shows no seams where they meet. Appends nothing for an empty list.
  void FillRects(std::span<const TPdfRect> rects);

  // Width in millimetres in the current font and size: the advances of the glyphs TextOut
  // draws, from whichever face each character comes.
  double TextWidth(std::string_view s) const;
  // Lines no wider than maxWidth, broken at spaces; a word wider than a line is cut into the
  // longest fragments that fit (at least one character each, so a maxWidth of 0 or below
  // gives one character per line). Never an empty list.
  std::vector<std::string> WrapText(std::string_view s, double maxWidth) const;

  // The content-stream text of a page (0-based), as drawn so far; throws Error like SelectPage.
  // Text is shown as hexadecimal strings of 2-byte glyph numbers of the font set before.
  const std::string& PageContent(int index) const;
  // The text that glyphs of the font with this resource name give back (U+FFFD for a glyph not
  // drawn so far), as the PDF's character map tells a text extractor.
  std::string ShownText(std::string_view resName, std::span<const std::uint16_t> glyphs) const;
  // The characters that no installed face has, drawn as a replacement so far, in code order.
  std::vector<char32_t> MissingCharacters() const;

  // Builds the whole PDF/A-3b file in memory, as it is to be saved at fileName (the name enters
  // the file ID); WriteFileAtomic writes it. Adds an empty page first when there is none. The
  // dates are those of SOURCE_DATE_EPOCH (seconds since 1970, written with offset +00:00) when
  // the environment sets it, so that two saves give identical bytes; else the current local
  // time. Throws Error("ICC-Profil nicht gefunden: " + path) when a given ICC file is missing.
  Bytes SaveToBytes(const std::string& fileName);
  // What the file ID of the last SaveToBytes was made of besides the file name: the saved bytes
  // can be given another name with SetPdfFileName without saving again.
  TPdfIdSource IdSource() const;

  // Compact output: each font is embedded as the subset of the glyphs it draws (the document's
  // own fonts also keep those of Western European text, so that most documents share one
  // subset, made once per process), with their glyph numbers, named "ABCDEF+" and its base
  // font name with a tag derived from the subset. A font that cannot be subset is embedded
  // whole. By default the whole font files are embedded.
  bool SubsetFonts = false;

  std::string Title, Author, Subject, Creator, Producer, Keywords;
  bool FacturX = false;
  std::string FacturXFileName, FacturXConformance, FacturXDocType;

private:
  struct Impl; // the document's state, shared by the drawing code and the file writer
  friend class PdfFileWriter; // pdf_writer.cpp
  std::string& CurrentPage(); // throws Error("Keine Seite angelegt") before the first page
  // The document's font for a fallback face: one of its own fonts with the same file, else a
  // font registered when first drawn with.
  TPdfFont* FallbackFont(const std::shared_ptr<const TFallbackFace>& face);
  void CheckPageIndex(int index) const; // throws Error unless the page exists

  std::unique_ptr<Impl> FImpl;
};

} // namespace fakturon
