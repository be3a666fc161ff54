#pragma once
// Reading invoice documents given as text; the documents come from support/sample_invoices.h
// (UblDoc, CiiDoc, CiiInvoice).

#include <string>

#include "base/error.h"
#include "model/load.h"
#include "support/sample_invoices.h"

namespace fakturon::test {

inline TXInvoice LoadText(const std::string& xml, const std::string& name = "test.xml") {
  return LoadInvoiceFromBytes(Bytes(xml.begin(), xml.end()), name);
}

// The German message with which loading the document fails, "(no error)" when it loads.
inline std::string LoadError(const std::string& xml) {
  try {
    LoadText(xml);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

} // namespace fakturon::test
