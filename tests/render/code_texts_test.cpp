// Plain German for VAT categories, VAT exemption codes and electronic address schemes.

#include <gtest/gtest.h>

#include "render/code_texts.h"

namespace fakturon {
namespace {

// Category names match the code exactly: lower case "ae" and unknown codes such as "B" come back
// unchanged, and an empty code gives an empty text.
TEST(CodeTextsTest, VatCategories) {
  const std::pair<const char*, const char*> cases[] = {
      {"S", "Normalsatz"},
      {"Z", "Nullsatz"},
      {"E", "steuerbefreit"},
      {"AE", "Steuerschuldnerschaft des Leistungsempfängers"},
      {"K", "innergemeinschaftliche Lieferung"},
      {"G", "steuerfreie Ausfuhr"},
      {"O", "nicht steuerbar"},
      {"L", "Kanaren-Steuer (IGIC)"},
      {"M", "Ceuta/Melilla-Steuer (IPSI)"},
      {"ae", "ae"}, // exact codes only
      {"B", "B"},
      {"", ""},
  };
  // Streaming the code names the failing case.
  for (const auto& [code, text] : cases)
    EXPECT_EQ(VatCategoryName(code), text) << code;
}

// Exemption codes are matched regardless of case ("vatex-eu-132-1q"). Unknown codes, prefixes
// only, codes without the "VATEX-" start and codes listed without a German text all give an empty
// string rather than the code itself.
TEST(CodeTextsTest, VatExemptionCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"VATEX-EU-132", "steuerfrei nach Art. 132 MwStSystRL"},
      {"VATEX-EU-132-1A", "steuerfrei nach Art. 132 Abs. 1 Buchst. a MwStSystRL"},
      {"vatex-eu-132-1q", "steuerfrei nach Art. 132 Abs. 1 Buchst. q MwStSystRL"},
      {"VATEX-EU-135-1", "steuerfrei nach Art. 135 Abs. 1 MwStSystRL"},
      {"VATEX-EU-143-1FA", "steuerfrei nach Art. 143 Abs. 1 Buchst. fa MwStSystRL"},
      {"VATEX-EU-148-G", "steuerfrei nach Art. 148 Buchst. g MwStSystRL"},
      {"VATEX-EU-151-1AA", "steuerfrei nach Art. 151 Abs. 1 Buchst. aa MwStSystRL"},
      {"VATEX-EU-309", "steuerfrei nach Art. 309 MwStSystRL"},
      {"VATEX-EU-79-C", "durchlaufender Posten (Art. 79 Buchst. c MwStSystRL)"},
      {"VATEX-EU-AE", "Steuerschuldnerschaft des Leistungsempfängers"},
      {"VATEX-EU-IC", "steuerfreie innergemeinschaftliche Lieferung"},
      {"VATEX-EU-G", "steuerfreie Ausfuhr"},
      {"VATEX-EU-O", "nicht steuerbar"},
      {"VATEX-EU-F", "Gebrauchtgegenstände/Sonderregelung"},
      {"VATEX-EU-I", "Kunstgegenstände/Sonderregelung"},
      {"VATEX-EU-J", "Sammlungsstücke und Antiquitäten/Sonderregelung"},
      // Codes without a German text, and codes the list does not have.
      {"VATEX-FR-FRANCHISE", ""},
      {"VATEX-EU-132-1R", ""},
      {"VATEX-EU-999", ""},
      {"VATEX-EU-", ""},
      {"EU-132", ""},
      {"", ""},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(VatExemptionText(code), text) << code;
}

// "em" gives the same name as "EM". Unknown schemes such as "1234" give an empty name, unlike
// VatCategoryName, which echoes the code.
TEST(CodeTextsTest, AddressSchemes) {
  const std::pair<const char*, const char*> cases[] = {
      {"EM", "E-Mail"},
      {"em", "E-Mail"},
      {"0088", "GLN"},
      {"0204", "Leitweg-ID"},
      {"9930", "USt-IdNr."},
      {"0060", "DUNS-Nummer"},
      {"0007", "Organisationsnummer (Schweden)"},
      {"0201", "IPA-Code (Italien)"},
      {"1234", ""},
      {"", ""},
  };
  for (const auto& [scheme, name] : cases)
    EXPECT_EQ(AddressSchemeName(scheme), name) << scheme;
}

} // namespace
} // namespace fakturon
