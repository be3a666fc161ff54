// Inputs far beyond any real invoice: a 200 KB seller name and a note holding one 2 MB word are
// shortened and wrapped as any other text (their time grows linearly; bench/render measures it).
// The further details show such a name in full: they are not drawn here.

#include <gtest/gtest.h>

#include "render/renderer.h"
#include "render_test_util.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

using test::TextRun;

constexpr double kEps = 0.002;

TEST(LongInputTest, HugeSellerNameShortInHeadingsAndFooters) {
  TXInvoice inv = test::SimpleInvoice();
  std::string name;
  while (name.size() < 200 * 1024)
    name += "Maschinenbau ";
  inv.Seller.Name = name;
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.ContinuationPage();
  r.DrawFooters();
  ASSERT_EQ(r.Doc.PageCount(), 2);
  // Where the name is shown, and the right edge it keeps to at that size.
  struct Place {
    int page;
    double y;
    double right;
  };
  // The letterhead and the footer wrap the name and shorten their last line: the third line of
  // the letterhead in 12 pt, the third of the footer's first column (the address takes two).
  const Place places[] = {
      {0, 20 + 2 * TRenderer::LineHeight(12), 190 - 6}, // letterhead, before the title
      {0, 47, 115},                                     // sender line, before the reference block
      {0, 278 + 2 * 3.2, 20 + 56},                      // first footer column
      {1, 14, 190 - 5},            // continuation heading, before the text on the right
      {1, 278 + 2 * 3.2, 20 + 56}, // footer of the second page
  };
  for (const Place& p : places) {
    SCOPED_TRACE(std::to_string(p.page) + " " + std::to_string(p.y));
    bool found = false;
    for (const TextRun& run : test::TextRuns(r.Doc, p.page)) {
      if (std::abs(run.y - p.y) > kEps || run.text.rfind("Maschinenbau", 0) != 0)
        continue;
      found = true;
      EXPECT_EQ(run.text.substr(run.text.size() - 3), "…");
      r.UseFont(run.font == "F2", run.size);
      EXPECT_LE(run.x + r.Doc.TextWidth(run.text), p.right + kEps);
    }
    EXPECT_TRUE(found);
  }
  // Nothing of that length reaches a page.
  EXPECT_LT(r.Doc.PageContent(0).size(), 20000u);
  EXPECT_LT(r.Doc.PageContent(1).size(), 20000u);
}

TEST(LongInputTest, TwoMegabyteWordInANoteWrapsAcrossPages) {
  TXInvoice inv = test::SimpleInvoice();
  std::string word;
  for (int i = 0; word.size() < 2 * 1024 * 1024; ++i)
    word += static_cast<char>('a' + i % 26);
  inv.Notes = {"Hinweis: " + word};
  TRenderer r(inv, "Arial", "");
  r.DrawInvoice();
  ASSERT_GT(r.Doc.PageCount(), 100);
  std::string joined;
  for (int p = 0; p < r.Doc.PageCount(); ++p)
    for (const TextRun& run : test::TextRuns(r.Doc, p)) {
      if (run.size != 9 || run.font != "F1" || std::abs(run.x - 20) > kEps || run.y > 268)
        continue;
      r.UseFont(false, 9);
      ASSERT_LE(r.Doc.TextWidth(run.text), 170 + kEps);
      if (run.text != "Hinweis:" &&
          run.text.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
        joined += run.text;
    }
  EXPECT_EQ(joined, word);
}

} // namespace
} // namespace fakturon
