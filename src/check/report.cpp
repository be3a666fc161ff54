/*
 * Renders a check Report for people, as text lines, and for programs, as a one-line JSON object.
 * Both forms take their verdict from VerdictOf. Small switch functions map severities and verdicts
 * to German words or JSON keys; the return after each switch covers values outside the enum.
 * ordered_json keeps keys in insertion order, and Dump substitutes invalid UTF-8 instead of
 * throwing.
 */
#include "check/report.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace fakturon::check {
namespace {

using json = nlohmann::ordered_json;

std::string_view SeverityKey(Severity s) {
  switch (s) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
    return "information";
  }
  return "error";
}

std::string_view VerdictKey(Verdict v) {
  switch (v) {
  case Verdict::Accept:
    return "accept";
  case Verdict::Reject:
    return "reject";
  case Verdict::Incomplete:
    return "incomplete";
  }
  return "incomplete";
}

// Empty strings become JSON null rather than "".
json OrNull(std::string_view s) {
  return s.empty() ? json(nullptr) : json(std::string(s));
}

std::string Dump(const json& j) {
  // An indent of -1 gives one line. ensure_ascii false keeps non-ASCII text as UTF-8. The replace
  // handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string_view VerdictText(Verdict v) {
  switch (v) {
  case Verdict::Accept:
    return "annehmen";
  case Verdict::Reject:
    return "zurückweisen";
  case Verdict::Incomplete:
    return "unvollständig";
  }
  return "unvollständig";
}

std::string_view SeverityText(Severity s) {
  switch (s) {
  case Severity::Error:
    return "FEHLER";
  case Severity::Warning:
    return "WARNUNG";
  case Severity::Information:
    return "INFO";
  }
  return "FEHLER";
}

std::string PlaceText(const Finding& f) {
  // Line and location are joined when both are known. With neither, the place is the whole
  // document.
  if (f.Line > 0 && !f.Location.empty())
    return fmt::format("Zeile {}, {}", f.Line, f.Location);
  if (f.Line > 0)
    return fmt::format("Zeile {}", f.Line);
  return f.Location.empty() ? "Dokument" : f.Location;
}

std::string FindingLine(const Finding& f) {
  return fmt::format("  {} {} {}: {}\n", SeverityText(f.Level), f.Rule, PlaceText(f), f.Message);
}

std::string ReportText(const Report& r, std::string_view file) {
  const int errors = r.Errors(), warnings = r.Warnings();
  const Verdict verdict = VerdictOf(r);
  // Only a count of exactly 1 takes the singular, so zero reads "0 Warnungen". A report without a
  // scenario says "keine Rechnung".
  std::string text =
      fmt::format("GEPRÜFT {}  [{}]  {} Fehler, {} {} – {}", file,
                  r.Scenario.empty() ? "keine Rechnung" : r.Scenario, errors, warnings,
                  warnings == 1 ? "Warnung" : "Warnungen", VerdictText(verdict));
  // With a Reject verdict the lead-in is needed, because the verdict word alone would hide that a
  // step did not run. For an Incomplete verdict the reason stands alone.
  if (!r.Complete)
    text += fmt::format(" ({}{})", verdict == Verdict::Reject ? "Prüfung unvollständig: " : "",
                        r.IncompleteReason);
  text += "\n";
  for (const Finding& f : r.Findings)
    text += FindingLine(f);
  return text;
}

std::string ReportJson(const Report& r, std::string_view file, std::string_view embedded) {
  json findings = json::array();
  for (const Finding& f : r.Findings)
    findings.push_back(json{{"rule", f.Rule},
                            {"severity", SeverityKey(f.Level)},
                            {"message", f.Message},
                            {"location", OrNull(f.Location)},
                            {"line", f.Line > 0 ? json(f.Line) : json(nullptr)}});
  // Keys appear in the order they are added, so "embedded", when given, sits right after "file"
  // and before the keys update appends.
  json j{{"file", std::string(file)}};
  if (!embedded.empty())
    j["embedded"] = std::string(embedded);
  j.update(json{{"syntax", OrNull(r.Syntax)},
                {"scenario", OrNull(r.Scenario)},
                {"verdict", VerdictKey(VerdictOf(r))},
                {"complete", r.Complete}});
  // "reason" is present only for incomplete reports.
  if (!r.Complete)
    j["reason"] = r.IncompleteReason;
  j["ruleVersions"] = OrNull(r.RuleVersions);
  j["errors"] = r.Errors();
  j["warnings"] = r.Warnings();
  j["findings"] = std::move(findings);
  return Dump(j);
}

std::string UnreadableJson(std::string_view file, std::string_view reason) {
  // Has the same keys as ReportJson, with nulls, zero counts, an empty findings array and no
  // "embedded".
  const json j{{"file", std::string(file)}, {"syntax", nullptr}, {"scenario", nullptr},
               {"verdict", "incomplete"},   {"complete", false}, {"reason", std::string(reason)},
               {"ruleVersions", nullptr},   {"errors", 0},       {"warnings", 0},
               {"findings", json::array()}};
  return Dump(j);
}

} // namespace fakturon::check
