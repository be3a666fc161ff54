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

Finding XmlFinding(std::string message, int line) {
  return Finding{"XML", Severity::Error, std::move(message), "", line};
}

// The line in a text that names "Zeile l"; 0 when there is none.
int LineOf(std::string_view message) {
  const std::size_t at = message.rfind("Zeile ");
  if (at == std::string_view::npos)
    return 0;
  int line = 0;
  for (std::size_t i = at + 6; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
    line = line * 10 + (message[i] - '0');
  return line;
}

// The encoding an XML declaration names, lower case; empty when there is none.
std::string DeclaredEncoding(std::string_view text) {
  if (text.rfind("<?xml", 0) != 0)
    return {};
  const std::string_view decl = text.substr(0, text.find("?>"));
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos)
    return {};
  const std::size_t open = decl.find_first_of("\"'", at);
  if (open == std::string_view::npos)
    return {};
  const std::size_t close = decl.find(decl[open], open + 1);
  if (close == std::string_view::npos)
    return {};
  return AsciiLower(decl.substr(open + 1, close - open - 1));
}

// The document as UTF-8 text without byte order mark, or why it cannot be read as such: a view
// of the bytes, or of `converted` when they had to be converted. The check reads what the
// loader reads: UTF-8, UTF-16 and ISO 8859-1.
std::optional<std::string_view> Utf8Text(std::span<const std::byte> xml, std::string& converted,
                                         std::string& why) {
  const auto* b = reinterpret_cast<const unsigned char*>(xml.data());
  const std::size_t n = xml.size();
  const bool bigEndian = (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) ||
                         (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?');
  const bool littleEndian = (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) ||
                            (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0);
  if (bigEndian || littleEndian) {
    std::u16string units;
    units.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2)
      units.push_back(
          static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : b[i] | (b[i + 1] << 8)));
    if (!units.empty() && units.front() == 0xFEFF)
      units.erase(units.begin());
    converted = Utf16ToUtf8(units);
    return converted;
  }
  std::string_view text(reinterpret_cast<const char*>(b), n);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0)
    text.remove_prefix(3);
  const std::string encoding = DeclaredEncoding(text);
  if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" ||
      encoding == "iso_8859-1" || encoding == "l1") {
    converted.reserve(text.size());
    for (const char c : text)
      AppendUtf8(converted, static_cast<unsigned char>(c));
    return converted;
  }
  if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
      encoding != "ascii") {
    why = fmt::format("Die Zeichenkodierung „{}“ wird nicht unterstützt (erwartet wird UTF-8).",
                      encoding);
    return std::nullopt;
  }
  if (const std::size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
    why = fmt::format("Die Datei ist keine gültige XML-Datei: ungültige UTF-8-Zeichenfolge ({}).",
                      XmlPosition(text, bad));
    return std::nullopt;
  }
  return text;
}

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

void MarkIncomplete(Report& r, std::string reason) {
  if (r.Complete) {
    r.Complete = false;
    r.IncompleteReason = std::move(reason);
  }
}

// The schema step's problems as findings.
void AddSchemaFindings(Report& r, const SchemaResult& schema) {
  for (const SchemaProblem& p : schema.Problems)
    r.Findings.push_back(Finding{schema.WellFormed ? "XSD" : "XML", Severity::Error, p.Message,
                                 p.Path.empty() ? std::string() : LocationText(p.Path), p.Line});
  if (schema.Omitted > 0)
    r.Findings.push_back(Finding{
        "XSD", Severity::Information,
        fmt::format("{} weitere Verstöße gegen das XML-Schema werden nicht einzeln aufgeführt.",
                    schema.Omitted),
        "", 0});
  if (!schema.NotRunReason.empty())
    MarkIncomplete(r, "Die Schemaprüfung konnte nicht ausgeführt werden: " + schema.NotRunReason);
}

// The rules over the parsed document, after the schema step. Like the official checking
// tools, the rules run whether or not the document passed the schema: both kinds of findings
// are worth knowing.
void RunRuleStep(Report& r, const pugi::xml_document& doc, std::string_view text) {
  const Scenario scenario = DetectScenario(doc);
  r.Scenario = scenario.Name;
  r.RuleVersions = RuleVersions(scenario);
  if (r.Syntax.empty())
    r.Syntax = SyntaxOf(scenario.Kind);
  RuleRun run = RunRules(doc, text, scenario);
  for (const RuleFinding& f : run.Findings) {
    std::string message;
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
    if (!schema.WellFormed || schema.Kind == DocumentKind::Unknown)
      return r; // no invoice: there is nothing the rules could be applied to
    pugi::xml_document own;
    if (parsed == nullptr) {
      const pugi::xml_parse_result result =
          own.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
      if (!result) {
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

bool Report::Accept() const {
  return Complete && Errors() == 0;
}

Verdict VerdictOf(const Report& r) {
  if (r.Errors() > 0)
    return Verdict::Reject;
  return r.Complete ? Verdict::Accept : Verdict::Incomplete;
}

Report CheckInvoiceXml(std::span<const std::byte> xml) {
  Report r;
  try {
    std::string converted, why;
    const std::optional<std::string_view> text = Utf8Text(xml, converted, why);
    if (!text) {
      r.Findings.push_back(XmlFinding(why, LineOf(why)));
      return r;
    }
    if (IsBlank(*text)) {
      r.Findings.push_back(XmlFinding("Die XML-Datei ist leer.", 0));
      return r;
    }
    // The rules of the program's own loader first (no DOCTYPE, only XML characters); their
    // messages name line and column.
    try {
      CheckXmlStructure(*text);
    } catch (const Error& e) {
      r.Findings.push_back(XmlFinding(e.what(), LineOf(e.what())));
      return r;
    }
    return CheckText(*text, nullptr);
  } catch (const std::bad_alloc&) {
    MarkIncomplete(r, "Nicht genügend Arbeitsspeicher für die Prüfung.");
  }
  return r;
}

Report CheckParsedInvoice(const pugi::xml_document& doc, std::string_view utf8Source) {
  return CheckText(utf8Source, &doc);
}

} // namespace fakturon::check
