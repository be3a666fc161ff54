/*
 * Turns an XPath from the schema or rules step into a short readable path and names the EN 16931
 * group it lies in. ShortXPath rewrites each step: braced namespace URIs and namespace-uri()
 * predicates become prefixes through ShortName, other predicates are kept, and a "[1]" on the
 * first step is dropped. BusinessTerm splits the short path with StepsOf and searches kTerms for
 * the longest pattern matching the end of the path, moving up to ancestors until one matches.
 * LocationText combines the two.
 */
#include "check/report_location.h"

#include <vector>

#include <fmt/format.h>

#include "check/schema.h"

namespace fakturon::check {
namespace {

// A location step pattern, matched against the end of a path, and its business group. The
// longest pattern that matches the path or one of its ancestors wins; "|" separates names that
// stand for the same step.
struct Term {
  std::string_view Steps; // "cac:AccountingSupplierParty/cac:Party/cac:PostalAddress"
  std::string_view Name;
};

// Within one path length, the longest matching pattern wins. On a tie the entry listed earlier
// stays, because only a strictly longer match replaces it.
constexpr Term kTerms[] = {
    // UBL
    {"ubl:Invoice/cbc:Note|cn:CreditNote/cbc:Note", "BG-1 Bemerkung zur Rechnung"},
    {"cac:BillingReference", "BG-3 Vorausgegangene Rechnung"},
    {"cac:AccountingSupplierParty", "BG-4 Verkäufer"},
    {"cac:AccountingSupplierParty/cac:Party/cac:PostalAddress", "BG-5 Anschrift des Verkäufers"},
    {"cac:AccountingSupplierParty/cac:Party/cac:Contact", "BG-6 Kontakt des Verkäufers"},
    {"cac:AccountingCustomerParty", "BG-7 Käufer"},
    {"cac:AccountingCustomerParty/cac:Party/cac:PostalAddress", "BG-8 Anschrift des Käufers"},
    {"cac:AccountingCustomerParty/cac:Party/cac:Contact", "BG-9 Kontakt des Käufers"},
    {"cac:PayeeParty", "BG-10 Zahlungsempfänger"},
    {"cac:TaxRepresentativeParty", "BG-11 Steuervertreter des Verkäufers"},
    {"cac:TaxRepresentativeParty/cac:PostalAddress", "BG-12 Anschrift des Steuervertreters"},
    {"cac:Delivery", "BG-13 Lieferinformationen"},
    {"ubl:Invoice/cac:InvoicePeriod|cn:CreditNote/cac:InvoicePeriod", "BG-14 Rechnungszeitraum"},
    {"cac:Delivery/cac:DeliveryLocation/cac:Address", "BG-15 Lieferanschrift"},
    {"cac:PaymentMeans", "BG-16 Zahlungsanweisungen"},
    {"cac:PaymentMeans/cac:PayeeFinancialAccount", "BG-17 Überweisung"},
    {"cac:PaymentMeans/cac:CardAccount", "BG-18 Zahlungskarte"},
    {"cac:PaymentMeans/cac:PaymentMandate", "BG-19 Lastschrift"},
    {"cac:PaymentTerms", "BT-20 Zahlungsbedingungen"},
    {"ubl:Invoice/cac:AllowanceCharge|cn:CreditNote/cac:AllowanceCharge",
     "BG-20/BG-21 Nachlass oder Zuschlag auf Dokumentenebene"},
    {"cac:LegalMonetaryTotal", "BG-22 Gesamtbeträge"},
    {"cac:TaxTotal", "BT-110 Umsatzsteuergesamtbetrag"},
    {"cac:TaxTotal/cac:TaxSubtotal", "BG-23 Umsatzsteueraufschlüsselung"},
    {"cac:AdditionalDocumentReference", "BG-24 Rechnungsbegründende Unterlagen"},
    {"cac:InvoiceLine|cac:CreditNoteLine", "BG-25 Rechnungsposition"},
    {"cac:InvoiceLine/cac:InvoicePeriod|cac:CreditNoteLine/cac:InvoicePeriod",
     "BG-26 Abrechnungszeitraum der Position"},
    {"cac:InvoiceLine/cac:AllowanceCharge|cac:CreditNoteLine/cac:AllowanceCharge",
     "BG-27/BG-28 Nachlass oder Zuschlag der Position"},
    {"cac:Price", "BG-29 Preis"},
    {"cac:Item/cac:ClassifiedTaxCategory", "BG-30 Umsatzsteuer der Position"},
    {"cac:Item", "BG-31 Artikelinformationen"},
    {"cac:Item/cac:AdditionalItemProperty", "BG-32 Artikeleigenschaft"},
    // CII
    {"rsm:ExchangedDocument/ram:IncludedNote", "BG-1 Bemerkung zur Rechnung"},
    {"ram:InvoiceReferencedDocument", "BG-3 Vorausgegangene Rechnung"},
    {"ram:SellerTradeParty", "BG-4 Verkäufer"},
    {"ram:SellerTradeParty/ram:PostalTradeAddress", "BG-5 Anschrift des Verkäufers"},
    {"ram:SellerTradeParty/ram:DefinedTradeContact", "BG-6 Kontakt des Verkäufers"},
    {"ram:BuyerTradeParty", "BG-7 Käufer"},
    {"ram:BuyerTradeParty/ram:PostalTradeAddress", "BG-8 Anschrift des Käufers"},
    {"ram:BuyerTradeParty/ram:DefinedTradeContact", "BG-9 Kontakt des Käufers"},
    {"ram:PayeeTradeParty", "BG-10 Zahlungsempfänger"},
    {"ram:SellerTaxRepresentativeTradeParty", "BG-11 Steuervertreter des Verkäufers"},
    {"ram:SellerTaxRepresentativeTradeParty/ram:PostalTradeAddress",
     "BG-12 Anschrift des Steuervertreters"},
    {"ram:ApplicableHeaderTradeDelivery", "BG-13 Lieferinformationen"},
    {"ram:ApplicableHeaderTradeSettlement/ram:BillingSpecifiedPeriod", "BG-14 Rechnungszeitraum"},
    {"ram:ShipToTradeParty/ram:PostalTradeAddress", "BG-15 Lieferanschrift"},
    {"ram:SpecifiedTradeSettlementPaymentMeans", "BG-16 Zahlungsanweisungen"},
    {"ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount",
     "BG-17 Überweisung"},
    {"ram:SpecifiedTradeSettlementPaymentMeans/ram:ApplicableTradeSettlementFinancialCard",
     "BG-18 Zahlungskarte"},
    {"ram:SpecifiedTradeSettlementPaymentMeans/ram:PayerPartyDebtorFinancialAccount",
     "BG-19 Lastschrift"},
    {"ram:SpecifiedTradePaymentTerms", "BT-20 Zahlungsbedingungen"},
    {"ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradeAllowanceCharge",
     "BG-20/BG-21 Nachlass oder Zuschlag auf Dokumentenebene"},
    {"ram:SpecifiedTradeSettlementHeaderMonetarySummation", "BG-22 Gesamtbeträge"},
    {"ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax",
     "BG-23 Umsatzsteueraufschlüsselung"},
    {"ram:ApplicableHeaderTradeAgreement/ram:AdditionalReferencedDocument",
     "BG-24 Rechnungsbegründende Unterlagen"},
    {"ram:IncludedSupplyChainTradeLineItem", "BG-25 Rechnungsposition"},
    {"ram:SpecifiedLineTradeSettlement/ram:BillingSpecifiedPeriod",
     "BG-26 Abrechnungszeitraum der Position"},
    {"ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge",
     "BG-27/BG-28 Nachlass oder Zuschlag der Position"},
    {"ram:NetPriceProductTradePrice|ram:GrossPriceProductTradePrice", "BG-29 Preis"},
    {"ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax", "BG-30 Umsatzsteuer der Position"},
    {"ram:SpecifiedTradeProduct", "BG-31 Artikelinformationen"},
    {"ram:SpecifiedTradeProduct/ram:ApplicableProductCharacteristic", "BG-32 Artikeleigenschaft"},
};

// The steps of a short path without positions and attributes.
std::vector<std::string_view> StepsOf(std::string_view path) {
  // Predicates are cut at "[" and attribute steps dropped. For example,
  // "/ubl:Invoice/cac:InvoiceLine[2]/cbc:ID/@schemeID" gives ubl:Invoice, cac:InvoiceLine and
  // cbc:ID.
  std::vector<std::string_view> steps;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view step = path.substr(i, end - i);
    step = step.substr(0, step.find('['));
    if (!step.empty() && step[0] != '@')
      steps.push_back(step);
    i = end;
  }
  return steps;
}

// The number of steps of one alternative of a pattern when it matches the end of steps[0, n).
std::size_t Matches(std::string_view alternative, const std::vector<std::string_view>& steps,
                    std::size_t n) {
  // The pattern is compared from the end of steps[0, n), last step against last step. A pattern
  // with more steps than n cannot match and gives 0.
  const std::vector<std::string_view> pattern = StepsOf(alternative);
  if (pattern.size() > n)
    return 0;
  for (std::size_t k = 0; k < pattern.size(); ++k)
    if (pattern[pattern.size() - 1 - k] != steps[n - 1 - k])
      return 0;
  return pattern.size();
}

// The prefix of a namespace URI for the short path; the URI in braces when it is no usual one.
std::string Prefixed(std::string_view uri, std::string_view local) {
  // The braced form "{uri}local" is passed to ShortName, which decides the prefix.
  const std::string shortName = ShortName(fmt::format("{{{}}}{}", uri, local));
  return shortName;
}

} // namespace

std::string ShortXPath(std::string_view xpath) {
  std::string out;
  std::size_t i = 0;
  bool first = true;
  while (i < xpath.size()) {
    if (xpath[i] != '/') {
      out.push_back(xpath[i++]);
      continue;
    }
    std::size_t end = i + 1;
    int depth = 0;
    while (end < xpath.size() && (depth > 0 || xpath[end] != '/')) {
      if (xpath[end] == '[' || xpath[end] == '{')
        ++depth;
      else if (xpath[end] == ']' || xpath[end] == '}')
        --depth;
      ++end;
    }
    std::string_view step = xpath.substr(i + 1, end - i - 1);
    i = end;
    std::string name;
    std::string_view rest;
    const bool attribute = !step.empty() && step[0] == '@';
    if (attribute)
      step.remove_prefix(1);
    // Handles "Q{uri}local[pred]" and "{uri}local". When there is no "[", the large count of the
    // local substr is clamped to the end of the step, and rest stays empty.
    if (step.rfind("Q{", 0) == 0 || step.rfind("{", 0) == 0) {
      const std::size_t open = step.find('{');
      const std::size_t close = step.find('}');
      const std::size_t bracket = step.find('[', close);
      const std::string_view local = step.substr(close + 1, bracket - close - 1);
      name = Prefixed(step.substr(open + 1, close - open - 1), local);
      rest = bracket == std::string_view::npos ? std::string_view() : step.substr(bracket);
    } else if (step.rfind("*:", 0) == 0 &&
               step.find("[namespace-uri()='") != std::string_view::npos) {
      // 18 is the length of "[namespace-uri()='". Taking close + 2 skips the closing "']", so any
      // later predicates remain in rest.
      const std::size_t open = step.find("[namespace-uri()='");
      const std::size_t close = step.find("']", open);
      name = Prefixed(step.substr(open + 18, close - open - 18), step.substr(2, open - 2));
      rest = step.substr(close + 2);
    } else if (step.rfind("*[local-name()='", 0) == 0 || step.rfind("*:", 0) == 0) {
      // local-name() steps, and "*:" steps without a namespace predicate, are copied verbatim
      // because they give no namespace to shorten.
      out += attribute ? "/@" : "/";
      out += step;
      first = false;
      continue;
    } else {
      name = std::string(step.substr(0, step.find('[')));
      rest = step.find('[') == std::string_view::npos ? std::string_view()
                                                      : step.substr(step.find('['));
    }
    // "[1]" is dropped only on the root step, where there is only one element; elsewhere it keeps
    // the position.
    if (first && rest == "[1]")
      rest = {};
    first = false;
    out += attribute ? "/@" : "/";
    out += name;
    out += rest;
  }
  return out;
}

// n runs from the full path down through its ancestors, and the first length with any match
// returns. For example, ".../cac:AccountingSupplierParty/cac:Party/cac:PostalAddress/cbc:CityName"
// matches nothing with all steps, but one step shorter it matches the three-step BG-5 pattern,
// beating the one-step BG-4 pattern.
std::string BusinessTerm(std::string_view shortPath) {
  const std::vector<std::string_view> steps = StepsOf(shortPath);
  for (std::size_t n = steps.size(); n > 0; --n) {
    std::size_t best = 0;
    std::string_view name;
    for (const Term& t : kTerms) {
      std::string_view alternatives = t.Steps;
      while (!alternatives.empty()) {
        // With no "|", substr(0, npos) takes the whole remaining alternative, and the loop ends
        // after it.
        const std::size_t bar = alternatives.find('|');
        const std::size_t length = Matches(alternatives.substr(0, bar), steps, n);
        if (length > best) {
          best = length;
          name = t.Name;
        }
        alternatives =
            bar == std::string_view::npos ? std::string_view() : alternatives.substr(bar + 1);
      }
    }
    if (best > 0)
      return std::string(name);
  }
  return {};
}

std::string LocationText(std::string_view xpath) {
  if (xpath.empty())
    return {};
  // When the path falls in no group, the short path is shown alone; otherwise the text reads "term
  // (path)".
  const std::string path = ShortXPath(xpath);
  const std::string term = BusinessTerm(path);
  return term.empty() ? path : fmt::format("{} ({})", term, path);
}

} // namespace fakturon::check
