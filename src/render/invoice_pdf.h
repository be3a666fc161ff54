#pragma once
// Rendering an invoice as a readable German PDF/A-3b file with the invoice data embedded.

#include <string>

#include "model/bytes.h"
#include "model/files.h"
#include "model/invoice.h"

namespace fakturon {

struct TPdfOptions {
  std::string FontName;       // face of all text; empty means "Arial"
  std::string IccFile;        // ICC profile of the PDF/A output intent
  bool EmbedOriginal = false; // also embed the original UBL file
  std::string SourceName;     // file name of the source XML, for the original's description
};

// Factur-X conformance level for a specification identifier (BT-24).
std::string FacturXLevel(const std::string& customizationId);

// The name of the embedded invoice XML for a conformance level: "xrechnung.xml" for the
// XRECHNUNG reference profile (ZUGFeRD 2.1.1 and later, Factur-X 1.07), "factur-x.xml" for
// every other level.
std::string InvoiceXmlFileName(const std::string& level);

// Renders the invoice, embeds xml under InvoiceXmlFileName (plus the UBL original and
// supporting documents) and saves the PDF at fileName. Failures throw; a file that cannot be created
// throws FileWriteError (TargetExistsError with WriteMode::NoReplace and an existing file).
void CreateInvoicePdf(const TXInvoice& invoice, const Bytes& xml, const std::string& fileName,
                      const TPdfOptions& options, WriteMode mode = WriteMode::Replace);

} // namespace fakturon
