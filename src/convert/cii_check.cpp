#include "convert/cii_check.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include <fmt/format.h>

#include "convert/check_report.h"
#include "render/code_texts.h"

namespace fakturon {
namespace {

constexpr std::string_view kPrefix = "Die eingebettete CII-Datei verletzt ";

// The VAT category (BT-118) whose rules an id prefix names: "BR-E-" for "E".
struct TCategoryRules {
  std::string_view Prefix;
  std::string_view Code;
};
constexpr TCategoryRules kCategoryRules[] = {
    {"BR-S-", "S"}, {"BR-Z-", "Z"}, {"BR-E-", "E"},  {"BR-AE-", "AE"}, {"BR-IC-", "K"},
    {"BR-G-", "G"}, {"BR-O-", "O"}, {"BR-AF-", "L"}, {"BR-AG-", "M"},
};

// The category of a rule "BR-<category>-<number>" whose number is `number`; empty otherwise.
std::string_view CategoryOf(std::string_view rule, std::string_view number) {
  for (const TCategoryRules& c : kCategoryRules)
    if (rule.size() == c.Prefix.size() + number.size() &&
        rule.substr(0, c.Prefix.size()) == c.Prefix && rule.substr(c.Prefix.size()) == number)
      return c.Code;
  return {};
}

// Whether a line or a document level allowance or charge has the category.
bool CategoryUsed(const TXInvoice& inv, std::string_view code) {
  return std::any_of(inv.Lines.begin(), inv.Lines.end(),
                     [&](const TXLine& l) { return l.VatCategory == code; }) ||
         std::any_of(inv.AllowCharges.begin(), inv.AllowCharges.end(),
                     [&](const TXAllowCharge& a) { return a.VatCategory == code; });
}

bool CategoryBrokenDown(const TXInvoice& inv, std::string_view code) {
  return std::any_of(inv.Vats.begin(), inv.Vats.end(),
                     [&](const TXVat& v) { return v.Category == code; });
}

// "Kategorie E (steuerbefreit)".
std::string CategoryName(std::string_view code) {
  const std::string c(code);
  const std::string name = VatCategoryName(c);
  return name.empty() || name == c ? "Kategorie " + c : fmt::format("Kategorie {} ({})", c, name);
}

// The rules a tax currency (BT-6) equal to the invoice currency breaks in the CII binding only:
// the CII document states both VAT totals (BT-110, BT-111) in one currency, so that neither can
// be told from the other.
bool IsTaxCurrencyRule(std::string_view rule) {
  return rule == "BR-53" || rule == "PEPPOL-EN16931-R053" || rule == "PEPPOL-EN16931-R054";
}

// "A, B und C".
std::string Listed(const std::vector<std::string>& items) {
  std::string r;
  for (std::size_t i = 0; i < items.size(); ++i)
    r += (i == 0 ? "" : i + 1 == items.size() ? " und " : ", ") + items[i];
  return r;
}

// The rule as a sentence names it: the schema step has no rule id of its own.
std::string RuleName(const std::string& rule) {
  if (rule == "XSD")
    return "das XML-Schema";
  if (rule == "XML")
    return "die XML-Syntax";
  return rule;
}

// The notice on one rule: the reason where the binding's difference explains it, else the
// rule's own message.
std::string RuleNotice(const check::Finding& f, const check::Report& cii, const TXInvoice& inv) {
  // BR-<c>-01 of the CII binding wants a line, allowance or charge of a category that has a VAT
  // breakdown; the UBL binding counts the breakdown's own category.
  if (const std::string_view c = CategoryOf(f.Rule, "01");
      !c.empty() && CategoryBrokenDown(inv, c) && !CategoryUsed(inv, c))
    return fmt::format("{}{}, weil die Rechnung eine Umsatzsteuer-Aufschlüsselung der {} ohne "
                       "Position, Abschlag oder Zuschlag dieser Kategorie enthält; im "
                       "UBL-Original ist das zulässig.",
                       kPrefix, f.Rule, CategoryName(c));
  // BR-S-08, BR-AF-08, BR-AG-08: the UBL binding lets a taxable amount differ by less than 1
  // from the sum of its lines, allowances and charges, the CII binding wants it exact.
  if (const std::string_view c = CategoryOf(f.Rule, "08"); c == "S" || c == "L" || c == "M")
    return fmt::format("{}{}, weil die Bemessungsgrundlage (BT-116) einer Aufschlüsselung der {} "
                       "um einen Rundungsbetrag unter 1 von der Summe ihrer Positionen, Abschläge "
                       "und Zuschläge abweicht; im UBL-Original ist diese Rundungsdifferenz "
                       "zulässig, in der CII-Datei nicht.",
                       kPrefix, f.Rule, CategoryName(c));
  if (f.Rule == "BR-CO-16" && !inv.ThirdPartyPayments.empty())
    return fmt::format("{}{}, weil die Rechnung Zahlungen Dritter (BG-DEX-09) vom fälligen Betrag "
                       "abzieht, die das CII-Format nicht aufnehmen kann: dort erklärt sich der "
                       "fällige Betrag (BT-115) nicht aus den übrigen Beträgen; im UBL-Original "
                       "ist das zulässig.",
                       kPrefix, f.Rule);
  const auto places = std::count_if(cii.Findings.begin(), cii.Findings.end(),
                                    [&](const check::Finding& g) { return g.Rule == f.Rule; });
  return fmt::format("{}{}, das UBL-Original nicht{}: {}", kPrefix, RuleName(f.Rule),
                     places > 1 ? fmt::format(" ({} Stellen)", places) : std::string(), f.Message);
}

} // namespace

check::Report CheckWrittenCii(std::string_view cii) {
  pugi::xml_document doc;
  if (!doc.load_buffer(cii.data(), cii.size(), check::kParseOptions, pugi::encoding_utf8))
    return check::CheckInvoiceXml(std::as_bytes(std::span(cii))); // names what is wrong
  return check::CheckParsedInvoice(doc, cii);
}

std::string BindingNeutralRule(std::string_view rule) {
  constexpr std::string_view kPeppol = "PEPPOL-EN16931-R";
  if (rule.substr(0, kPeppol.size()) == kPeppol)
    if (const std::size_t dash = rule.find('-', kPeppol.size()); dash != std::string_view::npos)
      return std::string(rule.substr(0, dash));
  return std::string(rule);
}

std::vector<check::Finding> CiiOnlyErrors(const check::Report& source, const check::Report& cii) {
  // A syntax rule of the CII binding that restates a business rule for what the writer takes
  // over as it is: a credit transfer without account (BT-84) breaks BR-61 in the UBL original
  // and CII-SR-470 in the CII, and is no fault of the conversion.
  struct TSameFault {
    std::string_view Cii, Source;
  };
  constexpr TSameFault kSameFault[] = {{"CII-SR-470", "BR-61"}};
  std::vector<std::string> known;
  for (const check::Finding& f : source.Findings) {
    if (f.Level != check::Severity::Error)
      continue;
    known.push_back(BindingNeutralRule(f.Rule));
    for (const TSameFault& same : kSameFault)
      if (f.Rule == same.Source)
        known.emplace_back(same.Cii);
  }
  std::vector<check::Finding> errors;
  for (const check::Finding& f : cii.Findings) {
    if (f.Level != check::Severity::Error)
      continue;
    if (std::find(known.begin(), known.end(), BindingNeutralRule(f.Rule)) != known.end())
      continue;
    if (std::none_of(errors.begin(), errors.end(),
                     [&](const check::Finding& e) { return e.Rule == f.Rule; }))
      errors.push_back(f);
  }
  return errors;
}

std::vector<std::string> CiiOnlyNotices(const std::vector<check::Finding>& errors,
                                        const check::Report& cii, const TXInvoice& inv) {
  const bool sameTaxCurrency = !inv.TaxCurrency.empty() && inv.TaxCurrency == inv.Currency;
  std::vector<std::string> currencyRules;
  std::vector<std::string> notices;
  std::size_t currencyAt = 0; // where the notice on those rules goes: at the first of them
  for (const check::Finding& f : errors) {
    if (sameTaxCurrency && IsTaxCurrencyRule(f.Rule)) {
      if (currencyRules.empty())
        currencyAt = notices.size();
      currencyRules.push_back(f.Rule);
      continue;
    }
    notices.push_back(RuleNotice(f, cii, inv));
  }
  if (!currencyRules.empty())
    notices.insert(
        notices.begin() + static_cast<std::ptrdiff_t>(currencyAt),
        fmt::format("{}{}, weil die Umsatzsteuer-Buchungswährung (BT-6) gleich der "
                    "Rechnungswährung (BT-5, {}) ist: das UBL-Original hält die "
                    "Umsatzsteuersumme in Buchungswährung (BT-111) von der in Rechnungswährung "
                    "(BT-110) getrennt, die CII-Datei kann beide nicht unterscheiden.",
                    kPrefix, Listed(currencyRules), inv.Currency));
  return notices;
}

std::string CiiResultText(const check::Report& cii) {
  const std::string rules = ErrorRulesText(cii);
  return fmt::format("{} Fehler{}", cii.Errors(), rules.empty() ? "" : " (" + rules + ")");
}

} // namespace fakturon
