#pragma once
// The German texts that the rendering derives from single invoice records: the VAT column of
// a line, its price base quantity, allowance and charge labels, VAT rows and notes, third-party
// payments, the payment terms and the masked payment card.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/invoice.h"

namespace fakturon {

// True for a credit note: a credit note type code (381, 261, 262, 396, 532, and 81 and 83 of
// UNTDID 1001), or a UBL CreditNote document whatever its type code.
bool IsCreditDocument(const TXInvoice& inv);

// True when the money goes from the seller to the buyer: a credit note, or an amount due below
// zero. The page then speaks of a refund and offers no Skonto.
bool IsRefund(const TXInvoice& inv);

// Label of the amount due: "Erstattungsbetrag" for a refund (IsRefund), else "Zahlbetrag".
std::string AmountDueLabel(const TXInvoice& inv);

// Reason of an allowance or charge: its text, the label of its code, else "Zuschlag" or
// "Nachlass".
std::string AllowChargeReason(const TXAllowCharge& ac);

// A VAT rate with its category as the line table and the labels show it: "19 %" for the
// standard rate, the category after the rate for every other ("0 % E", "0 % AE", "7 % Z"), the
// category alone without a rate or for category O ("O"); a missing category counts as S.
std::string VatRateText(const std::optional<Decimal>& rate, const std::string& category);

// The VAT column of a line: VatRateText, with "–" for the rate where there is none ("– O").
std::string VatColumnText(const TXLine& l);
// The VAT category of a line, "S" when none is given.
std::string LineVatCategory(const TXLine& l);

// "je 100 Stk" when the line total fits a price per base quantity at least as well as a
// price per unit; empty otherwise (also for a base quantity of 0 or 1).
std::string BaseQuantityText(const TXLine& l);

// Sub-line of a line allowance or charge: "abzgl. Rabatt 10 % von 200,00: –20,00".
std::string LineAllowChargeText(const TXAllowCharge& ac);

// A label of the totals in two parts: the name that may wrap between its words ("zzgl. USt.",
// "abzgl. Standard - Gewährleistungseinbehalt") and the figures after it, each of which stays on
// one line ("19 %", "auf 1.000,00"; "5 %", "von 1.000,00", "(USt. 19 %)").
struct TTotalsLabel {
  std::string Name;
  std::vector<std::string> Figures;
  // Name and figures joined by blanks: "zzgl. USt. 19 % auf 1.000,00".
  std::string Text() const;
};

// Label of a document-level allowance or charge in the totals: reason, percentage, base amount
// and VAT rate with category, all in full.
TTotalsLabel TotalsAllowChargeLabel(const TXAllowCharge& ac);

// Label of a VAT breakdown row in the totals: "zzgl. USt." with "19 %" and "auf 1.000,00";
// another category by its name and code ("steuerbefreit (E)", "0 %", "auf 500,00").
TTotalsLabel VatRowLabel(const TXVat& v);

// Label of a third-party payment (BG-DEX-09) in the totals: "zzgl. " with its description, and
// its type where the description does not name it ("zzgl. Parkgebühren (Parken)").
std::string ThirdPartyPaymentLabel(const TXThirdPartyPayment& p);

// "Hinweis zur Umsatzsteuer: ..." for exemptions and reverse charge; empty when the entry needs
// no note.
std::string VatNoteText(const TXVat& v);

// A Skonto line of the payment terms in the XRechnung form "#SKONTO#TAGE=n#PROZENT=p#", with an
// optional "BASISBETRAG=b#" before the end.
struct TSkontoTerm {
  int Days = 0;
  Decimal Percent;
  std::optional<Decimal> Basis; // else the amount due
};
// The Skonto line (blanks around it ignored), or nullopt when the line is not of that form.
std::optional<TSkontoTerm> ParseSkonto(std::string_view line);
// What the Skonto takes off: the percentage of the basis, else of the amount due, rounded half
// away from zero to cents; nullopt when that is too large to compute.
std::optional<Decimal> SkontoAmount(const TSkontoTerm& term, const Decimal& amountDue);

// One line of the payment terms in the XRechnung form "#SKONTO#TAGE=n#PROZENT=p#" with an
// optional "BASISBETRAG=b#" before the end, as German text: "2,00 % Skonto bei Zahlung bis
// 19.04.2018 (0,48 EUR)", with a basis "2,00 % Skonto auf 24,00 EUR bei Zahlung bis 19.04.2018
// (0,48 EUR)", with 0 % "zahlbar ohne Abzug bis 19.04.2018". The date is the issue date plus
// n days ("innerhalb von n Tagen" without an issue date), the amount p percent of the basis,
// else of the amount due, rounded half away from zero to cents. Empty when the line (blanks
// around it ignored) is not of that form.
std::string SkontoText(std::string_view line, Date issueDate, const Decimal& amountDue,
                       std::string_view currency);

// The payment terms (BT-20) for the page: Skonto lines as SkontoText, every other line as it
// stands, no blank lines at the start or end. A refund offers no Skonto: its Skonto lines are
// left out.
std::string PaymentTermsText(const TXInvoice& inv);

// The name the payment goes to: the payee (BT-59), else the name (BT-85) of the account paid
// to, or of the first account when none is given, else the seller.
std::string PaymentRecipient(const TXInvoice& inv, const TXAccount* account = nullptr);

// The accounts (BG-17) of every payment instruction, each IBAN once (blanks and letter case
// aside), in document order.
std::vector<TXAccount> PaymentAccounts(const TXInvoice& inv);

// The payment instruction that says how to pay: the first that gives a code, else the first;
// nullptr when the invoice has none.
const TXPaymentMeans* MainPaymentMeans(const TXInvoice& inv);

// Joins the parts of an IBAN or an amount in the payment sentence, so that a line is not broken
// inside them; drawn as a plain blank.
inline constexpr std::string_view kNoBreakSpace = "\u00A0";

// The payment in one German sentence, built from the data: what to transfer by when to whom
// with which reference (Skonto first), what is debited from which account under which mandate,
// what is charged to the card, what is refunded; empty when the data says nothing about paying
// (no payment means, no due date and no account).
std::string PaymentSentence(const TXInvoice& inv);

// "**** 1234, Holder": never more than the last four characters of the card number.
std::string MaskedCard(const std::string& pan, const std::string& holder);

} // namespace fakturon
