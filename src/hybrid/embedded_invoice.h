#pragma once
// The invoice embedded in a PDF as the reader finds it, the limits it reads within, and the
// reading itself over plain bytes. The code that uses qpdf's headers sees nothing else: those
// headers are read as C++17 by some compilers (see CMakeLists.txt), so this header stays
// within C++17. Callers use hybrid_pdf.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/files.h"

namespace fakturon {

// The largest PDF read, the same as for an XML file.
inline constexpr std::size_t kMaxPdfInputBytes = kMaxInputFileBytes;
// The most objects a PDF may have: invoices with thousands of pages stay far below it.
inline constexpr std::size_t kMaxPdfObjects = 1'000'000;
// The most embedded files (name tree entries and associated files together) looked at.
inline constexpr std::size_t kMaxPdfEmbeddedFiles = 10'000;
// The largest decoded invoice XML, the same as for an XML file.
inline constexpr std::size_t kMaxEmbeddedXmlBytes = kMaxInputFileBytes;
// The largest decoded XMP metadata read for the profile; larger metadata is left unread.
inline constexpr std::size_t kMaxXmpBytes = std::size_t{4} << 20;

// The invoice found in a hybrid PDF.
struct TEmbeddedInvoice {
  Bytes Xml;                // the embedded file's bytes, decoded and otherwise unchanged
  std::string FileName;     // its name in the PDF ("factur-x.xml", "xrechnung.xml", ...)
  std::string Relationship; // its /AFRelationship ("Alternative", "Data", "Source") or empty
  std::string Profile;      // the XMP's Factur-X conformance level ("EN 16931"), or empty
  // The names of the PDF's other embedded files, in the order the PDF lists them.
  std::vector<std::string> OtherFiles;
};

// ExtractInvoiceXml (hybrid_pdf.h) on bytes that begin with a PDF header and are within
// kMaxPdfInputBytes.
TEmbeddedInvoice ReadEmbeddedInvoice(const std::uint8_t* pdf, std::size_t size);

} // namespace fakturon
