#pragma once
// The forms a check report takes for people and programs: lines of text and one JSON object.

#include <string>
#include <string_view>

#include "check/check.h"

namespace fakturon::check {

// "annehmen", "zurückweisen", "unvollständig".
std::string_view VerdictText(Verdict v);
// "FEHLER", "WARNUNG", "INFO".
std::string_view SeverityText(Severity s);

// "Zeile 12, BG-22 Gesamtbeträge (/ubl:Invoice/cac:LegalMonetaryTotal)"; "Dokument" when
// nothing is known.
std::string PlaceText(const Finding& f);

// "  FEHLER BR-CO-10 <Stelle>: <Text>\n".
std::string FindingLine(const Finding& f);

// "GEPRÜFT <file>  [<Szenario>]  2 Fehler, 1 Warnung – zurückweisen\n" and one line per
// finding; an incomplete report names its reason after the verdict.
std::string ReportText(const Report& r, std::string_view file);

// One JSON object in one line (without line break): file, syntax, scenario, verdict, complete,
// reason (when incomplete), ruleVersions and the findings with rule, severity, message,
// location and line; after file the embedded file checked, when it is one embedded in the file
// (a hybrid PDF). Text that is no valid UTF-8 is carried with replacement characters.
std::string ReportJson(const Report& r, std::string_view file, std::string_view embedded = {});

// The JSON object of a file that could not be read at all: verdict "incomplete" with the reason.
std::string UnreadableJson(std::string_view file, std::string_view reason);

} // namespace fakturon::check
