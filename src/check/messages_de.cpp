/*
 * Turns rule findings into German messages. AllTexts builds, once, a map from rule id to a UBL and
 * a CII text: hand-written entries are added first, then generated ones, and the first text seen
 * for a syntax wins. MessageTemplate chooses between the two texts by syntax. GermanMessage fills
 * the chosen text's placeholders through FillPlaceholders, which evaluates each expression with
 * EvaluateString against the finding. Amounts, numbers and dates are rewritten in German form.
 */
#include "check/messages_de.h"

#include <exception>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "base/decimal.h"
#include "base/number_format.h"
#include "base/text.h"

namespace fakturon::check {
namespace {

struct MessageEntry {
  std::string_view Rule;
  std::string_view Syntax; // "UBL", "CII" or empty for both
  std::string_view Text;
};

// The texts written by hand: the EN 16931 business rules, the adopted Peppol rules and the
// XRechnung rules whose official text is not German.
#include "check/messages_rules_de.inc"

// The texts generated from the rule files: the syntax binding rules and the German texts of
// the XRechnung rules (scripts/gen-check-messages).
#include "check/messages_generated_de.inc"

struct Texts {
  std::string_view Ubl;
  std::string_view Cii;
};

// A function-local static is initialised once, and that initialisation is thread-safe. Its keys
// are views into the entry tables.
const std::unordered_map<std::string_view, Texts>& AllTexts() {
  static const std::unordered_map<std::string_view, Texts> texts = [] {
    std::unordered_map<std::string_view, Texts> t;
    auto add = [&](const MessageEntry& e) {
      // An entry with an empty Syntax fills both the UBL and the CII slot.
      Texts& x = t[e.Rule];
      // The hand-written texts come first and win over generated ones.
      if ((e.Syntax.empty() || e.Syntax == "UBL") && x.Ubl.empty())
        x.Ubl = e.Text;
      if ((e.Syntax.empty() || e.Syntax == "CII") && x.Cii.empty())
        x.Cii = e.Text;
    };
    for (const MessageEntry& e : kRuleMessages)
      add(e);
    for (const MessageEntry& e : kGeneratedMessages)
      add(e);
    return t;
  }();
  return texts;
}

std::string GermanAmount(std::string_view value, int minDecimals) {
  // A value that is not a decimal is shown as written, in German quotes. Otherwise the decimals
  // shown are at least minDecimals and at most the value's own scale: "1234.5" with a minimum of 2
  // gives "1.234,50".
  const std::optional<Decimal> d = Decimal::Parse(Trim(value));
  if (!d)
    return fmt::format("„{}“", value);
  return FormatGermanNumber(*d, minDecimals, std::max(minDecimals, d->Scale()), true);
}

std::string GermanDate(std::string_view value) {
  const std::string v = Trim(value);
  // digits only runs after the length test has passed, so v[i] stays in range.
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (v[i] < '0' || v[i] > '9')
        return false;
    return true;
  };
  if (v.size() == 10 && v[4] == '-' && v[7] == '-' && digits(0, 4) && digits(5, 2) && digits(8, 2))
    return fmt::format("{}.{}.{}", v.substr(8, 2), v.substr(5, 2), v.substr(0, 4));
  if (v.size() == 8 && digits(0, 8))
    return fmt::format("{}.{}.{}", v.substr(6, 2), v.substr(4, 2), v.substr(0, 4));
  return fmt::format("„{}“", v);
}

} // namespace

std::string FillPlaceholders(std::string_view text,
                             const std::function<std::string(std::string_view)>& eval) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A doubled brace gives one literal brace. A lone "}", or a "{" with no later "}", is copied
    // unchanged.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out.push_back(c);
      i += 2;
      continue;
    }
    // The first "}" closes the placeholder, with no nesting: "{a{b}" evaluates "a{b".
    const std::size_t close = c == '{' ? text.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::string_view expr = text.substr(i + 1, close - i - 1);
    i = close + 1;
    enum class Form { Text, Amount, Number, Date } form = Form::Text;
    // The form prefix must start the placeholder. "{ betrag:x}" has a leading space, so it stays a
    // text placeholder and "betrag:x" is evaluated.
    for (const auto& [prefix, f] : {std::pair<std::string_view, Form>{"betrag:", Form::Amount},
                                    {"zahl:", Form::Number},
                                    {"datum:", Form::Date}})
      if (expr.rfind(prefix, 0) == 0) {
        form = f;
        expr.remove_prefix(prefix.size());
        break;
      }
    std::string value;
    try {
      value = eval(TrimView(expr));
    } catch (const std::exception&) {
      out += "(nicht ermittelbar)";
      continue;
    }
    if (IsBlank(value)) {
      out += form == Form::Text ? "(leer)" : "(nicht angegeben)";
      continue;
    }
    switch (form) {
    case Form::Text:
      out += value;
      break;
    case Form::Amount:
      // Amounts keep at least two decimals. A number keeps only its own: "7.5" gives "7,5" and
      // "19" gives "19".
      out += GermanAmount(value, 2);
      break;
    case Form::Number:
      out += GermanAmount(value, 0);
      break;
    case Form::Date:
      out += GermanDate(value);
      break;
    }
  }
  return out;
}

// Any syntax other than "CII", an empty one included, gets the UBL text.
std::string_view MessageTemplate(std::string_view rule, std::string_view syntax) {
  const auto& texts = AllTexts();
  const auto it = texts.find(rule);
  if (it == texts.end())
    return {};
  return syntax == "CII" ? it->second.Cii : it->second.Ubl;
}

std::string GermanMessage(const RuleFinding& f, std::string_view syntax) {
  const std::string_view text = MessageTemplate(f.Rule, syntax);
  if (text.empty())
    return fmt::format("Regel {} verletzt (Originaltext): {}", f.Rule, f.OfficialText);
  return FillPlaceholders(text, [&](std::string_view expr) { return EvaluateString(expr, f); });
}

// The order follows the unordered_map, so it is unspecified.
std::vector<std::string> RulesWithMessage(std::string_view syntax) {
  std::vector<std::string> rules;
  for (const auto& [rule, texts] : AllTexts())
    if (!(syntax == "CII" ? texts.Cii : texts.Ubl).empty())
      rules.emplace_back(rule);
  return rules;
}

} // namespace fakturon::check
