/*
 * Derived views on the invoice model: emptiness tests, display names, counts of nested sub-lines,
 * the German document type name and a readable profile name found by substring tests on the
 * lowercased customization identifier. FacturXLevel maps a customization identifier to a
 * conformance level, and InvoiceXmlFileName maps that level to the embedded XML's file name,
 * recognising only the exact "XRECHNUNG" that FacturXLevel returns.
 */
#include "model/invoice.h"

#include <string_view>

#include "base/text.h"
#include "model/code_lists.h"

namespace fakturon {

bool TXAddress::IsEmpty() const {
  return Line1.empty() && Line2.empty() && Line3.empty() && Zip.empty() && City.empty() &&
         Country.empty();
}

const std::string& TXParty::DisplayName() const {
  // Returns a reference into this party, so it stays valid only as long as the party does.
  return Name.empty() ? TradingName : Name;
}

bool TXParty::IsEmpty() const {
  return Name.empty() && TradingName.empty() && Ids.empty() && Address.IsEmpty();
}

std::size_t TXLine::SubLineCount() const {
  // Depth-first without recursion: the nesting is bounded by the XML parser, but a walk over an
  // explicit stack costs nothing and never depends on that bound.
  std::size_t n = 0;
  // The stack starts with this line itself, but only the sizes of SubLines are added, so the line
  // is not counted; a line with 2 sub-lines, one of which has 3, gives 2 + 3 = 5.
  std::vector<const TXLine*> pending{this};
  while (!pending.empty()) {
    const TXLine* l = pending.back();
    pending.pop_back();
    n += l->SubLines.size();
    for (const TXLine& sub : l->SubLines)
      pending.push_back(&sub);
  }
  return n;
}

std::optional<Decimal> TXLine::GrossPriceOrDerived() const {
  // A given gross price wins even beside a discount; with neither, the empty optional is returned.
  // A net price of 8.50 with a discount of 1.50 gives 10.00.
  if (GrossPrice || !PriceDiscount)
    return GrossPrice;
  return NetPrice + *PriceDiscount;
}

std::size_t TXInvoice::SubLineCount() const {
  std::size_t n = 0;
  for (const TXLine& l : Lines)
    n += l.SubLineCount();
  return n;
}

bool TXInvoice::IsCreditNote() const {
  return TypeCode == "381" || TypeCode == "261" || TypeCode == "262" || TypeCode == "396" ||
         TypeCode == "532";
}

bool TXInvoice::DocTypeOverridden() const {
  return PartialAsInvoice && TypeCode == "326";
}

std::string TXInvoice::DocTypeText() const {
  // Without a type code, the kind of the UBL root picks 381 or 380.
  if (TypeCode.empty())
    return DocTypeName(CreditNoteDocument ? "381" : "380");
  return DocTypeName(DocTypeOverridden() ? std::string("380") : TypeCode);
}

std::string TXInvoice::DisplayCurrency() const {
  return Currency.empty() ? std::string("EUR") : Currency;
}

std::string TXInvoice::SyntaxText() const {
  return Syntax == TXSyntax::Ubl ? "UBL 2.1" : "UN/CEFACT CII";
}

std::string TXInvoice::ProfileText() const {
  const std::string s = AsciiLower(CustomizationId);
  auto has = [&](const char* k) { return s.find(k) != std::string::npos; };
  // The version that follows a marker such as "xrechnung_" up to the next "#" or ":".
  auto versionAfter = [&](std::string_view marker) {
    const std::size_t at = s.find(marker);
    if (at == std::string::npos)
      return std::string();
    const std::size_t from = at + marker.size();
    // When no "#" or ":" follows, find_first_of yields npos and substr takes the rest of the
    // string: "xrechnung_3.0#x" gives "3.0", "xrechnung_3.0" gives "3.0" too.
    return s.substr(from, s.find_first_of("#:", from) - from);
  };
  // XRechnung is tested first because its identifiers can also contain the words tested below.
  if (has("xrechnung")) {
    std::string r = "XRechnung";
    if (const std::string version = versionAfter("xrechnung_"); !version.empty())
      r += " " + version;
    // The clean vehicles directive has versions of its own on top of an XRechnung version.
    if (const std::string cvd = versionAfter("cvd_"); !cvd.empty())
      r += " (CVD " + cvd + ")";
    else if (has("cvd"))
      r += " (CVD)";
    if (has("extension"))
      r += " (Extension)";
    return r;
  }
  if (has("peppol"))
    return "Peppol BIS Billing 3.0";
  if (has("extended"))
    return "ZUGFeRD EXTENDED";
  // "basicwl" must be tested before "basic", since every string containing "basicwl" also contains
  // "basic".
  if (has("basicwl"))
    return "ZUGFeRD BASIC WL";
  if (has("basic"))
    return "ZUGFeRD BASIC";
  if (has("minimum"))
    return "ZUGFeRD MINIMUM";
  if (has("en16931"))
    return "EN 16931";
  // An unrecognised identifier is shown in its own spelling, not the lowercased copy.
  if (!s.empty())
    return CustomizationId;
  return "unbekannt";
}

std::string FacturXLevel(const std::string& customizationId) {
  const std::string t = AsciiLower(customizationId);
  auto has = [&](const char* k) { return t.find(k) != std::string::npos; };
  // The same order of tests as ProfileText; anything else, the empty identifier included, falls
  // through to "EN 16931".
  if (has("xrechnung"))
    return "XRECHNUNG";
  if (has("extended"))
    return "EXTENDED";
  if (has("basicwl"))
    return "BASIC WL";
  if (has("basic"))
    return "BASIC";
  if (has("minimum"))
    return "MINIMUM";
  return "EN 16931";
}

std::string InvoiceXmlFileName(const std::string& level) {
  return level == "XRECHNUNG" ? "xrechnung.xml" : "factur-x.xml";
}

} // namespace fakturon
