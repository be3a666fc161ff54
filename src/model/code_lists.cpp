/*
 * Turns invoice code values into short German display texts, and converts tax point codes between
 * the list BT-8 uses and the one CII writes. Each lookup scans a fixed table of code/text pairs in
 * order through FindExact or FindNoCase and returns the first match. Unknown codes are handled
 * differently per function. Units and payment means get a prefixed fallback, while VAT categories,
 * countries and tax point codes return the code unchanged. Document types default to "Rechnung",
 * and reason codes to an empty string.
 */
#include "model/code_lists.h"

#include <utility>

#include "base/text.h"

namespace fakturon {
namespace {

using Row = std::pair<const char*, const char*>;

// Linear scan returning the text of the first row whose code equals the input exactly, or nullptr.
// The table size comes from the array reference, so callers pass no count.
template <std::size_t N> const char* FindExact(const Row (&table)[N], const std::string& code) {
  for (const Row& r : table)
    if (code == r.first)
      return r.second;
  return nullptr;
}

// Like FindExact but compares with EqualsNoCase, so "kgm" finds the KGM row.
template <std::size_t N> const char* FindNoCase(const Row (&table)[N], const std::string& code) {
  for (const Row& r : table)
    if (EqualsNoCase(code, r.first))
      return r.second;
  return nullptr;
}

// UN/ECE Recommendation 20 (units of measure) and 21 (packaging, written with a leading X), as
// short German names for the quantity column: the units invoices use. Every other code of the
// lists reads as UnitCodeText says.
const Row kUnits[] = {
    // Counts and sets.
    {"C62", "Stk"},
    {"H87", "Stk"},
    {"EA", "Stk"},
    {"XPP", "Stk"},
    {"PCE", "Stk"},
    {"NAR", "Stk"},
    {"NIU", "Stk"},
    {"PR", "Paar"},
    {"DZN", "Dutzend"},
    {"DPC", "Dutzend"},
    {"GRO", "Gros"},
    {"SET", "Satz"},
    {"XSX", "Satz"},
    {"NMP", "Packungen"},
    {"KT", "Bausatz"},
    {"XKI", "Bausatz"},
    {"AS", "Sortiment"},
    {"AY", "Baugruppe"},
    {"LS", "pauschal"},
    {"1I", "Festbetrag"},
    {"E48", "Leistung"},
    {"ZZ", "Einheit"},
    {"XUN", "Einheit"},
    {"IE", "Person"},
    {"LEF", "Blatt"},
    {"E49", "Arbeitstag"},
    {"LH", "Arbeitsstd"},
    {"P1", "%"},
    {"MIL", "Tausend"},
    {"MIO", "Mio."},
    {"TP", "10 Stk"},
    {"CEN", "100 Stk"},
    {"T3", "1000 Stk"},
    {"E50", "Abr.-Einheit"},
    {"E51", "Auftrag"},
    {"E52", "Lauf"},
    {"XLT", "Partie"},
    {"XNE", "unverpackt"},
    {"XNF", "unverpackt"},
    {"XNG", "unverpackt"},
    // Time.
    {"SEC", "Sek"},
    {"MIN", "Min"},
    {"HUR", "Std"},
    {"DAY", "Tag"},
    {"WEE", "Woche"},
    {"MON", "Monat"},
    {"QAN", "Quartal"},
    {"SAN", "Halbjahr"},
    {"ANN", "Jahr"},
    // Mass.
    {"MC", "µg"},
    {"MGM", "mg"},
    {"CGM", "cg"},
    {"DG", "dg"},
    {"GRM", "g"},
    {"DJ", "dag"},
    {"HGM", "hg"},
    {"KGM", "kg"},
    {"DTN", "dt"},
    {"TNE", "t"},
    {"KTN", "kt"},
    {"LBR", "lb"},
    {"ONZ", "oz"},
    {"STN", "sh tn"},
    {"LTN", "lg tn"},
    // Length.
    {"4H", "µm"},
    {"MMT", "mm"},
    {"CMT", "cm"},
    {"DMT", "dm"},
    {"MTR", "m"},
    {"KMT", "km"},
    {"LM", "lfm"},
    {"INH", "Zoll"},
    {"FOT", "Fuß"},
    {"YRD", "Yard"},
    {"SMI", "Meile"},
    {"NMI", "sm"},
    // Area.
    {"MMK", "mm²"},
    {"CMK", "cm²"},
    {"DMK", "dm²"},
    {"MTK", "m²"},
    {"DAA", "daa"},
    {"HAR", "ha"},
    {"KMK", "km²"},
    {"INK", "in²"},
    {"FTK", "ft²"},
    // Volume.
    {"MMQ", "mm³"},
    {"CMQ", "cm³"},
    {"DMQ", "dm³"},
    {"MTQ", "m³"},
    {"MLT", "ml"},
    {"CLT", "cl"},
    {"DLT", "dl"},
    {"LTR", "l"},
    {"HLT", "hl"},
    {"GLL", "gal"},
    {"GLI", "gal (UK)"},
    {"BLL", "bbl"},
    {"FTQ", "ft³"},
    // Energy, power, electricity, data.
    {"WHR", "Wh"},
    {"KWH", "kWh"},
    {"MWH", "MWh"},
    {"GWH", "GWh"},
    {"JOU", "J"},
    {"KJO", "kJ"},
    {"3B", "MJ"},
    {"WTT", "W"},
    {"KWT", "kW"},
    {"MAW", "MW"},
    {"KVA", "kVA"},
    {"KVR", "kvar"},
    {"K3", "kvarh"},
    {"AMP", "A"},
    {"VLT", "V"},
    {"KWN", "kWh (Nm³)"},
    {"AD", "Byte"},
    {"2P", "KB"},
    {"4L", "MB"},
    {"E34", "GB"},
    {"E35", "TB"},
    // Speed, flow, transport.
    {"KMH", "km/h"},
    {"MTS", "m/s"},
    {"KNT", "kn"},
    {"TKM", "tkm"},
    {"MQH", "m³/h"},
    {"CEL", "°C"},
    {"KEL", "K"},
    // Packaging (Recommendation 21).
    {"XAE", "Spraydose"},
    {"XAM", "Ampulle"},
    {"XAP", "Ampulle"},
    {"XAV", "Kapsel"},
    {"XBA", "Fass"},
    {"XBB", "Spule"},
    {"XBD", "Brett"},
    {"XBE", "Bündel"},
    {"XBG", "Beutel"},
    {"XBI", "Behälter"},
    {"XBJ", "Eimer"},
    {"XBK", "Korb"},
    {"XBL", "Ballen"},
    {"XBN", "Ballen"},
    {"XBO", "Flasche"},
    {"XBQ", "Flasche"},
    {"XBS", "Flasche"},
    {"XBV", "Flasche"},
    {"XBR", "Barren"},
    {"XBX", "Karton"},
    {"XCA", "Dose"},
    {"XCX", "Dose"},
    {"XTN", "Dose"},
    {"XCI", "Kanister"},
    {"XCK", "Fass"},
    {"XCM", "Karte"},
    {"XCN", "Behälter"},
    {"XCQ", "Kartusche"},
    {"XCR", "Kiste"},
    {"XCS", "Kiste"},
    {"XCT", "Karton"},
    {"XCU", "Becher"},
    {"XCY", "Zylinder"},
    {"XDN", "Spender"},
    {"XDR", "Trommel"},
    {"XEC", "Beutel"},
    {"XEN", "Umschlag"},
    {"XFL", "Flasche"},
    {"XGB", "Gasflasche"},
    {"XIN", "Barren"},
    {"XJB", "Big Bag"},
    {"X43", "Big Bag"},
    {"XJC", "Kanister"},
    {"XJY", "Kanister"},
    {"XJG", "Krug"},
    {"XJR", "Glas"},
    {"XKG", "Fass"},
    {"XNT", "Netz"},
    {"XOK", "Block"},
    {"XPA", "Packung"},
    {"XPC", "Paket"},
    {"XPK", "Packung"},
    {"XPG", "Platte"},
    {"XPL", "Eimer"},
    {"XPO", "Beutel"},
    {"XPT", "Topf"},
    {"XPU", "Schale"},
    {"XPX", "Palette"},
    {"X8A", "Palette"},
    {"XAF", "Palette"},
    {"XAG", "Palette"},
    {"XAH", "Palette"},
    {"XOA", "Palette"},
    {"XOB", "Palette"},
    {"XOC", "Palette"},
    {"XPD", "Palette"},
    {"XPE", "Palette"},
    {"XRD", "Stange"},
    {"XRG", "Ring"},
    {"XRL", "Spule"},
    {"XRO", "Rolle"},
    {"XSA", "Sack"},
    {"XSH", "Beutel"},
    {"XSO", "Spule"},
    {"XST", "Blatt"},
    {"XSW", "Schrumpfpack."},
    {"XTB", "Wanne"},
    {"XTE", "Reifen"},
    {"XTK", "Tank"},
    {"XTY", "Tank"},
    {"XTU", "Tube"},
    {"XTD", "Tube"},
    {"XVI", "Fläschchen"},
    {"XVP", "Vakuumpack."},
    {"XWA", "IBC"},
};

// UNTDID 4461 payment means, each code of the list (D16B, as EN 16931 uses it).
const Row kPaymentMeans[] = {
    {"1", "nicht festgelegt"},
    {"2", "ACH-Gutschrift"},
    {"3", "ACH-Lastschrift"},
    {"4", "Rückbuchung einer ACH-Lastschrift auf Anforderung"},
    {"5", "Rückbuchung einer ACH-Gutschrift auf Anforderung"},
    {"6", "ACH-Gutschrift auf Anforderung"},
    {"7", "ACH-Lastschrift auf Anforderung"},
    {"8", "zurückgehalten"},
    {"9", "nationales oder regionales Clearing"},
    {"10", "Barzahlung"},
    {"11", "Rückbuchung einer ACH-Spargutschrift"},
    {"12", "Rückbuchung einer ACH-Sparlastschrift"},
    {"13", "ACH-Spargutschrift"},
    {"14", "ACH-Sparlastschrift"},
    {"15", "Buchungsgutschrift"},
    {"16", "Buchungslastschrift"},
    {"17", "ACH-Gutschrift auf Anforderung (CCD)"},
    {"18", "ACH-Lastschrift auf Anforderung (CCD)"},
    {"19", "ACH-Gutschrift auf Anforderung (CTP)"},
    {"20", "Scheck"},
    {"21", "Bankwechsel"},
    {"22", "bestätigter Bankwechsel"},
    {"23", "Bankscheck"},
    {"24", "Wechsel vor Annahme"},
    {"25", "bestätigter Scheck"},
    {"26", "Ortsscheck"},
    {"27", "ACH-Lastschrift auf Anforderung (CTP)"},
    {"28", "ACH-Gutschrift auf Anforderung (CTX)"},
    {"29", "ACH-Lastschrift auf Anforderung (CTX)"},
    {"30", "Überweisung"},
    {"31", "Überweisung"},
    {"32", "ACH-Gutschrift auf Anforderung (CCD+)"},
    {"33", "ACH-Lastschrift auf Anforderung (CCD+)"},
    {"34", "ACH-Zahlung (PPD)"},
    {"35", "ACH-Spargutschrift (CCD)"},
    {"36", "ACH-Sparlastschrift (CCD)"},
    {"37", "ACH-Spargutschrift (CTP)"},
    {"38", "ACH-Sparlastschrift (CTP)"},
    {"39", "ACH-Spargutschrift (CTX)"},
    {"40", "ACH-Sparlastschrift (CTX)"},
    {"41", "ACH-Spargutschrift (CCD+)"},
    {"42", "Zahlung auf Bankkonto"},
    {"43", "ACH-Sparlastschrift (CCD+)"},
    {"44", "angenommener Wechsel"},
    {"45", "Online-Banking-Überweisung mit Referenz"},
    {"46", "Interbanken-Lastschrift"},
    {"47", "Online-Banking-Lastschrift"},
    {"48", "Kartenzahlung"},
    {"49", "Lastschrift"},
    {"50", "Postgiro-Zahlung"},
    {"51", "Télérèglement (CFONB)"},
    {"52", "dringende Zahlung"},
    {"53", "dringende Zahlung (Treasury)"},
    {"54", "Kreditkarte"},
    {"55", "Debitkarte"},
    {"56", "Bankgiro"},
    {"57", "Dauerauftrag"},
    {"58", "SEPA-Überweisung"},
    {"59", "SEPA-Lastschrift"},
    {"60", "Solawechsel"},
    {"61", "Solawechsel des Schuldners"},
    {"62", "Solawechsel des Schuldners, von einer Bank indossiert"},
    {"63", "Solawechsel des Schuldners, von einem Dritten indossiert"},
    {"64", "Solawechsel einer Bank"},
    {"65", "Solawechsel einer Bank, von einer anderen Bank indossiert"},
    {"66", "Solawechsel eines Dritten"},
    {"67", "Solawechsel eines Dritten, von einer Bank indossiert"},
    {"68", "Online-Zahlungsdienst"},
    {"69", "Überweisungsavis"},
    {"70", "Wechsel des Gläubigers auf den Schuldner"},
    {"74", "Wechsel des Gläubigers auf eine Bank"},
    {"75", "Wechsel des Gläubigers, von einer anderen Bank indossiert"},
    {"76", "Wechsel des Gläubigers auf eine Bank, von einem Dritten indossiert"},
    {"77", "Wechsel des Gläubigers auf einen Dritten"},
    {"78", "Wechsel des Gläubigers auf einen Dritten, von einer Bank angenommen und indossiert"},
    {"91", "nicht übertragbarer Bankwechsel"},
    {"92", "nicht übertragbarer Ortsscheck"},
    {"93", "Referenz-Giro"},
    {"94", "Eilgiro"},
    {"95", "Giro in freier Form"},
    {"96", "gewünschte Zahlungsart nicht verwendet"},
    {"97", "Verrechnung"},
    {"98", "elektronisch erfasste Geldforderung (Japan)"},
    {"ZZZ", "gegenseitig vereinbart"},
};

// VAT category codes, looked up exactly, so a lower-case code is not found and is shown as given.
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

// Country names for the codes listed here, matched without regard to letter case. Any other code
// is shown as given.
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

// Document type codes. DocTypeName names any code missing from this table "Rechnung".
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

// Charge reason codes, consulted only when the allowance or charge is a charge.
const Row kChargeReasons[] = {
    {"FC", "Frachtkosten"},       {"PC", "Verpackung"},       {"ABL", "Zusatzverpackung"},
    {"IN", "Versicherung"},       {"SH", "Sonderbehandlung"}, {"TV", "Transport"},
    {"AAA", "Telekommunikation"},
};

// Allowance reason codes, consulted only for allowances. Both "62" and "100" read as
// "Sonderrabatt".
const Row kAllowanceReasons[] = {
    {"95", "Rabatt"},          {"100", "Sonderrabatt"},     {"102", "Festbetragsnachlass"},
    {"103", "Nachlass"},       {"104", "Standardrabatt"},   {"41", "Bonus"},
    {"42", "sonstiger Bonus"}, {"60", "Herstellerrabatt"},  {"62", "Sonderrabatt"},
    {"64", "Sonderangebot"},   {"65", "Produktionsfehler"},
};

// UNTDID 2005 code of BT-8 and the UNTDID 2475 code that CII writes for it.
const Row kTaxPointCodes[] = {{"3", "5"}, {"35", "29"}, {"432", "72"}};

} // namespace

// Example: "kgm" gives "kg" because letter case is ignored, "XYZ" gives "Einh. XYZ", and an empty
// code gives an empty string rather than "Einh. ".
std::string UnitCodeText(const std::string& code) {
  if (const char* t = FindNoCase(kUnits, code))
    return t;
  return code.empty() ? std::string() : "Einh. " + code;
}

// Matched exactly. Codes "30" and "31" both read "Überweisung", an unlisted code such as "99"
// reads "Code 99", and an empty code reads as empty.
std::string PaymentMeansText(const std::string& code) {
  if (const char* t = FindExact(kPaymentMeans, code))
    return t;
  return code.empty() ? std::string() : "Code " + code;
}

// An unknown code, including an empty one, is returned as given.
std::string VatCategoryText(const std::string& code) {
  const char* t = FindExact(kVatCategories, code);
  return t ? t : code;
}

// Example: "de" gives "Deutschland", while "XK" is returned as "XK".
std::string CountryText(const std::string& code) {
  const char* t = FindNoCase(kCountries, code);
  return t ? t : code;
}

// Always yields a name. Empty and unlisted codes both fall back to "Rechnung", so a document with
// an unlisted type code displays as an invoice.
std::string DocTypeName(const std::string& code) {
  const char* t = FindExact(kDocTypes, code);
  return t ? t : "Rechnung";
}

// isCharge chooses the table, so a code is read only in its own list. "95" gives "Rabatt" for an
// allowance and an empty string for a charge. Unknown codes give an empty string.
std::string AllowanceReasonText(const std::string& code, bool isCharge) {
  const char* t = isCharge ? FindExact(kChargeReasons, code) : FindExact(kAllowanceReasons, code);
  return t ? t : "";
}

// Maps the BT-8 code to the code CII writes, so "35" gives "29". A code not in the first column
// passes through unchanged, and an empty one stays empty.
std::string DueDateTypeCodeOf(const std::string& taxPointCode) {
  const char* t = FindExact(kTaxPointCodes, taxPointCode);
  return t ? t : taxPointCode;
}

// Reverse of DueDateTypeCodeOf, scanning the second column: "72" gives "432". A round trip
// restores each of the three listed BT-8 codes, and codes not in the second column pass through
// unchanged.
std::string TaxPointCodeFromDueDateType(const std::string& dueDateTypeCode) {
  for (const Row& r : kTaxPointCodes)
    if (dueDateTypeCode == r.second)
      return r.first;
  return dueDateTypeCode;
}

} // namespace fakturon
