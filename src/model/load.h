#pragma once
// Loading an invoice XML file into the model: the syntax is recognised from the root element
// (Invoice/CreditNote: UBL 2.1, CrossIndustryInvoice: CII D16B).

#include <string>

#include "base/bytes.h"
#include "model/invoice.h"

namespace fakturon {

// Reads and loads the file; throws Error with a complete German message on failure.
TXInvoice LoadInvoice(const std::string& fileName);

// Loads from bytes already in memory; sourceFile becomes the invoice's SourceFile.
TXInvoice LoadInvoiceFromBytes(Bytes bytes, const std::string& sourceFile);

} // namespace fakturon
