#pragma once
// The check of an incoming e-invoice before it is booked: XML Schema (UBL 2.1 or CII D16B),
// the EN 16931 business rules and, for XRechnung documents, the XRechnung and adopted Peppol
// rules; every finding in German with the values the invoice states, and a verdict.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "check/rule_engine.h"

namespace fakturon::check {

struct Finding {
  std::string Rule; // rule id; "XSD" for the schema step, "XML" when the file is no XML
  Severity Level = Severity::Error;
  std::string Message;  // German, with the actual values
  std::string Location; // business term and XPath where known
  int Line = 0;         // 1-based line in the file, 0 when unknown
};

struct Report {
  std::string Syntax;   // "UBL" | "CII"; empty when the root element is neither
  std::string Scenario; // the scenario's German name
  std::string RuleVersions;
  bool Complete = true; // false when a step could not run: never "annehmen" then
  std::string IncompleteReason;
  std::vector<Finding> Findings;

  int Errors() const;
  int Warnings() const;
  bool Accept() const; // Complete && Errors() == 0
};

enum class Verdict { Accept, Reject, Incomplete };
// Reject when there is an error (certain even when a step could not run), otherwise Incomplete
// when a step could not run, otherwise Accept.
Verdict VerdictOf(const Report& r);

// From the bytes of a file (parse, schema, rules). Never throws for anything about the file.
Report CheckInvoiceXml(std::span<const std::byte> xml);
// In the conversion's own pass, over the document it parsed (schema step on the same bytes).
Report CheckParsedInvoice(const pugi::xml_document& doc, std::string_view utf8Source);

} // namespace fakturon::check
