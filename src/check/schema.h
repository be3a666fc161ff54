#pragma once
// The XML Schema step: the document is parsed strictly with libxml2 (no DTD, no network, no
// entity expansion) and validated against the schema of its root element, UBL 2.1 Invoice or
// CreditNote or UN/CEFACT CII D16B. The schemas are compiled into the program and read from
// memory, imports and includes too; each is compiled once per process on first use.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check/rule_engine.h"

namespace fakturon::check {

// A problem the parser or the schema validator found.
struct SchemaProblem {
  std::string Message; // German
  int Line = 0;        // 1-based, 0 when unknown
  std::string Path;    // element path with the usual prefixes, "/ubl:Invoice/cbc:IssueDate"
};

struct SchemaResult {
  bool WellFormed = true;                    // false: Problems holds why the text is no XML
  DocumentKind Kind = DocumentKind::Unknown; // from the root element and its namespace
  bool Ran = false;                          // the schema was applied to the document
  std::string NotRunReason;                  // German: why it could not be applied
  std::vector<SchemaProblem> Problems;       // parser or schema problems, in document order
  std::size_t Omitted = 0;                   // schema problems beyond kMaxSchemaProblems
};

// A broken document can fail the schema thousands of times; the first ones say what is wrong.
inline constexpr std::size_t kMaxSchemaProblems = 100;

// Parses utf8Xml (UTF-8 without byte order mark; its declared encoding is ignored) and
// validates it. A root element that is no invoice is a schema problem. Thread-safe.
SchemaResult ValidateSchema(std::string_view utf8Xml);

// German text of one of libxml2's schema validity messages ("Element '{ns}Name': …"); namespaces
// become the usual prefixes. Unknown messages keep libxml2's text after a German lead-in.
std::string GermanSchemaMessage(std::string_view libxmlMessage);

// "{urn:…CommonBasicComponents-2}IssueDate" → "cbc:IssueDate"; unknown namespaces stay.
std::string ShortName(std::string_view name);

} // namespace fakturon::check
