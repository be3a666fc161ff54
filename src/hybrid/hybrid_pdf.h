#pragma once
// Reading hybrid invoices (ZUGFeRD 2 / Factur-X PDF files): the invoice XML embedded in the PDF,
// the name it is embedded under and the profile the PDF's metadata declares. The PDF is
// untrusted input: every failure is an Error with a complete German message, within fixed limits
// of size and count.

#include <cstdint>
#include <span>

#include "hybrid/embedded_invoice.h"

namespace fakturon {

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
