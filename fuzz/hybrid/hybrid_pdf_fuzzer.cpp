// Bytes of a would-be hybrid PDF through the reader of the embedded invoice XML and then, as the
// conversion does, through the loading: anything may fail with Error, nothing may crash, hang or
// exceed the reader's limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "hybrid/hybrid_pdf.h"
#include "model/load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fakturon::TEmbeddedInvoice found = fakturon::ExtractInvoiceXml(std::span(data, size));
    if (found.Xml.size() > fakturon::kMaxEmbeddedXmlBytes || found.FileName.size() > 255 ||
        found.OtherFiles.size() >= fakturon::kMaxPdfEmbeddedFiles)
      std::abort();
    fakturon::TXInvoice inv = fakturon::LoadInvoiceFromBytes(std::move(found.Xml), "fuzz.pdf");
    (void)inv.ProfileText();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
