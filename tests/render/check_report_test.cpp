// The check on the page: the row "Prüfung" of the closing block and the section "Prüfbericht"
// with one table row per finding, across pages.

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "render/check_summary.h"
#include "render/renderer.h"
#include "render_test_util.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

using test::RunsContaining;
using test::RunsWithText;
using test::TextRun;

// Expected at the start of every row text from CheckRowText, because Summary below always passes
// these versions.
const std::string kVersions = "EN 16931 1.3.16, XRechnung 3.0.2";

// Builds a summary with a fixed title and kVersions; the aggregate initialiser follows
// TCheckSummary's field order. The defaults mean no findings, no reason and no embedded CII
// result.
TCheckSummary Summary(TCheckVerdict verdict, int errors, int warnings,
                      std::vector<TCheckFindingRow> findings = {}, std::string reason = "",
                      std::string embeddedCii = "") {
  return TCheckSummary{verdict,
                       "XRechnung 3.0 UBL-Rechnung",
                       kVersions,
                       std::move(reason),
                       errors,
                       warnings,
                       std::move(findings),
                       std::move(embeddedCii)};
}

// The default place must render with "Zeile 43, BG-22 Gesamtbeträge" as its own run at x = 145,
// because the section test matches that exact text.
TCheckFindingRow Row(TCheckSeverity severity, std::string rule, std::string message,
                     std::string place = "Zeile 43, BG-22 Gesamtbeträge "
                                         "(/ubl:Invoice/cac:LegalMonetaryTotal[1])") {
  return {severity, std::move(rule), std::move(message), std::move(place)};
}

// Shows that a section exists for any finding, including information only, or for an incomplete
// check, but not for an Accept verdict with no findings, even when an embedded CII result is
// given. Counts use "Warnung" for one and "Warnungen" for more, while "Fehler" stays the same.
TEST(CheckRowTest, VerdictRuleSetsAndFindingsAsATable) {
  const TCheckFindingRow error = Row(TCheckSeverity::Error, "BR-CO-10", "…");
  const TCheckFindingRow warning = Row(TCheckSeverity::Warning, "BR-DE-27", "…");
  const TCheckFindingRow info = Row(TCheckSeverity::Information, "UBL-CR-646", "…");
  const std::string reason = "Die Schemaprüfung konnte nicht ausgeführt werden.";
  struct Case {
    TCheckSummary summary;
    std::string row;
    bool section;
  } cases[] = {
      {Summary(TCheckVerdict::Accept, 0, 0), kVersions + ": keine Fehler", false},
      {Summary(TCheckVerdict::Accept, 0, 1, {warning}),
       kVersions + ": keine Fehler, 1 Warnung – siehe Prüfbericht", true},
      {Summary(TCheckVerdict::Accept, 0, 0, {info}),
       kVersions + ": keine Fehler – siehe Prüfbericht", true},
      {Summary(TCheckVerdict::Reject, 2, 1, {warning, error, error}),
       kVersions + ": 2 Fehler, 1 Warnung – zurückweisen, siehe Prüfbericht", true},
      {Summary(TCheckVerdict::Reject, 1, 3, {error, warning, warning, warning}),
       kVersions + ": 1 Fehler, 3 Warnungen – zurückweisen, siehe Prüfbericht", true},
      // A check that could not complete never reads like an accepted one.
      {Summary(TCheckVerdict::Incomplete, 0, 0, {}, reason),
       kVersions + ": unvollständig – " + reason, true},
      {Summary(TCheckVerdict::Incomplete, 0, 1, {warning}, reason),
       kVersions + ": unvollständig – " + reason +
           " Gefunden: keine Fehler, 1 Warnung, siehe Prüfbericht.",
       true},
      {Summary(TCheckVerdict::Reject, 1, 0, {error}, reason),
       kVersions + ": 1 Fehler – zurückweisen (Prüfung unvollständig: " + reason +
           "), siehe Prüfbericht",
       true},
      // The CII written from a UBL source breaks rules the source does not: both results.
      {Summary(TCheckVerdict::Accept, 0, 0, {}, "", "1 Fehler (BR-E-01)"),
       kVersions + " – UBL-Original: keine Fehler; eingebettete CII: 1 Fehler (BR-E-01)", false},
      {Summary(TCheckVerdict::Reject, 1, 0, {error}, "", "2 Fehler (BR-CO-10, BR-53)"),
       kVersions + " – UBL-Original: 1 Fehler – zurückweisen, siehe Prüfbericht; eingebettete "
                   "CII: 2 Fehler (BR-CO-10, BR-53)",
       true},
      {Summary(TCheckVerdict::Incomplete, 0, 1, {warning}, reason, "1 Fehler (BR-S-08)"),
       kVersions + " – UBL-Original: unvollständig – " + reason +
           " Gefunden: keine Fehler, 1 Warnung, siehe Prüfbericht; eingebettete CII: 1 Fehler "
           "(BR-S-08)",
       true},
  };
  // The row text is used as the failure label, so a wrong section flag names its case.
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRowText(c.summary), c.row);
    EXPECT_EQ(HasCheckReportSection(c.summary), c.section) << c.row;
  }
}

// The texts of all pages, each run with its page.
struct PageRun {
  int page;
  TextRun run;
};
// Returns runs page by page in stream order, so a later index means later on the page or on a
// later page.
std::vector<PageRun> AllRuns(const TRenderer& r) {
  std::vector<PageRun> runs;
  for (int p = 0; p < r.Doc.PageCount(); ++p)
    for (const TextRun& run : test::TextRuns(r.Doc, p))
      runs.push_back({p, run});
  return runs;
}

// Three cases: no check, where r.Check stays nullptr and there is neither a row nor a section; a
// clean check, which has a row only; and a rejected check, which has both.
TEST(CheckSectionTest, RowWithACheckSectionOnlyWithFindings) {
  const TXInvoice inv = test::SimpleInvoice();
  const TCheckSummary clean = Summary(TCheckVerdict::Accept, 0, 0);
  const TCheckSummary rejected = Summary(
      TCheckVerdict::Reject, 1, 1,
      {Row(TCheckSeverity::Warning, "BR-DE-27", "In BT-42 sollen drei Ziffern stehen.", "Zeile 25"),
       Row(TCheckSeverity::Error, "BR-CO-10", "Die Summe stimmt nicht.")});
  struct Case {
    const TCheckSummary* check;
    bool row, section;
  } cases[] = {{nullptr, false, false}, {&clean, true, false}, {&rejected, true, true}};
  for (const Case& c : cases) {
    // Labels failures with the row text, or with "ohne Prüfung" when the check pointer is null.
    SCOPED_TRACE(c.check ? CheckRowText(*c.check) : "ohne Prüfung");
    TRenderer r(inv, "Arial", "");
    // The renderer keeps only a pointer; clean and rejected are declared outside the loop, so they
    // outlive each renderer.
    r.Check = c.check;
    r.DrawInvoice();
    const std::vector<PageRun> all = AllRuns(r);
    std::vector<TextRun> runs;
    for (const PageRun& p : all)
      runs.push_back(p.run);
    EXPECT_EQ(RunsWithText(runs, "Prüfung").size(), c.row ? 1u : 0u) << test::Dump(runs);
    // Where a text is: page and baseline; the first of the section's title, not the end of the
    // row "Prüfung".
    auto where = [&](std::string_view text, double x = -1) {
      for (const PageRun& p : all)
        if (p.run.text == text && (x < 0 || std::abs(p.run.x - x) < 0.002) &&
            (text != "Prüfbericht" || p.run.size == 10))
          return std::pair<int, double>(p.page, p.run.y);
      return std::pair<int, double>(-1, 0);
    };
    EXPECT_EQ(where("Prüfbericht").first >= 0, c.section);
    if (!c.section)
      continue;
    // The head, the table's header and a row per finding in their order and columns.
    const auto title = where("Prüfbericht");
    // std::pair compares the page first and then y, so "greater" means later in the document, even
    // across a page break.
    EXPECT_GT(where("zurückweisen – 1 Fehler, 1 Warnung"), title);
    EXPECT_GT(where("Schwere"), title);
    // Column x = 20 holds the severity. The warning row is given first but must appear after the
    // header, and the error row must appear after it.
    const auto warning = where("Warnung", 20), error = where("Fehler", 20);
    EXPECT_GT(warning, where("Schwere"));
    EXPECT_GT(error, warning);
    // Rule at x = 35, message at 64 and place at 145 share the error row's page and baseline.
    EXPECT_EQ(where("BR-CO-10", 35), error);
    EXPECT_EQ(where("Die Summe stimmt nicht.", 64), error);
    EXPECT_EQ(where("Zeile 43, BG-22 Gesamtbeträge", 145), error);
    // Every exact "Fehler" run is bold, including the severity cell; the head line contains more
    // text, so it is not matched.
    for (const TextRun& run : RunsWithText(runs, "Fehler"))
      EXPECT_EQ(run.font, "F2"); // errors in bold
    EXPECT_EQ(RunsWithText(runs, "Warnung")[0].font, "F1");
  }
}

// i % 3 == 0 makes 26 warnings among 80 findings (3, 6, …, 78), leaving 54 errors; the summary's
// counts match this.
TEST(CheckSectionTest, ManyFindingsFlowOverPagesWithHeader) {
  // 80 findings, every fifth with a message of several lines and a long XML path: the table
  // repeats its header on every page, keeps each row on one page and stays above the limit.
  std::vector<TCheckFindingRow> rows;
  for (int i = 1; i <= 80; ++i) {
    std::string message = fmt::format("Befund {} zur Position.", i);
    if (i % 5 == 0)
      for (int k = 0; k < 12; ++k)
        message += " Der Betrag weicht vom berechneten Wert ab.";
    rows.push_back(
        {i % 3 == 0 ? TCheckSeverity::Warning : TCheckSeverity::Error, fmt::format("BR-{:02}", i),
         message,
         fmt::format("Zeile {}, BG-25 Rechnungsposition (/ubl:Invoice/cac:InvoiceLine[{}]"
                     "/cac:Item[1]/cac:ClassifiedTaxCategory[1]/cbc:Percent[1])",
                     100 + i, i)});
  }
  const TCheckSummary check = Summary(TCheckVerdict::Reject, 54, 26, rows);
  const TXInvoice inv = test::SimpleInvoice();
  TRenderer r(inv, "Arial", "");
  r.Check = &check;
  r.DrawInvoice();
  const std::vector<PageRun> runs = AllRuns(r);

  int headerPage = -1, firstPage = -1, lastPage = -1;
  // The next expected rule number; rows must come as BR-01, BR-02, … with nothing skipped.
  int next = 1;
  double lastY = 0;
  int lastRowPage = -1;
  for (const PageRun& p : runs) {
    // A baseline below 268 is only allowed for size-7 footer text.
    if (p.run.y > 268 + 1e-3) {
      EXPECT_EQ(p.run.size, 7) << p.run.text; // only the footer below the limit
      continue;
    }
    // Header pages must strictly increase, so no page has two headers. Once a row has been seen,
    // every later header must sit at y = 26.
    if (p.run.text == "Schwere") {
      EXPECT_GT(p.page, headerPage) << "one header per page";
      headerPage = p.page;
      if (firstPage >= 0) {
        EXPECT_NEAR(p.run.y, 26, 0.002) << "at the top of a continuation page";
      }
    }
    // The x window 34–36 selects the rule column at 35, so rule names inside messages or places
    // are ignored.
    if (p.run.text.rfind("BR-", 0) == 0 && p.run.x > 34 && p.run.x < 36) {
      EXPECT_EQ(p.run.text, fmt::format("BR-{:02}", next)) << "rows in order";
      EXPECT_EQ(headerPage, p.page) << p.run.text << " under a header on its page";
      if (firstPage < 0)
        firstPage = p.page;
      lastPage = p.page;
      lastRowPage = p.page;
      lastY = p.run.y;
      ++next;
    }
    // A row's message continues on the page its rule is on.
    if (p.run.text.rfind("Der Betrag weicht", 0) == 0 ||
        p.run.text.find("berechneten Wert ab.") != std::string::npos) {
      EXPECT_EQ(p.page, lastRowPage);
      EXPECT_GT(p.run.y, lastY - 1e-3);
    }
  }
  // 81 means all 80 rules were seen in order.
  EXPECT_EQ(next, 81);
  EXPECT_GT(lastPage, firstPage) << "80 findings take more than one page";
  // The last finding lies on the final page.
  EXPECT_EQ(lastPage, r.Doc.PageCount() - 1);
}

} // namespace
} // namespace fakturon
