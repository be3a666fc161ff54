#pragma once
// What the page shows of the check of the source: the verdict, the rule sets and the findings
// as plain text, filled by the conversion from the check's report.

#include <string>
#include <vector>

namespace fakturon {

enum class TCheckVerdict { Accept, Reject, Incomplete };
enum class TCheckSeverity { Error, Warning, Information };

struct TCheckFindingRow {
  TCheckSeverity Severity = TCheckSeverity::Error;
  std::string Rule;    // "BR-CO-10", "XSD"
  std::string Message; // German, with the invoice's values
  std::string Place;   // line, business term and XML path where known
};

struct TCheckSummary {
  TCheckVerdict Verdict = TCheckVerdict::Accept;
  std::string Scenario;         // "XRechnung 3.0 UBL-Rechnung"
  std::string RuleVersions;     // "EN 16931 1.3.16, XRechnung 3.0.2"
  std::string IncompleteReason; // why a step could not run; empty when the check is complete
  int Errors = 0;
  int Warnings = 0;
  std::vector<TCheckFindingRow> Findings;
  // When the CII written from a UBL source breaks rules the source does not: that check's
  // result, "1 Fehler (BR-E-01)", shown beside the source's. Empty otherwise.
  std::string EmbeddedCiiResult;
};

// "Fehler", "Warnung", "Info".
std::string CheckSeverityName(TCheckSeverity s);
// "2 Fehler, 1 Warnung", "keine Fehler", "keine Fehler, 3 Warnungen".
std::string CheckCountsText(int errors, int warnings);
// The value of the row "Prüfung" in the closing block: the rule sets, what was found and the
// verdict, e.g. "EN 16931 1.3.16, XRechnung 3.0.2: keine Fehler" or "…: 2 Fehler, 1 Warnung –
// zurückweisen, siehe Prüfbericht"; an incomplete check says "unvollständig" with its reason.
// With an embedded CII result both: "EN 16931 1.3.16 – UBL-Original: keine Fehler; eingebettete
// CII: 1 Fehler (BR-E-01)".
std::string CheckRowText(const TCheckSummary& c);
// Whether the document carries the section "Prüfbericht": when there are findings or the check
// is incomplete.
bool HasCheckReportSection(const TCheckSummary& c);

} // namespace fakturon
