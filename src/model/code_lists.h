#pragma once
// German labels for the codes of the EN 16931 code lists, for display only.

#include <string>

namespace fakturon {

std::string UnitCodeText(const std::string& code);      // UN/ECE Rec 20/21, case ignored
std::string PaymentMeansText(const std::string& code);  // UNTDID 4461, exact
std::string VatCategoryText(const std::string& code);   // UNTDID 5305, exact
std::string CountryText(const std::string& code);       // ISO 3166-1, case ignored
std::string DocTypeName(const std::string& code);       // UNTDID 1001, exact; "Rechnung" else
// UNTDID 7161 (charges) or 5189 (allowances), exact; empty when unknown.
std::string AllowanceReasonText(const std::string& code, bool isCharge);

} // namespace fakturon
