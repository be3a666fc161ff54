#pragma once
// The check of a converted or checked file in the forms the programs hand on: the summary the
// page shows, the reason a strict conversion refuses an invoice, and the report as plain text
// and as an HTML document for the user to keep or pass on.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/check.h"
#include "convert/converter.h"
#include "render/check_summary.h"

namespace fakturon {

// The report as the page shows it.
TCheckSummary CheckSummaryOf(const check::Report& r);

// The verdict with what it rests on: "annehmen – keine Fehler", "zurückweisen – 2 Fehler,
// 1 Warnung", "unvollständig – <Grund>"; never "annehmen" for an incomplete check.
std::string VerdictLine(const check::Report& r);

// The distinct rules the errors break, in the order of the findings, at most `most` of them and
// then "…": "BR-CO-10, BR-CO-16".
std::string ErrorRulesText(const check::Report& r, std::size_t most = 5);

// Why a strict conversion does not convert the invoice: "Die Rechnung verletzt 2
// Geschäftsregeln (BR-CO-10, BR-CO-16) – nicht umgewandelt." or, for a check that could not
// complete, "Die Prüfung ist unvollständig (<Grund>) – nicht umgewandelt."; empty when the check
// accepts the invoice.
std::string StrictRefusal(const check::Report& r);

// The head of a result's report as label and value: file, invoice, verdict, scenario, rule
// sets, the check of the embedded CII when it finds rules broken that the source keeps, and
// what became of the file. Blank values are left out.
std::vector<std::pair<std::string, std::string>> CheckReportHead(const TConvertResult& r);

// The report of a result as plain text: the head, then one line per finding as the console
// shows it ("  FEHLER BR-CO-10 Zeile 43, …: …").
std::string CheckReportText(const TConvertResult& r);

// The report of a result as a complete HTML document (UTF-8): the head and a table of the
// findings with the columns Schwere, Regel, Meldung, Stelle. Every text of the invoice is
// escaped.
std::string CheckReportHtml(const TConvertResult& r);

} // namespace fakturon
