#pragma once
// German labels for the codes of the EN 16931 code lists, for display only.

#include <string>

namespace fakturon {

// UN/ECE Rec 20/21, case ignored: a short German name ("Stk", "kg", "Palette"), for a code
// without one "Einh. " and the code; empty for an empty code.
std::string UnitCodeText(const std::string& code);
// UNTDID 4461, exact: the German name of every code of the list, else "Code " and the code;
// empty for an empty code.
std::string PaymentMeansText(const std::string& code);
std::string VatCategoryText(const std::string& code); // UNTDID 5305, exact
std::string CountryText(const std::string& code);     // ISO 3166-1, case ignored
std::string DocTypeName(const std::string& code);     // UNTDID 1001, exact; "Rechnung" else
// UNTDID 7161 (charges) or 5189 (allowances), exact; empty when unknown.
std::string AllowanceReasonText(const std::string& code, bool isCharge);

// The VAT point date code (BT-8) in its two bindings: UBL uses UNTDID 2005 (3 invoice date,
// 35 delivery date, 432 payment date), CII UNTDID 2475 (5, 29, 72). Other codes pass unchanged.
std::string DueDateTypeCodeOf(const std::string& taxPointCode);
std::string TaxPointCodeFromDueDateType(const std::string& dueDateTypeCode);

} // namespace fakturon
