// The payment sentence and the GiroCode: the sentence for each way of paying, the IBAN check, the
// code's payload element by element, which invoices get no code and what the notice says, the
// code's place and size on the page, and the code read back from the rendered page with zbar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "pdf/srgb_icc.h"
#include "render/girocode.h"
#include "render/invoice_pdf.h"
#include "render/invoice_texts.h"
#include "render/layout.h"
#include "render/render_text.h"
#include "render/renderer.h"
#include "render_test_util.h"
#include "support/decimal_literal.h"
#include "support/invoice_pdf_files.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using namespace test::literals;
using test::SimpleInvoice;

// Tolerance in millimetres for comparing positions and widths read back from the page with values
// computed from the layout constants. It absorbs only tiny differences, so a real shift of a line
// or box still fails.
constexpr double kEps = 0.002;

// Each payload element sits on its own line, so splitting at the line feed gives one string per
// element. Comparing the result with an expected vector checks the count and order of the elements
// as well as their text.
std::vector<std::string> Elements(const std::string& payload) {
  return Split(payload, '\n');
}

// The simple invoice's one payment instruction, and its account.
TXPaymentMeans& Means(TXInvoice& inv) {
  // at(0) throws std::out_of_range when the invoice has no payment instruction. A case that clears
  // PaymentMeans must therefore not call Means or Account afterwards.
  return inv.PaymentMeans.at(0);
}
TXAccount& Account(TXInvoice& inv) {
  // value() throws std::bad_optional_access when the first instruction has no account. Cases that
  // reset the account afterwards only touch Means, never Account.
  return Means(inv).Account.value();
}

// A further payment instruction of the given code, with the account when one is given.
TXPaymentMeans& AddInstruction(TXInvoice& inv, const std::string& code,
                               std::optional<TXAccount> account = std::nullopt) {
  // The reference returned by emplace_back is valid only until the vector grows again. Callers set
  // the instruction's fields right away, before they add another.
  TXPaymentMeans& m = inv.PaymentMeans.emplace_back();
  m.Code = code;
  // With the default std::nullopt the new instruction names no account. Such an instruction can
  // still supply a remittance text, a mandate or a card number.
  m.Account = std::move(account);
  return m;
}

// The sentence as the page shows it: the no-break spaces that keep an IBAN or an amount on one
// line are drawn as blanks.
std::string Sentence(const TXInvoice& inv) {
  // With the no-break spaces turned back into blanks, the expected sentences below can be written
  // with plain spaces. The same string is also what pdftotext finds in the page text.
  return ReplaceAll(PaymentSentence(inv), kNoBreakSpace, " ");
}

// ---------------------------------------------------------------------------------------------
// The payment sentence

struct SentenceCase {
  // Label printed with a failing expectation, so the case can be told apart inside the shared
  // loop.
  const char* what;
  // Applied to a fresh simple invoice whose due date has already been set to 04.04.2024. A case
  // that assigns Date() removes the due date again.
  std::function<void(TXInvoice&)> change;
  // The whole sentence after the no-break spaces are replaced. An empty string means the invoice
  // says nothing about paying.
  std::string expected;
};

// Each case starts from the simple invoice, which pays 1.190,00 EUR by transfer to one IBAN with
// the invoice number as reference. The case changes only what it is named after. Amounts are
// written with a dot for thousands and a comma for decimals, and dates as day.month.year.
TEST(PaymentSentenceTest, EachWayOfPaying) {
  const SentenceCase cases[] = {
      {"transfer", [](TXInvoice&) {},
       "Bitte überweisen Sie 1.190,00 EUR bis 04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 "
       "0000 2020 51 – Verwendungszweck: 4711"},
      {"transfer with remittance information, to the payee",
       [](TXInvoice& inv) {
         // The line feed inside the remittance information comes out as a blank ("Kd 42 RE 4711"),
         // and the payee's name takes the place of the seller's.
         Means(inv).RemittanceInfo = "Kd 42\nRE 4711";
         inv.Payee.Name = "Factoring Bank AG";
       },
       "Bitte überweisen Sie 1.190,00 EUR bis 04.04.2024 an Factoring Bank AG, IBAN DE02 1203 "
       "0000 0000 2020 51 – Verwendungszweck: Kd 42 RE 4711"},
      {"transfer to the account's name, without a due date, two instructions with an account "
       "each",
       [](TXInvoice& inv) {
         // An empty Date() drops the "bis …" part. The account's own name wins over the seller's.
         // A number that is not an IBAN is shown as "Konto", joined to the first account with
         // "oder".
         inv.DueDate = Date();
         Account(inv).Name = "Muster Treuhand";
         AddInstruction(inv, "58", TXAccount{"12345678", "", ""});
       },
       "Bitte überweisen Sie 1.190,00 EUR an Muster Treuhand, IBAN DE02 1203 0000 0000 2020 51 "
       "oder Konto 12345678 – Verwendungszweck: 4711"},
      {"Skonto before the full amount",
       [](TXInvoice& inv) {
         // Worked example: issue date 20.06.2016 plus 14 days gives 04.07.2016, and 2.594,20 ×
         // 0,98 = 2.542,316, shown as 2.542,32. The second step at 0 % ends on the due date and
         // adds no Skonto clause.
         inv.IssueDate = Date::FromYmd(2016, 6, 20);
         inv.DueDate = Date::FromYmd(2016, 7, 27);
         inv.DuePayable = 2594.20_d;
         inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n#SKONTO#TAGE=37#PROZENT=0.00#\r\n";
       },
       "Bitte überweisen Sie bei Zahlung bis 04.07.2016: 2.542,32 EUR (2 % Skonto), sonst "
       "2.594,20 EUR bis 27.07.2016 an Muster GmbH, IBAN DE02 1203 0000 0000 2020 51 – "
       "Verwendungszweck: 4711"},
      {"two Skonto steps, one on a basis, without an issue date",
       [](TXInvoice& inv) {
         // With no issue date there is no date to count from, so each step is given as a number of
         // days. 1.190,00 × 0,97 = 1.154,30. On the 1.000,00 basis, 1,5 % is 15,00, which leaves
         // 1.175,00. The trailing "sonst netto" line is not part of any step.
         inv.IssueDate = Date();
         inv.PaymentTerms = "#SKONTO#TAGE=7#PROZENT=3#\n#SKONTO#TAGE=14#PROZENT=1.5#BASISBETRAG="
                            "1000.00#\nsonst netto";
       },
       "Bitte überweisen Sie bei Zahlung innerhalb von 7 Tagen: 1.154,30 EUR (3 % Skonto), bei "
       "Zahlung innerhalb von 14 Tagen: 1.175,00 EUR (1,5 % Skonto), sonst 1.190,00 EUR bis "
       "04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 0000 2020 51 – Verwendungszweck: 4711"},
      {"amounts in commercial rounding", [](TXInvoice& inv) { inv.DuePayable = 10.005_d; },
       "Bitte überweisen Sie 10,01 EUR bis 04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 0000 "
       "2020 51 – Verwendungszweck: 4711"},
      {"SEPA direct debit",
       [](TXInvoice& inv) {
         // Direct debit. The debited IBAN is printed in groups of four, the mandate reference is
         // added in parentheses, and the Skonto terms leave the amount unchanged.
         Means(inv).Code = "59";
         Means(inv).Account.reset();
         Means(inv).DebitedAccount = "DE75512108001245126199";
         Means(inv).MandateRef = "M-77";
         inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n"; // a debit draws the amount due
       },
       "Der Betrag von 1.190,00 EUR wird am 04.04.2024 von Ihrem Konto DE75 5121 0800 1245 1261 "
       "99 abgebucht (Mandat M-77)."},
      {"direct debit from a masked account, without date and mandate",
       [](TXInvoice& inv) {
         // A masked account is printed exactly as given. With neither a due date nor a mandate,
         // both the date and the mandate clause drop out.
         Means(inv).Code = "49";
         inv.DueDate = Date();
         Means(inv).DebitedAccount = "DE75 **** **** **** **61 99";
       },
       "Der Betrag von 1.190,00 EUR wird von Ihrem Konto DE75 **** **** **** **61 99 abgebucht."},
      {"direct debit without the account", [](TXInvoice& inv) { Means(inv).Code = "59"; },
       "Der Betrag von 1.190,00 EUR wird am 04.04.2024 von Ihrem Konto abgebucht."},
      {"credit note",
       [](TXInvoice& inv) {
         // A credit note refunds the whole amount to the instruction's account. The Skonto terms
         // are ignored here too.
         inv.TypeCode = "381";
         Means(inv).Account = TXAccount{"DE75512108001245126199", "Beispiel AG", ""};
         inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n";
       },
       "Der Betrag von 1.190,00 EUR wird Ihnen bis 04.04.2024 auf das Konto IBAN DE75 5121 0800 "
       "1245 1261 99 erstattet."},
      {"credit note without an account",
       [](TXInvoice& inv) {
         // With neither an account nor a due date, only the amount and "erstattet" remain.
         inv.TypeCode = "381";
         inv.DueDate = Date();
         Means(inv).Account.reset();
       },
       "Der Betrag von 1.190,00 EUR wird Ihnen erstattet."},
      {"credit note to the account it would have debited",
       [](TXInvoice& inv) {
         // Without a credit account, the refund goes to the account the debit instruction would
         // have drawn from, grouped as an IBAN.
         inv.TypeCode = "381";
         Means(inv).Code = "59";
         Means(inv).Account.reset();
         Means(inv).DebitedAccount = "DE75512108001245126199";
       },
       "Der Betrag von 1.190,00 EUR wird Ihnen bis 04.04.2024 auf das Konto IBAN DE75 5121 0800 "
       "1245 1261 99 erstattet."},
      {"an invoice with a negative amount due refunds",
       [](TXInvoice& inv) { inv.DuePayable = -50_d; },
       "Der Betrag von 50,00 EUR wird Ihnen bis 04.04.2024 auf das Konto IBAN DE02 1203 0000 0000 "
       "2020 51 erstattet."},
      {"card",
       [](TXInvoice& inv) {
         // Only the last four digits of the card number are printed, after four asterisks.
         Means(inv).Code = "54";
         Means(inv).Account.reset();
         Means(inv).CardPan = "4111111111111234";
       },
       "Der Betrag von 1.190,00 EUR wird am 04.04.2024 Ihrer Karte **** 1234 belastet."},
      {"cash",
       [](TXInvoice& inv) {
         // For cash there is no account. The way of paying is named in parentheses after the due
         // date.
         Means(inv).Code = "10";
         Means(inv).Account.reset();
       },
       "Bitte zahlen Sie 1.190,00 EUR bis 04.04.2024 (Zahlungsart: Barzahlung)."},
      {"only a due date", [](TXInvoice& inv) { inv.PaymentMeans.clear(); },
       "Bitte zahlen Sie 1.190,00 EUR bis 04.04.2024."},
      {"an account without a payment means is paid by transfer",
       [](TXInvoice& inv) {
         // An empty code with an account present is treated as a transfer.
         Means(inv).Code.clear();
         inv.DueDate = Date();
       },
       "Bitte überweisen Sie 1.190,00 EUR an Muster GmbH, IBAN DE02 1203 0000 0000 2020 51 – "
       "Verwendungszweck: 4711"},
      {"paid in advance",
       [](TXInvoice& inv) {
         // Fully prepaid with nothing due: the fixed sentence replaces every way of paying.
         inv.Prepaid = 1190_d;
         inv.DuePayable = 0_d;
       },
       "Nichts mehr zu zahlen: Der Betrag ist bereits beglichen."},
      {"nothing said about paying",
       [](TXInvoice& inv) {
         // Neither an instruction nor a due date: the sentence is empty, not a bare amount.
         inv.PaymentMeans.clear();
         inv.DueDate = Date();
       },
       ""},
      {"an instruction without code or account says nothing either",
       [](TXInvoice& inv) {
         // An instruction with neither a code nor an account counts as no instruction. Without a
         // due date, nothing is left to say.
         Means(inv).Code.clear();
         Means(inv).Account.reset();
         inv.DueDate = Date();
       },
       ""},
      // Several payment instructions: the first that gives a code says how to pay; what it
      // leaves out another may give.
      {"one account in two instructions, written differently, is named once",
       [](TXInvoice& inv) {
         // The added IBAN differs only in letter case and blanks. Compacted, it matches the first
         // one, so it is not listed a second time with "oder".
         AddInstruction(inv, "30", TXAccount{"de02 1203 0000 0000 2020 51", "", ""});
       },
       "Bitte überweisen Sie 1.190,00 EUR bis 04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 "
       "0000 2020 51 – Verwendungszweck: 4711"},
      {"the main instruction's reference before another's",
       [](TXInvoice& inv) {
         // The first instruction gives the code and its own reference, K-1. The second adds a
         // further IBAN, but its K-2 is not used.
         Means(inv).RemittanceInfo = "K-1";
         AddInstruction(inv, "58", TXAccount{"DE02500105170137075030", "", ""}).RemittanceInfo =
             "K-2";
       },
       "Bitte überweisen Sie 1.190,00 EUR bis 04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 "
       "0000 2020 51 oder IBAN DE02 5001 0517 0137 0750 30 – Verwendungszweck: K-1"},
      {"another instruction's reference when the main one gives none",
       [](TXInvoice& inv) { AddInstruction(inv, "58").RemittanceInfo = "K-2"; },
       "Bitte überweisen Sie 1.190,00 EUR bis 04.04.2024 an Muster GmbH, IBAN DE02 1203 0000 "
       "0000 2020 51 – Verwendungszweck: K-2"},
      {"a direct debit after an instruction without code, its mandate from a third",
       [](TXInvoice& inv) {
         // The first instruction gives no code, so the first code 59 decides the way of paying.
         // The mandate and debited account, which only the third instruction holds, are still
         // used.
         Means(inv).Code.clear();
         Means(inv).Account.reset();
         AddInstruction(inv, "59");
         TXPaymentMeans& third = AddInstruction(inv, "59");
         third.MandateRef = "M-3";
         third.DebitedAccount = "DE75512108001245126199";
       },
       "Der Betrag von 1.190,00 EUR wird am 04.04.2024 von Ihrem Konto DE75 5121 0800 1245 1261 "
       "99 abgebucht (Mandat M-3)."},
      {"the card number of a second card instruction",
       [](TXInvoice& inv) {
         // Code 48 comes first and decides that a card is charged. The card number comes from the
         // later code-54 instruction.
         Means(inv).Code = "48";
         Means(inv).Account.reset();
         AddInstruction(inv, "54").CardPan = "4111111111111234";
       },
       "Der Betrag von 1.190,00 EUR wird am 04.04.2024 Ihrer Karte **** 1234 belastet."},
  };
  // Each case gets its own copy of the invoice, so no change carries over into the next case.
  for (const SentenceCase& c : cases) {
    TXInvoice inv = SimpleInvoice();
    inv.DueDate = Date::FromYmd(2024, 4, 4);
    c.change(inv);
    EXPECT_EQ(Sentence(inv), c.expected) << c.what;
  }
}

// Renders every step and keeps the renderer for reading the pages back.
struct Rendered {
  // The GiroCode flag must be set before DrawInvoice, because the drawing reads it. Without the
  // flag, the payment block is drawn without a code.
  explicit Rendered(const TXInvoice& inv, bool giroCode = false) : r(inv, "Arial", "") {
    r.GiroCode = giroCode;
    r.DrawInvoice();
  }
  // The page that shows the text, and its runs.
  int PageOf(const std::string& text) {
    for (int i = 0; i < r.Doc.PageCount(); ++i)
      if (!test::RunsWithText(test::TextRuns(r.Doc, i), text).empty())
        return i;
    return -1;
  }
  // Holds the whole document after construction. Tests read pages and measure text through r.Doc.
  TRenderer r;
};

// A payee name this long forces the sentence onto two lines. The break must fall before the IBAN,
// which no-break spaces keep whole.
TEST(PaymentSentenceTest, InATintedBoxAtTheTopOfPaymentInfo) {
  TXInvoice inv = SimpleInvoice();
  inv.DueDate = Date::FromYmd(2024, 4, 4);
  inv.Payee.Name = "Westfälische Factoring und Forderungsmanagement AG";
  Rendered out(inv);
  const int page = out.PageOf("Zahlungsinformationen");
  ASSERT_GE(page, 0);
  const std::vector<test::TextRun> runs = test::TextRuns(out.r.Doc, page);
  const test::TextRun title = test::RunsWithText(runs, "Zahlungsinformationen").at(0);
  // Two lines; the IBAN is not broken between them.
  const std::vector<test::TextRun> first = test::RunsContaining(runs, "Bitte überweisen Sie");
  ASSERT_EQ(first.size(), 1u) << test::Dump(runs);
  EXPECT_NEAR(first[0].x, kSentenceX, kEps);
  // The expected baseline is built from the section title's advance, less 4, plus the gap above
  // the sentence.
  EXPECT_NEAR(first[0].y, title.y + kSectionTitleAdvance - 4 + kSentenceTopGap, kEps);
  EXPECT_EQ(first[0].size, kSentenceSize);
  const std::vector<test::TextRun> second =
      test::RunsContaining(runs, "IBAN DE02 1203 0000 0000 2020 51 – Verwendungszweck: 4711");
  ASSERT_EQ(second.size(), 1u) << test::Dump(runs);
  EXPECT_NEAR(second[0].y, first[0].y + TRenderer::LineHeight(kSentenceSize), kEps);
  // The two lines joined with one blank equal the whole sentence. So the break falls at a space,
  // and no character is lost or doubled.
  EXPECT_EQ(first[0].text + " " + second[0].text, Sentence(inv));
  // No no-break space may reach the drawn text.
  EXPECT_EQ(first[0].text.find("\u00A0"), std::string::npos);

  // The box behind it spans the content, the first row follows below it.
  const std::vector<test::RectOp> rects = test::Rects(out.r.Doc.PageContent(page));
  // The tint is recognised as the rectangle that spans exactly the content width from the
  // content's left edge and straddles the first line's baseline.
  const auto box = std::find_if(rects.begin(), rects.end(), [&](const test::RectOp& b) {
    return std::abs(b.x - kContentLeft) < kEps && std::abs(b.w - kContentWidth) < kEps &&
           b.y < first[0].y && b.y + b.h > first[0].y;
  });
  ASSERT_NE(box, rects.end());
  // The box reaches more than 3 mm above the first baseline, so the letters' upper parts lie
  // inside it.
  EXPECT_LT(box->y, first[0].y - 3);
  EXPECT_GT(box->y + box->h, second[0].y);
  const test::TextRun means = test::RunsWithText(runs, "Zahlungsart").at(0);
  // The first row below the box starts after the box's own margin plus the row gap. Its cap height
  // (y − 3) clears the box's bottom edge.
  EXPECT_NEAR(means.y, second[0].y + kSentenceBoxBelow + kSentenceRowGap, kEps);
  EXPECT_GT(means.y - 3, box->y + box->h);
}

// ---------------------------------------------------------------------------------------------
// The IBAN check and the payload

TEST(GiroCodeTest, IbanCheck) {
  // An empty problem text means the IBAN is accepted. Otherwise the text names the kind of fault
  // shown on the page.
  const struct {
    const char* iban;
    const char* problem;
  } cases[] = {
      {"DE02120300000000202051", ""},
      {"de02 1203 0000 0000 2020 51", ""}, // blanks and letter case do not matter
      {"NO9386011117947", ""},             // the shortest
      {"MT84MALT011000012345MTLCAST001S", ""},
      {"DE03120300000000202051", "hat falsche Prüfziffern"},
      {"DE02120300000000202015", "hat falsche Prüfziffern"}, // two digits swapped
      {"DE0212030000000020205", "hat falsche Prüfziffern"},  // one digit missing
      {"12345678", "hat nicht die Form einer IBAN"},
      {"DEXX120300000000202051", "hat nicht die Form einer IBAN"},
      {"DE02-1203-0000-0000-2020-51", "hat nicht die Form einer IBAN"},
      {"DE0212030000000020205112345678901234", "hat nicht die Form einer IBAN"}, // 36 characters
      {"", "hat nicht die Form einer IBAN"},
  };
  // IbanProblem gets the raw string, blanks and all.
  for (const auto& c : cases)
    EXPECT_EQ(IbanProblem(c.iban), c.problem) << c.iban;
  // CompactIban removes blanks and upper-cases letters. This is the form the payload and the
  // comparisons of accounts use.
  EXPECT_EQ(CompactIban("de02 1203 0000 0000 2020 51"), "DE02120300000000202051");
}

// Shared by the element-by-element check and the zbar read-back, so both check the same expected
// payloads.
struct PayloadCase {
  const char* what;
  std::function<void(TXInvoice&)> change;
  std::vector<std::string> elements;
};

// Longer than 70 characters and holding two-byte letters, so a cut by bytes would differ from the
// cut by characters that LeftChars makes.
const std::string kName70 = "Westfälische Haustechnik und Gebäudeservice Gesellschaft mit "
                            "beschränkter Haftung";

// The twelve elements, in order: "BCD", "002", "1", "SCT", the BIC, the name, the compact IBAN,
// "EUR" plus the amount with a dot and two decimals, two empty elements, the remittance text and
// "Rechnung" plus the invoice number.
std::vector<PayloadCase> PayloadCases() {
  return {
      {"the simple invoice",
       [](TXInvoice&) {},
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster GmbH", "DE02120300000000202051",
        "EUR1190.00", "", "", "4711", "Rechnung 4711"}},
      {"name cut at 70 characters, remittance information, no BIC",
       [](TXInvoice& inv) {
         // The name is cut to its first 70 characters. CR LF in the remittance text becomes one
         // blank. An empty BIC leaves its element empty, not missing.
         inv.Seller.Name = kName70;
         Account(inv) = {"de02 1203 0000 0000 2020 51", "", ""};
         Means(inv).RemittanceInfo = "Kunde 42,\r\nRechnung 4711";
       },
       {"BCD", "002", "1", "SCT", "", LeftChars(kName70, 70), "DE02120300000000202051",
        "EUR1190.00", "", "", "Kunde 42, Rechnung 4711", "Rechnung 4711"}},
      {"the payee's name, remittance cut at 140, smallest amount",
       [](TXInvoice& inv) {
         // The payee's name wins over the seller's. 150 characters of remittance text are cut to
         // 140. One cent is written EUR0.01.
         inv.Payee.Name = "Factoring Bank AG";
         Means(inv).RemittanceInfo = std::string(150, 'x');
         inv.DuePayable = 0.01_d;
       },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Factoring Bank AG", "DE02120300000000202051",
        "EUR0.01", "", "", std::string(140, 'x'), "Rechnung 4711"}},
      {"the account's name, a BIC in lower case with blanks, one decimal",
       [](TXInvoice& inv) {
         // The BIC is upper-cased and its blanks removed. 1234.5 gets a second decimal. Code 30 is
         // a transfer just like 58.
         Account(inv) = {"DE02120300000000202051", "Muster Treuhand", "byla dem1 001"};
         inv.DuePayable = 1234.5_d;
         Means(inv).Code = "30";
       },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster Treuhand", "DE02120300000000202051",
        "EUR1234.50", "", "", "4711", "Rechnung 4711"}},
      {"largest amount, a BIC of 8 characters",
       [](TXInvoice& inv) {
         // An 8-character BIC is kept as given. 999999999.99 is the largest amount accepted.
         Account(inv).Bic = "BYLADEMM";
         inv.DuePayable = 999999999.99_d;
       },
       {"BCD", "002", "1", "SCT", "BYLADEMM", "Muster GmbH", "DE02120300000000202051",
        "EUR999999999.99", "", "", "4711", "Rechnung 4711"}},
      {"amount rounded half away from zero, a BIC that is none left out",
       [](TXInvoice& inv) {
         // 12,345 rounds away from zero to 12,35. A 7-character BIC is no BIC, so its element is
         // left empty.
         Account(inv).Bic = "BYLADEM";
         inv.DuePayable = 12.345_d;
       },
       {"BCD", "002", "1", "SCT", "", "Muster GmbH", "DE02120300000000202051", "EUR12.35", "", "",
        "4711", "Rechnung 4711"}},
  };
}

// Every case must give a payload with an empty notice. The notice is printed on failure to show
// why no payload came.
TEST(GiroCodeTest, PayloadElementByElement) {
  for (const PayloadCase& c : PayloadCases()) {
    TXInvoice inv = SimpleInvoice();
    c.change(inv);
    const TGiroCodeData data = GiroCodeFor(inv);
    ASSERT_TRUE(data.Payload) << c.what << ": " << data.Notice;
    EXPECT_EQ(data.Notice, "") << c.what;
    EXPECT_EQ(Elements(*data.Payload), c.elements) << c.what;
    // The payload's last byte must be the last byte of "Rechnung 4711". So no line feed or blank
    // follows the final element.
    EXPECT_EQ(data.Payload->back(), c.elements.back().back()) << c.what; // nothing after it
  }
}

// The same checks on the payload, with several payment instructions in one invoice.
TEST(GiroCodeTest, PayloadOfSeveralInstructions) {
  // The code pays the one account that the transfers (30, 58) name, to the name of that
  // account, with the reference of its instruction, else of another transfer.
  const PayloadCase cases[] = {
      {"one account in two transfers, written differently",
       [](TXInvoice& inv) {
         AddInstruction(inv, "30", TXAccount{"de02 1203 0000 0000 2020 51", "", ""});
       },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster GmbH", "DE02120300000000202051",
        "EUR1190.00", "", "", "4711", "Rechnung 4711"}},
      {"an account of another means and its name do not count",
       [](TXInvoice& inv) {
         // The code-31 instruction comes first and carries an account with its own name. Neither
         // counts, and with the transfer account's name cleared, the name falls back to the
         // seller's.
         Account(inv).Name.clear();
         TXPaymentMeans other;
         other.Code = "31";
         other.Account = TXAccount{"DE02500105170137075030", "Treuhand Ltd", "COBADEFFXXX"};
         inv.PaymentMeans.insert(inv.PaymentMeans.begin(), other);
       },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster GmbH", "DE02120300000000202051",
        "EUR1190.00", "", "", "4711", "Rechnung 4711"}},
      {"the reference of another transfer when the account's instruction gives none",
       [](TXInvoice& inv) { AddInstruction(inv, "58").RemittanceInfo = "K-9"; },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster GmbH", "DE02120300000000202051",
        "EUR1190.00", "", "", "K-9", "Rechnung 4711"}},
      {"the reference of the account's instruction first",
       [](TXInvoice& inv) {
         // The instruction put in front is a code-58 transfer without an account. Its K-1 gives
         // way to K-2 from the instruction that holds the account.
         Means(inv).RemittanceInfo = "K-2";
         TXPaymentMeans before;
         before.Code = "58";
         before.RemittanceInfo = "K-1";
         inv.PaymentMeans.insert(inv.PaymentMeans.begin(), before);
       },
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Muster GmbH", "DE02120300000000202051",
        "EUR1190.00", "", "", "K-2", "Rechnung 4711"}},
  };
  for (const PayloadCase& c : cases) {
    TXInvoice inv = SimpleInvoice();
    c.change(inv);
    const TGiroCodeData data = GiroCodeFor(inv);
    ASSERT_TRUE(data.Payload) << c.what << ": " << data.Notice;
    EXPECT_EQ(Elements(*data.Payload), c.elements) << c.what;
  }
}

// Worked numbers: the name is cut to 35 four-byte characters (140 bytes). Add BCD, 002, 1, SCT, an
// 11-byte BIC, a 22-byte IBAN, EUR1190.00 and ten line feeds, and 203 bytes are used, so at most
// 128 bytes (64 ü) remain for the remittance text.
TEST(GiroCodeTest, PayloadKeepsWithin331Bytes) {
  // 70 characters of four bytes each and 140 of two: the information for the payer gives way
  // first, then the name down to 35 characters, then the remittance text; no character is cut
  // in half.
  TXInvoice inv = SimpleInvoice();
  std::string name, remittance;
  for (int i = 0; i < 75; ++i)
    name += "😀";
  for (int i = 0; i < 150; ++i)
    remittance += "ü";
  inv.Seller.Name = name;
  Account(inv).Name.clear();
  Means(inv).RemittanceInfo = remittance;
  // Eighty nines make the element "Rechnung" plus the number too long to keep once the other
  // elements are full.
  inv.Number = std::string(80, '9');
  const TGiroCodeData data = GiroCodeFor(inv);
  ASSERT_TRUE(data.Payload);
  EXPECT_LE(data.Payload->size(), kGiroCodeMaxPayload);
  EXPECT_EQ(FindInvalidUtf8(*data.Payload), std::string::npos);
  const std::vector<std::string> e = Elements(*data.Payload);
  // The information element is dropped as a whole, not left empty, so only eleven elements remain.
  ASSERT_EQ(e.size(), 11u); // no information for the payer left
  EXPECT_EQ(e[5], LeftChars(name, 35));
  // The remittance text kept is a whole-character prefix of the original, of any length the budget
  // allows.
  EXPECT_EQ(e[10], LeftChars(remittance, CharCount(e[10])));
  EXPECT_GT(CharCount(e[10]), 50u);
  // 17 + 4 × 13 = 69 modules a side. A 331-byte payload needs the largest version the encoder
  // offers.
  EXPECT_EQ(EncodeGiroCode(*data.Payload).Width, 17 + 4 * 13); // the largest version
}

// Two kinds of case. Invoices that ask for no transfer in euro get no code and an empty notice.
// Transfers that cannot be encoded get a notice that says why.
TEST(GiroCodeTest, InvoicesWithoutACodeAndWhy) {
  const struct {
    const char* what;
    std::function<void(TXInvoice&)> change;
    std::string notice;
  } cases[] = {
      {"SEPA direct debit", [](TXInvoice& inv) { Means(inv).Code = "59"; }, ""},
      {"transfer of another code", [](TXInvoice& inv) { Means(inv).Code = "31"; }, ""},
      {"a direct debit first, a transfer besides",
       [](TXInvoice& inv) {
         Means(inv).Code = "59";
         // Account(inv) is copied into the optional argument before the function body runs
         // emplace_back. So the reference into the vector is read before the vector can
         // reallocate.
         AddInstruction(inv, "58", Account(inv));
       },
       ""},
      {"no payment means code", [](TXInvoice& inv) { Means(inv).Code.clear(); }, ""},
      {"no payment instruction", [](TXInvoice& inv) { inv.PaymentMeans.clear(); }, ""},
      {"nothing to pay", [](TXInvoice& inv) { inv.DuePayable = 0_d; }, ""},
      {"less than a cent", [](TXInvoice& inv) { inv.DuePayable = 0.004_d; }, ""},
      {"a negative amount", [](TXInvoice& inv) { inv.DuePayable = -10_d; }, ""},
      {"a credit note", [](TXInvoice& inv) { inv.TypeCode = "381"; }, ""},
      {"another currency", [](TXInvoice& inv) { inv.Currency = "USD"; },
       "Kein GiroCode: Ein GiroCode gilt nur für Beträge in Euro, die Rechnung ist in USD "
       "ausgestellt."},
      {"no account", [](TXInvoice& inv) { Means(inv).Account.reset(); },
       "Kein GiroCode: Die Rechnung nennt kein Konto (IBAN) für die Überweisung."},
      {"an account without an IBAN", [](TXInvoice& inv) { Account(inv).Iban.clear(); },
       "Kein GiroCode: Die Rechnung nennt kein Konto (IBAN) für die Überweisung."},
      {"only an instruction of another means names an account",
       [](TXInvoice& inv) {
         // An account under code 31 does not count as a transfer account, so the invoice is
         // treated as naming none.
         Means(inv).Account.reset();
         AddInstruction(inv, "31", TXAccount{"DE02500105170137075030", "", ""});
       },
       "Kein GiroCode: Die Rechnung nennt kein Konto (IBAN) für die Überweisung."},
      {"two transfers with an account each",
       [](TXInvoice& inv) {
         // Two different compact IBANs under transfer codes. The notice counts them and states
         // that the page shows both.
         AddInstruction(inv, "30", TXAccount{"DE02500105170137075030", "", ""});
       },
       "Kein GiroCode: Die Rechnung nennt 2 Konten für die Überweisung, ein GiroCode kann nur "
       "eines enthalten; die Seite zeigt alle."},
      {"a wrong check digit",
       [](TXInvoice& inv) { Account(inv).Iban = "DE03 1203 0000 0000 2020 51"; },
       "Kein GiroCode: Das Konto \"DE03 1203 0000 0000 2020 51\" hat falsche Prüfziffern (ISO "
       "13616)."},
      {"an account number that is no IBAN", [](TXInvoice& inv) { Account(inv).Iban = "1234567"; },
       "Kein GiroCode: Das Konto \"1234567\" hat nicht die Form einer IBAN (ISO 13616)."},
      {"above the largest amount", [](TXInvoice& inv) { inv.DuePayable = 1000000000_d; },
       "Kein GiroCode: Der Zahlbetrag 1.000.000.000,00 EUR ist größer als der höchste Betrag "
       "eines GiroCodes (999.999.999,99 EUR)."},
      {"no name to pay to",
       [](TXInvoice& inv) {
         // With neither the seller's name nor the account's name, there is no one to pay to.
         inv.Seller.Name.clear();
         Account(inv).Name.clear();
       },
       "Kein GiroCode: Die Rechnung nennt keinen Zahlungsempfänger."},
  };
  // A missing payload must come with exactly the expected notice, and an empty notice counts too.
  for (const auto& c : cases) {
    TXInvoice inv = SimpleInvoice();
    c.change(inv);
    const TGiroCodeData data = GiroCodeFor(inv);
    EXPECT_FALSE(data.Payload) << c.what;
    EXPECT_EQ(data.Notice, c.notice) << c.what;
  }
}

// The encoder's module grid and the dark runs the page draws from it.
TEST(GiroCodeTest, ModulesAndTheirRuns) {
  const std::string payload = *GiroCodeFor(SimpleInvoice()).Payload;
  const TQrCode code = EncodeGiroCode(payload);
  // 92 bytes at level M: version 6 (106 bytes at most), 41 modules a side.
  EXPECT_EQ(payload.size(), 92u);
  EXPECT_EQ(code.Width, 41);
  // The finder pattern's top row: seven dark modules from each corner.
  const std::vector<TModuleRun> runs = DarkRuns(code);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front().Row, 0);
  EXPECT_EQ(runs.front().Column, 0);
  EXPECT_EQ(runs.front().Length, 7);
  // The runs cover exactly the dark modules, none next to another in its row.
  std::vector<std::uint8_t> covered(code.Dark.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (int k = 0; k < runs[i].Length; ++k)
      covered[static_cast<std::size_t>(runs[i].Row * code.Width + runs[i].Column + k)] = 1;
    if (i > 0 && runs[i - 1].Row == runs[i].Row) {
      // Within a row, at least one light module separates two runs. So every run is as long as
      // possible, and adjacent runs never touch or overlap.
      EXPECT_LT(runs[i - 1].Column + runs[i - 1].Length, runs[i].Column);
    }
  }
  EXPECT_EQ(covered, code.Dark);
  // One byte past the 331-byte limit, and the empty payload, are both rejected with Error.
  EXPECT_THROW(EncodeGiroCode(std::string(332, 'x')), Error);
  EXPECT_THROW(EncodeGiroCode(""), Error);
}

// ---------------------------------------------------------------------------------------------
// The code on the page

struct CodeOnPage {
  // -1 when no page has path rectangles, that is, when no code was drawn.
  int page = -1;
  // The extent of the dark modules only. The quiet zone is added from module when positions are
  // compared.
  double left = 0, top = 0, right = 0, bottom = 0; // the dark modules' extent
  // Each run is one module tall, so the smallest height equals the module size.
  double module = 0;                               // the smallest run's height
};

// Takes every path rectangle on a page as a module. If several pages had such rectangles, the last
// of them would be reported.
CodeOnPage FindCode(const TPdfDocument& doc) {
  CodeOnPage c;
  for (int i = 0; i < doc.PageCount(); ++i) {
    const std::vector<test::RectOp> rects = test::PathRects(doc.PageContent(i));
    if (rects.empty())
      continue;
    c.page = i;
    c.left = c.top = 1e9;
    c.module = 1e9;
    for (const test::RectOp& r : rects) {
      c.left = std::min(c.left, r.x);
      c.top = std::min(c.top, r.y);
      c.right = std::max(c.right, r.x + r.w);
      c.bottom = std::max(c.bottom, r.y + r.h);
      c.module = std::min(c.module, r.h);
    }
  }
  return c;
}

// Checks where the code sits and how large it is next to the payment rows, and that nothing
// overlaps it.
TEST(GiroCodeTest, BesideThePaymentRowsAtLeast25Millimetres) {
  TXInvoice inv = SimpleInvoice();
  {
    // The block scope ends the first document before the one with the code is rendered.
    Rendered off(inv);
    EXPECT_EQ(FindCode(off.r.Doc).page, -1); // only when asked for
    EXPECT_EQ(off.PageOf("GiroCode"), -1);
  }
  Rendered out(inv, true);
  EXPECT_TRUE(out.r.Notices.empty());
  const CodeOnPage code = FindCode(out.r.Doc);
  ASSERT_GE(code.page, 0);
  // The modules and the quiet zone of 4 on each side in at least 25 mm, the symbol flush with
  // the content's right edge.
  const int width = EncodeGiroCode(*GiroCodeFor(inv).Payload).Width;
  // The quiet zone adds 4 modules on each side. With 41 modules and a side of 25 mm, each module
  // is at least 25 / 49 ≈ 0.51 mm.
  const double side = code.module * (width + 8);
  EXPECT_GE(side, 25);
  EXPECT_NEAR(side, kGiroCodeSide, 0.01);
  // The finder patterns fill the corners, so the dark extent spans exactly width modules in both
  // directions.
  EXPECT_NEAR(code.right - code.left, code.module * width, 0.01);
  EXPECT_NEAR(code.bottom - code.top, code.module * width, 0.01);
  EXPECT_NEAR(code.right, kContentRight, 0.01);

  const std::vector<test::TextRun> runs = test::TextRuns(out.r.Doc, code.page);
  const test::TextRun caption = test::RunsWithText(runs, "GiroCode").at(0);
  // The caption's baseline lies below the quiet zone, by the fixed caption gap.
  EXPECT_NEAR(caption.y, code.bottom + 4 * code.module + kGiroCodeCaptionGap, 0.01);
  const test::TextRun means = test::RunsWithText(runs, "Zahlungsart").at(0);
  // The top of the quiet zone lines up with the first payment row, kGiroCodeTopAbove above its
  // baseline.
  EXPECT_NEAR(code.top - 4 * code.module, means.y - kGiroCodeTopAbove, 0.01);
  // Nothing overlaps the code and its quiet zone; what follows starts below the caption.
  out.r.UseFont(false, 8.5);
  for (const test::TextRun& r : runs) {
    // Skips runs entirely above or below the code with its quiet zone, using 3 mm as cap height.
    // Every other run must end left of the quiet zone.
    if (r.y < code.top - 4 * code.module || r.y - 3 > code.bottom + 4 * code.module ||
        r.text == "GiroCode")
      continue;
    EXPECT_LT(r.x + out.r.Doc.TextWidth(r.text), code.left - 4 * code.module) << r.text;
  }
  EXPECT_GT(test::RunsWithText(runs, "Elektronische Rechnung").at(0).y, caption.y + 3);
}

// For 1 to 24 line items, the title, the rows, the reference and the code land on one page. The
// caption stays above the page-break limit.
TEST(GiroCodeTest, KeptWithThePaymentBlockWherePagesBreak) {
  // As the lines grow, the payment block moves down the page and onto the next: the code stays
  // beside its rows, above the footer, and pushes nothing off.
  for (int lines = 1; lines <= 24; ++lines) {
    TXInvoice inv = test::InvoiceWithLines(lines, test::SampleLine::Typical);
    inv.DueDate = Date::FromYmd(2024, 4, 4);
    Rendered out(inv, true);
    const CodeOnPage code = FindCode(out.r.Doc);
    ASSERT_GE(code.page, 0) << lines;
    EXPECT_EQ(out.PageOf("Zahlungsinformationen"), code.page) << lines;
    EXPECT_EQ(out.PageOf("Zahlungsart"), code.page) << lines;
    EXPECT_EQ(out.PageOf("Verwendungszweck"), code.page) << lines;
    const std::vector<test::TextRun> runs = test::TextRuns(out.r.Doc, code.page);
    const test::TextRun caption = test::RunsWithText(runs, "GiroCode").at(0);
    EXPECT_LE(caption.y, kPageBreakLimit) << lines;
    // Text between the code's top and its caption must start left of the code.
    for (const test::TextRun& r : runs)
      if (r.y > code.top && r.y < caption.y) {
        EXPECT_LT(r.x, code.left) << lines << ": " << r.text;
      }
  }
}

// ---------------------------------------------------------------------------------------------
// Read back with zbar from the rendered page, as a banking app would

class GiroCodePdfTest : public ::testing::Test {
protected:
  // Each of the three external programs must be available. The sRGB profile is written for the PDF
  // output, and every test of this fixture starts with the code switched on.
  void SetUp() override {
    for (const char* tool : {"pdftoppm", "zbarimg", "pdftotext"}) {
      REQUIRE_TOOL(tool);
    }
    const auto icc = SrgbIccProfile();
    options.IccFile = dir.file("sRGB.icc");
    WriteFileAtomic(options.IccFile, icc.data(), icc.size());
    options.GiroCode = true;
  }

  // The codes zbar finds on the pages of the PDF at 300 dpi, each as its exact bytes. Only the
  // right part of each page, from 140 mm on, where the payment information puts the code, is
  // rendered: a quarter of the pixels to read.
  std::vector<std::string> Decoded(const std::string& pdf) {
    // The prefix is the same on every call. Page images are removed after reading, so a later,
    // shorter PDF cannot pick up a leftover page.
    const std::string prefix = dir.file("seite");
    // At 300 dpi, 140 mm is 140 × 300 / 25.4 ≈ 1654 px. The 827-px width is the remaining 70 mm,
    // and 3508 px is the full height of 297 mm.
    const test::ProcessResult png = test::Run({"pdftoppm", "-r", "300", "-x", "1654", "-y", "0",
                                               "-W", "827", "-H", "3508", "-png", pdf, prefix});
    EXPECT_EQ(png.exitCode, 0) << png.err;
    std::vector<std::string> codes;
    // Only pages 1 to 9 are looked for. Missing page files are skipped.
    for (int page = 1; page <= 9; ++page) {
      const std::string file = prefix + "-" + std::to_string(page) + ".png";
      if (!FileExists(file))
        continue;
      // --raw prints only the data, and -Sbinary keeps the bytes unconverted, so a payload beyond
      // ASCII can be compared byte for byte.
      const test::ProcessResult r = test::Run({"zbarimg", "--raw", "-q", "-Sbinary", file});
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 4) << r.err; // 4: no code on the page
      if (r.exitCode == 0)
        codes.push_back(r.out);
      std::remove(file.c_str());
    }
    return codes;
  }

  // Saves the invoice as a PDF with its CII XML from BuildCiiXml and the fixture's options.
  // Returns the path, and hands back the PDF info only when asked for.
  std::string Render(const TXInvoice& inv, const std::string& name, TPdfInfo* info = nullptr) {
    const std::string pdf = dir.file(name + ".pdf");
    const TPdfInfo i = test::SaveInvoicePdf(inv, BuildCiiXml(inv), pdf, options);
    if (info)
      *info = i;
    return pdf;
  }

  // A temporary directory for the profile, the PDFs and the page images.
  test::TempDir dir;
  // Set up in SetUp. A test may change it before rendering, as the one without the option does.
  TPdfOptions options;
};

// Each payload case gets its own file name, so all the PDFs remain for the PDF/A check at the end.
TEST_F(GiroCodePdfTest, PayloadReadBackFromThePage) {
  std::vector<std::string> pdfs;
  int n = 0;
  for (const PayloadCase& c : PayloadCases()) {
    TXInvoice inv = SimpleInvoice();
    c.change(inv);
    TPdfInfo info;
    pdfs.push_back(Render(inv, "code-" + std::to_string(++n), &info));
    EXPECT_TRUE(info.Notices.empty()) << c.what;
    const std::vector<std::string> codes = Decoded(pdfs.back());
    ASSERT_EQ(codes.size(), 1u) << c.what;
    EXPECT_EQ(Elements(codes[0]), c.elements) << c.what;
  }
  {
    // The largest code, with characters beyond ASCII, reads back byte for byte.
    TXInvoice inv = SimpleInvoice();
    // The name is longer than 70 characters and ends in a non-ASCII letter. Thirty repeats of
    // "Süße " make 150 characters, which are cut to 140. Together they bring the payload within 3
    // bytes of the limit.
    inv.Seller.Name = kName70 + " Öffentlich";
    Account(inv).Name.clear();
    Means(inv).RemittanceInfo.clear();
    for (int i = 0; i < 30; ++i)
      Means(inv).RemittanceInfo += "Süße ";
    const std::string payload = *GiroCodeFor(inv).Payload;
    EXPECT_GE(payload.size(), kGiroCodeMaxPayload - 3);
    pdfs.push_back(Render(inv, "gross"));
    const std::vector<std::string> codes = Decoded(pdfs.back());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], payload);
  }
  // Every PDF rendered with a code must pass the PDF/A check as well.
  for (const std::string& failure : test::PdfaFailures(pdfs, {}))
    ADD_FAILURE() << failure;
}

// No code must be readable, and there must be a page notice exactly where GiroCodeFor gives one.
TEST_F(GiroCodePdfTest, NoCodeWhereTheInvoiceAllowsNone) {
  const struct {
    const char* what;
    std::function<void(TXInvoice&)> change;
    bool notice;
  } cases[] = {
      {"direct debit", [](TXInvoice& inv) { Means(inv).Code = "59"; }, false},
      {"credit note", [](TXInvoice& inv) { inv.TypeCode = "381"; }, false},
      {"nothing to pay", [](TXInvoice& inv) { inv.DuePayable = 0_d; }, false},
      {"USD", [](TXInvoice& inv) { inv.Currency = "USD"; }, true},
      {"two transfers with an account each",
       [](TXInvoice& inv) {
         AddInstruction(inv, "58", TXAccount{"DE02500105170137075030", "", ""});
       },
       true},
      {"wrong check digits", [](TXInvoice& inv) { Account(inv).Iban = "DE03120300000000202051"; },
       true},
  };
  int n = 0;
  for (const auto& c : cases) {
    TXInvoice inv = SimpleInvoice();
    c.change(inv);
    TPdfInfo info;
    const std::string pdf = Render(inv, "ohne-" + std::to_string(++n), &info);
    EXPECT_TRUE(Decoded(pdf).empty()) << c.what;
    ASSERT_EQ(info.Notices.size(), c.notice ? 1u : 0u) << c.what;
    if (c.notice) {
      // The notice in the PDF info is the same text that GiroCodeFor produces.
      EXPECT_EQ(info.Notices[0], GiroCodeFor(inv).Notice) << c.what;
    }
  }
  // Without the option: neither a code nor a notice.
  options.GiroCode = false;
  TXInvoice inv = SimpleInvoice();
  Account(inv).Iban = "DE03120300000000202051";
  TPdfInfo info;
  EXPECT_TRUE(Decoded(Render(inv, "aus", &info)).empty());
  EXPECT_TRUE(info.Notices.empty());
}

// The sentence must appear in the page text for a transfer with Skonto, a direct debit and a
// credit note.
TEST_F(GiroCodePdfTest, SentenceInThePageText) {
  const struct {
    const char* what;
    std::function<void(TXInvoice&)> change;
  } cases[] = {
      {"transfer with Skonto",
       [](TXInvoice& inv) { inv.PaymentTerms = "#SKONTO#TAGE=14#PROZENT=2.00#\r\n"; }},
      {"direct debit",
       [](TXInvoice& inv) {
         Means(inv).Code = "59";
         Means(inv).DebitedAccount = "DE75512108001245126199";
         Means(inv).MandateRef = "M-77";
       }},
      {"credit note", [](TXInvoice& inv) { inv.TypeCode = "381"; }},
  };
  for (const auto& c : cases) {
    TXInvoice inv = SimpleInvoice();
    inv.DueDate = Date::FromYmd(2024, 4, 4);
    c.change(inv);
    const std::string pdf = Render(inv, "satz");
    const test::ProcessResult text = test::Run({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Line feeds become blanks, so a sentence wrapped over two lines matches as one string. The
    // page text carries plain blanks where no-break spaces kept words together.
    std::string page = ReplaceAll(text.out, "\n", " ");
    EXPECT_NE(page.find(Sentence(inv)), std::string::npos) << c.what << "\n"
                                                           << Sentence(inv) << "\n"
                                                           << text.out;
  }
}

} // namespace
} // namespace fakturon
