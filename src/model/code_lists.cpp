#include "model/code_lists.h"

#include <utility>

#include "base/text.h"

namespace fakturon {
namespace {

using Row = std::pair<const char*, const char*>;

template <std::size_t N> const char* FindExact(const Row (&table)[N], const std::string& code) {
  for (const Row& r : table)
    if (code == r.first)
      return r.second;
  return nullptr;
}

template <std::size_t N> const char* FindNoCase(const Row (&table)[N], const std::string& code) {
  for (const Row& r : table)
    if (EqualsNoCase(code, r.first))
      return r.second;
  return nullptr;
}

const Row kUnits[] = {
    {"C62", "Stk"},     {"H87", "Stk"},      {"EA", "Stk"},      {"XPP", "Stk"},
    {"PCE", "Stk"},     {"HUR", "Std"},      {"MIN", "Min"},     {"SEC", "Sek"},
    {"DAY", "Tag"},     {"WEE", "Woche"},    {"MON", "Monat"},   {"ANN", "Jahr"},
    {"QAN", "Quartal"}, {"HAR", "ha"},       {"KGM", "kg"},      {"GRM", "g"},
    {"TNE", "t"},       {"MGM", "mg"},       {"MTR", "m"},       {"KMT", "km"},
    {"CMT", "cm"},      {"MMT", "mm"},       {"MTK", "m²"},      {"MTQ", "m³"},
    {"LTR", "l"},       {"MLT", "ml"},       {"DLT", "dl"},      {"CLT", "cl"},
    {"HLT", "hl"},      {"KWH", "kWh"},      {"MWH", "MWh"},     {"KWT", "kW"},
    {"SET", "Satz"},    {"PR", "Paar"},      {"LS", "pauschal"}, {"XBX", "Karton"},
    {"XPK", "Packung"}, {"XPA", "Packung"},  {"XRO", "Rolle"},   {"XBO", "Flasche"},
    {"XCT", "Karton"},  {"XPX", "Palette"},  {"XSA", "Sack"},    {"XTU", "Tube"},
    {"P1", "%"},        {"E48", "Leistung"}, {"ZZ", "Einheit"},  {"XBG", "Beutel"},
};

const Row kPaymentMeans[] = {
    {"1", "nicht festgelegt"},  {"10", "Barzahlung"},
    {"20", "Scheck"},           {"30", "Überweisung"},
    {"31", "Überweisung"},      {"42", "Zahlung auf Bankkonto"},
    {"48", "Kartenzahlung"},    {"49", "Lastschrift"},
    {"54", "Kreditkarte"},      {"55", "Debitkarte"},
    {"57", "Dauerauftrag"},     {"58", "SEPA-Überweisung"},
    {"59", "SEPA-Lastschrift"}, {"68", "Online-Zahlungsdienst"},
    {"97", "Verrechnung"},      {"ZZZ", "gegenseitig vereinbart"},
};

const Row kVatCategories[] = {
    {"S", "Umsatzsteuer"},
    {"Z", "Nullsatz"},
    {"E", "steuerbefreit"},
    {"AE", "Steuerschuldnerschaft des Leistungsempfängers"},
    {"K", "innergemeinschaftliche Lieferung"},
    {"G", "steuerfreie Ausfuhr"},
    {"O", "nicht steuerbar"},
    {"L", "IGIC (Kanaren)"},
    {"M", "IPSI (Ceuta/Melilla)"},
};

const Row kCountries[] = {
    {"DE", "Deutschland"},   {"AT", "Österreich"},
    {"CH", "Schweiz"},       {"NL", "Niederlande"},
    {"BE", "Belgien"},       {"LU", "Luxemburg"},
    {"FR", "Frankreich"},    {"IT", "Italien"},
    {"ES", "Spanien"},       {"PL", "Polen"},
    {"CZ", "Tschechien"},    {"DK", "Dänemark"},
    {"SE", "Schweden"},      {"NO", "Norwegen"},
    {"FI", "Finnland"},      {"GB", "Vereinigtes Königreich"},
    {"IE", "Irland"},        {"PT", "Portugal"},
    {"HU", "Ungarn"},        {"SK", "Slowakei"},
    {"SI", "Slowenien"},     {"HR", "Kroatien"},
    {"RO", "Rumänien"},      {"BG", "Bulgarien"},
    {"GR", "Griechenland"},  {"US", "USA"},
    {"LI", "Liechtenstein"}, {"TR", "Türkei"},
};

const Row kDocTypes[] = {
    {"380", "Rechnung"},
    {"381", "Gutschrift"},
    {"384", "Rechnungskorrektur"},
    {"389", "Gutschrift (Selbstfakturierung)"},
    {"326", "Teilrechnung"},
    {"386", "Vorauszahlungsrechnung"},
    {"875", "Abschlagsrechnung"},
    {"876", "Teilschlussrechnung"},
    {"877", "Schlussrechnung"},
    {"751", "Rechnungsinformation"},
    {"261", "Storno"},
};

const Row kChargeReasons[] = {
    {"FC", "Frachtkosten"},       {"PC", "Verpackung"},       {"ABL", "Zusatzverpackung"},
    {"IN", "Versicherung"},       {"SH", "Sonderbehandlung"}, {"TV", "Transport"},
    {"AAA", "Telekommunikation"},
};

const Row kAllowanceReasons[] = {
    {"95", "Rabatt"},          {"100", "Sonderrabatt"},     {"102", "Festbetragsnachlass"},
    {"103", "Nachlass"},       {"104", "Standardrabatt"},   {"41", "Bonus"},
    {"42", "sonstiger Bonus"}, {"60", "Herstellerrabatt"},  {"62", "Sonderrabatt"},
    {"64", "Sonderangebot"},   {"65", "Produktionsfehler"},
};

// UNTDID 2005 code of BT-8 and the UNTDID 2475 code that CII writes for it.
const Row kTaxPointCodes[] = {{"3", "5"}, {"35", "29"}, {"432", "72"}};

} // namespace

std::string UnitCodeText(const std::string& code) {
  const char* t = FindNoCase(kUnits, code);
  return t ? t : code;
}

std::string PaymentMeansText(const std::string& code) {
  const char* t = FindExact(kPaymentMeans, code);
  return t ? t : code;
}

std::string VatCategoryText(const std::string& code) {
  const char* t = FindExact(kVatCategories, code);
  return t ? t : code;
}

std::string CountryText(const std::string& code) {
  const char* t = FindNoCase(kCountries, code);
  return t ? t : code;
}

std::string DocTypeName(const std::string& code) {
  const char* t = FindExact(kDocTypes, code);
  return t ? t : "Rechnung";
}

std::string AllowanceReasonText(const std::string& code, bool isCharge) {
  const char* t = isCharge ? FindExact(kChargeReasons, code) : FindExact(kAllowanceReasons, code);
  return t ? t : "";
}

std::string DueDateTypeCodeOf(const std::string& taxPointCode) {
  const char* t = FindExact(kTaxPointCodes, taxPointCode);
  return t ? t : taxPointCode;
}

std::string TaxPointCodeFromDueDateType(const std::string& dueDateTypeCode) {
  for (const Row& r : kTaxPointCodes)
    if (dueDateTypeCode == r.second)
      return r.first;
  return dueDateTypeCode;
}

} // namespace fakturon
