#pragma once
// Reads a UBL 2.1 Invoice or CreditNote (XRechnung, Peppol BIS Billing 3.0) into the model.

#include "model/invoice.h"
#include "model/xml_access.h"

namespace fakturon::xml {

// Fills inv from the document's root element; values that cannot be read stay empty.
void ReadUblInvoice(Node root, TXInvoice& inv);

} // namespace fakturon::xml
