/*
 * Builds a PDF document's page content as text, one string of content-stream operators per page,
 * and keeps the fonts, attachments and replaced characters the text needs. NewPage must come
 * before drawing. NewPage and SelectPage both clear the font, so SetFont must follow either one.
 * TextOut maps each character to a glyph of the current font or of an installed fallback face and
 * writes glyph numbers as hex strings. It records per font the glyphs shown and their text, which
 * ShownText reads back.
 */
#include "pdf/pdf_document.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"
#include "pdf/pdf_document_impl.h"
#include "pdf/pdf_syntax.h"

namespace fakturon {
namespace {

// Thrown by TextOut, TextWidth and WrapText while no font is set.
constexpr const char* kNoFont = "Keine Schrift gesetzt";
// Thrown by CurrentPage, and so by every drawing call, while no page is current.
constexpr const char* kNoPage = "Keine Seite angelegt";

#if defined(__clang__)
constexpr const char* kToolchain = "Clang";
#elif defined(__GNUC__)
constexpr const char* kToolchain = "GCC";
#elif defined(_MSC_VER)
constexpr const char* kToolchain = "MSVC";
#else
constexpr const char* kToolchain = "C++";
#endif

// Each 0–255 component becomes a fraction for rg or RG; for example, 51 gives the value 0.2.
std::string Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return FmtNum(r / 255.0) + " " + FmtNum(g / 255.0) + " " + FmtNum(b / 255.0);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes four uppercase hex digits, most significant first, for a two-byte code in a hex string;
// glyph 300 gives "012C".
void AppendGlyph(std::string& out, std::uint16_t glyph) {
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(kHexDigits[(glyph >> shift) & 0xF]);
}

} // namespace

TPdfDocument::TPdfDocument(std::string iccFile) : FImpl(std::make_unique<Impl>()) {
  FImpl->FIccFile = std::move(iccFile);
  Creator = "Pdfkern";
  Producer = std::string("Pdfkern (") + kToolchain + ")";
  FacturXFileName = "factur-x.xml";
  FacturXConformance = "EN 16931";
  FacturXDocType = "INVOICE";
}

TPdfDocument::~TPdfDocument() = default;

// Resource names follow creation order: F1, F2 and so on. The returned pointer stays valid as the
// vector grows, because only the unique_ptrs move.
TPdfFont* TPdfDocument::AddFont(const std::string& face, bool bold) {
  std::string name = "F";
  name += std::to_string(FImpl->FFonts.size() + 1);
  auto font = std::make_unique<TPdfFont>(face, bold, std::move(name));
  FImpl->FFonts.push_back(std::move(font));
  return FImpl->FFonts.back().get();
}

void TPdfDocument::AddAttachment(const std::string& fileName, const std::string& mime,
                                 const std::string& description, const std::string& relationship,
                                 Bytes data) {
  TPdfAttachment& a = FImpl->FAttachments.emplace_back();
  a.FileName = fileName;
  a.MimeType = mime;
  a.Description = description;
  a.Relationship = relationship;
  a.Owned = std::move(data);
  a.Data = a.Owned; // a moved vector keeps its buffer, so the view stays valid
}

void TPdfDocument::AddAttachmentRef(const std::string& fileName, const std::string& mime,
                                    const std::string& description, const std::string& relationship,
                                    std::span<const std::uint8_t> data) {
  TPdfAttachment& a = FImpl->FAttachments.emplace_back();
  a.FileName = fileName;
  a.MimeType = mime;
  a.Description = description;
  a.Relationship = relationship;
  // Only a view is kept, so the caller's bytes must outlive every use of this attachment.
  a.Data = data;
}

void TPdfDocument::NewPage() {
  // The page before is complete as a rule: its text keeps no spare room.
  if (!FImpl->FPages.empty())
    FImpl->FPages.back().shrink_to_fit();
  FImpl->FPages.emplace_back();
  FImpl->FCur = static_cast<int>(FImpl->FPages.size()) - 1;
  FImpl->FFont = nullptr;
}

int TPdfDocument::PageCount() const {
  return static_cast<int>(FImpl->FPages.size());
}

void TPdfDocument::CheckPageIndex(int index) const {
  // The message counts pages from 1: index 2 in a two-page document reports page 3 of 2.
  if (index < 0 || index >= PageCount())
    throw Error(fmt::format("Seite {} ist nicht vorhanden (Seiten im Dokument: {}).", index + 1,
                            PageCount()));
}

void TPdfDocument::SelectPage(int index) {
  CheckPageIndex(index);
  FImpl->FCur = index;
  FImpl->FFont = nullptr;
}

const std::string& TPdfDocument::PageContent(int index) const {
  CheckPageIndex(index);
  return FImpl->FPages[static_cast<std::size_t>(index)];
}

std::string& TPdfDocument::CurrentPage() {
  if (FImpl->FCur < 0)
    throw Error(kNoPage);
  return FImpl->FPages[static_cast<std::size_t>(FImpl->FCur)];
}

// The font and size are only remembered here; TextOut writes the Tf operator for each run.
void TPdfDocument::SetFont(TPdfFont* font, double size) {
  FImpl->FFont = font;
  FImpl->FFontSize = size;
}

void TPdfDocument::SetColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // rg sets the fill colour, which text and FillRect use; RG sets the stroke colour, which Line
  // uses.
  CurrentPage() += Rgb(r, g, b) + " rg\n";
}

void TPdfDocument::SetStrokeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  CurrentPage() += Rgb(r, g, b) + " RG\n";
}

TPdfFont* TPdfDocument::FallbackFont(const std::shared_ptr<const TFallbackFace>& face) {
  // On the first sight of a face, the reference inserts an empty entry, so the search below runs
  // once per face and its result is kept. The key is the face object's address.
  TPdfFont*& font = FImpl->FFallbackByFace[face->Face.get()];
  // A face that is one of the document's own fonts (the regular face standing in for the bold
  // one, say) is embedded once.
  for (const auto& own : FImpl->FFonts)
    if (!font && &own->Face() == face->Face.get())
      font = own.get();
  if (!font) {
    // Fallback fonts are named FB1, FB2 and so on, apart from the F names of AddFont.
    const std::string name = "FB" + std::to_string(FImpl->FFallbackFonts.size() + 1);
    FImpl->FFallbackFonts.push_back(std::make_unique<TPdfFont>(face, name));
    font = FImpl->FFallbackFonts.back().get();
  }
  return font;
}

void TPdfDocument::TextOut(double x, double y, std::string_view s) {
  // The font is checked before the empty test, so even an empty string throws while no font is
  // set.
  if (!FImpl->FFont)
    throw Error(kNoFont);
  if (s.empty())
    return;
  std::string& page = CurrentPage();
  // One text object; each run of glyphs of one face is shown in its own font, the text position
  // advancing by the widths of the glyphs shown, exactly as TextWidth measures.
  TPdfFont* const main = FImpl->FFont;
  const std::string size = FmtNum(FImpl->FFontSize);
  std::string text;
  const TPdfFont* current = nullptr;
  for (char32_t c : DecodeUtf8(s)) {
    const TPdfGlyph g = main->GlyphOf(c);
    // A replaced character is recorded for MissingCharacters whether or not it is drawn. Glyph 0
    // is skipped with no advance.
    if (g.Replaced)
      FImpl->FMissing.insert(c);
    if (g.Glyph == 0)
      continue;
    TPdfFont* font = g.Fallback ? FallbackFont(g.Fallback) : main;
    // Records the glyph and its text in the font that shows it; ShownText reads this back.
    font->MarkUsed(g.Glyph, g.Text);
    // A change of font closes the open hex string and selects the new font. Only the first run
    // gets Td, because each Tj advances the position. Two runs give "BT /F1 10 Tf x y Td <…> Tj
    // /FB1 10 Tf <…> Tj ET".
    if (font != current) {
      if (current)
        text += "> Tj /";
      else
        text += "/";
      text += font->ResName();
      text += ' ';
      text += size;
      text += current ? " Tf <" : " Tf " + FmtMm(x) + ' ' + FmtNum(PdfY(y)) + " Td <";
      current = font;
    }
    AppendGlyph(text, g.Glyph);
  }
  // When every glyph was skipped, nothing is written, not even an empty text object.
  if (!current)
    return;
  page += "BT ";
  page += text;
  page += "> Tj ET\n";
}

void TPdfDocument::TextRight(double xRight, double y, std::string_view s) {
  TextOut(xRight - TextWidth(s), y, s);
}

void TPdfDocument::TextCenter(double xCenter, double y, std::string_view s) {
  TextOut(xCenter - TextWidth(s) / 2, y, s);
}

void TPdfDocument::Line(double x1, double y1, double x2, double y2, double width) {
  CurrentPage() += FmtMm(width) + " w " + FmtMm(x1) + " " + FmtNum(PdfY(y1)) + " m " + FmtMm(x2) +
                   " " + FmtNum(PdfY(y2)) + " l S\n";
}

void TPdfDocument::FillRect(double x, double y, double w, double h) {
  CurrentPage() +=
      FmtMm(x) + " " + FmtNum(PdfY(y + h)) + " " + FmtMm(w) + " " + FmtMm(h) + " re f\n";
}

void TPdfDocument::FillRects(std::span<const TPdfRect> rects) {
  // The page is fetched before the empty test, so even an empty list throws while no page is
  // current.
  std::string& page = CurrentPage();
  if (rects.empty())
    return;
  for (const TPdfRect& r : rects)
    page +=
        FmtMm(r.X) + " " + FmtNum(PdfY(r.Y + r.H)) + " " + FmtMm(r.W) + " " + FmtMm(r.H) + " re\n";
  // All the rectangles form one path, which a single f fills.
  page += "f\n";
}

double TPdfDocument::TextWidth(std::string_view s) const {
  if (!FImpl->FFont)
    throw Error(kNoFont);
  return FImpl->FFont->TextWidth(s, FImpl->FFontSize);
}

std::vector<std::string> TPdfDocument::WrapText(std::string_view s, double maxWidth) const {
  if (!FImpl->FFont)
    throw Error(kNoFont);
  const TPdfFont& font = *FImpl->FFont;
  const double size = FImpl->FFontSize;
  // Widths are sums of whole font units, so the width of a joined or cut line is the sum of
  // its parts and equals TextWidth of that text exactly.
  auto unitsOf = [&](char32_t c) -> std::int64_t { return font.CharWidth(c); };
  auto fits = [&](std::int64_t units) { return TPdfFont::UnitsToMm(units, size) <= maxWidth; };
  auto tooWide = [&](std::int64_t units) { return TPdfFont::UnitsToMm(units, size) > maxWidth; };
  const std::int64_t spaceUnits = font.CharWidth(U' ');

  std::vector<std::string> result;
  std::u32string line;
  std::int64_t lineUnits = 0;
  // Only single spaces split words. The empty pieces from runs of spaces are dropped, so "a  b"
  // wraps as "a b".
  for (std::string_view piece : Split(s, ' ')) {
    if (piece.empty())
      continue;
    const std::u32string word = DecodeUtf8(piece);
    std::int64_t wordUnits = 0;
    for (char32_t c : word)
      wordUnits += unitsOf(c);

    // Greedy: the word joins the line with one space when the sum fits; otherwise the line is
    // closed.
    const std::int64_t candidate = line.empty() ? wordUnits : lineUnits + spaceUnits + wordUnits;
    if (fits(candidate)) {
      if (!line.empty())
        line.push_back(U' ');
      line += word;
      lineUnits = candidate;
      continue;
    }
    if (!line.empty())
      result.push_back(EncodeUtf8(line));
    if (fits(wordUnits)) {
      line = word;
      lineUnits = wordUnits;
      continue;
    }
    // A word wider than the line is cut into the longest fragments that fit, at least one
    // character each, in one pass from the front; the last fragment starts the next line.
    std::size_t start = 0;
    std::int64_t units = 0;
    // With room for three equal characters, "abcdefgh" gives the lines "abc" and "def", and "gh"
    // stays open for the next word. A first character wider than the line still forms its own
    // fragment.
    for (std::size_t i = 0; i < word.size(); ++i) {
      const std::int64_t u = unitsOf(word[i]);
      if (i > start && tooWide(units + u)) {
        result.push_back(EncodeUtf8(std::u32string_view(word).substr(start, i - start)));
        start = i;
        units = 0;
      }
      units += u;
    }
    line = word.substr(start);
    lineUnits = units;
  }
  if (!line.empty())
    result.push_back(EncodeUtf8(line));
  if (result.empty())
    result.emplace_back();
  return result;
}

std::vector<char32_t> TPdfDocument::MissingCharacters() const {
  return {FImpl->FMissing.begin(), FImpl->FMissing.end()};
}

std::string TPdfDocument::ShownText(std::string_view resName,
                                    std::span<const std::uint16_t> glyphs) const {
  const TPdfFont* font = nullptr;
  // Own fonts are searched before fallback fonts. An unknown name, or a glyph with no recorded
  // text, gives U+FFFD for that glyph.
  for (const auto* list : {&FImpl->FFonts, &FImpl->FFallbackFonts})
    for (const auto& f : *list)
      if (f->ResName() == resName)
        font = f.get();
  std::string text;
  for (std::uint16_t g : glyphs) {
    const char32_t c = font ? font->UsedText(g) : 0;
    AppendUtf8(text, c != 0 ? c : char32_t{0xFFFD});
  }
  return text;
}

} // namespace fakturon
