#pragma once
// Writes the model as a UN/CEFACT Cross Industry Invoice D16B document (EN 16931), the XML
// that the hybrid PDF embeds as "factur-x.xml" or, for XRechnung, "xrechnung.xml".

#include "base/bytes.h"
#include "model/invoice.h"

namespace fakturon {

// UTF-8 without byte order mark, line feeds, two-space indentation. Never fails.
Bytes BuildCiiXml(const TXInvoice& invoice);
// The same document as text, without the copy into a byte buffer: for large invoices.
std::string BuildCiiText(const TXInvoice& invoice);

} // namespace fakturon
