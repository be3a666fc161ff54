/*
 * Renders the invoice in memory and puts the target name into the file ID before the bytes are
 * written atomically. Returns the rendering's information.
 */
#include "support/invoice_pdf_files.h"

#include "base/files.h"

namespace fakturon::test {

TPdfInfo SaveInvoicePdf(const TXInvoice& invoice, std::span<const std::uint8_t> xml,
                        const std::string& fileName, const TPdfOptions& options) {
  TRenderedPdf rendered = RenderInvoicePdf(invoice, xml, options);
  SetPdfFileName(rendered.Pdf, rendered.IdSource, fileName);
  WriteFileAtomic(fileName, rendered.Pdf);
  return rendered.Info;
}

} // namespace fakturon::test
