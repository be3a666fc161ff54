#pragma once
// The rule engine: runs the EN 16931, XRechnung and adopted Peppol rules over a parsed invoice
// with Schematron semantics, in the scenario the document declares.

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace fakturon::check {

enum class Severity { Error, Warning, Information }; // shared by the whole check

// Which document and which rules: from the root element and the specification identifier
// (BT-24 / cbc:CustomizationID / ram:GuidelineSpecifiedDocumentContextParameter/ram:ID).
enum class DocumentKind { UblInvoice, UblCreditNote, Cii, Unknown };
enum class Variant { Standard, Extension, Cvd, None }; // None: not an XRechnung document
struct Scenario {
  DocumentKind Kind = DocumentKind::Unknown;
  Variant XRechnung = Variant::None;
  std::string Name; // German, e.g. "XRechnung 3.0 UBL-Rechnung", "EN 16931 CII"
};
Scenario DetectScenario(const pugi::xml_document& doc);

// One failed assertion after the scenario's severity changes.
struct RuleFinding {
  std::string Rule; // "BR-CO-10", "PEPPOL-EN16931-R040", "UBL-CR-001", "BR-DE-15"
  Severity Level;
  std::string OfficialText;      // the rule's own text as the XSLT gives it
  std::string Location;          // XPath of the context node as the official report gives it
  int Line = 0;                  // 1-based line of the context node in the source, 0 when unknown
  const void* Context = nullptr; // opaque: the node the assertion was evaluated on (for messages)
  int AssertIndex = -1;          // opaque: which assertion (for messages)
};

struct RuleRun {
  std::vector<RuleFinding> Findings; // document order of the context nodes, then rule order
  bool Complete = true;              // false when an evaluation failed (a dynamic error)
  std::string IncompleteReason;      // German, e.g. "Regel BR-CO-10 nicht auswertbar: …"
};

// Runs EN 16931 (syntax from the root) and, for XRechnung documents, the XRechnung and adopted
// Peppol rules. `source` is the UTF-8 text the document was parsed from (for line numbers).
RuleRun RunRules(const pugi::xml_document& doc, std::string_view source, const Scenario& s);

// Evaluates an XPath 2.0 expression (same subset and namespace prefixes as the rules) in the
// context of a finding and returns its string value; for German message placeholders. The
// expression is compiled once per process and cached (thread-safe). Throws std::runtime_error
// with a German message when the expression cannot be parsed.
std::string EvaluateString(std::string_view expr, const RuleFinding& at);

// The versions of the rule sets, for reports: e.g. "EN 16931 1.3.16", "XRechnung 3.0.2".
std::string RuleVersions(const Scenario& s);

} // namespace fakturon::check
