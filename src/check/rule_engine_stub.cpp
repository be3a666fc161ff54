// Stand-in for the rule engine until it is part of the build: recognises the scenario and finds
// nothing. Only the schema step and the reports around it are real with this file.

#include <stdexcept>
#include <string>

#include "check/rule_engine.h"

namespace fakturon::check {
namespace {

// Drops everything up to the first colon, so "cbc:CustomizationID" and "CustomizationID" compare
// equal; a name without a colon is returned whole. The namespace is never checked.
std::string_view LocalName(const char* name) {
  const std::string_view s(name);
  const std::size_t colon = s.find(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Returns the first element child with that local name, or an empty node. On an empty node,
// text().get() gives "", so chained lookups through absent elements need no checks.
pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == name)
      return c;
  return {};
}

} // namespace

Scenario DetectScenario(const pugi::xml_document& doc) {
  Scenario s;
  const pugi::xml_node root = doc.document_element();
  const std::string_view name = LocalName(root.name());
  std::string guideline;
  // Only these three root names get a kind. Any other root returns at once with Unknown, Variant
  // None and an empty Name.
  if (name == "Invoice" || name == "CreditNote") {
    s.Kind = name == "Invoice" ? DocumentKind::UblInvoice : DocumentKind::UblCreditNote;
    guideline = ChildByLocalName(root, "CustomizationID").text().get();
  } else if (name == "CrossIndustryInvoice") {
    s.Kind = DocumentKind::Cii;
    guideline =
        ChildByLocalName(ChildByLocalName(ChildByLocalName(root, "ExchangedDocumentContext"),
                                          "GuidelineSpecifiedDocumentContextParameter"),
                         "ID")
            .text()
            .get();
  } else {
    return s;
  }
  // The substring tests are case-sensitive, and "cvd" is tested before ":extension:". Example: a
  // UBL invoice whose guideline holds "xrechnung" and ":extension:" but not "cvd" gets Extension
  // and the Name "XRechnung 3.0 Extension UBL-Rechnung".
  const bool xrechnung = guideline.find("xrechnung") != std::string::npos;
  if (xrechnung)
    s.XRechnung = guideline.find("cvd") != std::string::npos           ? Variant::Cvd
                  : guideline.find(":extension:") != std::string::npos ? Variant::Extension
                                                                       : Variant::Standard;
  // Unknown roots have already returned, so every kind other than the two UBL ones here is Cii.
  const std::string what = s.Kind == DocumentKind::UblInvoice      ? "UBL-Rechnung"
                           : s.Kind == DocumentKind::UblCreditNote ? "UBL-Gutschrift"
                                                                   : "CII";
  s.Name = xrechnung ? "XRechnung 3.0 " +
                           std::string(s.XRechnung == Variant::Extension ? "Extension "
                                       : s.XRechnung == Variant::Cvd     ? "CVD "
                                                                         : "") +
                           what
                     : "EN 16931 " + what;
  return s;
}

// Returns a default RuleRun: no findings, Complete true, and no rule sets, run or failed.
RuleRun RunRules(const pugi::xml_document&, std::string_view, const Scenario&) {
  return {};
}

// Throws on every call, so callers that fill message placeholders must handle std::runtime_error.
std::string EvaluateString(std::string_view, const RuleFinding&) {
  throw std::runtime_error("Ausdrücke können ohne Regelwerk nicht ausgewertet werden.");
}

// The text depends only on whether the scenario is XRechnung, not on its variant or syntax.
std::string RuleVersions(const Scenario& s) {
  return s.XRechnung == Variant::None ? "EN 16931 1.3.16" : "EN 16931 1.3.16, XRechnung 3.0";
}

} // namespace fakturon::check
