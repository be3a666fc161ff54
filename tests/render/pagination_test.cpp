// A long invoice flows over several pages: continuation headings, the repeated table header,
// and no body text below the page-break limit.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "render/renderer.h"
#include "render_test_util.h"

namespace fakturon {
namespace {

using test::RunsContaining;
using test::RunsWithText;
using test::TextRun;

TXInvoice LongInvoice() {
  TXInvoice inv = test::SimpleInvoice();
  std::string longNote;
  for (int i = 0; i < 120; ++i)
    longNote += fmt::format("Absatz {} der Lieferbedingungen gilt für alle Teillieferungen. ", i);
  inv.Notes = {"#AAI#" + longNote, "Zweite Notiz\r\nmit zwei Zeilen"};
  const TXLine proto = inv.Lines.front();
  inv.Lines.clear();
  for (int i = 1; i <= 60; ++i) {
    TXLine l = proto;
    l.Id = fmt::format("P-{:03}", i);
    l.Name = fmt::format("Leistungsposition {} mit einer recht ausführlichen Bezeichnung, die "
                         "umbricht",
                         i);
    l.Description = "Beschreibung der Leistung mit mehreren Sätzen. Sie ist so lang, dass sie "
                    "im Feld der Beschreibung über zwei Zeilen läuft und umbricht.";
    l.Attributes = {{"Farbe", "blau"}, {"Größe", "XL"}};
    TXAllowCharge ac;
    ac.Amount = 10;
    ac.ReasonCode = "95";
    ac.HasPercent = true;
    ac.Percent = 1;
    ac.HasBase = true;
    ac.BaseAmount = 1000;
    l.AllowCharges = {ac};
    l.Note = "Zeilennotiz";
    inv.Lines.push_back(l);
  }
  return inv;
}

TEST(PaginationTest, LongInvoiceBreaksWithHeadersAndStaysAboveTheLimit) {
  const TXInvoice inv = LongInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawInvoice();
  const int pages = r.Doc.PageCount();
  ASSERT_GE(pages, 5);

  int tableFirst = -1, tableLast = -1;
  std::vector<std::vector<TextRun>> runs;
  for (int p = 0; p < pages; ++p) {
    runs.push_back(test::TextRuns(r.Doc.PageContent(p)));
    if (!RunsWithText(runs[p], "Pos.").empty() && tableFirst < 0)
      tableFirst = p;
    for (const TextRun& run : runs[p])
      if (run.text == "P-060")
        tableLast = p;
  }
  ASSERT_GE(tableFirst, 1) << "the long note pushes the table to a later page";
  ASSERT_GT(tableLast, tableFirst);

  const double limit = 268; // PDF y 841.89 - 268 * 72 / 25.4
  int row = 1;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    for (const TextRun& run : runs[p]) {
      if (run.y <= limit + 1e-3)
        continue;
      // Below the limit only the footer: 7 pt from its first baseline on.
      EXPECT_EQ(run.size, 7) << run.text << " at " << run.y;
      EXPECT_GE(run.y, 278 - 1e-3) << run.text;
    }
    EXPECT_EQ(RunsWithText(runs[p], fmt::format("Seite {} von {}", p + 1, pages)).size(), 1u);
    if (p > 0) {
      const std::vector<TextRun> heading = RunsContaining(runs[p], "– Fortsetzung");
      ASSERT_EQ(heading.size(), 1u);
      EXPECT_EQ(heading[0].text, "Rechnung Nr. 4711 vom 05.03.2024 – Fortsetzung");
      EXPECT_NEAR(heading[0].y, 14, 0.002);
    }
    // The table header stands on the page the table starts on and at the top of every page
    // it continues on; pages of notes before and of totals after it have none.
    const std::vector<TextRun> header = RunsWithText(runs[p], "Pos.");
    if (p >= tableFirst && p <= tableLast) {
      ASSERT_EQ(header.size(), 1u);
      if (p > tableFirst) {
        EXPECT_NEAR(header[0].y, 26, 0.002);
      }
    } else {
      EXPECT_TRUE(header.empty());
    }
    // The rows follow each other in order.
    for (const TextRun& run : runs[p])
      if (run.text.rfind("P-0", 0) == 0) {
        EXPECT_EQ(run.text, fmt::format("P-{:03}", row++));
      }
  }
  EXPECT_EQ(row, 61);
  // The notes flowed on before the table, the table's end is followed by the totals.
  EXPECT_FALSE(RunsContaining(runs[tableLast], "Summe Positionen").empty() &&
               RunsContaining(runs[tableLast + 1], "Summe Positionen").empty());
}

} // namespace
} // namespace fakturon
