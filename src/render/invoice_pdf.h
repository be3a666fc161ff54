#pragma once
// Rendering an invoice as a readable German PDF/A-3b file with the invoice data embedded.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/defaults.h"
#include "base/files.h"
#include "model/invoice.h"
#include "pdf/pdf_document.h"
#include "render/check_summary.h"

namespace fakturon {

struct TPdfOptions {
  std::string FontName = kDefaultFontName; // face of all text; empty means the default
  std::string IccFile;                     // ICC profile of the PDF/A output intent
  bool EmbedOriginal = false;              // also embed the original UBL file
  std::string SourceName;   // file name of the source XML, for the original's description
  bool SubsetFonts = false; // compact PDF: the fonts as subsets of what the page text can use
  bool GiroCode = false;    // the GiroCode for a SEPA credit transfer, where the invoice allows
  // The check of the source: a row of the closing block and, with findings, the section
  // "Prüfbericht" after it. None: the page says nothing about a check.
  std::optional<TCheckSummary> Check;
};

// What a PDF was made with, as far as the caller may want to tell the user.
struct TPdfInfo {
  std::string FontFamily;       // the family embedded for the requested face
  bool FontSubstituted = false; // the requested face is not installed
  // Characters of the page text that no installed face has, drawn as a replacement.
  std::vector<char32_t> MissingCharacters;
  // German sentences about what the page does not show as asked: why there is no GiroCode.
  std::vector<std::string> Notices;
};

// A rendered invoice PDF whose file name is not chosen yet.
struct TRenderedPdf {
  Bytes Pdf;             // the file for any name; SetPdfFileName gives it its own
  TPdfIdSource IdSource; // what its file ID is made of besides the name
  TPdfInfo Info;
};

// The names under which the PDF of an invoice embeds files besides the invoice data: the UBL
// original (empty when it is not embedded) and, for each supporting document in order, its name
// (empty for one without data to embed). The page names the documents so.
struct TEmbeddedNames {
  std::string Original;
  std::vector<std::string> Attachments;
};
TEmbeddedNames EmbeddedFileNames(const TXInvoice& invoice, bool embedOriginal);

// The MIME type of an embedded file as PDF/A wants it in /Subtype: the bare type without
// parameters ("text/html" of "text/html; charset=utf-8"), application/octet-stream when there is
// none.
std::string BareMimeType(std::string_view mimeType);

// Renders the invoice and embeds xml under InvoiceXmlFileName (plus the UBL original and
// supporting documents): the whole file in memory, the heavy work of a conversion. The invoice
// and xml are only read while this runs.
TRenderedPdf RenderInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                              const TPdfOptions& options);

} // namespace fakturon
