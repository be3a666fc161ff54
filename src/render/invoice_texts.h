#pragma once
// The German texts that the rendering derives from single invoice records: the VAT column of
// a line, its price base quantity, allowance and charge labels, VAT rows and notes, the
// masked payment card.

#include <string>

#include "model/invoice.h"

namespace fakturon {

// Reason of an allowance or charge: its text, the label of its code, else "Zuschlag" or
// "Nachlass".
std::string AllowChargeReason(const TXAllowCharge& ac);

// The VAT column of a line: "19 %", "0 % AE", "O", or the category code alone without rate.
std::string VatColumnText(const TXLine& l);

// "je 100 Stk" when the line total fits a price per base quantity at least as well as a
// price per unit; empty otherwise (also for a base quantity of 0 or 1).
std::string BaseQuantityText(const TXLine& l);

// Sub-line of a line allowance or charge: "abzgl. Rabatt 10 % von 200,00: –20,00".
std::string LineAllowChargeText(const TXAllowCharge& ac);

// Label of a document-level allowance or charge in the totals (before shortening).
std::string TotalsAllowChargeLabel(const TXAllowCharge& ac);

// Label of a VAT breakdown row in the totals (before shortening): "zzgl. USt. 19 % auf 1.000,00".
std::string VatRowLabel(const TXVat& v);

// "Hinweis zur Umsatzsteuer: ..." for exemptions and reverse charge; empty when the entry needs
// no note.
std::string VatNoteText(const TXVat& v);

// "**** 1234, Holder": never more than the last four characters of the card number.
std::string MaskedCard(const std::string& pan, const std::string& holder);

} // namespace fakturon
