// The first page's letterhead, address field and reference block, page breaks with the
// continuation heading, label rows and the footer of every page.

#include <gtest/gtest.h>

#include <algorithm>

#include "render/render_text.h"
#include "render/renderer.h"
#include "render_test_util.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

using test::RunsContaining;
using test::RunsWithText;
using test::SimpleInvoice;
using test::TextRun;

constexpr double kEps = 0.002; // three decimals of points in the content stream

std::vector<TextRun> Page(const TRenderer& r, int index) {
  return test::TextRuns(r.Doc, index);
}

std::vector<std::vector<TextRun>> RenderAll(const TXInvoice& inv) {
  TRenderer r(inv, "Arial", "");
  r.DrawInvoice();
  std::vector<std::vector<TextRun>> pages;
  for (int i = 0; i < r.Doc.PageCount(); ++i)
    pages.push_back(Page(r, i));
  return pages;
}

double Width(TRenderer& r, bool bold, double size, const std::string& s) {
  r.UseFont(bold, size);
  return r.Doc.TextWidth(s);
}

// The single run with this text; fails the test when there is none or several.
TextRun One(const std::vector<TextRun>& runs, const std::string& text) {
  const std::vector<TextRun> found = RunsWithText(runs, text);
  EXPECT_EQ(found.size(), 1u) << "text: " << text << "\n" << test::Dump(runs);
  return found.empty() ? TextRun{} : found.front();
}

TEST(HeaderTest, LetterheadTitleAndAddressField) {
  const TXInvoice inv = SimpleInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  ASSERT_EQ(r.Doc.PageCount(), 1);
  const std::string& content = r.Doc.PageContent(0);

  // Seller name in bold 15 at (20, 20), in the text colour.
  EXPECT_NE(content.find("0.098 0.098 0.098 rg\nBT /F2 15 Tf 56.693 785.197 Td <" +
                         test::GlyphHex(r.Doc, "F2", "Muster GmbH") + "> Tj ET\n"),
            std::string::npos)
      << content;
  // Title rule from (20, 32) to (190, 32), width 0.4, accent stroke.
  EXPECT_NE(content.find("0.322 0.624 0.208 RG\n1.134 w 56.693 751.181 m 538.583 751.181 l S\n"),
            std::string::npos);

  const std::vector<TextRun> runs = Page(r, 0);
  const TextRun title = One(runs, "RECHNUNG");
  EXPECT_EQ(title.font, "F2");
  EXPECT_EQ(title.size, 18);
  EXPECT_NEAR(title.y, 20.5, kEps);
  EXPECT_NEAR(title.x + Width(r, true, 18, "RECHNUNG"), 190, kEps);

  const TextRun address = One(runs, "Hauptstraße 1  ·  10115 Berlin"); // no country for DE
  EXPECT_EQ(address.font, "F1");
  EXPECT_EQ(address.size, 8.5);
  EXPECT_NEAR(address.x, 20, kEps);
  EXPECT_NEAR(address.y, 25, kEps);
  EXPECT_NEAR(One(runs, "Tel. 030 123456  ·  rechnung@muster.de").y, 29, kEps);

  const TextRun sender = One(runs, "Muster GmbH · Hauptstraße 1 · 10115 Berlin");
  EXPECT_EQ(sender.size, 7);
  EXPECT_NEAR(sender.y, 47, kEps);
  const double senderWidth = Width(r, false, 7, sender.text);
  bool senderRule = false;
  for (const test::RuleOp& rule : test::Rules(content))
    if (std::abs(rule.y1 - 48) < kEps && std::abs(rule.x2 - (20 + senderWidth)) < kEps &&
        std::abs(rule.width - 0.15) < kEps)
      senderRule = true;
  EXPECT_TRUE(senderRule);

  // Recipient from 54 in steps of 4.7, the name in bold; no country line within Germany.
  const TextRun name = One(runs, "Beispiel AG");
  EXPECT_EQ(name.font, "F2");
  EXPECT_EQ(name.size, 10);
  EXPECT_NEAR(name.y, 54, kEps);
  EXPECT_NEAR(One(runs, "Marktplatz 5").y, 58.7, kEps);
  EXPECT_NEAR(One(runs, "80331 München").y, 63.4, kEps);
  EXPECT_TRUE(RunsWithText(runs, "DEUTSCHLAND").empty());

  // Reference block: labels at 118, bold values right-aligned at 190, rows 4.6 apart.
  const TextRun label = One(runs, "Rechnung-Nr.");
  EXPECT_NEAR(label.x, 118, kEps);
  EXPECT_NEAR(label.y, 47, kEps);
  const TextRun number = One(runs, "4711");
  EXPECT_EQ(number.font, "F2");
  EXPECT_NEAR(number.x + Width(r, true, 8.5, "4711"), 190, kEps);
  EXPECT_NEAR(One(runs, "Datum").y, 51.6, kEps);
  EXPECT_NEAR(One(runs, "05.03.2024").y, 51.6, kEps);
  EXPECT_NEAR(One(runs, "Käuferreferenz").y, 56.2, kEps);
  for (const char* absent : {"Fällig am", "Leistungsdatum", "Leistungszeitraum", "Währung",
                             "Steuerzeitpunkt", "Kundennummer", "Bestellnummer", "Bezug auf"})
    EXPECT_TRUE(RunsWithText(runs, absent).empty()) << absent;

  // A short header puts the body heading at 98; Y continues 7 below it.
  const TextRun heading = One(runs, "Rechnung Nr. 4711");
  EXPECT_EQ(heading.font, "F2");
  EXPECT_EQ(heading.size, 13);
  EXPECT_NEAR(heading.y, 98, kEps);
  EXPECT_NEAR(r.Y, 105, 1e-9);
}

TEST(HeaderTest, RecipientNamesAndCountries) {
  struct Case {
    const char* name;
    const char* trading;
    const char* contact;
    const char* sellerCountry;
    const char* buyerCountry;
    std::vector<std::string> expected; // the address lines from y = 54 on
  };
  const Case cases[] = {
      {"Beispiel AG",
       "Beispiel Handel",
       "",
       "DE",
       "DE",
       {"Beispiel AG", "Beispiel Handel", "Marktplatz 5", "80331 München"}},
      {"", "Beispiel Handel", "", "DE", "DE", {"Beispiel Handel", "Marktplatz 5", "80331 München"}},
      {"Beispiel AG",
       "BEISPIEL ag",
       "",
       "DE",
       "de",
       {"Beispiel AG", "Marktplatz 5", "80331 München"}},
      {"Beispiel AG",
       "",
       "Max Muster",
       "DE",
       "AT",
       {"Beispiel AG", "z. Hd. Max Muster", "Marktplatz 5", "80331 München", "ÖSTERREICH"}},
      {"Beispiel AG", "", "", "AT", "AT", {"Beispiel AG", "Marktplatz 5", "80331 München"}},
      {"Beispiel AG", "", "", "DE", "XK", {"Beispiel AG", "Marktplatz 5", "80331 München", "XK"}},
  };
  for (const Case& c : cases) {
    TXInvoice inv = SimpleInvoice();
    inv.Buyer.Name = c.name;
    inv.Buyer.TradingName = c.trading;
    inv.Buyer.ContactName = c.contact;
    inv.Seller.Address.Country = c.sellerCountry;
    inv.Buyer.Address.Country = c.buyerCountry;
    TRenderer r(inv, "Arial", "");
    r.DrawHeader();
    std::vector<std::string> lines;
    for (const TextRun& run : Page(r, 0))
      if (run.x < 21 && run.size == 10 && run.y >= 53.9)
        lines.push_back(run.text);
    EXPECT_EQ(lines, c.expected) << c.name << "/" << c.trading;
    const std::vector<TextRun> runs = Page(r, 0);
    const std::vector<TextRun> first = RunsWithText(runs, c.expected.front());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().font, "F2");
    // The letterhead names the seller's country only outside Germany.
    const bool sellerAbroad = std::string(c.sellerCountry) != "DE";
    EXPECT_EQ(RunsContaining(runs, "Berlin  ·  Österreich").size(), sellerAbroad ? 1u : 0u);
  }
}

TEST(HeaderTest, ReferenceRows) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "389";
  inv.Currency = "CHF";
  inv.DueDate = Date::FromYmd(2024, 4, 4);
  inv.PeriodStart = Date::FromYmd(2024, 3, 1);
  inv.OrderRef = "Bestellung 2024-03-0815 Rahmenvertrag Los 7 Abruf 12 Werk Süd";
  inv.ProjectRef = "P-1";
  inv.ProjectName = "Neubau";
  inv.Buyer.Ids = {{"4000001000005", "0088"}, {"K-100", ""}, {"K-200", ""}};
  inv.Preceding = {{"R-1", Date::FromYmd(2024, 1, 2)}, {"R-2", Date()}};
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  const std::vector<TextRun> runs = Page(r, 0);

  EXPECT_EQ(RunsWithText(runs, "GUTSCHRIFT (SELBSTFAKTURIERUNG)").size(), 1u);
  const double y0 = One(runs, "Gutschrift-Nr.").y;
  EXPECT_NEAR(y0, 47, kEps);
  EXPECT_NEAR(One(runs, "Fällig am").y, 47 + 2 * 4.6, kEps);
  EXPECT_EQ(One(runs, "Leistungszeitraum").y, One(runs, "01.03.2024 –").y);
  // The first identifier without scheme only: a GLN is no customer number.
  EXPECT_EQ(RunsWithText(runs, "K-100").size(), 1u);
  EXPECT_TRUE(RunsWithText(runs, "4000001000005").empty());
  EXPECT_TRUE(RunsWithText(runs, "K-200").empty());
  EXPECT_EQ(RunsWithText(runs, "P-1 – Neubau").size(), 1u);
  EXPECT_EQ(RunsWithText(runs, "R-1 vom 02.01.2024").size(), 1u);
  EXPECT_EQ(RunsWithText(runs, "R-2").size(), 1u);
  EXPECT_EQ(RunsWithText(runs, "Bezug auf").size(), 2u);
  EXPECT_EQ(RunsWithText(runs, "CHF").size(), 1u);

  // The long order reference wraps into right-aligned lines of at most 39 mm, 3.655 apart.
  const TextRun orderLabel = One(runs, "Bestellnummer");
  const TextRun project = One(runs, "Projekt");
  std::vector<TextRun> valueLines;
  for (const TextRun& run : runs)
    if (run.font == "F2" && run.size == 8.5 && run.y >= orderLabel.y - kEps &&
        run.y < project.y - kEps)
      valueLines.push_back(run);
  ASSERT_GE(valueLines.size(), 2u) << test::Dump(runs);
  for (std::size_t i = 0; i < valueLines.size(); ++i) {
    const double w = Width(r, true, 8.5, valueLines[i].text);
    EXPECT_LE(w, 39);
    EXPECT_NEAR(valueLines[i].x + w, 190, kEps);
    EXPECT_NEAR(valueLines[i].y, orderLabel.y + static_cast<double>(i) * 3.655, kEps);
  }
  EXPECT_NEAR(project.y, orderLabel.y + static_cast<double>(valueLines.size() - 1) * 3.655 + 4.6,
              kEps);
}

TEST(HeaderTest, LowerCaseEurAndLongSender) {
  TXInvoice inv = SimpleInvoice();
  inv.Currency = "eur";
  inv.Seller.Name = "Maschinenbau und Anlagentechnik Musterstadt Gesellschaft mit beschränkter "
                    "Haftung";
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  const std::vector<TextRun> runs = Page(r, 0);
  EXPECT_TRUE(RunsWithText(runs, "Währung").empty());
  // The sender rule is at most 85 mm long.
  bool found = false;
  for (const test::RuleOp& rule : test::Rules(r.Doc.PageContent(0)))
    if (std::abs(rule.y1 - 48) < kEps) {
      found = true;
      EXPECT_NEAR(rule.x2, 105, kEps);
    }
  EXPECT_TRUE(found);
  // The sender line ends 3 mm before the reference block (x = 118), shortened with "…".
  inv.Seller.Address.Line1 = "Industriestraße 123, Gewerbegebiet Nord, Halle 7, Tor 3";
  TRenderer withStreet(inv, "Arial", "");
  withStreet.DrawHeader();
  const std::vector<TextRun> sender =
      RunsContaining(Page(withStreet, 0), "Maschinenbau und Anlagentechnik");
  ASSERT_EQ(sender.size(), 2u); // letterhead and sender line
  const TextRun& line = sender[0].size == 7 ? sender[0] : sender[1];
  EXPECT_EQ(line.text.substr(line.text.size() - 3), "…");
  EXPECT_NEAR(line.x, 20, kEps);
  EXPECT_LE(line.x + Width(withStreet, false, 7, line.text), 115 + kEps);
  EXPECT_GT(line.x + Width(withStreet, false, 7, line.text), 110); // not shortened more than needed

  // The letterhead name wraps before the title, in full; the lines below it move down.
  const TextRun title = One(runs, "RECHNUNG");
  std::string name;
  std::vector<double> baselines;
  for (const TextRun& run : runs)
    if (run.size == 15) {
      EXPECT_LT(run.x + Width(r, true, 15, run.text), title.x);
      name += (name.empty() ? "" : " ") + run.text;
      baselines.push_back(run.y);
    }
  EXPECT_EQ(name, inv.Seller.Name);
  ASSERT_EQ(baselines.size(), 2u);
  EXPECT_NEAR(baselines[1] - baselines[0], r.LineHeight(15), kEps);
  EXPECT_NEAR(One(runs, "Hauptstraße 1  ·  10115 Berlin").y, 25 + r.LineHeight(15), kEps);
}

TEST(HeaderTest, LongSellerNameWrapsSmallerAndIsShownInFull) {
  // A name beyond two lines takes a smaller face; beyond three lines there, the letterhead ends
  // with "…" and "Weitere Angaben" name the seller in full, so the full legal name is always on
  // the page.
  TXInvoice inv = SimpleInvoice();
  inv.Seller.Name = "Gebrüder Mustermann Maschinenbau, Anlagentechnik und Industrieservice "
                    "Verwaltungsgesellschaft mit beschränkter Haftung & Co. Kommanditgesellschaft";
  TRenderer r(inv, "Arial", "");
  r.DrawInvoice();
  std::vector<TextRun> runs = Page(r, 0);
  std::string name;
  for (const TextRun& run : runs)
    if (run.font == "F2" && run.size == 12 && run.y < 45)
      name += (name.empty() ? "" : " ") + run.text;
  EXPECT_EQ(name, inv.Seller.Name);
  EXPECT_TRUE(RunsWithText(runs, "Lieferant").empty());

  inv.Seller.Name += std::string(" ") + inv.Seller.Name + " " + inv.Seller.Name;
  TRenderer longer(inv, "Arial", "");
  longer.DrawInvoice();
  runs.clear();
  for (int p = 0; p < longer.Doc.PageCount(); ++p)
    for (const TextRun& run : Page(longer, p))
      runs.push_back(run);
  std::vector<TextRun> letterhead;
  for (const TextRun& run : runs)
    if (run.font == "F2" && run.size == 12 && run.y < 45)
      letterhead.push_back(run);
  ASSERT_EQ(letterhead.size(), 3u);
  EXPECT_EQ(letterhead.back().text.substr(letterhead.back().text.size() - 3), "…");
  EXPECT_LT(letterhead.back().y + 3 * 4.3, 47); // above the sender line
  // The row is kept on one page: its value runs from the label to the next label.
  std::string full;
  for (int p = 0; p < longer.Doc.PageCount(); ++p) {
    const std::vector<TextRun> page = Page(longer, p);
    const std::vector<TextRun> label = RunsWithText(page, "Lieferant");
    if (label.empty())
      continue;
    double next = 300;
    for (const TextRun& run : page)
      if (std::abs(run.x - 20) < kEps && run.y > label[0].y + kEps)
        next = std::min(next, run.y);
    for (const TextRun& run : page)
      if (std::abs(run.x - 65) < kEps && run.y > label[0].y - kEps && run.y < next - kEps)
        full += (full.empty() ? "" : " ") + run.text;
  }
  EXPECT_EQ(full, inv.Seller.Name);
}

TEST(PageBreakTest, EnsureSpaceBreaksOnlyAboveTheLimit) {
  const TXInvoice inv = SimpleInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.Y = 260;
  r.EnsureSpace(8); // exactly 268
  EXPECT_EQ(r.Doc.PageCount(), 1);
  EXPECT_EQ(r.Y, 260);
  r.EnsureSpace(8.01);
  EXPECT_EQ(r.Doc.PageCount(), 2);
  EXPECT_EQ(r.Y, 26);
}

TEST(PageBreakTest, ContinuationHeading) {
  for (bool withDate : {true, false}) {
    TXInvoice inv = SimpleInvoice();
    if (!withDate)
      inv.IssueDate = Date();
    TRenderer r(inv, "Arial", "");
    r.DrawHeader();
    r.ContinuationPage();
    ASSERT_EQ(r.Doc.PageCount(), 2);
    const std::string& content = r.Doc.PageContent(1);
    EXPECT_NE(content.find("0.098 0.098 0.098 rg\nBT /F2 9 Tf 56.693 802.205 Td <" +
                           test::GlyphHex(r.Doc, "F2", "Muster GmbH") + "> Tj ET\n"),
              std::string::npos)
        << content;
    const std::vector<TextRun> runs = test::TextRuns(r.Doc, content);
    const std::string text = withDate ? "Rechnung Nr. 4711 vom 05.03.2024 – Fortsetzung"
                                      : "Rechnung Nr. 4711 vom  – Fortsetzung";
    const TextRun heading = One(runs, text);
    EXPECT_EQ(heading.font, "F1");
    EXPECT_NEAR(heading.y, 14, kEps);
    EXPECT_NEAR(heading.x + Width(r, false, 9, text), 190, kEps);
    EXPECT_NE(content.find("0.784 0.784 0.784 RG\n0.567 w 56.693 795.118 m 538.583 795.118 l S\n"),
              std::string::npos);
    EXPECT_TRUE(RunsWithText(runs, "Pos.").empty()); // not inside the table
    EXPECT_EQ(r.Y, 26);
  }
}

TEST(PageBreakTest, TableHeaderOnlyWhileInTable) {
  const TXInvoice inv = SimpleInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.InTable = true;
  r.ContinuationPage();
  const std::vector<TextRun> runs = Page(r, 1);
  const TextRun pos = One(runs, "Pos.");
  EXPECT_NEAR(pos.y, 26, kEps);
  EXPECT_EQ(pos.font, "F2");
  EXPECT_EQ(pos.size, 8);
  EXPECT_EQ(RunsWithText(runs, "Gesamt EUR").size(), 1u);
  const std::vector<test::RectOp> rects = test::Rects(r.Doc.PageContent(1));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].x, 20, kEps);
  EXPECT_NEAR(rects[0].y, 26 - 4.2, kEps);
  EXPECT_NEAR(rects[0].w, 170, kEps);
  EXPECT_NEAR(rects[0].h, 6.2, kEps);
  EXPECT_NEAR(r.Y, 32.5, 1e-9);

  // A table that ends at the limit leaves no header band on the page the totals start on.
  TRenderer r2(inv, "Arial", "");
  r2.DrawHeader();
  r2.DrawLineItems();
  EXPECT_FALSE(r2.InTable);
  r2.Y = 267;
  r2.DrawTotals();
  ASSERT_EQ(r2.Doc.PageCount(), 2);
  EXPECT_TRUE(RunsWithText(Page(r2, 1), "Pos.").empty());
  EXPECT_EQ(RunsWithText(Page(r2, 1), "Summe Positionen (netto)").size(), 1u);
}

TEST(LabelRowTest, WrapsParagraphsAndSkipsBlankValues) {
  const TXInvoice inv = SimpleInvoice();
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  const std::size_t before = r.Doc.PageContent(0).size();
  r.Y = 150;
  r.LabelRow("Leer", " \t ");
  EXPECT_EQ(r.Y, 150);
  EXPECT_EQ(r.Doc.PageContent(0).size(), before);

  r.LabelRow("Bedingungen", "Zeile eins\r\nZeile zwei");
  EXPECT_NEAR(r.Y, 150 + 2 * 3.655, 1e-9);
  std::vector<TextRun> runs = Page(r, 0);
  const TextRun label = One(runs, "Bedingungen");
  EXPECT_NEAR(label.x, 20, kEps);
  EXPECT_NEAR(label.y, 150, kEps);
  EXPECT_EQ(label.size, 8.5);
  const TextRun first = One(runs, "Zeile eins");
  EXPECT_NEAR(first.x, 65, kEps);
  EXPECT_NEAR(first.y, 150, kEps);
  EXPECT_NEAR(One(runs, "Zeile zwei").y, 153.655, kEps);

  r.Y = 200;
  r.LabelRow("Mit Umbruch", "Text\n"); // a trailing line feed adds an empty line
  EXPECT_NEAR(r.Y, 200 + 2 * 3.655, 1e-9);

  // Values wrap at 125 mm from x = 65.
  r.Y = 220;
  std::string longValue;
  for (int i = 0; i < 30; ++i)
    longValue += "Zahlungsbedingung ";
  r.LabelRow("Lang", longValue);
  runs = Page(r, 0);
  int lines = 0;
  for (const TextRun& run : RunsContaining(runs, "Zahlungsbedingung")) {
    ++lines;
    EXPECT_LE(Width(r, false, 8.5, run.text), 125);
  }
  EXPECT_GE(lines, 3);
}

TEST(FooterTest, ColumnsAndPageNumbersOnEveryPage) {
  TXInvoice inv = SimpleInvoice();
  inv.Seller.TaxNo = "12/345/67890";
  inv.Seller.LegalId = "HRB 12345";
  inv.Seller.LegalInfo = "Geschäftsführer: Erika Muster";
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.ContinuationPage();
  r.DrawFooters();
  ASSERT_EQ(r.Doc.PageCount(), 2);
  for (int p = 0; p < 2; ++p) {
    const std::vector<TextRun> runs = Page(r, p);
    const std::string pageText = "Seite " + std::to_string(p + 1) + " von 2";
    const TextRun number = One(runs, pageText);
    EXPECT_EQ(number.font, "F2");
    EXPECT_EQ(number.size, 7);
    EXPECT_NEAR(number.y, 292, kEps);
    EXPECT_NEAR(number.x + Width(r, true, 7, pageText), 190, kEps);

    struct Expected {
      const char* text;
      double x, y;
    };
    const Expected footer[] = {
        {"Muster GmbH", 20, 278},
        {"Hauptstraße 1", 20, 281.2},
        {"10115 Berlin", 20, 284.4},
        {"Ansprechpartner: Erika Muster", 78, 278},
        {"Telefon: 030 123456", 78, 281.2},
        {"E-Mail: rechnung@muster.de", 78, 284.4},
        {"USt-IdNr.: DE123456789", 136, 278},
        {"Steuernummer: 12/345/67890", 136, 281.2},
        {"Register: HRB 12345", 136, 284.4},
        {"Geschäftsführer: Erika Muster", 136, 287.6},
    };
    for (const Expected& e : footer) {
      const std::vector<TextRun> found = RunsWithText(runs, e.text);
      ASSERT_FALSE(found.empty()) << e.text << " on page " << p;
      const TextRun& run = found.back(); // the seller name also opens page 2
      EXPECT_EQ(run.font, "F1") << e.text;
      EXPECT_EQ(run.size, 7) << e.text;
      EXPECT_NEAR(run.x, e.x, kEps) << e.text;
      EXPECT_NEAR(run.y, e.y, kEps) << e.text;
    }
    // The electronic address equals the contact mail: no "E-Rechnung:" line.
    EXPECT_TRUE(RunsContaining(runs, "E-Rechnung:").empty());
    EXPECT_TRUE(RunsContaining(runs, "Deutschland").empty());
    // Footer rule at 274, accent colour.
    bool rule = false;
    for (const test::RuleOp& op : test::Rules(r.Doc.PageContent(p)))
      if (std::abs(op.y1 - 274) < kEps && std::abs(op.width - 0.3) < kEps)
        rule = true;
    EXPECT_TRUE(rule);
  }
}

TEST(FooterTest, CountryElectronicAddressAndShortening) {
  TXInvoice inv = SimpleInvoice();
  inv.Seller.Address.Country = "AT";
  inv.Seller.EndpointId = "E-Rechnung@Muster.DE"; // differs from the contact mail
  inv.Seller.ContactName = "Erika Muster-Beispielhaft, Leiterin der Abteilung Rechnungswesen";
  inv.Seller.LegalInfo = "Sitz der Gesellschaft: Musterstadt, Registergericht Amtsgericht "
                         "Musterstadt, Geschäftsführerin: Erika Muster";
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.DrawFooters();
  std::vector<TextRun> runs = Page(r, 0);
  EXPECT_NEAR(One(runs, "Österreich").y, 284.4 + 3.2, kEps);
  EXPECT_EQ(RunsWithText(runs, "E-Rechnung: E-Rechnung@Muster.DE").size(), 1u);

  // Shortened with "…" to 56 mm; one character more would not have fitted.
  const std::vector<TextRun> contact = RunsContaining(runs, "Ansprechpartner: Erika");
  ASSERT_EQ(contact.size(), 1u);
  EXPECT_EQ(contact[0].text.substr(contact[0].text.size() - 3), "…");
  EXPECT_LE(Width(r, false, 7, contact[0].text), 56);
  const std::string full = "Ansprechpartner: " + inv.Seller.ContactName;
  const std::size_t kept = CharCount(contact[0].text) - 1;
  EXPECT_GT(Width(r, false, 7, LeftChars(full, kept + 1) + "…"), 56);
  // The legal information wraps in the rest of the third column, which stops at the right edge
  // of the content (x = 190).
  std::string legal;
  for (const TextRun& run : runs)
    if (std::abs(run.x - 136) < kEps && run.y > 278 + kEps) {
      EXPECT_LE(run.x + Width(r, false, 7, run.text), 190 + kEps) << run.text;
      legal += (legal.empty() ? "" : " ") + run.text;
    }
  EXPECT_EQ(legal, inv.Seller.LegalInfo);

  TXInvoice same = SimpleInvoice();
  same.Seller.Address.Country = "de";
  same.Seller.EndpointId = "RECHNUNG@MUSTER.DE";
  TRenderer r2(same, "Arial", "");
  r2.DrawHeader();
  r2.DrawFooters();
  runs = Page(r2, 0);
  EXPECT_TRUE(RunsContaining(runs, "E-Rechnung:").empty());
  EXPECT_TRUE(RunsContaining(runs, "Deutschland").empty());
}

TEST(FooterTest, LegalInformationInFull) {
  // Three lines at 54 mm: the third column (four rows above the page number) holds it after one
  // entry, not after two.
  const std::string legal = "Sitz der Gesellschaft: Musterstadt, Amtsgericht Musterstadt HRB "
                            "12345, Geschäftsführerin: Erika Muster";
  struct Case {
    std::string taxNo, legalId; // entries above the legal information (the VAT ID is the first)
    bool inFooter;              // all of it fits in the footer
  };
  const Case cases[] = {
      {"", "", true},
      {"12/345/67890", "", false},
      {"12/345/67890", "HRB 12345", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxNo + " " + c.legalId);
    TXInvoice inv = SimpleInvoice();
    inv.Seller.TaxNo = c.taxNo;
    inv.Seller.LegalId = c.legalId;
    inv.Seller.LegalInfo = legal;
    TRenderer r(inv, "Arial", "");
    r.DrawInvoice();
    r.UseFont(false, 7);
    ASSERT_EQ(r.WrapLines(legal, 54).size(), 3u);
    const std::vector<TextRun> runs = Page(r, r.Doc.PageCount() - 1);
    std::vector<TextRun> column;
    for (const TextRun& run : runs)
      if (std::abs(run.x - 136) < kEps && run.y > 270)
        column.push_back(run);
    const std::size_t entries = 1 + !c.taxNo.empty() + !c.legalId.empty();
    ASSERT_EQ(column.size(), 4u) << test::Dump(runs);
    EXPECT_NEAR(column.back().y, 287.6, kEps); // above the page number at 292
    std::string footer;
    for (std::size_t k = entries; k < column.size(); ++k) {
      EXPECT_LE(136 + Width(r, false, 7, column[k].text), 190 + kEps);
      footer += (footer.empty() ? "" : " ") + column[k].text;
    }
    const std::vector<TextRun> label = RunsWithText(runs, "Rechtliche Angaben");
    if (c.inFooter) {
      EXPECT_EQ(footer, legal);
      EXPECT_TRUE(label.empty());
      continue;
    }
    // The footer ends with "…"; "Weitere Angaben" has all of it.
    EXPECT_EQ(footer.substr(footer.size() - 3), "…");
    EXPECT_EQ(legal.rfind(footer.substr(0, footer.size() - 3), 0), 0u) << footer;
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].size, 8.5);
    std::string row;
    for (auto it = std::find_if(runs.begin(), runs.end(),
                                [](const TextRun& t) { return t.text == "Rechtliche Angaben"; }) +
                   1;
         it != runs.end() && std::abs(it->x - 65) < kEps; ++it)
      row += (row.empty() ? "" : " ") + it->text;
    EXPECT_EQ(row, legal);
  }
}

TEST(LayoutGuardTest, LongTextsStopBeforeTheirNeighbours) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "386"; // "Vorauszahlungsrechnung-Nr." is a long label
  inv.Number = "VZ-2024-000000012345-ABCDEFGH";
  inv.Buyer.Name = "Bundesministerium für Wirtschaft und Klimaschutz, Referat Beschaffung";
  inv.Seller.Name = "Maschinenbau und Anlagentechnik Musterstadt Gesellschaft mbH & Co. KG";
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  std::vector<TextRun> runs = Page(r, 0);

  // The recipient's name wraps before the reference block (95 mm), each line 4.7 lower.
  std::vector<TextRun> name;
  for (const TextRun& run : runs)
    if (run.size == 10 && run.font == "F2")
      name.push_back(run);
  ASSERT_EQ(name.size(), 2u) << test::Dump(runs);
  EXPECT_NEAR(name[1].y - name[0].y, 4.7, kEps);
  for (const TextRun& run : name)
    EXPECT_LE(Width(r, true, 10, run.text), 95);
  EXPECT_NEAR(One(runs, "Marktplatz 5").y, 54 + 2 * 4.7, kEps);

  // The number's lines start after the long label.
  const TextRun label = One(runs, "Vorauszahlungsrechnung-Nr.");
  const double labelEnd = label.x + Width(r, false, 8.5, label.text);
  for (const TextRun& run : runs)
    if (run.font == "F2" && run.size == 8.5 && run.y < 60) {
      EXPECT_GT(run.x, labelEnd) << run.text;
    }

  // The continuation heading's seller name stops before the text on the right.
  r.ContinuationPage();
  runs = Page(r, 1);
  const TextRun right = RunsContaining(runs, "Fortsetzung").at(0);
  const TextRun seller = RunsContaining(runs, "Maschinenbau").at(0);
  EXPECT_LT(seller.x + Width(r, true, 9, seller.text), right.x);

  // A long label of a label row (a document identifier: data) wraps before the values at
  // x = 65, in full.
  r.Y = 100;
  const std::string id = "Lieferschein-Anlage-2024-03-Werk-Sued-Halle-7";
  r.LabelRow(id, "Wert");
  std::string rowLabel;
  for (const TextRun& run : Page(r, 1))
    if (std::abs(run.x - 20) < kEps && run.y >= 100 - kEps) {
      EXPECT_LE(run.x + Width(r, false, 8.5, run.text), 63 + kEps) << run.text;
      rowLabel += run.text;
    }
  EXPECT_EQ(rowLabel, id);
  EXPECT_NEAR(r.Y, 100 + 2 * r.LineHeight(8.5), kEps);

  // A number too long for the continuation heading is shortened there (the first page shows it
  // in full); the heading stays on the page and leaves the seller's name room.
  inv.Number = std::string(120, '7');
  TRenderer longNumber(inv, "Arial", "");
  longNumber.DrawHeader();
  longNumber.ContinuationPage();
  const TextRun heading = RunsContaining(Page(longNumber, 1), "Fortsetzung").at(0);
  EXPECT_GE(heading.x, 20 + 20 - kEps);
  EXPECT_NE(heading.text.find("…"), std::string::npos);
  // The body heading of the first page wraps the number in full.
  std::string body;
  for (const TextRun& run : Page(longNumber, 0))
    if (run.size == 13) {
      EXPECT_LE(run.x + Width(longNumber, true, 13, run.text), 190 + kEps);
      body += run.text;
    }
  EXPECT_EQ(body.substr(body.size() - 120), inv.Number);
}

TEST(FooterTest, PageCountOfAFullRendering) {
  TXInvoice inv = SimpleInvoice();
  inv.Lines.resize(90, inv.Lines.front());
  const auto pages = RenderAll(inv);
  ASSERT_GE(pages.size(), 3u);
  const std::string n = std::to_string(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(RunsWithText(pages[i], "Seite " + std::to_string(i + 1) + " von " + n).size(), 1u);
}

} // namespace
} // namespace fakturon
