#pragma once
// Rendering an invoice as a readable German PDF/A-3b file with the invoice data embedded.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
};

// A rendered invoice PDF whose file name is not chosen yet.
struct TRenderedPdf {
  Bytes Pdf;             // the file for any name; SetPdfFileName gives it its own
  TPdfIdSource IdSource; // what its file ID is made of besides the name
  TPdfInfo Info;
};

// Renders the invoice and embeds xml under InvoiceXmlFileName (plus the UBL original and
// supporting documents): the whole file in memory, the heavy work of a conversion. The invoice
// and xml are only read while this runs.
TRenderedPdf RenderInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                              const TPdfOptions& options);

// Renders the invoice, embeds xml under InvoiceXmlFileName (plus the UBL original and
// supporting documents) and saves the PDF at fileName. Failures throw; a file that cannot be
// created throws FileWriteError (TargetExistsError with WriteMode::NoReplace and an existing file).
TPdfInfo CreateInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                          const std::string& fileName, const TPdfOptions& options,
                          WriteMode mode = WriteMode::Replace);

} // namespace fakturon
