/*
 * Runs the check of one invoice and gathers everything into a single Report. CheckInvoiceXml takes
 * raw bytes: it transcodes them to UTF-8, strips a byte order mark, rejects blank text and checks
 * well-formedness before handing the text on. CheckParsedInvoice skips those steps and passes an
 * already parsed tree. CheckText runs the schema step first and applies the rules only when the
 * document is well-formed and of a known kind. Each step writes into the same Report, where
 * MarkIncomplete keeps only the first reason. Errors, Warnings and VerdictOf then read the
 * findings.
 */
#include "check/check.h"

#include <algorithm>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"
#include "check/messages_de.h"
#include "check/report_location.h"
#include "check/schema.h"
#include "model/xml_check.h"

namespace fakturon::check {
namespace {

// An error under the rule id "XML" with no location, used when the text cannot be read as XML at
// all.
Finding XmlFinding(std::string message, int line) {
  return Finding{"XML", Severity::Error, std::move(message), "", line};
}

// The line in a text that names "Zeile l"; 0 when there is none.
int LineOf(std::string_view message) {
  // rfind makes the last "Zeile " count, and the digits after the six-character marker are read.
  // For example, "... (Zeile 12, Spalte 5)" gives 12, while a marker with no digits after it gives
  // 0.
  const std::size_t at = message.rfind("Zeile ");
  if (at == std::string_view::npos)
    return 0;
  int line = 0;
  for (std::size_t i = at + 6; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
    line = line * 10 + (message[i] - '0');
  return line;
}

// Unknown yields an empty view, which leaves Report::Syntax empty.
std::string_view SyntaxOf(DocumentKind kind) {
  switch (kind) {
  case DocumentKind::UblInvoice:
  case DocumentKind::UblCreditNote:
    return "UBL";
  case DocumentKind::Cii:
    return "CII";
  case DocumentKind::Unknown:
    break;
  }
  return {};
}

// Only the first reason is kept; later calls on an already incomplete report change nothing.
void MarkIncomplete(Report& r, std::string reason) {
  if (r.Complete) {
    r.Complete = false;
    r.IncompleteReason = std::move(reason);
  }
}

// The schema step's problems as findings.
void AddSchemaFindings(Report& r, const SchemaResult& schema) {
  // While the schema step reports the text as not well-formed, its problems are labelled "XML"
  // rather than "XSD". The path is turned into location text only when one is given.
  for (const SchemaProblem& p : schema.Problems)
    r.Findings.push_back(Finding{schema.WellFormed ? "XSD" : "XML", Severity::Error, p.Message,
                                 p.Path.empty() ? std::string() : LocationText(p.Path), p.Line});
  // Problems beyond those listed become one Information finding, which counts as neither an error
  // nor a warning.
  if (schema.Omitted > 0)
    r.Findings.push_back(Finding{
        "XSD", Severity::Information,
        fmt::format("{} weitere Verstöße gegen das XML-Schema werden nicht einzeln aufgeführt.",
                    schema.Omitted),
        "", 0});
  // The schema step not running marks the report incomplete, but the findings it did produce stay.
  if (!schema.NotRunReason.empty())
    MarkIncomplete(r, "Die Schemaprüfung konnte nicht ausgeführt werden: " + schema.NotRunReason);
}

// The rules over the parsed document, after the schema step. Like the official checking
// tools, the rules run whether or not the document passed the schema: both kinds of findings
// are worth knowing.
void RunRuleStep(Report& r, const pugi::xml_document& doc, std::string_view text) {
  // The detected scenario decides the rule set, the versions reported and, when the schema step
  // gave no syntax, the syntax.
  const Scenario scenario = DetectScenario(doc);
  r.Scenario = scenario.Name;
  r.RuleVersions = RuleVersions(scenario);
  if (r.Syntax.empty())
    r.Syntax = SyntaxOf(scenario.Kind);
  RuleRun run = RunRules(doc, text, scenario);
  for (const RuleFinding& f : run.Findings) {
    std::string message;
    // A message that cannot be built falls back to the rule's official text. bad_alloc is rethrown
    // so that CheckText's handler marks the whole report incomplete instead.
    try {
      message = GermanMessage(f, r.Syntax);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      message = fmt::format("Regel {} verletzt (Originaltext): {}", f.Rule, f.OfficialText);
    }
    r.Findings.push_back(
        Finding{f.Rule, f.Level, std::move(message), LocationText(f.Location), f.Line});
  }
  // An interrupted rule run carries its own reason, or a generic one when it gives none.
  if (!run.Complete)
    MarkIncomplete(r, run.IncompleteReason.empty()
                          ? std::string("Die Geschäftsregeln konnten nicht vollständig geprüft "
                                        "werden.")
                          : run.IncompleteReason);
}

// Schema and rules over a document that parsed, given as UTF-8 text and as pugixml tree.
Report CheckText(std::string_view text, const pugi::xml_document* parsed) {
  Report r;
  try {
    const SchemaResult schema = ValidateSchema(text);
    r.Syntax = SyntaxOf(schema.Kind);
    AddSchemaFindings(r, schema);
    // Schema findings are already recorded; the rules step needs a well-formed UBL or CII root.
    if (!schema.WellFormed || schema.Kind == DocumentKind::Unknown)
      return r; // no invoice: there is nothing the rules could be applied to
    // own is declared outside the if because parsed may point at it until RunRuleStep returns;
    // inside the block it would dangle.
    pugi::xml_document own;
    if (parsed == nullptr) {
      const pugi::xml_parse_result result =
          own.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
      if (!result) {
        // The parser's byte offset becomes a position text, and LineOf pulls the line number back
        // out of it for the finding.
        const std::string where = XmlPosition(text, static_cast<std::size_t>(result.offset));
        r.Findings.push_back(XmlFinding(
            fmt::format("Die Datei lässt sich nicht als XML lesen ({}).", where), LineOf(where)));
        return r;
      }
      parsed = &own;
    }
    RunRuleStep(r, *parsed, text);
  } catch (const std::bad_alloc&) {
    MarkIncomplete(r, "Nicht genügend Arbeitsspeicher für die Prüfung.");
  } catch (const std::exception& e) {
    MarkIncomplete(r, fmt::format("Die Prüfung brach mit einem Fehler ab: {}", e.what()));
  }
  return r;
}

} // namespace

int Report::Errors() const {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(), [](const Finding& f) {
    return f.Level == Severity::Error;
  }));
}

int Report::Warnings() const {
  return static_cast<int>(std::count_if(Findings.begin(), Findings.end(), [](const Finding& f) {
    return f.Level == Severity::Warning;
  }));
}

// Warnings do not block acceptance; only errors and an incomplete run do.
bool Report::Accept() const {
  return Complete && Errors() == 0;
}

// Errors are tested first, so a report with errors is Reject even when a step could not run.
Verdict VerdictOf(const Report& r) {
  if (r.Errors() > 0)
    return Verdict::Reject;
  return r.Complete ? Verdict::Accept : Verdict::Incomplete;
}

Report CheckInvoiceXml(std::span<const std::byte> xml) {
  Report r;
  try {
    // The text the loader reads: the file's own UTF-8 or its transcoding, judged well-formed by
    // the same parser; its messages name line and column.
    const std::string_view raw(reinterpret_cast<const char*>(xml.data()), xml.size());
    std::optional<std::string> transcoded;
    std::string_view text = raw;
    try {
      // transcoded owns the converted text that text views, so it is declared outside the try and
      // lives until CheckText returns. When no string comes back, the raw bytes are used as they
      // are.
      transcoded = TranscodeXmlToUtf8(raw);
      if (transcoded)
        text = *transcoded;
      // The three-byte UTF-8 byte order mark is removed so that neither the blank test nor the
      // parsers see it.
      if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.remove_prefix(3);
      if (IsBlank(text)) {
        r.Findings.push_back(XmlFinding("Die XML-Datei ist leer.", 0));
        return r;
      }
      CheckWellFormedXml(text);
    } catch (const Error& e) {
      r.Findings.push_back(XmlFinding(e.what(), LineOf(e.what())));
      return r;
    }
    // nullptr makes CheckText parse the text itself after the schema step.
    return CheckText(text, nullptr);
  } catch (const std::bad_alloc&) {
    MarkIncomplete(r, "Nicht genügend Arbeitsspeicher für die Prüfung.");
  }
  return r;
}

// The schema step reads utf8Source and the rules read doc, so the caller must pass the same
// document in both forms.
Report CheckParsedInvoice(const pugi::xml_document& doc, std::string_view utf8Source) {
  return CheckText(utf8Source, &doc);
}

} // namespace fakturon::check
