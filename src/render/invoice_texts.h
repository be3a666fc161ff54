#pragma once
// The German texts that the rendering derives from single invoice records: the VAT column of
// a line, its price base quantity, allowance and charge labels, VAT rows and notes, the
// masked payment card.

#include <string>
#include <string_view>

#include "model/invoice.h"

namespace fakturon {

// True for a credit note: a credit note type code (381, 261, 262, 396, 532, and 81 and 83 of
// UNTDID 1001), or a UBL CreditNote document whatever its type code.
bool IsCreditDocument(const TXInvoice& inv);

// Label of the amount due: "Gutschriftbetrag" when it is negative, else "Erstattungsbetrag" for
// a credit note (the amount the recipient receives) and "Zahlbetrag" for an invoice.
std::string AmountDueLabel(const TXInvoice& inv);

// Reason of an allowance or charge: its text, the label of its code, else "Zuschlag" or
// "Nachlass".
std::string AllowChargeReason(const TXAllowCharge& ac);

// The VAT column of a line: the rate ("19 %", "0 %"), or "–" when the line is not subject to VAT
// (category O) or names no rate. The category is named by the totals and, where a rate alone
// leaves it open, by a sub-line (VatCategoryName).
std::string VatColumnText(const TXLine& l);
// The VAT category of a line, "S" when none is given.
std::string LineVatCategory(const TXLine& l);

// "je 100 Stk" when the line total fits a price per base quantity at least as well as a
// price per unit; empty otherwise (also for a base quantity of 0 or 1).
std::string BaseQuantityText(const TXLine& l);

// Sub-line of a line allowance or charge: "abzgl. Rabatt 10 % von 200,00: –20,00".
std::string LineAllowChargeText(const TXAllowCharge& ac);

// Label of a document-level allowance or charge in the totals (before shortening).
std::string TotalsAllowChargeLabel(const TXAllowCharge& ac);

// Label of a VAT breakdown row in the totals, in two parts: the name that may be shortened
// ("zzgl. USt.", "Steuerschuldnerschaft des Leistungsempfängers") and the figures that never are
// (" 19 % auf 1.000,00").
struct TVatRowLabel {
  std::string Name;
  std::string Figures;
};
TVatRowLabel VatRowLabelParts(const TXVat& v);
// Both parts joined: "zzgl. USt. 19 % auf 1.000,00".
std::string VatRowLabel(const TXVat& v);

// "Hinweis zur Umsatzsteuer: ..." for exemptions and reverse charge; empty when the entry needs
// no note.
std::string VatNoteText(const TXVat& v);

// One line of the payment terms in the XRechnung form "#SKONTO#TAGE=n#PROZENT=p#" with an
// optional "BASISBETRAG=b#" before the end, as German text: "2,00 % Skonto bei Zahlung bis
// 19.04.2018 (0,48 EUR)". The date is the issue date plus n days ("innerhalb von n Tagen" without
// an issue date), the amount p percent of the basis, else of the amount due. Empty when the line
// (blanks around it ignored) is not of that form.
std::string SkontoText(std::string_view line, Date issueDate, double amountDue,
                       std::string_view currency);

// The payment terms (BT-20) for the page: Skonto lines as SkontoText, every other line as it
// stands, no blank lines at the start or end.
std::string PaymentTermsText(const TXInvoice& inv);

// "**** 1234, Holder": never more than the last four characters of the card number.
std::string MaskedCard(const std::string& pan, const std::string& holder);

} // namespace fakturon
