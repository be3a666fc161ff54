#pragma once
// Reading hybrid invoices (ZUGFeRD 2 / Factur-X PDF files): the invoice XML embedded in the PDF,
// the name it is embedded under and the profile the PDF's metadata declares. The PDF is
// untrusted input: every failure is an Error with a complete German message, within fixed limits
// of size and count.

#include <cstddef>
#include <cstdint>
#include <span>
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

// The bytes begin with a PDF header ("%PDF-").
bool IsPdfData(std::span<const std::uint8_t> bytes);

// Finds the invoice XML among the files embedded in the PDF: first a file under one of the
// names "factur-x.xml", "xrechnung.xml", "zugferd-invoice.xml" or the name the XMP declares
// (letter case ignored), those the catalog associates as Data, Alternative or Source before the
// others; else the embedded XML whose root is a CII invoice or a UBL invoice or credit note.
// Throws Error when there is none, when it is a ZUGFeRD 1.0 invoice, when the PDF is damaged,
// needs a password or exceeds the limits above.
TEmbeddedInvoice ExtractInvoiceXml(std::span<const std::uint8_t> pdf);

} // namespace fakturon
