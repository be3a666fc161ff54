/*
 * Rejects input that lacks a PDF header or exceeds kMaxPdfInputBytes, reporting the limit in
 * megabytes, then hands the bytes to ReadEmbeddedInvoice to locate the invoice XML.
 */
#include "hybrid/hybrid_pdf.h"

#include <cstring>

#include <fmt/format.h>

#include "base/error.h"

namespace fakturon {

bool IsPdfData(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0;
}

TEmbeddedInvoice ExtractInvoiceXml(std::span<const std::uint8_t> pdf) {
  if (!IsPdfData(pdf))
    throw Error("Die Datei ist keine PDF-Datei.");
  if (pdf.size() > kMaxPdfInputBytes)
    throw Error(
        fmt::format("Die PDF-Datei ist zu groß (mehr als {} MB).", kMaxPdfInputBytes >> 20));
  return ReadEmbeddedInvoice(pdf.data(), pdf.size());
}

} // namespace fakturon
