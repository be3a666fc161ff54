#pragma once
// Plain German for the codes of the invoice that a reader cannot be expected to know: VAT
// categories, VAT exemption reason codes and schemes of electronic addresses. Short texts for the
// page; the embedded XML keeps the codes.

#include <string>

namespace fakturon {

// VAT category (UNTDID 5305, exact): "Normalsatz", "steuerbefreit", "Steuerschuldnerschaft des
// Leistungsempfängers", ...; an unknown code as it is.
std::string VatCategoryName(const std::string& code);

// VAT exemption reason code of the EU VATEX list (letter case ignored): the German text of the
// exemption ("steuerfrei nach Art. 132 Abs. 1 Buchst. a MwStSystRL", "steuerfreie
// innergemeinschaftliche Lieferung", ...); empty for a code without German text.
std::string VatExemptionText(const std::string& code);

// Scheme of an electronic address (EAS code list, letter case ignored): "E-Mail", "GLN",
// "Leitweg-ID", ...; empty for a scheme without name.
std::string AddressSchemeName(const std::string& scheme);

// True for the English name of a payment means code (UNTDID 4461: "Credit transfer", "SEPA
// direct debit", ...) and the usual variants ("Bank transfer"), letter case ignored: a payment
// means text (BT-82) that only names the code in English adds nothing to the German label.
bool IsPaymentMeansName(const std::string& text);

} // namespace fakturon
