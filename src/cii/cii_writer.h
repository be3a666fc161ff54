#pragma once
// Writes the model as a UN/CEFACT Cross Industry Invoice D16B document (EN 16931), the XML
// that the hybrid PDF embeds as "factur-x.xml" or, for XRechnung, "xrechnung.xml".

#include <cstddef>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "model/invoice.h"

namespace fakturon {

// How the payment instructions (BG-16) go into a CII document, which holds instructions of
// one code only (CII-SR-467) with one text (CII-SR-468), and one payment reference (BT-83) and
// one mandate (BT-89) for the whole invoice. Indexes are into PaymentMeans.
struct TCiiPaymentPlan {
  std::vector<std::size_t> Written;      // the instructions written, in document order
  std::vector<std::size_t> LeftOut;      // instructions with another code than the first
  std::string Text;                      // the one BT-82 written, on the instructions that carry it
  std::vector<std::string> TextsLeftOut; // other BT-82 of written instructions
  std::string Reference;                 // BT-83 written: the first one given
  std::vector<std::string> ReferencesLeftOut; // the other ones, each once
  std::string Mandate;                        // BT-89 written: the first one given
  std::vector<std::string> MandatesLeftOut;   // the other ones, each once
};
TCiiPaymentPlan PlanCiiPayment(const TXInvoice& invoice);

// UTF-8 without byte order mark, line feeds, two-space indentation. Throws Error for an
// invoice without issue date (BT-2), which the CII schema requires; nothing else fails.
Bytes BuildCiiXml(const TXInvoice& invoice);
// The same document as text, without the copy into a byte buffer: for large invoices.
std::string BuildCiiText(const TXInvoice& invoice);

} // namespace fakturon
