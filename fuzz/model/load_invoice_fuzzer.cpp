// Loads arbitrary bytes as an invoice: anything may fail with Error, nothing may crash.

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "model/load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    fakturon::TXInvoice inv =
        fakturon::LoadInvoiceFromBytes(fakturon::Bytes(data, data + size), "fuzz.xml");
    // Touch the derived texts as the conversion does.
    (void)inv.ProfileText();
    (void)inv.DocTypeText();
    (void)inv.Seller.DisplayName();
  } catch (const fakturon::Error&) {
  }
  return 0;
}
