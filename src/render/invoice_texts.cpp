#include "render/invoice_texts.h"

#include <cmath>

#include "model/code_lists.h"
#include "render/render_text.h"

namespace fakturon {

std::string AllowChargeReason(const TXAllowCharge& ac) {
  if (!ac.Reason.empty())
    return ac.Reason;
  std::string reason = AllowanceReasonText(ac.ReasonCode, ac.IsCharge);
  if (reason.empty())
    reason = ac.IsCharge ? "Zuschlag" : "Nachlass";
  return reason;
}

std::string VatColumnText(const TXLine& l) {
  if (!l.HasVatRate)
    return l.VatCategory;
  if (l.VatCategory.empty() || l.VatCategory == "S")
    return FmtPercent(l.VatRate);
  if (l.VatCategory == "O")
    return "O";
  return FmtPercent(l.VatRate) + " " + l.VatCategory;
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
  text += std::string(": ") + (ac.IsCharge ? "+" : "–") + FmtAmount(ac.Amount);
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

std::string VatRowLabel(const TXVat& v) {
  std::string label;
  if (v.Category == "S")
    label = "zzgl. USt. " + FmtPercent(v.Rate);
  else if (v.HasRate && v.Category != "O")
    label = VatCategoryText(v.Category) + " " + FmtPercent(v.Rate);
  else
    label = VatCategoryText(v.Category);
  return label + " auf " + FmtAmount(v.Basis);
}

std::string VatNoteText(const TXVat& v) {
  if (v.ExemptReason.empty() && v.ExemptCode.empty() && v.Category != "AE" && v.Category != "K" &&
      v.Category != "G")
    return std::string();
  std::string text = v.ExemptReason.empty() ? VatCategoryText(v.Category) : v.ExemptReason;
  if (!v.ExemptCode.empty())
    text += " (" + v.ExemptCode + ")";
  return "Hinweis zur Umsatzsteuer: " + text;
}

std::string MaskedCard(const std::string& pan, const std::string& holder) {
  std::string card = "**** " + RightChars(pan, 4);
  if (!holder.empty())
    card += ", " + holder;
  return card;
}

} // namespace fakturon
