// The body of the invoice: notes, the line item table, totals, payment information and the
// further sections, read back from the content streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "render/renderer.h"
#include "render_test_util.h"
#include "support/decimal_literal.h"
#include "support/sample_invoices.h"

namespace fakturon {
namespace {

using namespace test::literals;

using test::RunsContaining;
using test::RunsWithText;
using test::SimpleInvoice;
using test::TextRun;

constexpr double kEps = 0.002;

// Renders every step and keeps the renderer for measuring.
struct Rendered {
  explicit Rendered(const TXInvoice& inv) : r(inv, "Arial", "") {
    r.DrawInvoice();
    for (int i = 0; i < r.Doc.PageCount(); ++i) {
      const std::vector<TextRun> page = test::TextRuns(r.Doc, i);
      all.insert(all.end(), page.begin(), page.end());
    }
  }
  double Width(bool bold, double size, const std::string& s) {
    r.UseFont(bold, size);
    return r.Doc.TextWidth(s);
  }
  TextRun One(const std::string& text) const {
    const std::vector<TextRun> found = RunsWithText(all, text);
    EXPECT_EQ(found.size(), 1u) << "text: " << text << "\n" << test::Dump(all);
    return found.empty() ? TextRun{} : found.front();
  }
  bool Has(const std::string& text) const { return !RunsWithText(all, text).empty(); }
  bool HasPart(const std::string& text) const { return !RunsContaining(all, text).empty(); }

  TRenderer r;
  std::vector<TextRun> all; // runs of every page in order
};

TEST(LineItemsTest, RowColumnsAndHeader) {
  TXInvoice inv = SimpleInvoice();
  inv.Lines[0].Quantity = 1000_d;
  inv.Lines[0].NetPrice = 0.125_d;
  inv.Lines[0].LineTotal = 1234.5_d; // shown as stated, not recomputed
  Rendered out(inv);

  const TextRun header = out.One("Bezeichnung");
  EXPECT_EQ(header.font, "F2");
  EXPECT_EQ(header.size, 8);
  EXPECT_NEAR(header.x, 30, kEps);
  const double hy = header.y;
  EXPECT_NEAR(out.One("Pos.").x, 21, kEps);
  EXPECT_NEAR(out.One("Einheit").x, 122, kEps);
  const std::pair<const char*, double> rightHeaders[] = {
      {"Menge", 120}, {"Einzelpreis", 152}, {"USt.", 166}, {"Gesamt EUR", 189}};
  for (const auto& [text, right] : rightHeaders) {
    const TextRun run = out.One(text);
    EXPECT_NEAR(run.y, hy, kEps) << text;
    EXPECT_NEAR(run.x + out.Width(true, 8, text), right, kEps) << text;
  }
  // Notes are absent: the header follows the body heading (Y 105) after 3 mm.
  EXPECT_NEAR(hy, 108, kEps);

  const double ry = hy + 6.5;
  const TextRun pos = out.One("1");
  EXPECT_NEAR(pos.x, 21, kEps);
  EXPECT_NEAR(pos.y, ry, kEps);
  const TextRun name = out.One("Beratung");
  EXPECT_EQ(name.font, "F2");
  EXPECT_NEAR(name.x, 30, kEps);
  EXPECT_NEAR(name.y, ry, kEps);
  EXPECT_NEAR(out.One("Std").x, 122, kEps);
  struct Right {
    const char* text;
    double right;
    const char* font;
  };
  const Right cells[] = {
      {"1.000", 120, "F1"}, {"0,125", 152, "F1"}, {"19 %", 166, "F1"}, {"1.234,50", 189, "F2"}};
  for (const Right& c : cells) {
    const TextRun run = out.One(c.text);
    EXPECT_EQ(run.font, c.font) << c.text;
    EXPECT_EQ(run.size, 9) << c.text;
    EXPECT_NEAR(run.y, ry, kEps) << c.text;
    EXPECT_NEAR(run.x + out.Width(c.font == std::string("F2"), 9, c.text), c.right, kEps) << c.text;
  }
}

TEST(LineItemsTest, NotesAndSubLines) {
  TXInvoice inv = SimpleInvoice();
  inv.Notes = {"#AAI#Vielen Dank für Ihren Auftrag.", "#ABC#", "Zweite Notiz"};
  TXLine& l = inv.Lines[0];
  l.Name = "";
  l.Description = "Beratung zur Einführung der E-Rechnung";
  l.SellerItemId = "A-1";
  l.BuyerItemId = "B-2";
  l.StdItemId = "4012345678901";
  l.StdItemScheme = "0160";
  l.PeriodStart = Date::FromYmd(2024, 2, 1);
  l.PeriodEnd = Date::FromYmd(2024, 2, 29);
  l.OrderLineRef = "10";
  l.OriginCountry = "AT";
  l.Attributes = {{"Farbe", "blau"}, {"Leer", ""}};
  l.ClassCodes = {{"STI", "73120"}};
  l.GrossPrice = 120_d;
  l.PriceDiscount = 20_d;
  TXAllowCharge ac;
  ac.Amount = 20_d;
  ac.ReasonCode = "95";
  ac.Percent = 10_d;
  ac.BaseAmount = 200_d;
  l.AllowCharges.push_back(ac);
  l.Note = "#AAI#Zeilennotiz";
  TXLine other = inv.Lines[0];
  other.Id = "2";
  other.Name = "Schulung";
  other.StdItemScheme = "0088";
  other.GrossPrice = other.NetPrice; // equal gross price: no sub-line, despite the discount
  other.AllowCharges.clear();
  other.Attributes.clear();
  other.ClassCodes.clear();
  other.Description.clear();
  other.Note.clear();
  inv.Lines.push_back(other);
  Rendered out(inv);

  const TextRun note = out.One("Vielen Dank für Ihren Auftrag.");
  EXPECT_EQ(note.font, "F1");
  EXPECT_EQ(note.size, 9);
  EXPECT_NEAR(note.x, 20, kEps);
  EXPECT_NEAR(note.y, 105, kEps);
  EXPECT_TRUE(out.Has("#ABC#")); // a code alone (five characters) stays a note
  EXPECT_NEAR(out.One("Zweite Notiz").y, 105 + 2 * (3.87 + 1.5), kEps);

  EXPECT_EQ(out.One("(ohne Bezeichnung)").font, "F2");
  const TextRun desc = out.One("Beratung zur Einführung der E-Rechnung");
  EXPECT_EQ(desc.size, 8);
  EXPECT_NEAR(desc.x, 30, kEps);
  const std::string expected[] = {
      // Wrapping joins words with single blanks.
      "Art.-Nr. A-1 · Ihre Art.-Nr. B-2 · GTIN 4012345678901",
      "Zeitraum 01.02.2024 – 29.02.2024",
      "Bestellposition 10 · Herkunft Österreich",
      "Farbe: blau",
      "Leer:",
      "Klassifikation STI: 73120",
      "Bruttopreis 120,00, Nachlass 20,00 je Einheit",
      "abzgl. Rabatt 10 % von 200,00: –20,00",
      "Zeilennotiz",
  };
  double y = desc.y;
  for (const std::string& text : expected) {
    const std::vector<TextRun> found = RunsWithText(out.all, text);
    ASSERT_FALSE(found.empty()) << text << "\n" << test::Dump(out.all);
    const TextRun& run = found.front();
    EXPECT_EQ(run.size, 7.5) << text;
    EXPECT_NEAR(run.x, 30, kEps) << text;
    EXPECT_GT(run.y, y) << text; // in this order, one below the other
    y = run.y;
  }
  // The second line: another scheme reads "Kennung", no gross price sub-line.
  EXPECT_TRUE(out.Has("Art.-Nr. A-1 · Ihre Art.-Nr. B-2 · Kennung 4012345678901"));
  EXPECT_EQ(RunsContaining(out.all, "Bruttopreis").size(), 1u);
}

TEST(LineItemsTest, BaseQuantityUnderThePrice) {
  TXInvoice inv = SimpleInvoice();
  TXLine& l = inv.Lines[0];
  l.Quantity = 250_d;
  l.UnitCode = "C62";
  l.NetPrice = 12_d;
  l.BaseQuantity = 100_d;
  l.LineTotal = 30_d;
  Rendered out(inv);
  const TextRun price = out.One("12,00");
  const TextRun base = out.One("je 100 Stk");
  EXPECT_EQ(base.size, 7);
  EXPECT_NEAR(base.y, price.y + 3.44, kEps);
  EXPECT_NEAR(base.x + out.Width(false, 7, base.text), 152, kEps);

  l.LineTotal = 3000_d;
  Rendered plain(inv);
  EXPECT_FALSE(plain.HasPart("je 100"));
}

TEST(LineItemsTest, RowStaysTogetherWithItsDescription) {
  TXInvoice inv = SimpleInvoice();
  std::string name;
  for (int i = 0; i < 6; ++i)
    name += "Wartungsvertrag ";
  TXLine second = inv.Lines[0];
  second.Id = "2";
  second.Name = name; // three lines at 72 mm
  second.Description = "Beschreibung der Wartung";
  second.LineTotal = 2000_d;
  inv.Lines.push_back(second);
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  r.UseFont(true, 9);
  ASSERT_EQ(r.WrapLines(name, 72).size(), 3u);
  // The second row would start at 257.57: its three name lines and the description do not fit
  // above 268, so the whole row goes to the next page, below the repeated table header.
  r.Y = 241;
  r.DrawLineItems();
  ASSERT_EQ(r.Doc.PageCount(), 2);
  const std::vector<TextRun> page1 = test::TextRuns(r.Doc, 0);
  const std::vector<TextRun> page2 = test::TextRuns(r.Doc, 1);
  EXPECT_TRUE(RunsContaining(page1, "Wartungsvertrag").empty());
  EXPECT_TRUE(RunsWithText(page1, "2.000,00").empty());
  EXPECT_NEAR(RunsWithText(page2, "Pos.").at(0).y, 26, kEps);
  EXPECT_NEAR(RunsWithText(page2, "2.000,00").at(0).y, 32.5, kEps);
  EXPECT_EQ(RunsContaining(page2, "Wartungsvertrag").size(), 3u);
  EXPECT_EQ(RunsWithText(page2, "Beschreibung der Wartung").size(), 1u);
}

TEST(LineItemsTest, RowOverAPageKeepsTwoLinesWithNumbers) {
  TXInvoice inv = SimpleInvoice();
  std::string name;
  for (int i = 0; i < 200; ++i)
    name += "Wartungsvertrag ";
  TXLine second = inv.Lines[0];
  second.Id = "2";
  second.Name = name; // far more lines than a page holds
  second.LineTotal = 2000_d;
  inv.Lines.push_back(second);
  TRenderer r(inv, "Arial", "");
  r.DrawHeader();
  // The second row starts at 257.57: two name lines and 1 mm fit (266.31), the rest follows on
  // the next pages.
  r.Y = 241;
  r.DrawLineItems();
  ASSERT_GE(r.Doc.PageCount(), 2);
  const std::vector<TextRun> page1 = test::TextRuns(r.Doc, 0);
  EXPECT_NEAR(RunsWithText(page1, "2.000,00").at(0).y, 257.57, kEps);
  EXPECT_EQ(RunsContaining(page1, "Wartungsvertrag").size(), 2u);
}

TEST(LineItemsTest, PositionsInFull) {
  // The position column grows to the widest position (from 7 mm), the name keeps 2 mm from it;
  // beyond 36 mm a position wraps between words, a word beyond 36 mm within itself. No position
  // is shortened or repeated under the name.
  struct Case {
    std::vector<std::string> ids;   // of the lines; the widest decides the column
    std::vector<std::string> shown; // the lines of the first position, as drawn
    double column = 0;              // the column's width; 0: that of the widest shown line
  };
  const Case cases[] = {
      {{"1", "2"}, {"1"}},
      {{"SZ300540"}, {"SZ300540"}},
      {{"SZ-300540-2024-00017"}, {"SZ-300540-2024-00017"}}, // 20 characters in one line
      {{"Raumkosten Schulungsort", "2"}, {"Raumkosten", "Schulungsort"}},
      {{std::string(40, '7')}, {std::string(20, '7'), std::string(20, '7')}, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.front());
    TXInvoice inv = SimpleInvoice();
    const TXLine proto = inv.Lines.front();
    inv.Lines.clear();
    for (const std::string& id : c.ids) {
      inv.Lines.push_back(proto);
      inv.Lines.back().Id = id;
    }
    Rendered out(inv);
    double column = std::max(c.column, 7.0);
    for (const std::string& line : c.shown)
      column = std::max(column, out.Width(false, 9, line));
    const double nameX = 21 + column + 2;
    EXPECT_NEAR(out.One("Bezeichnung").x, nameX, kEps);
    const std::vector<TextRun> names = RunsWithText(out.all, "Beratung");
    ASSERT_EQ(names.size(), c.ids.size());
    EXPECT_NEAR(names[0].x, nameX, kEps);
    // The first position's lines, one name step apart from the row's first line.
    std::vector<std::string> shown;
    for (const TextRun& run : out.all)
      if (std::abs(run.x - 21) < kEps && run.size == 9 &&
          (names.size() == 1 || run.y < names[1].y - kEps)) {
        EXPECT_NEAR(run.y, names[0].y + 3.87 * static_cast<double>(shown.size()), kEps);
        shown.push_back(run.text);
      }
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(RunsContaining(out.all, "Pos. ").empty());
    EXPECT_TRUE(RunsContaining(out.all, "…").empty());
  }
}

TEST(LineItemsTest, QuantityAndPriceAlignOnTheDecimalComma) {
  TXInvoice inv = SimpleInvoice();
  const TXLine proto = inv.Lines.front();
  inv.Lines.clear();
  // Quantities: 9,6774 - 3,75 - 3.875 (three thousand); prices 12,50 - 0,1234 - -25,00.
  const std::pair<Decimal, Decimal> figures[] = {
      {9.6774_d, 12.5_d}, {3.75_d, 0.1234_d}, {3875_d, -25_d}};
  for (const auto& [quantity, price] : figures) {
    inv.Lines.push_back(proto);
    inv.Lines.back().Quantity = quantity;
    inv.Lines.back().NetPrice = price;
  }
  Rendered out(inv);
  // The comma (or the end of a whole number) of every figure of a column is at one x.
  auto commaX = [&](const std::string& text) {
    const TextRun run = out.One(text);
    const std::size_t comma = text.find(',');
    return run.x + out.Width(false, 9, comma == std::string::npos ? text : text.substr(0, comma));
  };
  const double quantityComma = 120 - out.Width(false, 9, ",6774");
  for (const char* q : {"9,6774", "3,75", "3.875"})
    EXPECT_NEAR(commaX(q), quantityComma, kEps) << q;
  const double priceComma = 152 - out.Width(false, 9, ",1234");
  for (const char* p : {"12,50", "0,1234", "–25,00"})
    EXPECT_NEAR(commaX(p), priceComma, kEps) << p;
}

TEST(LineItemsTest, VatColumnNamesAllCategoriesButStandard) {
  TXInvoice inv = SimpleInvoice();
  const TXLine proto = inv.Lines.front();
  auto line = [&](const char* id, const char* category, std::optional<Decimal> rate) {
    TXLine l = proto;
    l.Id = id;
    l.VatCategory = category;
    l.VatRate = rate;
    return l;
  };
  // Exempt, zero-rated and reverse-charge lines no longer all read "0 %".
  inv.Lines = {line("1", "S", 19_d),        line("2", "Z", 0_d), line("3", "E", 0_d),
               line("4", "S", 7_d),         line("5", "", 19_d), line("6", "AE", 0_d),
               line("7", "O", std::nullopt)};
  Rendered out(inv);
  for (const char* column : {"0 % Z", "0 % E", "7 %", "0 % AE", "– O"}) {
    const TextRun run = out.One(column);
    EXPECT_NEAR(run.x + out.Width(false, 9, column), 166, kEps) << column;
  }
  EXPECT_EQ(RunsWithText(out.all, "19 %").size(), 2u);
  EXPECT_FALSE(out.HasPart("Umsatzsteuer:")); // the column says it: no line under the name
}

TEST(LineItemsTest, SubLinesAreIndentedUnderTheirLine) {
  TXInvoice inv = SimpleInvoice();
  TXLine& l = inv.Lines[0];
  auto sub = [](const char* id, const char* name, Decimal qty, Decimal price, Decimal total) {
    TXLine s;
    s.Id = id;
    s.Name = name;
    s.Quantity = qty;
    s.UnitCode = "MTR";
    s.NetPrice = price;
    s.LineTotal = total;
    s.VatCategory = "S";
    s.VatRate = 19_d;
    return s;
  };
  l.SubLines = {sub("1.1", "Kupferrohr", 32.5_d, 12.4_d, 403_d),
                sub("1.2", "Fittings", 1_d, 597_d, 597_d)};
  l.SubLines[1].Description = "Pressfittings mit Dichtringen";
  l.SubLines[1].SubLines = {sub("1.2.1", "Dichtring", 48_d, 0.061232374_d, 2.94_d)};
  Rendered out(inv);
  const TextRun line = out.One("Beratung");
  const TextRun id11 = out.One("1.1");
  const TextRun name11 = out.One("Kupferrohr");
  const TextRun id121 = out.One("1.2.1");
  // Below their line, in a smaller face, indented by their depth; names after the identifiers.
  EXPECT_GT(id11.y, line.y);
  EXPECT_EQ(id11.size, 8.5);
  EXPECT_NEAR(id11.x, 30 + 4, kEps);
  EXPECT_NEAR(id121.x, 30 + 8, kEps);
  EXPECT_GT(name11.x, id11.x + out.Width(false, 8.5, "1.1"));
  EXPECT_NEAR(out.One("Fittings").x, name11.x, kEps); // siblings align
  EXPECT_GT(id121.y, out.One("Pressfittings mit Dichtringen").y);
  // Their figures in the table's columns on their own row; the amount in the regular face, as
  // only the lines add up to the total.
  EXPECT_NEAR(out.One("32,5").y, id11.y, kEps);
  for (const TextRun& unit : RunsWithText(out.all, "m"))
    EXPECT_EQ(unit.size, 8.5);
  const TextRun price = out.One("0,061232374");
  EXPECT_NEAR(price.y, id121.y, kEps);
  const TextRun amount = out.One("403,00");
  EXPECT_EQ(amount.font, "F1");
  EXPECT_NEAR(amount.x + out.Width(false, 8.5, "403,00"), 189, kEps);
  EXPECT_EQ(RunsWithText(out.all, "19 %").size(), 4u); // the line and its three sub-lines
}

TEST(TotalsTest, RowsAndAmountDue) {
  TXInvoice inv = SimpleInvoice();
  Rendered out(inv);
  const TextRun sum = out.One("Summe Positionen (netto)");
  EXPECT_NEAR(sum.x, 108, kEps);
  EXPECT_EQ(sum.size, 9);
  EXPECT_NEAR(out.One("1.000,00 EUR").x + out.Width(false, 9, "1.000,00 EUR"), 190, kEps);
  EXPECT_FALSE(out.Has("Gesamtbetrag netto")); // no allowances, net equals the lines
  const TextRun vat = out.One("zzgl. USt. 19 % auf 1.000,00");
  EXPECT_NEAR(vat.y, sum.y + 4.77, kEps);
  const TextRun total = out.One("Gesamtbetrag");
  EXPECT_EQ(total.font, "F2");
  EXPECT_EQ(total.size, 10);
  EXPECT_NEAR(total.y, vat.y + 4.77 + 0.8, kEps);
  const TextRun due = out.One("Zahlbetrag");
  EXPECT_FALSE(out.Has("Erstattungsbetrag"));
  EXPECT_EQ(due.size, 11);
  EXPECT_NEAR(due.y, total.y + 5.2 + 1.5, kEps);
  const std::vector<TextRun> amounts = RunsWithText(out.all, "1.190,00 EUR");
  ASSERT_EQ(amounts.size(), 2u);
  EXPECT_NEAR(amounts[1].x + out.Width(true, 11, "1.190,00 EUR"), 189.5, kEps);
  for (const char* absent : {"abzgl. bereits gezahlt", "Rundung", "Hinweis zur Umsatzsteuer"})
    EXPECT_FALSE(out.HasPart(absent)) << absent;
}

TEST(TotalsTest, NetTotalRowAppearsAboveTheTolerance) {
  // Shown when the two differ as the page shows them.
  const std::pair<Decimal, bool> cases[] = {
      {1000.003_d, false}, {999.997_d, false}, {1000.01_d, true}, {999.99_d, true}};
  for (const auto& [basis, shown] : cases) {
    TXInvoice inv = SimpleInvoice();
    inv.TaxBasisTotal = basis;
    Rendered out(inv);
    EXPECT_EQ(out.Has("Gesamtbetrag netto"), shown) << basis.ToString();
  }
}

TEST(TotalsTest, AllowancesChargesAndWrappedLabels) {
  TXInvoice inv = SimpleInvoice();
  TXAllowCharge charge;
  charge.IsCharge = true;
  charge.Amount = 5_d;
  TXAllowCharge allowance;
  allowance.Amount = 5_d;
  allowance.Reason = "Sondernachlass für langjährige Geschäftsbeziehung und Vorauszahlung";
  inv.AllowCharges = {charge, allowance};
  inv.Prepaid = 100_d;
  inv.Rounding = 0.01_d;
  inv.TaxCurrency = "CHF";
  inv.TaxTotalTaxCurrency = 180.5_d;
  Rendered out(inv);

  const TextRun plus = out.One("zzgl. Zuschlag");
  EXPECT_TRUE(out.Has("5,00 EUR")); // a charge without sign
  // A long label wraps onto further lines within 58 mm rather than being cut; the amount
  // stands on its first line.
  const TextRun first = RunsContaining(out.all, "abzgl. Sondernachlass").at(0);
  std::string label;
  int lines = 0;
  for (const TextRun& run : out.all)
    if (std::abs(run.x - 108) < kEps && run.y >= first.y - kEps && run.y < first.y + 8) {
      EXPECT_LE(out.Width(false, 9, run.text), 58 + kEps) << run.text;
      label += (label.empty() ? "" : " ") + run.text;
      ++lines;
    }
  EXPECT_GE(lines, 2);
  EXPECT_EQ(label, "abzgl. " + inv.AllowCharges[1].Reason);
  EXPECT_FALSE(out.HasPart("…"));
  const TextRun minus = out.One("–5,00 EUR"); // the one minus sign, no blank
  EXPECT_NEAR(minus.y, first.y, kEps);
  // A large amount narrows the labels so that both stay apart.
  TXInvoice big = inv;
  big.AllowCharges[1].Amount = 12345678.9_d;
  big.AllowCharges[1].Reason = "Nachlass für langjährige Geschäftsbeziehung";
  Rendered bigOut(big);
  const TextRun amount = bigOut.One("–12.345.678,90 EUR");
  // Every label keeps 3 mm from the widest amount.
  for (const char* part : {"abzgl. Nachlass", "zzgl. USt. 19 %", "Summe Positionen"}) {
    const TextRun run = RunsContaining(bigOut.all, part).at(0);
    EXPECT_LE(run.x + bigOut.Width(run.font == "F2", 9, run.text), amount.x - 3 + kEps) << part;
  }
  EXPECT_NEAR(minus.y, plus.y + 4.77, kEps);
  EXPECT_NEAR(minus.x + out.Width(false, 9, minus.text), 190, kEps);
  // The rows after a wrapped label follow its last line.
  const TextRun net = out.One("Gesamtbetrag netto");
  EXPECT_NEAR(net.y, first.y + 3.87 * (lines - 1) + 4.77, kEps);
  EXPECT_EQ(out.One("Gesamtbetrag netto").font, "F2");
  EXPECT_TRUE(out.Has("Umsatzsteuer in CHF"));
  EXPECT_TRUE(out.Has("180,50 CHF"));
  EXPECT_TRUE(out.Has("abzgl. bereits gezahlt"));
  EXPECT_TRUE(out.Has("–100,00 EUR"));
  EXPECT_TRUE(out.Has("Rundung"));
  EXPECT_TRUE(out.Has("0,01 EUR"));
}

TEST(TotalsTest, CreditAmountAndVatNotes) {
  TXInvoice inv = SimpleInvoice();
  inv.DuePayable = -50_d;
  TXVat ae;
  ae.Category = "AE";
  ae.Rate = 0_d;
  ae.Basis = 200_d;
  TXVat e;
  e.Category = "E";
  e.Rate = 0_d;
  e.Basis = 100_d;
  e.ExemptReason = "Steuerfreie Heilbehandlung";
  e.ExemptCode = "VATEX-EU-132";
  inv.Vats = {ae, inv.Vats[0], e};
  Rendered out(inv);
  // The money goes back to the buyer; the amount is shown as the invoice states it.
  EXPECT_TRUE(out.Has("Erstattungsbetrag"));
  EXPECT_FALSE(out.Has("Zahlbetrag"));
  EXPECT_TRUE(out.Has("–50,00 EUR"));
  // Three VAT rates: the VAT total of the invoice follows them.
  const TextRun vatTotal = out.One("Umsatzsteuer gesamt");
  EXPECT_NEAR(vatTotal.y, out.One("zzgl. USt. 19 % auf 1.000,00").y + 4.77 + 4.77, kEps);
  EXPECT_EQ(RunsWithText(out.all, "190,00 EUR").size(), 2u); // the 19 % row and the total
  const TextRun n1 =
      out.One("Hinweis zur Umsatzsteuer: Steuerschuldnerschaft des Leistungsempfängers");
  EXPECT_EQ(n1.size, 8.5);
  EXPECT_NEAR(n1.x, 20, kEps);
  const TextRun n2 = out.One(
      "Hinweis zur Umsatzsteuer: Steuerfreie Heilbehandlung (steuerfrei nach Art. 132 MwStSystRL)");
  EXPECT_NEAR(n2.y, n1.y + 3.655, kEps);
  EXPECT_EQ(RunsContaining(out.all, "Hinweis zur Umsatzsteuer").size(), 2u);
}

TEST(TotalsTest, CreditNoteRefunds) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "381";
  Rendered out(inv);
  EXPECT_EQ(out.One("GUTSCHRIFT").size, 18);
  const TextRun label = out.One("Erstattungsbetrag");
  EXPECT_EQ(label.font, "F2");
  EXPECT_EQ(label.size, 11);
  EXPECT_NEAR(label.x, 108, kEps);
  EXPECT_FALSE(out.HasPart("Zahlbetrag"));
  EXPECT_EQ(RunsWithText(out.all, "1.190,00 EUR").size(), 2u);
}

TEST(TotalsTest, ThirdPartyPaymentsExplainTheAmountDue) {
  TXInvoice inv = SimpleInvoice();
  inv.ThirdPartyPayments = {{"MobilesBezahlen", 19.96_d, "Mobiles Bezahlen"},
                            {"Parken", 10_d, "Parkgebühren"}};
  inv.DuePayable = 1219.96_d;
  Rendered out(inv);
  const TextRun total = out.One("Gesamtbetrag");
  const TextRun first = out.One("zzgl. Mobiles Bezahlen");
  const TextRun second = out.One("zzgl. Parkgebühren (Parken)");
  const TextRun due = out.One("Zahlbetrag");
  EXPECT_GT(first.y, total.y);
  EXPECT_NEAR(second.y, first.y + 4.77, kEps);
  EXPECT_GT(due.y, second.y);
  EXPECT_NEAR(out.One("19,96 EUR").y, first.y, kEps);
  EXPECT_NEAR(out.One("10,00 EUR").y, second.y, kEps);
  EXPECT_TRUE(out.Has("1.219,96 EUR"));
}

TEST(TotalsTest, VatLabelsKeepRateAndBasis) {
  TXInvoice inv = SimpleInvoice();
  TXVat ae;
  ae.Category = "AE";
  ae.Rate = 0_d;
  ae.Basis = 123456.78_d;
  inv.Vats = {ae, inv.Vats[0]};
  inv.GrandTotal = 1234567.89_d; // a wide amount narrows every label
  Rendered out(inv);
  // The category wraps in full; rate and basis stay together after it.
  const TextRun name = RunsContaining(out.all, "Steuerschuldnerschaft").at(0);
  std::vector<TextRun> lines;
  for (const TextRun& run : out.all)
    if (std::abs(run.x - 108) < kEps && run.y >= name.y - kEps && run.y < name.y + 10)
      lines.push_back(run);
  ASSERT_GE(lines.size(), 2u) << test::Dump(out.all);
  std::string label;
  for (const TextRun& run : lines)
    label += (label.empty() ? "" : " ") + run.text;
  EXPECT_EQ(label, "Steuerschuldnerschaft des Leistungsempfängers (AE) 0 % auf 123.456,78");
  // Each figure whole on one line.
  EXPECT_NE(lines.back().text.find("auf 123.456,78"), std::string::npos);
  for (const TextRun& run : lines)
    EXPECT_NE(run.text.rfind('%'), 0u) << run.text;
  const TextRun total = out.One("1.234.567,89 EUR");
  for (const TextRun& run : lines)
    EXPECT_LE(run.x + out.Width(false, 9, run.text), total.x - 3 + kEps) << run.text;
}

TEST(PaymentTest, SectionWithoutDataAndAccounts) {
  TXInvoice inv = SimpleInvoice();
  inv.PaymentMeans.clear();
  inv.Seller.ContactName.clear(); // no "Weitere Angaben" either
  {
    // Nothing to show: no heading either.
    Rendered out(inv);
    EXPECT_FALSE(out.Has("Zahlungsinformationen"));
    EXPECT_FALSE(out.Has("Verwendungszweck"));
  }
  inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n";
  {
    Rendered out(inv);
    const TextRun title = out.One("Zahlungsinformationen");
    EXPECT_EQ(title.font, "F2");
    EXPECT_EQ(title.size, 10);
    // The terms as German text, no line for the final line break; then the next section.
    const TextRun terms = out.One("2,00 % Skonto bei Zahlung bis 19.03.2024 (23,80 EUR)");
    EXPECT_NEAR(terms.y, title.y + 6.5, kEps);
    EXPECT_NEAR(out.One("Elektronische Rechnung").y, terms.y + 3.655 + 4, kEps);
    EXPECT_FALSE(out.HasPart("#SKONTO#"));
  }
  inv.PaymentTerms.clear();
  TXPaymentMeans first, second;
  first.Code = second.Code = "58";
  first.Text = "sepa-überweisung";
  first.Account = TXAccount{"DE02 1203 0000 0000 2020 51", "Muster GmbH", "BYLADEM1001"};
  second.Account = TXAccount{"12345678901234", "", ""};
  first.CardPan = "4111111111111234";
  first.CardHolder = "Erika Muster";
  first.DebitedAccount = "DE02120300000000202051";
  inv.PaymentMeans = {first, second};
  {
    Rendered out(inv);
    EXPECT_TRUE(out.Has("SEPA-Überweisung")); // same text in another case is not repeated
    EXPECT_TRUE(out.Has("DE02 1203 0000 0000 2020 51"));
    EXPECT_TRUE(out.Has("IBAN"));
    EXPECT_TRUE(out.Has("Konto"));
    EXPECT_TRUE(out.Has("12345678901234")); // 14 characters: shown as stored
    EXPECT_EQ(RunsWithText(out.all, "Kontoinhaber").size(), 1u);
    EXPECT_EQ(RunsWithText(out.all, "BIC").size(), 1u);
    const TextRun purpose = out.One("Verwendungszweck");
    EXPECT_EQ(RunsWithText(out.all, "4711").size(), 2u); // reference block and purpose
    EXPECT_NEAR(purpose.x, 20, kEps);
    EXPECT_EQ(out.One("**** 1234, Erika Muster").x, out.One("BYLADEM1001").x);
    EXPECT_FALSE(out.HasPart("41111111"));
    EXPECT_TRUE(out.Has("Belastetes Konto"));
  }
  // The text of one instruction stands for the others of its code.
  inv.PaymentMeans[0].Text = "per Überweisung bis Monatsende";
  inv.PaymentMeans[0].RemittanceInfo = "RE 4711 / K-100";
  {
    Rendered out(inv);
    EXPECT_TRUE(out.Has("SEPA-Überweisung – per Überweisung bis Monatsende"));
    EXPECT_TRUE(out.Has("RE 4711 / K-100"));
  }
}

TEST(PaymentTest, EveryPaymentMeansOnThePage) {
  // Instructions of several kinds, each named; references and mandates each once.
  TXInvoice inv = SimpleInvoice();
  TXPaymentMeans cash, debit, unknown;
  cash.Code = "10";
  debit.Code = "59";
  debit.MandateRef = "M-7";
  debit.DebitedAccount = "DE75512108001245126199";
  debit.RemittanceInfo = "K-100";
  unknown.Code = "99X";
  inv.PaymentMeans[0].RemittanceInfo = "K-100";
  inv.PaymentMeans.push_back(cash);
  inv.PaymentMeans.push_back(debit);
  inv.PaymentMeans.push_back(unknown);
  Rendered out(inv);
  EXPECT_NEAR(out.One("SEPA-Überweisung; Barzahlung; SEPA-Lastschrift; Code 99X").y,
              out.One("Zahlungsart").y, kEps);
  // The reference once in its row; the payment sentence above names it too.
  const double referenceRow = out.One("Verwendungszweck").y;
  const std::vector<TextRun> references = RunsWithText(out.all, "K-100");
  EXPECT_EQ(std::count_if(references.begin(), references.end(),
                          [&](const TextRun& t) { return std::abs(t.y - referenceRow) < kEps; }),
            1);
  EXPECT_NEAR(out.One("M-7").y, out.One("Mandatsreferenz").y, kEps);
  EXPECT_NEAR(out.One("DE75 5121 0800 1245 1261 99").y, out.One("Belastetes Konto").y, kEps);
}

TEST(PaymentTest, RecipientOtherThanTheSeller) {
  TXInvoice inv = SimpleInvoice();
  {
    // The seller's own account: no recipient row.
    Rendered out(inv);
    EXPECT_FALSE(out.Has("Empfänger"));
    EXPECT_TRUE(out.Has("Kontoinhaber"));
  }
  inv.PaymentMeans[0].Account->Name =
      "Factoring Bank AG"; // the account name (BT-85) is not the seller
  {
    Rendered out(inv);
    EXPECT_NEAR(out.One("Factoring Bank AG").y, out.One("Empfänger").y, kEps);
    EXPECT_FALSE(out.Has("Kontoinhaber")); // not twice
  }
  inv.Payee.Name = "Westfälische Factoring AG"; // the payee (BT-59) comes first
  {
    Rendered out(inv);
    EXPECT_NEAR(RunsWithText(out.all, "Westfälische Factoring AG").at(0).y, out.One("Empfänger").y,
                kEps);
    EXPECT_NEAR(out.One("Factoring Bank AG").y, out.One("Kontoinhaber").y, kEps);
  }
  inv.Payee.Name = "MUSTER GMBH"; // the seller itself, in other letters
  inv.PaymentMeans[0].Account->Name = "Muster GmbH";
  {
    Rendered out(inv);
    EXPECT_FALSE(out.Has("Empfänger"));
  }
}

TEST(PaymentTest, RefundSaysWhoPaysWhomAndOffersNoSkonto) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "381";
  inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n";
  inv.PaymentMeans[0].Account = TXAccount{"DE75512108001245126199", "Beispiel AG", ""};
  Rendered out(inv);
  EXPECT_NEAR(out.One("von Muster GmbH an Beispiel AG").y, out.One("Erstattung").y, kEps);
  EXPECT_NEAR(out.One("DE75 5121 0800 1245 1261 99").y, out.One("Erstattung auf IBAN").y, kEps);
  EXPECT_FALSE(out.HasPart("Skonto"));
  EXPECT_FALSE(out.Has("Empfänger"));
  EXPECT_FALSE(out.Has("Zahlungsbedingungen")); // nothing left of the terms

  // An invoice asks for payment: its Skonto stays.
  inv.TypeCode = "380";
  Rendered invoice(inv);
  EXPECT_TRUE(invoice.HasPart("Skonto"));
  EXPECT_FALSE(invoice.Has("Erstattung"));
}

TEST(PaymentTest, PaymentMeansInGerman) {
  TXInvoice inv = SimpleInvoice();
  inv.PaymentMeans[0].Code = "30";
  inv.PaymentMeans[0].Text = "Credit transfer"; // the code's English name adds nothing
  {
    Rendered out(inv);
    EXPECT_NEAR(out.One("Überweisung").y, out.One("Zahlungsart").y, kEps);
  }
  inv.PaymentMeans[0].Code = "31";
  inv.PaymentMeans[0].Text = "Bank transfer";
  {
    Rendered out(inv);
    EXPECT_TRUE(out.Has("Überweisung"));
    EXPECT_FALSE(out.HasPart("transfer"));
    EXPECT_FALSE(out.HasPart("Transfer"));
  }
}

TEST(HeadingTest, SelfBilledInvoiceNamesItsIssuer) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "389";
  Rendered out(inv);
  const TextRun heading = out.One("Gutschrift (Selbstfakturierung) Nr. 4711");
  const TextRun issuer = out.One("Gutschrift im Gutschriftverfahren, ausgestellt von Beispiel AG");
  EXPECT_GT(issuer.y, heading.y);
  EXPECT_EQ(issuer.size, 9);
  EXPECT_TRUE(out.Has("Zahlbetrag")); // the buyer pays: no refund
  inv.TypeCode = "380";
  Rendered plain(inv);
  EXPECT_FALSE(plain.HasPart("Gutschriftverfahren"));
}

TEST(DetailsTest, FurtherDetailsOnlyWhenThereAreAny) {
  TXInvoice inv = SimpleInvoice();
  inv.Seller.ContactName.clear(); // the seller's phone alone does not open the section
  {
    Rendered out(inv);
    EXPECT_FALSE(out.Has("Weitere Angaben"));
  }
  inv.DeliveryAddress = {"Lagerweg 2", "", "", "12345", "Lagerstadt", "", "DE"};
  inv.DeliveryLocationId = "LOC-1";
  inv.Payee.Name = "Factoring AG";
  inv.Payee.Ids = {{"P1", ""}, {"P2", ""}, {"4000001000005", "0088"}};
  inv.TaxRep.Name = "Vertreter GmbH";
  inv.TaxRep.VatId = "DE999";
  inv.Buyer.VatId = "DE111";
  inv.Buyer.ContactPhone = "089 1";
  inv.Buyer.EndpointId = "einkauf@beispiel.de";
  inv.Buyer.EndpointScheme = "EM";
  Rendered out(inv);
  EXPECT_TRUE(out.Has("Weitere Angaben"));
  EXPECT_TRUE(out.Has("Lagerweg 2, 12345 Lagerstadt, Deutschland, Lieferort LOC-1"));
  EXPECT_TRUE(out.Has("Factoring AG, Kennung P1, P2, 4000001000005 (GLN)"));
  EXPECT_TRUE(out.Has("Vertreter GmbH, USt-IdNr. DE999"));
  EXPECT_TRUE(out.Has("030 123456, rechnung@muster.de"));
  EXPECT_TRUE(out.Has("Tel. 089 1"));
  EXPECT_TRUE(out.Has("einkauf@beispiel.de (E-Mail)"));
  EXPECT_TRUE(out.Has("Käufer el. Adresse"));
}

TEST(DetailsTest, PayeeAndTaxRepresentativeWithOnlyIds) {
  // Nothing the invoice gives is left off the page: a tax representative with only its VAT
  // identifier, a payee with only its registration.
  TXInvoice inv = SimpleInvoice();
  inv.TaxRep.VatId = "DE999";
  inv.Payee.LegalId = "HRB 77";
  Rendered out(inv);
  EXPECT_NEAR(out.One("USt-IdNr. DE999").y, out.One("Steuervertreter").y, kEps);
  EXPECT_NEAR(out.One("Register HRB 77").y, out.One("Zahlungsempfänger").y, kEps);
}

TEST(DetailsTest, SupportingDocumentsAndElectronicInvoice) {
  TXInvoice inv = SimpleInvoice();
  inv.TypeCode = "326";
  inv.PartialAsInvoice = true;
  TXAttachment small{"A1", "Stundenzettel", "zeit.pdf", "application/pdf", "", "", Bytes(1023)};
  TXAttachment big{"A2", "", "plan.png", "image/png", "", "", Bytes(1572864)};
  TXAttachment ext{"A3", "Vertrag", "", "", "https://example.org/v.pdf", "", {}};
  TXAttachment none{"A4", "", "", "", "", "", {}};
  TXAttachment nothing{"", "", "", "", "", "", {}};
  inv.Attachments = {small, big, ext, none, nothing};
  Rendered out(inv);
  EXPECT_TRUE(out.Has("Rechnungsbegründende Unterlagen"));
  // Wrapping joins words with single blanks.
  EXPECT_TRUE(out.Has("Stundenzettel – zeit.pdf (als Dateianhang in diese PDF eingebettet, "
                      "1023 Byte)"));
  EXPECT_TRUE(out.Has("plan.png (als Dateianhang in diese PDF eingebettet, 1.536 KB)"));
  EXPECT_TRUE(out.Has("Vertrag (extern: https://example.org/v.pdf)"));
  EXPECT_FALSE(out.Has("A4")); // no value, no row

  EXPECT_EQ(out.One("Rechnung Nr. 4711").size, 13); // shown as an invoice
  // The closing block in two columns of small labels and values.
  const TextRun title = out.One("Elektronische Rechnung");
  std::string values;
  for (const TextRun& run : out.all)
    if (run.y > title.y && run.size == 7.5 &&
        (std::abs(run.x - 43) < kEps || std::abs(run.x - 130) < kEps))
      values += run.text + " ";
  for (const char* value : {"ZUGFeRD 2 / Factur-X (PDF/A-3) – Profil XRECHNUNG",
                            "XRechnung 3.0, Syntax UBL 2.1: rechnung-4711.xml",
                            "Teilrechnung (326), hier als Rechnung dargestellt",
                            "urn:cen.eu:en16931:2017#compliant#", "rechnung@muster.de (E-Mail)"})
    EXPECT_NE(values.find(value), std::string::npos) << value << "\n" << values;
  for (const char* label :
       {"Format", "Quelle", "Rechnungsart", "Spezifikation", "Prozess", "Lieferant el. Adr."}) {
    const TextRun run = out.One(label);
    EXPECT_TRUE(std::abs(run.x - 20) < kEps || std::abs(run.x - 107) < kEps) << label;
    EXPECT_LE(out.Width(false, 7.5, label), 23 - 1) << label;
  }
  const TextRun closing = RunsContaining(out.all, "Diese Ansicht wurde").at(0);
  EXPECT_EQ(closing.size, 7.5);
  EXPECT_NEAR(closing.x, 20, kEps);
  EXPECT_LT(closing.y - title.y, 30); // a few lines
}

} // namespace
} // namespace fakturon
