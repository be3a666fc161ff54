#pragma once
// Reads a UN/CEFACT Cross Industry Invoice D16B into the model.

#include "model/invoice.h"
#include "model/xml_access.h"

namespace fakturon::xml {

// Fills inv from the document's root element; values that cannot be read stay empty.
void ReadCiiInvoice(Node root, TXInvoice& inv);

} // namespace fakturon::xml
