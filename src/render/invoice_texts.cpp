#include "render/invoice_texts.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "base/number_format.h"
#include "base/text.h"
#include "model/code_lists.h"
#include "render/code_texts.h"
#include "render/render_text.h"

namespace fakturon {

namespace {

// The local name of the root element of an XML document (prolog, comments and processing
// instructions skipped); empty when there is none.
std::string RootLocalName(const Bytes& xml) {
  const std::string_view s(reinterpret_cast<const char*>(xml.data()), xml.size());
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string_view::npos) {
    if (s.substr(i, 4) == "<!--") {
      i = s.find("-->", i);
    } else if (s.substr(i, 2) == "<?" || s.substr(i, 2) == "<!") {
      i = s.find('>', i);
    } else {
      const std::size_t end = s.find_first_of(" \t\r\n/>", i + 1);
      const std::string_view name =
          s.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
      const std::size_t colon = name.find(':');
      return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }
    if (i == std::string_view::npos)
      break;
  }
  return std::string();
}

} // namespace

bool IsCreditDocument(const TXInvoice& inv) {
  if (inv.IsCreditNote() || inv.TypeCode == "81" || inv.TypeCode == "83")
    return true;
  return inv.Syntax == TXSyntax::sxUBL && RootLocalName(inv.RawXml) == "CreditNote";
}

std::string AmountDueLabel(const TXInvoice& inv) {
  if (inv.DuePayable < 0)
    return "Gutschriftbetrag";
  return IsCreditDocument(inv) ? "Erstattungsbetrag" : "Zahlbetrag";
}

std::string AllowChargeReason(const TXAllowCharge& ac) {
  if (!ac.Reason.empty())
    return ac.Reason;
  std::string reason = AllowanceReasonText(ac.ReasonCode, ac.IsCharge);
  if (reason.empty())
    reason = ac.IsCharge ? "Zuschlag" : "Nachlass";
  return reason;
}

std::string VatColumnText(const TXLine& l) {
  if (!l.HasVatRate || l.VatCategory == "O")
    return "–";
  return FmtPercent(l.VatRate);
}

std::string LineVatCategory(const TXLine& l) {
  return l.VatCategory.empty() ? std::string("S") : l.VatCategory;
}

std::string BaseQuantityText(const TXLine& l) {
  if (!l.HasBaseQuantity || l.BaseQuantity == 0 || l.BaseQuantity == 1)
    return std::string();
  const double p = l.Quantity * l.NetPrice;
  if (std::fabs(p - l.LineTotal) < std::fabs(p / l.BaseQuantity - l.LineTotal))
    return std::string();
  return "je " + FmtQty(l.BaseQuantity) + " " +
         UnitCodeText(l.BaseQuantityUnit.empty() ? l.UnitCode : l.BaseQuantityUnit);
}

std::string LineAllowChargeText(const TXAllowCharge& ac) {
  std::string text = ac.IsCharge ? "zzgl. " : "abzgl. ";
  text += AllowChargeReason(ac);
  if (ac.HasPercent)
    text.append(" ").append(FmtPercent(ac.Percent));
  if (ac.HasBase)
    text += " von " + FmtAmount(ac.BaseAmount);
  // An allowance takes the amount off: it shows with the minus sign.
  if (!ac.IsCharge)
    text += ": " + FmtAmount(-ac.Amount);
  else
    text += (ac.Amount < 0 ? ": " : ": +") + FmtAmount(ac.Amount);
  return text;
}

std::string TotalsAllowChargeLabel(const TXAllowCharge& ac) {
  std::string label = ac.IsCharge ? "zzgl. " : "abzgl. ";
  label += AllowChargeReason(ac);
  if (ac.HasPercent)
    label.append(" ").append(FmtPercent(ac.Percent));
  if (ac.HasVatRate && ac.VatCategory == "S")
    label += " (USt. " + FmtPercent(ac.VatRate) + ")";
  return label;
}

TVatRowLabel VatRowLabelParts(const TXVat& v) {
  const std::string basis = " auf " + FmtAmount(v.Basis);
  if (v.Category == "S")
    return {"zzgl. USt.", fmt::format(" {}{}", FmtPercent(v.Rate), basis)};
  if (v.HasRate && v.Category != "O")
    return {VatCategoryName(v.Category), fmt::format(" {}{}", FmtPercent(v.Rate), basis)};
  return {VatCategoryName(v.Category), basis};
}

std::string VatRowLabel(const TXVat& v) {
  const TVatRowLabel parts = VatRowLabelParts(v);
  return parts.Name + parts.Figures;
}

std::string VatNoteText(const TXVat& v) {
  if (v.ExemptReason.empty() && v.ExemptCode.empty() && v.Category != "AE" && v.Category != "K" &&
      v.Category != "G")
    return std::string();
  const std::string exemption = VatExemptionText(v.ExemptCode);
  std::string text;
  if (v.ExemptReason.empty())
    text = !exemption.empty() ? exemption : VatCategoryName(v.Category);
  else
    text = v.ExemptReason;
  // The code in plain German where the list has a German text, else as it stands; never twice.
  const std::string code = exemption.empty() ? v.ExemptCode : exemption;
  if (!code.empty() && UnicodeUpper(code) != UnicodeUpper(text))
    text += " (" + code + ")";
  return "Hinweis zur Umsatzsteuer: " + text;
}

namespace {

// "name=value" at the start of s up to the next "#", which is consumed; false otherwise.
bool TakeField(std::string_view& s, std::string_view name, std::string_view& value) {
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
bool ParseDecimal(std::string_view s, double& value) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || (point != std::string_view::npos && !digits(fraction)))
    return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::string SkontoText(std::string_view line, Date issueDate, double amountDue,
                       std::string_view currency) {
  std::string_view s = TrimView(line);
  constexpr std::string_view kPrefix = "#SKONTO#";
  if (s.substr(0, kPrefix.size()) != kPrefix)
    return std::string();
  s.remove_prefix(kPrefix.size());
  std::string_view days, percent, basis;
  if (!TakeField(s, "TAGE", days) || !TakeField(s, "PROZENT", percent))
    return std::string();
  const bool hasBasis = !s.empty();
  if (hasBasis && !TakeField(s, "BASISBETRAG", basis))
    return std::string();
  double dayCount = 0, rate = 0, base = amountDue;
  if (!s.empty() || days.size() > 5 || !ParseDecimal(days, dayCount) ||
      days.find('.') != std::string_view::npos || !ParseDecimal(percent, rate) ||
      (hasBasis && !ParseDecimal(basis, base)))
    return std::string();
  const int n = static_cast<int>(dayCount);
  const std::string when =
      issueDate ? "bis " + FmtDate(Date::FromSerial(issueDate.Serial() + n))
                : "innerhalb von " + std::to_string(n) + (n == 1 ? " Tag" : " Tagen");
  // Rounded to nine decimals first, so that 1 % of 12,50 is 0,125 and rounds up like the
  // figure a reader computes.
  const double amount = std::round(rate * base / 100 * 1e9) / 1e9;
  return FormatGermanNumber(rate, 2, 4, false) + " % Skonto bei Zahlung " + when + " (" +
         FmtMoney(amount, currency) + ")";
}

std::string PaymentTermsText(const TXInvoice& inv) {
  std::string text;
  for (const std::string& raw : Split(inv.PaymentTerms, '\n')) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::string skonto = SkontoText(line, inv.IssueDate, inv.DuePayable, inv.Currency);
    if (!text.empty() || !IsBlank(line))
      text += (text.empty() ? "" : "\n") + (skonto.empty() ? line : skonto);
  }
  return Trim(text);
}

std::string MaskedCard(const std::string& pan, const std::string& holder) {
  std::string card = "**** " + RightChars(pan, 4);
  if (!holder.empty())
    card += ", " + holder;
  return card;
}

} // namespace fakturon
