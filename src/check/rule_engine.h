#pragma once
// The business-rule check: the official EN 16931 rules and, for XRechnung documents, the
// XRechnung rules with the Peppol rules they adopt, evaluated natively from the official rule
// XSLTs' own expressions (see rules/rule_tables.h and xpath/xpath.h), with the scenarios and
// severity changes of the KoSIT validator configuration for XRechnung.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace fakturon::check {

namespace xpath {
class Document;
}

enum class Severity { Error, Warning, Information }; // shared by the whole check

// How to parse a document for the rule check: as the rules' processor sees it, with the text
// nodes that hold only whitespace (they are part of string values: <cbc:Note> </cbc:Note> has
// the value " ", not ""). Parsed with pugixml's defaults alone, such values read as empty.
inline constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// Which document and which rules: from the root element and the customization identifier
// (BT-24: cbc:CustomizationID / ram:GuidelineSpecifiedDocumentContextParameter/ram:ID).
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
  Severity Level = Severity::Error;
  std::string OfficialText;      // the rule's own text as the XSLT gives it
  std::string Location;          // XPath of the context node as the official report gives it
  int Line = 0;                  // 1-based line of the context node in the source, 0 when unknown
  const void* Context = nullptr; // opaque: the node the assertion was evaluated on (for messages)
  int AssertIndex = -1;          // opaque: which assertion (for messages)
  // Added to the agreed form: the flag the XSLT gives the assertion ("fatal", "warning", …)
  // before the scenario's changes, the rule set ("EN16931-UBL", "XRechnung-CII"), and the
  // evaluated tree (kept alive for EvaluateString; it refers to the pugixml document, which
  // must outlive any use of it).
  std::string Flag;
  std::string RuleSet;
  std::shared_ptr<const xpath::Document> Tree;
  unsigned NodeIndex = 0;
};

struct RuleRun {
  std::vector<RuleFinding> Findings; // document order of the context nodes, then rule order
  bool Complete = true;              // false when an evaluation failed (a dynamic error)
  std::string IncompleteReason;      // German, e.g. "Regel BR-CO-10 nicht auswertbar: …"
  // Added: the rule sets that ran ("EN16931-UBL", "XRechnung-UBL") and those whose evaluation
  // stopped on a dynamic error (their findings are left out, as the official run reports none).
  std::vector<std::string> RuleSets;
  std::vector<std::string> FailedRuleSets;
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
