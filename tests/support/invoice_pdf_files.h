#pragma once
// Invoice PDFs of the tests and benchmarks saved as files the way the conversion saves them:
// rendered in memory, given the file ID of their name and written through WriteFileAtomic.

#include <cstdint>
#include <span>
#include <string>

#include "model/invoice.h"
#include "render/invoice_pdf.h"

namespace fakturon::test {

// The invoice rendered by RenderInvoicePdf with xml embedded, saved at fileName; what the
// rendering tells about the PDF. Throws as RenderInvoicePdf and WriteFileAtomic do.
TPdfInfo SaveInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                        const std::string& fileName, const TPdfOptions& options);

} // namespace fakturon::test
