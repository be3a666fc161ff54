#pragma once
// What a conversion reads: an invoice XML file, or a hybrid PDF (ZUGFeRD 2 / Factur-X) whose
// embedded invoice XML is the invoice. Either way the XML bytes go to the loading unchanged.

#include <cstddef>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/files.h"

namespace fakturon {

enum class SourceKind {
  Xml,       // an invoice XML file
  HybridPdf, // a PDF with the invoice XML embedded
};

struct TSourceXml {
  SourceKind Kind = SourceKind::Xml;
  Bytes Xml;                // the invoice XML, as the source holds it
  std::string EmbeddedName; // for a PDF: the name the XML is embedded under
  std::string Profile;      // for a PDF: the Factur-X level its XMP declares, or empty
  // For a PDF: its other embedded files, in the order the PDF lists them.
  std::vector<std::string> OtherFiles;
};

// The source's bytes as an invoice XML: a PDF (by its header "%PDF-") through the reader of
// hybrid PDFs, anything else as it is. Throws Error with a German message for a PDF without a
// readable invoice.
TSourceXml SourceXmlFromBytes(Bytes bytes);

// All bytes of an open descriptor up to its end (standard input by default); throws Error with a
// German message when reading fails or more than maxBytes arrive.
Bytes ReadInputBytes(int fd = 0, std::size_t maxBytes = kMaxInputFileBytes);

// The source line of a PDF source for the result: "ZUGFeRD-PDF (EN 16931)", without the
// parentheses when the PDF declares no profile.
std::string HybridSourceText(const TSourceXml& source);

// The notice about embedded files of a PDF source that the new PDF does not carry: those among
// the source's other files whose names are not in carried. Empty when nothing is left behind.
std::string LeftBehindNotice(const TSourceXml& source, const std::vector<std::string>& carried);

} // namespace fakturon
