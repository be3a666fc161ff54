/*
 * Looks up fixed German texts for invoice codes in small constant tables. Find searches a table of
 * code/text pairs in order and returns an empty view for a miss, so a hit can only be told apart
 * while no table holds an empty text. VatCategoryName matches the code exactly and falls back to
 * the code itself. The other three functions first fold letter case, and IsPaymentMeansName also
 * trims, and they return empty or false on a miss. VatExemptionText tries the named VATEX codes
 * before building an article reference from the article list.
 */
#include "render/code_texts.h"

#include <string_view>
#include <utility>

#include "base/text.h"

namespace fakturon {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// The array reference keeps N, so each table is searched over its own length, and the first
// matching row wins.
template <std::size_t N> std::string_view Find(const Row (&table)[N], std::string_view code) {
  for (const Row& r : table)
    if (code == r.first)
      return r.second;
  return {};
}

// Matched as written, since VatCategoryName does not change case: "s" is not found and comes back
// unchanged.
const Row kVatCategories[] = {
    {"S", "Normalsatz"},
    {"Z", "Nullsatz"},
    {"E", "steuerbefreit"},
    {"AE", "Steuerschuldnerschaft des Leistungsempfängers"},
    {"K", "innergemeinschaftliche Lieferung"},
    {"G", "steuerfreie Ausfuhr"},
    {"O", "nicht steuerbar"},
    {"L", "Kanaren-Steuer (IGIC)"},
    {"M", "Ceuta/Melilla-Steuer (IPSI)"},
};

// The VATEX codes that are not an article of the VAT directive. The special schemes use the
// wording that the directive prescribes for German invoices (Art. 226 Nr. 14).
const Row kVatexNamed[] = {
    {"AE", "Steuerschuldnerschaft des Leistungsempfängers"},
    {"D", "Gebrauchtgegenstände/Sonderregelung (Beförderungsmittel)"},
    {"F", "Gebrauchtgegenstände/Sonderregelung"},
    {"G", "steuerfreie Ausfuhr"},
    {"I", "Kunstgegenstände/Sonderregelung"},
    {"IC", "steuerfreie innergemeinschaftliche Lieferung"},
    {"J", "Sammlungsstücke und Antiquitäten/Sonderregelung"},
    {"O", "nicht steuerbar"},
    {"79-C", "durchlaufender Posten (Art. 79 Buchst. c MwStSystRL)"},
};

// The VATEX codes that name an article of Council Directive 2006/112/EC (MwStSystRL), written
// "article[-paragraph][letters]".
const std::string_view kVatexArticles[] = {
    "132",     "132-1A", "132-1B", "132-1C", "132-1D", "132-1E", "132-1F", "132-1G", "132-1H",
    "132-1I",  "132-1J", "132-1K", "132-1L", "132-1M", "132-1N", "132-1O", "132-1P", "132-1Q",
    "135-1",   "143",    "143-1A", "143-1B", "143-1C", "143-1D", "143-1E", "143-1F", "143-1FA",
    "143-1G",  "143-1H", "143-1I", "143-1J", "143-1K", "143-1L", "144",    "146-1E", "148",
    "148-A",   "148-B",  "148-C",  "148-D",  "148-E",  "148-F",  "148-G",  "151",    "151-1A",
    "151-1AA", "151-1B", "151-1C", "151-1D", "151-1E", "153",    "159",    "309",
};

// "132-1A" gives "Art. 132 Abs. 1 Buchst. a", "148-B" "Art. 148 Buchst. b".
std::string ArticleReference(std::string_view code) {
  // Without a dash, substr(0, npos) takes the whole code, so "153" gives "Art. 153".
  const std::size_t dash = code.find('-');
  std::string r = "Art. " + std::string(code.substr(0, dash));
  if (dash == std::string_view::npos)
    return r;
  const std::string_view rest = code.substr(dash + 1);
  // letters is 0 when the part after the dash starts with a letter ("148-B": no Abs.). It is npos
  // when that part is all digits ("135-1" gives "Art. 135 Abs. 1", no Buchst.). "143-1FA" gives
  // Buchst. fa.
  const std::size_t letters = rest.find_first_not_of("0123456789");
  if (letters != 0)
    r += " Abs. " + std::string(rest.substr(0, letters));
  if (letters != std::string_view::npos)
    r += " Buchst. " + AsciiLower(rest.substr(letters));
  return r;
}

// Electronic address schemes (EAS) that German invoices meet, by a short name.
const Row kAddressSchemes[] = {
    {"EM", "E-Mail"},
    {"0088", "GLN"},
    {"0060", "DUNS-Nummer"},
    {"0204", "Leitweg-ID"},
    {"9958", "Leitweg-ID"},
    {"9930", "USt-IdNr."},
    {"9914", "UID-Nummer (Österreich)"},
    {"9915", "Verwaltungskennzeichen (Österreich)"},
    {"0007", "Organisationsnummer (Schweden)"},
    {"0192", "Organisationsnummer (Norwegen)"},
    {"0184", "CVR-Nummer (Dänemark)"},
    {"0208", "Unternehmensnummer (Belgien)"},
    {"0106", "KvK-Nummer (Niederlande)"},
    {"0190", "OIN (Niederlande)"},
    {"0201", "IPA-Code (Italien)"},
    {"0009", "SIRET (Frankreich)"},
    {"0002", "SIREN (Frankreich)"},
};

// English names of the payment means codes that invoices carry, in lower case.
const std::string_view kPaymentMeansNames[] = {
    "instrument not defined",
    "not defined",
    "in cash",
    "cash",
    "cheque",
    "credit transfer",
    "debit transfer",
    "bank transfer",
    "payment to bank account",
    "bank card",
    "direct debit",
    "credit card",
    "debit card",
    "standing agreement",
    "standing order",
    "sepa credit transfer",
    "sepa direct debit",
    "online payment service",
    "clearing between partners",
    "mutually defined",
};

} // namespace

std::string VatCategoryName(const std::string& code) {
  const std::string_view t = Find(kVatCategories, code);
  return t.empty() ? code : std::string(t);
}

std::string VatExemptionText(const std::string& code) {
  // Upper-casing first makes the prefix test and both lookups ignore case: "vatex-eu-132-1a" gives
  // rest "132-1A" and "steuerfrei nach Art. 132 Abs. 1 Buchst. a MwStSystRL".
  const std::string upper = AsciiUpper(code);
  constexpr std::string_view kPrefix = "VATEX-EU-";
  // rfind from position 0 can only match at the start, so this tests for the prefix.
  if (upper.rfind(kPrefix, 0) != 0)
    return std::string();
  const std::string_view rest = std::string_view(upper).substr(kPrefix.size());
  // The named codes are tried first, so "79-C" gets its own wording rather than an article
  // reference.
  if (const std::string_view t = Find(kVatexNamed, rest); !t.empty())
    return std::string(t);
  // Only codes in the article list get an article text; any other code after the prefix gives the
  // empty string.
  for (std::string_view article : kVatexArticles)
    if (rest == article)
      return "steuerfrei nach " + ArticleReference(article) + " MwStSystRL";
  return std::string();
}

bool IsPaymentMeansName(const std::string& text) {
  // The text is trimmed and lowered before an exact comparison: " Credit Transfer " matches, but
  // "credit transfers" does not.
  const std::string lower = AsciiLower(Trim(text));
  for (std::string_view name : kPaymentMeansNames)
    if (lower == name)
      return true;
  return false;
}

std::string AddressSchemeName(const std::string& scheme) {
  // Upper-casing lets "em" find "EM", while the numeric schemes are unchanged. A miss gives the
  // empty view and so the empty string.
  return std::string(Find(kAddressSchemes, AsciiUpper(scheme)));
}

} // namespace fakturon
