/*
 * Turns a check report and a conversion result into the page's summary, a one-line verdict, the
 * refusal text of a strict conversion, and a report as plain text or as an HTML document.
 * CheckSummaryOf maps the check's verdict, severities and findings onto the page's own types, and
 * VerdictLine and StrictRefusal build on it and on ErrorRulesText. CheckReportHead gathers the
 * label and value rows. CheckReportText and CheckReportHtml both lay out those rows and then list
 * every finding of the check.
 */
#include "convert/check_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/files.h"
#include "base/number_format.h"
#include "check/report.h"
#include "convert/cii_check.h"

namespace fakturon {
namespace {

TCheckSeverity SeverityOf(check::Severity s) {
  switch (s) {
  case check::Severity::Error:
    return TCheckSeverity::Error;
  case check::Severity::Warning:
    return TCheckSeverity::Warning;
  case check::Severity::Information:
    return TCheckSeverity::Information;
  }
  // A value outside the three cases leaves the switch and counts as an error.
  return TCheckSeverity::Error;
}

// What became of the file: the PDF written, the reason it was not, or that it was only checked.
std::string OutcomeText(const TConvertResult& r) {
  if (r.Ok)
    return "umgewandelt in " + FileNameOf(r.Target);
  // Tested after Ok, so a result that is only checked never reads as converted. Without a check
  // the text is empty, and CheckReportHead then drops the row.
  if (r.CheckOnly)
    return r.Check ? "nur geprüft" : std::string();
  return "nicht umgewandelt: " + r.Message;
}

// Escapes only the five markup characters and copies every other byte, including UTF-8 sequences,
// unchanged. The reserve covers the input's size; any escapes grow the string beyond it.
std::string HtmlEscaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Characters, not bytes: the labels' columns line up also after "ü".
std::size_t Chars(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "Geprüft
  // gegen" is 14 bytes but 13 characters.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// These class names are the ones the style sheet in CheckReportHtml colours; an unknown value gets
// the error class.
std::string_view SeverityClass(check::Severity s) {
  switch (s) {
  case check::Severity::Error:
    return "fehler";
  case check::Severity::Warning:
    return "warnung";
  case check::Severity::Information:
    return "info";
  }
  return "fehler";
}

} // namespace

TCheckSummary CheckSummaryOf(const check::Report& r) {
  TCheckSummary s;
  switch (check::VerdictOf(r)) {
  case check::Verdict::Accept:
    s.Verdict = TCheckVerdict::Accept;
    break;
  case check::Verdict::Reject:
    s.Verdict = TCheckVerdict::Reject;
    break;
  case check::Verdict::Incomplete:
    s.Verdict = TCheckVerdict::Incomplete;
    break;
  }
  s.Scenario = r.Scenario;
  s.RuleVersions = r.RuleVersions;
  // A fixed reason stands in when the report gives none, so VerdictLine and StrictRefusal never
  // show an empty reason or empty parentheses.
  if (!r.Complete)
    s.IncompleteReason =
        r.IncompleteReason.empty()
            ? std::string("Ein Schritt der Prüfung konnte nicht ausgeführt werden.")
            : r.IncompleteReason;
  s.Errors = r.Errors();
  s.Warnings = r.Warnings();
  for (const check::Finding& f : r.Findings)
    s.Findings.push_back({SeverityOf(f.Level), f.Rule, f.Message, check::PlaceText(f)});
  return s;
}

std::string VerdictLine(const check::Report& r) {
  const TCheckSummary s = CheckSummaryOf(r);
  if (s.Verdict == TCheckVerdict::Incomplete)
    return "unvollständig – " + s.IncompleteReason;
  std::string text = std::string(check::VerdictText(check::VerdictOf(r))) + " – " +
                     CheckCountsText(s.Errors, s.Warnings);
  // A verdict other than Incomplete can still come with Complete unset. Its reason then follows
  // the counts in parentheses.
  if (!s.IncompleteReason.empty())
    text += " (Prüfung unvollständig: " + s.IncompleteReason + ")";
  return text;
}

std::string ErrorRulesText(const check::Report& r, std::size_t most) {
  std::vector<std::string> rules;
  bool more = false;
  for (const check::Finding& f : r.Findings) {
    if (f.Level != check::Severity::Error ||
        std::find(rules.begin(), rules.end(), f.Rule) != rules.end())
      continue;
    // The limit is tested only when a further distinct error rule turns up, so "…" appears only if
    // one really exists. With most 2 and errors A, B, A, C the text is "A, B, …".
    if (rules.size() == most) {
      more = true;
      break;
    }
    rules.push_back(f.Rule);
  }
  std::string text;
  for (const std::string& rule : rules)
    text += (text.empty() ? "" : ", ") + rule;
  if (more)
    text += ", …";
  return text;
}

std::string StrictRefusal(const check::Report& r) {
  switch (check::VerdictOf(r)) {
  case check::Verdict::Accept:
    return std::string();
  case check::Verdict::Reject:
    break;
  case check::Verdict::Incomplete:
    return "Die Prüfung ist unvollständig (" + CheckSummaryOf(r).IncompleteReason +
           ") – nicht umgewandelt.";
  }
  // Counts every distinct error rule, while the parentheses list at most five. Seven rules give
  // "verletzt 7 Geschäftsregeln (A, B, C, D, E, …)".
  std::vector<std::string> rules;
  for (const check::Finding& f : r.Findings)
    if (f.Level == check::Severity::Error &&
        std::find(rules.begin(), rules.end(), f.Rule) == rules.end())
      rules.push_back(f.Rule);
  return fmt::format("Die Rechnung verletzt {} {} ({}) – nicht umgewandelt.", rules.size(),
                     rules.size() == 1 ? "Geschäftsregel" : "Geschäftsregeln", ErrorRulesText(r));
}

std::vector<std::pair<std::string, std::string>> CheckReportHead(const TConvertResult& r) {
  std::vector<std::pair<std::string, std::string>> head;
  head.emplace_back("Datei", FileNameOf(r.Source));
  std::string invoice = r.Number;
  // The date and the amount are added only when the invoice has a number. Without one, the row
  // holds the seller alone or is blank and dropped.
  if (!invoice.empty() && r.IssueDate.IsSet())
    invoice += " vom " + r.IssueDate.FormatGerman();
  if (!r.Seller.empty())
    invoice += (invoice.empty() ? "" : ", ") + r.Seller;
  if (!r.Number.empty())
    invoice += fmt::format(", {} {}", FormatGermanNumber(r.Amount, 2, 2, true), r.Currency);
  head.emplace_back("Rechnung", invoice);
  if (r.Check) {
    head.emplace_back("Ergebnis", VerdictLine(*r.Check));
    head.emplace_back("Szenario", r.Check->Scenario);
    head.emplace_back("Geprüft gegen", r.Check->RuleVersions.empty()
                                           ? std::string("XML-Schema")
                                           : "XML-Schema, " + r.Check->RuleVersions);
    // The row for the embedded CII appears only when its check finds error rules that the source's
    // check does not report.
    if (r.CiiCheck) {
      std::string only;
      for (const check::Finding& f : CiiOnlyErrors(*r.Check, *r.CiiCheck))
        only += (only.empty() ? "" : ", ") + f.Rule;
      if (!only.empty())
        head.emplace_back("Eingebettete CII",
                          CiiResultText(*r.CiiCheck) + " – nur in der CII-Datei: " + only);
    }
  } else {
    head.emplace_back("Ergebnis", "nicht geprüft – " + r.Message);
  }
  head.emplace_back("Umwandlung", OutcomeText(r));
  // Drops every row with an empty value, such as an empty scenario or an empty outcome of a result
  // that was not checked.
  std::erase_if(head, [](const auto& row) { return row.second.empty(); });
  return head;
}

std::string CheckReportText(const TConvertResult& r) {
  const auto head = CheckReportHead(r);
  // Width is the longest label in characters. Each value then starts one space after that label's
  // colon: with "Datei" (5) beside "Geprüft gegen" (13), "Datei:" is followed by 9 spaces.
  std::size_t width = 0;
  for (const auto& [label, value] : head)
    width = std::max(width, Chars(label));
  std::string text = "Prüfbericht\n";
  for (const auto& [label, value] : head)
    text += label + ":" + std::string(width - Chars(label) + 1, ' ') + value + "\n";
  if (r.Check && !r.Check->Findings.empty()) {
    text += "\n";
    for (const check::Finding& f : r.Check->Findings)
      text += check::FindingLine(f);
  }
  return text;
}

std::string CheckReportHtml(const TConvertResult& r) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n<title>Prüfbericht "
      "– " +
      HtmlEscaped(FileNameOf(r.Source)) +
      "</title>\n<style>\n"
      "body { font-family: sans-serif; font-size: 10pt; margin: 2em; color: #191919; }\n"
      "h1 { font-size: 14pt; color: #529f35; }\n"
      "table { border-collapse: collapse; }\n"
      "th, td { text-align: left; vertical-align: top; padding: 3px 8px; }\n"
      "table.befunde th { background: #ecf0e9; }\n"
      "table.befunde td { border-bottom: 1px solid #d7d7d7; }\n"
      "table.kopf th { font-weight: normal; color: #696969; }\n"
      ".fehler { color: #b02020; font-weight: bold; }\n"
      ".warnung { color: #966000; }\n"
      ".stelle, .info { color: #696969; }\n"
      "</style>\n</head>\n<body>\n<h1>Prüfbericht</h1>\n<table class=\"kopf\">\n";
  // The head is built again here rather than shared with CheckReportText. Every label and value is
  // escaped, because they carry texts of the invoice.
  for (const auto& [label, value] : CheckReportHead(r))
    html += "<tr><th>" + HtmlEscaped(label) + "</th><td>" + HtmlEscaped(value) + "</td></tr>\n";
  html += "</table>\n";
  if (r.Check && !r.Check->Findings.empty()) {
    html += "<table class=\"befunde\">\n<thead><tr><th>Schwere</th><th>Regel</th><th>Meldung</th>"
            "<th>Stelle</th></tr></thead>\n<tbody>\n";
    for (const check::Finding& f : r.Check->Findings)
      html += fmt::format(
          "<tr><td class=\"{}\">{}</td><td>{}</td><td>{}</td><td class=\"stelle\">{}</td></tr>\n",
          SeverityClass(f.Level), CheckSeverityName(SeverityOf(f.Level)), HtmlEscaped(f.Rule),
          HtmlEscaped(f.Message), HtmlEscaped(check::PlaceText(f)));
    html += "</tbody>\n</table>\n";
  } else if (r.Check) {
    html += "<p>Keine Befunde.</p>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

} // namespace fakturon
