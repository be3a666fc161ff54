// A long invoice flows over several pages: continuation headings, the repeated table header,
// and no body text below the page-break limit.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "render/renderer.h"
#include "render_test_util.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

using test::RunsContaining;
using test::RunsWithText;
using test::TextRun;

// 60 lines with wrapping texts after two notes, the first of them long.
TXInvoice LongInvoice() {
  TXInvoice inv = test::InvoiceWithLines(60, test::SampleLine::Detailed);
  std::string longNote;
  for (int i = 0; i < 120; ++i)
    longNote += fmt::format("Absatz {} der Lieferbedingungen gilt für alle Teillieferungen. ", i);
  inv.Notes = {"#AAI#" + longNote, "Zweite Notiz\r\nmit zwei Zeilen"};
  return inv;
}

TEST(PaginationTest, LongInvoiceBreaksWithHeadersAboveLimit) {
  const TXInvoice inv = LongInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawInvoice();
  const int pages = r.Doc.PageCount();
  ASSERT_GE(pages, 5);

  int tableFirst = -1, tableLast = -1;
  std::vector<std::vector<TextRun>> runs;
  for (int p = 0; p < pages; ++p) {
    runs.push_back(test::TextRuns(r.Doc, p));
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

TEST(PaginationTest, ClosingBlockStaysTogether) {
  // The last section ("Elektronische Rechnung" with the closing note) is kept on one page: on
  // the current one down to 272 mm when it does not fit above 268 mm, else whole on a new page.
  TXInvoice inv = test::SimpleInvoice();
  inv.Seller.ContactName.clear(); // no "Weitere Angaben": the details are the closing block
  TRenderer probe(inv, "Arial", "");
  probe.DrawHeader();
  probe.Y = 100;
  probe.DrawDetails();
  const double height = probe.Y - 100;
  ASSERT_GT(height, 20);

  struct Case {
    double start; // Y before the block
    int pages;
  };
  const Case cases[] = {
      {268 - height, 1},        // just fits above the page-break limit
      {268 - height + 0.01, 1}, // just does not: it takes the room down to 272 mm
      {272 - height, 1},        // just fits there
      {272 - height + 0.01, 2}, // just does not: the whole block moves to a new page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    TRenderer r(inv, "Arial", "");
    r.DrawHeader();
    r.Y = c.start;
    r.DrawDetails();
    ASSERT_EQ(r.Doc.PageCount(), c.pages);
    const std::vector<TextRun> last = test::TextRuns(r.Doc, c.pages - 1);
    const std::vector<TextRun> title = RunsWithText(last, "Elektronische Rechnung");
    ASSERT_EQ(title.size(), 1u);
    const std::vector<TextRun> closing = RunsContaining(last, "Diese Ansicht wurde");
    ASSERT_EQ(closing.size(), 1u);
    if (c.pages == 1) {
      EXPECT_NEAR(title[0].y, c.start + 4, 0.002);
      EXPECT_NEAR(closing[0].y, c.start + height - 3.225, 0.002);
      EXPECT_LE(closing[0].y, 272 - 3.225 + 0.002); // more than 5 mm above the footer rule
    } else {
      // Nothing of the block on the first page; on the second it starts below the heading.
      EXPECT_TRUE(RunsWithText(test::TextRuns(r.Doc, 0), "Format").empty());
      EXPECT_NEAR(title[0].y, 26 + 4, 0.002);
      std::set<long> baselines;
      for (const TextRun& run : last)
        if (run.y > 16.5 && run.y < 274)
          baselines.insert(std::lround(run.y * 1000));
      EXPECT_GE(baselines.size(), 4u);
    }
    // Whatever follows breaks at the normal limit again.
    EXPECT_FALSE(r.InTable);
    r.Y = 267;
    r.EnsureSpace(1.5);
    EXPECT_EQ(r.Doc.PageCount(), c.pages + 1);
  }
}

TEST(PaginationTest, NoSectionEndsOnANearlyEmptyPage) {
  // Invoices of one line with more and more notes, with and without further details: wherever
  // the page breaks, the last page holds at least four lines of body text, and never the closing
  // block alone: the last block before it goes along; also with the check's row in the block.
  // The row of a check without findings makes the closing block one line taller.
  TCheckSummary check;
  check.RuleVersions = "EN 16931 1.3.16, XRechnung 3.0.2";
  for (const bool checked : {false, true})
    for (const bool details : {true, false})
      for (int notes = 0; notes < 60; ++notes) {
        SCOPED_TRACE(std::to_string(notes) + (details ? " with details" : "") +
                     (checked ? " with the check" : ""));
        TXInvoice inv = test::SimpleInvoice();
        if (!details)
          inv.Seller.ContactName.clear();
        for (int i = 0; i < notes; ++i)
          inv.Notes.push_back(fmt::format("Hinweis {} zur Lieferung und Leistung.", i + 1));
        TRenderer r(inv, "Arial", "");
        r.Check = checked ? &check : nullptr;
        r.DrawInvoice();
        const int last = r.Doc.PageCount() - 1;
        if (last == 0)
          continue;
        std::set<long> baselines;
        double first = 1e9;
        std::string firstText;
        for (const TextRun& run : test::TextRuns(r.Doc, last))
          if (run.y > 16.5 && run.y < 274) {
            baselines.insert(std::lround(run.y * 1000));
            if (run.y < first) {
              first = run.y;
              firstText = run.text;
            }
          }
        EXPECT_GE(baselines.size(), 4u);
        EXPECT_NE(firstText, "Elektronische Rechnung");
      }
}

TEST(PaginationTest, PaymentBlockStaysTogether) {
  // Wherever the totals end, the payment block is not split between two pages.
  TXInvoice inv = test::SimpleInvoice();
  inv.PaymentTerms = "Zahlbar innerhalb von 30 Tagen.\r\n#SKONTO#TAGE=10#PROZENT=2.00#\r\n";
  TXPaymentMeans second;
  second.Code = "58";
  second.Account = TXAccount{"DE75512108001245126199", "Muster GmbH", "SSKMDEMMXXX"};
  inv.PaymentMeans.push_back(second);
  for (double start = 200; start < 268; start += 1.5) {
    SCOPED_TRACE(start);
    TRenderer r(inv, "Arial", "");
    r.DrawHeader();
    r.Y = start;
    r.DrawPayment();
    int pageOfTitle = -1, pageOfLast = -1;
    for (int p = 0; p < r.Doc.PageCount(); ++p)
      for (const TextRun& run : test::TextRuns(r.Doc, p)) {
        if (run.text == "Zahlungsinformationen")
          pageOfTitle = p;
        if (run.text == "Verwendungszweck")
          pageOfLast = p;
      }
    EXPECT_GE(pageOfTitle, 0);
    EXPECT_EQ(pageOfTitle, pageOfLast);
  }
}

} // namespace
} // namespace fakturon
