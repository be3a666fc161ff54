/*
 * Derives German text fragments for the rendered page from single invoice records, without state
 * of its own. IsRefund decides between refund and payment wording in the amount label, the payment
 * terms and the payment sentence. A Skonto line passes through ParseSkonto and SkontoAmount, then
 * becomes either a terms line (SkontoText) or an offer inside the payment sentence (SkontoOffers).
 * PaymentSentence picks its wording from the code of the main payment instruction and draws
 * accounts, recipient, mandate, card number and reference from the instructions, deduplicated by
 * PaymentAccounts.
 */
#include "render/invoice_texts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/number_format.h"
#include "base/text.h"
#include "model/code_lists.h"
#include "render/code_texts.h"
#include "render/render_text.h"

namespace fakturon {

bool IsCreditDocument(const TXInvoice& inv) {
  if (inv.IsCreditNote() || inv.TypeCode == "81" || inv.TypeCode == "83")
    return true;
  return inv.CreditNoteDocument;
}

bool IsRefund(const TXInvoice& inv) {
  // A zero amount due is not a refund; only a sign below zero is.
  return IsCreditDocument(inv) || inv.DuePayable.Sign() < 0;
}

std::string AmountDueLabel(const TXInvoice& inv) {
  return IsRefund(inv) ? "Erstattungsbetrag" : "Zahlbetrag";
}

std::string AllowChargeReason(const TXAllowCharge& ac) {
  if (!ac.Reason.empty())
    return ac.Reason;
  // The fallback runs as follows: the reason text, then the code's label, then a generic word
  // chosen by IsCharge.
  std::string reason = AllowanceReasonText(ac.ReasonCode, ac.IsCharge);
  if (reason.empty())
    reason = ac.IsCharge ? "Zuschlag" : "Nachlass";
  return reason;
}

std::string VatRateText(const std::optional<Decimal>& rate, const std::string& category) {
  const std::string cat = category.empty() ? std::string("S") : category;
  // Examples: rate 7 with "Z" gives "7 % Z"; rate 19 with "" gives "19 %"; any rate with "O" gives
  // "O"; no rate with "E" gives "E".
  std::string text = rate && cat != "O" ? FmtPercent(*rate) : std::string();
  if (cat != "S") {
    if (!text.empty())
      text += ' ';
    text += cat;
  }
  return text;
}

std::string VatColumnText(const TXLine& l) {
  const std::string cat = LineVatCategory(l);
  // Without a rate, or for category O, the rate is shown as a dash: "–" for S, "– E" for E.
  if (!l.VatRate || cat == "O")
    return cat == "S" ? std::string("–") : "– " + cat;
  return VatRateText(l.VatRate, cat);
}

std::string LineVatCategory(const TXLine& l) {
  return l.VatCategory.empty() ? std::string("S") : l.VatCategory;
}

std::string BaseQuantityText(const TXLine& l) {
  // Excluding 0 here also keeps the division below from dividing by zero.
  if (!l.BaseQuantity || l.BaseQuantity->IsZero() || *l.BaseQuantity == Decimal::FromInt(1))
    return std::string();
  // Which reading fits the stated total better is a layout decision, not an amount on the
  // page: doubles are precise enough for it and cannot overflow.
  const double p = l.Quantity.ToDouble() * l.NetPrice.ToDouble();
  const double total = l.LineTotal.ToDouble();
  // Example: quantity 200, price 5, base 100, total 10. Then p is 1000, the per-unit error is 990
  // and the per-base error is 0, so the text is shown. With total 1000 it is not. On a tie the
  // base text is shown.
  if (std::fabs(p - total) < std::fabs(p / l.BaseQuantity->ToDouble() - total))
    return std::string();
  // Without its own unit, the base quantity takes the line's unit.
  return "je " + FmtQty(*l.BaseQuantity) + " " +
         UnitCodeText(l.BaseQuantityUnit.empty() ? l.UnitCode : l.BaseQuantityUnit);
}

std::string LineAllowChargeText(const TXAllowCharge& ac) {
  std::string text = ac.IsCharge ? "zzgl. " : "abzgl. ";
  text += AllowChargeReason(ac);
  if (ac.Percent)
    text.append(" ").append(FmtPercent(*ac.Percent));
  if (ac.BaseAmount)
    text += " von " + FmtAmount(*ac.BaseAmount);
  // An allowance takes the amount off: it shows with the minus sign.
  if (!ac.IsCharge)
    text += ": " + FmtAmount(-ac.Amount);
  else
    text += (ac.Amount.Sign() < 0 ? ": " : ": +") + FmtAmount(ac.Amount);
  return text;
}

std::string TTotalsLabel::Text() const {
  std::string text = Name;
  for (const std::string& f : Figures)
    text += " " + f;
  return text;
}

TTotalsLabel TotalsAllowChargeLabel(const TXAllowCharge& ac) {
  TTotalsLabel label;
  // The name is kept apart from the figures so the layout can wrap the name and keep each figure
  // whole.
  label.Name = (ac.IsCharge ? "zzgl. " : "abzgl. ") + AllowChargeReason(ac);
  if (ac.Percent)
    label.Figures.push_back(FmtPercent(*ac.Percent));
  if (ac.BaseAmount)
    label.Figures.push_back("von " + FmtAmount(*ac.BaseAmount));
  // VatRateText turns an empty category into S, so a rate without a category reads as standard
  // rate.
  if (ac.VatRate || !ac.VatCategory.empty())
    label.Figures.push_back("(USt. " + VatRateText(ac.VatRate, ac.VatCategory) + ")");
  return label;
}

TTotalsLabel VatRowLabel(const TXVat& v) {
  TTotalsLabel label;
  if (v.Category == "S") {
    label.Name = "zzgl. USt.";
  } else {
    // The code links the row to the VAT column of the lines ("0 % E").
    label.Name = VatCategoryName(v.Category);
    // No suffix when VatCategoryName returns the code itself, or when the category is empty.
    if (!v.Category.empty() && label.Name != v.Category)
      label.Name += " (" + v.Category + ")";
  }
  // Category O rows show no rate, as in VatRateText.
  if (v.Rate && v.Category != "O")
    label.Figures.push_back(FmtPercent(*v.Rate));
  label.Figures.push_back("auf " + FmtAmount(v.Basis));
  return label;
}

namespace {

// Letters and digits only, in upper case: "Mobiles Bezahlen" and "MobilesBezahlen" compare equal.
std::string Squeezed(std::string_view s) {
  std::string r;
  // Only blanks, hyphens and underscores are dropped, after upper-casing.
  for (char c : UnicodeUpper(s))
    if (c != ' ' && c != '-' && c != '_')
      r.push_back(c);
  return r;
}

} // namespace

std::string ThirdPartyPaymentLabel(const TXThirdPartyPayment& p) {
  std::string what = Trim(p.Description);
  const std::string type = Trim(p.Type);
  // Example: description "Parkgebühren Parken" with type "Parken" contains the type, so nothing is
  // added. An empty description takes the type alone.
  if (!type.empty() && Squeezed(what).find(Squeezed(type)) == std::string::npos)
    what = what.empty() ? type : what + " (" + type + ")";
  return "zzgl. " + (what.empty() ? std::string("Zahlung an Dritte") : what);
}

std::string VatNoteText(const TXVat& v) {
  // Categories AE, K and G get a note even without a reason or code.
  if (v.ExemptReason.empty() && v.ExemptCode.empty() && v.Category != "AE" && v.Category != "K" &&
      v.Category != "G")
    return std::string();
  const std::string exemption = VatExemptionText(v.ExemptCode);
  std::string text;
  // Text preference: the stated reason, then the code's German text, then the category name.
  if (v.ExemptReason.empty())
    text = !exemption.empty() ? exemption : VatCategoryName(v.Category);
  else
    text = v.ExemptReason;
  // The code in plain German where the list has a German text, else as it stands; never twice.
  const std::string code = exemption.empty() ? v.ExemptCode : exemption;
  // Compared in upper case, so a reason that only repeats the code in another letter case is not
  // followed by it.
  if (!code.empty() && UnicodeUpper(code) != UnicodeUpper(text))
    text += " (" + code + ")";
  return "Hinweis zur Umsatzsteuer: " + text;
}

namespace {

// "name=value" at the start of s up to the next "#", which is consumed; false otherwise.
bool TakeField(std::string_view& s, std::string_view name, std::string_view& value) {
  // Example: "TAGE=14#PROZENT=2.00#" with name "TAGE" gives "14" and leaves "PROZENT=2.00#". An
  // empty value ("TAGE=#") is taken here and rejected later by SkontoNumber.
  if (s.substr(0, name.size()) != name || s.substr(name.size(), 1) != "=")
    return false;
  const std::size_t end = s.find('#', name.size() + 1);
  if (end == std::string_view::npos)
    return false;
  value = s.substr(name.size() + 1, end - name.size() - 1);
  s.remove_prefix(end + 1);
  return true;
}

// Digits with an optional decimal point between digits ("2", "2.00"), as XRechnung writes them.
std::optional<Decimal> SkontoNumber(std::string_view s) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Rejects signs, blanks, exponents, a leading or trailing point, and a second point. For "2.5.0"
  // the fraction "5.0" is not all digits.
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction)))
    return std::nullopt;
  return Decimal::Parse(s);
}

} // namespace

std::optional<TSkontoTerm> ParseSkonto(std::string_view line) {
  std::string_view s = TrimView(line);
  constexpr std::string_view kPrefix = "#SKONTO#";
  if (s.substr(0, kPrefix.size()) != kPrefix)
    return std::nullopt;
  s.remove_prefix(kPrefix.size());
  std::string_view days, percent, basis;
  // The fields must appear in the order TAGE, PROZENT, and optionally BASISBETRAG. Any other order
  // fails.
  if (!TakeField(s, "TAGE", days) || !TakeField(s, "PROZENT", percent))
    return std::nullopt;
  const bool hasBasis = !s.empty();
  if (hasBasis && !TakeField(s, "BASISBETRAG", basis))
    return std::nullopt;
  const std::optional<Decimal> dayCount = SkontoNumber(days);
  const std::optional<Decimal> rate = SkontoNumber(percent);
  const std::optional<Decimal> base = hasBasis ? SkontoNumber(basis) : std::optional<Decimal>();
  // Leftover text after the last field is rejected. Days are whole numbers of at most five digits,
  // so std::stoi below stays far within int.
  if (!s.empty() || days.size() > 5 || !dayCount || days.find('.') != std::string_view::npos ||
      !rate || (hasBasis && !base))
    return std::nullopt;
  return TSkontoTerm{std::stoi(std::string(days)), *rate, base};
}

std::optional<Decimal> SkontoAmount(const TSkontoTerm& term, const Decimal& amountDue) {
  try {
    // Example: 2 % of an amount due of 24.00 is 48 / 100 = 0.48. An overflow_error from the
    // product or the division ends in nullopt.
    return Decimal::Divide(term.Percent * term.Basis.value_or(amountDue), Decimal::FromInt(100), 2,
                           RoundingMode::HalfAwayFromZero);
  } catch (const std::overflow_error&) {
    return std::nullopt; // far beyond any real amount
  }
}

namespace {

// "bis 19.04.2018" (the issue date plus the days), else "innerhalb von 14 Tagen".
std::string SkontoWhen(const TSkontoTerm& term, Date issueDate) {
  const int n = term.Days;
  // Example: issue date 05.04.2018 with 14 days gives "bis 19.04.2018". Without an issue date, a
  // count of 1 uses the singular "Tag".
  return issueDate ? "bis " + FmtDate(Date::FromSerial(issueDate.Serial() + n))
                   : "innerhalb von " + std::to_string(n) + (n == 1 ? " Tag" : " Tagen");
}

} // namespace

std::string SkontoText(std::string_view line, Date issueDate, const Decimal& amountDue,
                       std::string_view currency) {
  const std::optional<TSkontoTerm> term = ParseSkonto(line);
  if (!term)
    return std::string();
  const std::string when = SkontoWhen(*term, issueDate);
  // At 0 % no amount is computed, so no overflow can occur.
  if (term->Percent.IsZero())
    return "zahlbar ohne Abzug " + when;
  const std::optional<Decimal> amount = SkontoAmount(*term, amountDue);
  // PaymentTermsText then prints the raw line in its place.
  if (!amount)
    return std::string(); // the line stays as it is written
  const std::string rateText =
      FormatGermanNumber(term->Percent.Normalized(), 2, Decimal::kMaxDigits, false);
  const std::string on = term->Basis ? " auf " + FmtMoney(*term->Basis, currency) : std::string();
  return rateText + " % Skonto" + on + " bei Zahlung " + when + " (" + FmtMoney(*amount, currency) +
         ")";
}

std::string PaymentTermsText(const TXInvoice& inv) {
  const bool refund = IsRefund(inv);
  std::string text;
  for (const std::string& raw : Split(inv.PaymentTerms, '\n')) {
    std::string line = raw;
    // Lines ending in CRLF lose the '\r' before parsing.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string skonto =
        SkontoText(line, inv.IssueDate, inv.DuePayable, inv.DisplayCurrency());
    // For a refund, only Skonto lines are dropped; other lines remain.
    if (refund && !skonto.empty())
      continue;
    // Blank lines before the first kept line are skipped. Blank lines inside stay, and the final
    // Trim removes trailing ones.
    if (!text.empty() || !IsBlank(line))
      text += (text.empty() ? "" : "\n") + (skonto.empty() ? line : skonto);
  }
  return Trim(text);
}

std::vector<TXAccount> PaymentAccounts(const TXInvoice& inv) {
  // Two instructions may name one account, written once with blanks and once without.
  const auto compact = [](std::string_view iban) { return AsciiUpper(ReplaceAll(iban, " ", "")); };
  std::vector<TXAccount> accounts;
  for (const TXPaymentMeans& m : inv.PaymentMeans)
    if (m.Account && std::none_of(accounts.begin(), accounts.end(), [&](const TXAccount& a) {
          // The first instruction naming an IBAN wins, with its account name. Later duplicates,
          // such as "de02 1203" and "DE021203", are dropped.
          return compact(a.Iban) == compact(m.Account->Iban);
        }))
      accounts.push_back(*m.Account);
  return accounts;
}

const TXPaymentMeans* MainPaymentMeans(const TXInvoice& inv) {
  for (const TXPaymentMeans& m : inv.PaymentMeans)
    if (!m.Code.empty())
      return &m;
  // This is reached when no instruction gives a code; it falls back to the first one, or nullptr
  // when there is none.
  return inv.PaymentMeans.empty() ? nullptr : &inv.PaymentMeans.front();
}

std::string PaymentRecipient(const TXInvoice& inv, const TXAccount* account) {
  std::string name = Trim(inv.Payee.DisplayName());
  // An explicit account takes precedence over the deduplicated list, and either is used only when
  // the payee has no name.
  if (name.empty()) {
    if (account != nullptr)
      name = Trim(account->Name);
    else if (const std::vector<TXAccount> accounts = PaymentAccounts(inv); !accounts.empty())
      name = Trim(accounts.front().Name);
  }
  if (name.empty())
    name = Trim(inv.Seller.DisplayName());
  return name;
}

namespace {

// Joins the parts of a unit that a line should not break, an IBAN or an amount with its
// currency.
std::string NoBreak(std::string_view s) {
  return ReplaceAll(s, " ", kNoBreakSpace);
}

bool OneOf(const std::string& code, std::initializer_list<std::string_view> codes) {
  for (std::string_view c : codes)
    if (code == c)
      return true;
  return false;
}

// The accounts as the sentence names them, "IBAN DE02 1203 …" or "Konto 1234567", several
// joined by " oder ".
std::string AccountsText(const std::vector<TXAccount>& accounts) {
  std::vector<std::string> parts;
  for (const TXAccount& a : accounts) {
    const std::string id = Trim(a.Iban);
    if (!id.empty())
      parts.push_back(NoBreak(CharCount(id) < 15 ? "Konto " + id : "IBAN " + GroupIban(id)));
  }
  return JoinNonEmpty(parts, " oder ");
}

// "bei Zahlung bis 04.07.2016: 2.542,32 EUR (2 % Skonto), " for each Skonto line of the terms
// that takes something off.
std::string SkontoOffers(const TXInvoice& inv) {
  std::string text;
  for (const std::string& line : Split(inv.PaymentTerms, '\n')) {
    const std::optional<TSkontoTerm> term = ParseSkonto(line);
    // Offers need a parsed line with a positive percentage; 0 % lines add nothing here.
    if (!term || term->Percent.Sign() <= 0)
      continue;
    const std::optional<Decimal> off = SkontoAmount(*term, inv.DuePayable);
    if (!off)
      continue;
    Decimal pay;
    try {
      pay = inv.DuePayable - *off;
    } catch (const std::overflow_error&) {
      continue;
    }
    // An offer leaving no payable amount in cents, such as 100 % Skonto, is skipped.
    if (pay.Rounded(2).Sign() <= 0)
      continue;
    // The trailing ", " is followed by "sonst" and the full amount in PaymentSentence.
    text += "bei Zahlung " + SkontoWhen(*term, inv.IssueDate) + ": " +
            NoBreak(FmtMoney(pay, inv.Currency)) + " (" + NoBreak(FmtPercent(term->Percent)) +
            " Skonto), ";
  }
  return text;
}

// The first value of a field that a payment instruction gives, the main instruction's first.
template <typename F>
std::string FirstGiven(const TXInvoice& inv, const TXPaymentMeans* main, F field) {
  // The main instruction is tried first, then all instructions in order.
  if (main != nullptr && !IsBlank(field(*main)))
    return field(*main);
  for (const TXPaymentMeans& m : inv.PaymentMeans)
    if (!IsBlank(field(m)))
      return field(m);
  return std::string();
}

} // namespace

std::string PaymentSentence(const TXInvoice& inv) {
  const TXPaymentMeans* main = MainPaymentMeans(inv);
  const std::string code = main != nullptr ? main->Code : std::string();
  const std::vector<TXAccount> all = PaymentAccounts(inv);
  const std::string debited =
      FirstGiven(inv, main, [](const TXPaymentMeans& m) { return m.DebitedAccount; });
  if (code.empty() && !inv.DueDate && all.empty())
    return std::string();
  // A zero amount due mentions payment only when something was prepaid.
  if (inv.DuePayable.Rounded(2).IsZero())
    return inv.Prepaid.IsZero() ? std::string()
                                : "Nichts mehr zu zahlen: Der Betrag ist bereits beglichen.";
  // The absolute value is used because a refund's amount due is negative; the wording carries the
  // direction.
  const std::string amount = NoBreak(FmtMoney(inv.DuePayable.Abs(), inv.Currency));
  const std::string by = inv.DueDate ? " bis " + FmtDate(inv.DueDate) : std::string();
  const std::string on = inv.DueDate ? " am " + FmtDate(inv.DueDate) : std::string();
  const std::string accounts = AccountsText(all);

  // A refund is handled before any means code, naming the accounts or else the debited account.
  if (IsRefund(inv)) {
    std::string to = accounts;
    if (to.empty() && !IsBlank(debited))
      to = NoBreak("IBAN " + GroupIban(Trim(debited)));
    return "Der Betrag von " + amount + " wird Ihnen" + by + Prefixed(" auf das Konto ", to) +
           " erstattet.";
  }
  // Direct debits: ACH debit, ACH demand debit, direct debit, SEPA direct debit.
  if (OneOf(code, {"3", "7", "49", "59"})) {
    const std::string account =
        IsBlank(debited) ? std::string() : " " + NoBreak(GroupIban(Trim(debited)));
    const std::string mandate =
        CollapseBlanks(FirstGiven(inv, main, [](const TXPaymentMeans& m) { return m.MandateRef; }));
    return "Der Betrag von " + amount + " wird" + on + " von Ihrem Konto" + account + " abgebucht" +
           (mandate.empty() ? std::string() : " (Mandat " + mandate + ")") + ".";
  }
  // Payment cards: bank card, credit card, debit card.
  if (OneOf(code, {"48", "54", "55"})) {
    const std::string pan =
        FirstGiven(inv, main, [](const TXPaymentMeans& m) { return m.CardPan; });
    return "Der Betrag von " + amount + " wird" + on + " Ihrer Karte" +
           (pan.empty() ? std::string() : " " + NoBreak("**** " + RightChars(pan, 4))) +
           " belastet.";
  }

  const std::string skonto = SkontoOffers(inv);
  const std::string what = skonto + (skonto.empty() ? "" : "sonst ") + amount + by;
  // Transfers, and an account to pay to without a more precise means.
  const bool unspecified = code.empty() || code == "1" || code == "ZZZ";
  if (OneOf(code, {"30", "31", "42", "58"}) || (unspecified && !all.empty())) {
    const std::string remittance =
        FirstGiven(inv, main, [](const TXPaymentMeans& m) { return m.RemittanceInfo; });
    // Without remittance information, the invoice number serves as the reference.
    const std::string reference = !IsBlank(remittance) ? CollapseBlanks(remittance) : inv.Number;
    return "Bitte überweisen Sie " + what +
           Prefixed(" an ", CollapseBlanks(PaymentRecipient(inv))) + Prefixed(", ", accounts) +
           " – Verwendungszweck: " + reference;
  }
  return "Bitte zahlen Sie " + what +
         (unspecified ? std::string() : " (Zahlungsart: " + PaymentMeansText(code) + ")") + ".";
}

std::string MaskedCard(const std::string& pan, const std::string& holder) {
  std::string card = "**** " + RightChars(pan, 4);
  if (!holder.empty())
    card += ", " + holder;
  return card;
}

} // namespace fakturon
