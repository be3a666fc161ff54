#pragma once
// Reading invoice documents given as text; the documents come from support/sample_invoices.h
// (UblDoc, CiiDoc, CiiInvoice).

#include <string>

#include "model/load.h"
#include "support/sample_invoices.h"

namespace fakturon::test {

inline TXInvoice LoadText(const std::string& xml, const std::string& name = "test.xml") {
  return LoadInvoiceFromBytes(Bytes(xml.begin(), xml.end()), name);
}

} // namespace fakturon::test
