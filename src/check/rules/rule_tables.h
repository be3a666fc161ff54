#pragma once
// The official rules as tables: written by scripts/gen-check-rules from the rule XSLTs in
// tests/data/validation, with every XPath expression as the XSLT has it. The rule engine parses
// them once per process and evaluates them over the invoice.

namespace fakturon::check::rules {

struct Namespace {
  const char* Prefix;
  const char* Uri;
};

// A rule's or the rule set's variable: xsl:variable/xsl:param name="…" select="…".
struct Variable {
  const char* Name;
  const char* Select;
  const char* As; // declared type, "" when none
};

// One assertion: fails when Test is false for the rule's context node. Text is the official
// text; "\x01expr\x02" marks a part the XSLT computes (xsl:value-of select="expr").
struct Assertion {
  const char* Id;
  const char* Flag; // "fatal", "warning", "information" or ""
  const char* Test;
  const char* Text;
};

// A rule template: fires on the nodes its match pattern matches, at most one rule per pattern
// and node (the one of highest priority).
struct RuleTemplate {
  const char* Match;
  double Priority;
  int Pattern; // index into RuleSet::Patterns
  const Variable* Vars;
  int VarCount;
  const Assertion* Asserts;
  int AssertCount;
};

// How the XSLT was compiled: the ISO skeleton (one mode per pattern, EN 16931 files) or SchXslt
// (one mode for all patterns, XRechnung files). Both visit every element and attribute in
// document order and fire per pattern the first matching rule in priority order.
enum class RuleStyle { IsoSkeleton, SchXslt };

struct RuleSet {
  const char* Label;   // "EN 16931 UBL"
  const char* Version; // "EN 16931 1.3.16"
  RuleStyle Style;
  const Namespace* Namespaces;
  int NamespaceCount;
  const char* const* Patterns;
  int PatternCount;
  const RuleTemplate* Rules; // in descending priority
  int RuleCount;
  const Variable* Globals; // global xsl:param and xsl:variable in declaration order
  int GlobalCount;
  const char* const* Functions; // xsl:function names the XSLT declares
  int FunctionCount;
};

extern const RuleSet kEn16931Ubl;
extern const RuleSet kEn16931Cii;
extern const RuleSet kXRechnungUbl;
extern const RuleSet kXRechnungCii;

} // namespace fakturon::check::rules
