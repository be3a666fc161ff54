/*
 * Identifies an embedded XML document from its first bytes alone and classifies it as an invoice
 * kind. SniffXmlRoot converts the head to UTF-8 with AsUtf8 and skips the prolog with After and
 * AfterDoctype. It then reads the root's start tag and picks out the namespace declaration bound
 * to the root's own prefix. Malformed or truncated input never throws; it yields an empty XmlRoot.
 * KindOfInvoiceXml then compares the local name and namespace URI against four fixed namespace
 * constants.
 */
#include "hybrid/xml_root.h"

#include "base/text.h"

namespace fakturon {
namespace {

constexpr std::string_view kCiiNamespace =
    "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr std::string_view kUblInvoiceNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr std::string_view kUblCreditNoteNamespace =
    "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
constexpr std::string_view kZugferdOneNamespace = "urn:ferd:CrossIndustryDocument:invoice:1p0";

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A name ends at a blank, "/", ">" or "=".
bool IsNameChar(char c) {
  // Also stops at '<' and at quotes, so a broken tag cannot run a name on into a value or into the
  // next tag.
  return !IsBlankChar(c) && c != '/' && c != '>' && c != '=' && c != '<' && c != '"' && c != '\'';
}

// The head as UTF-8: UTF-16 (by its byte order mark) is decoded, a UTF-8 mark dropped.
std::string AsUtf8(std::string_view head) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 2 &&
      ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE))) {
    const bool bigEndian = byte(0) == 0xFE;
    std::u16string units;
    units.reserve(head.size() / 2);
    // The loop needs both bytes of a unit, so an odd trailing byte is dropped. Example: a 7-byte
    // head FF FE plus 5 bytes gives units from bytes 2–3 and 4–5, and byte 6 is ignored.
    for (std::size_t i = 2; i + 1 < head.size(); i += 2)
      units.push_back(static_cast<char16_t>(bigEndian ? (byte(i) << 8) | byte(i + 1)
                                                      : byte(i) | (byte(i + 1) << 8)));
    return Utf16ToUtf8(units);
  }
  if (head.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    head.remove_prefix(3);
  return std::string(head);
}

// Position after the end marker, or npos.
std::size_t After(std::string_view s, std::size_t from, std::string_view marker) {
  const std::size_t at = s.find(marker, from);
  return at == std::string_view::npos ? at : at + marker.size();
}

// Position after a document type declaration starting at pos ("<!DOCTYPE"), with its internal
// subset in brackets, or npos.
std::size_t AfterDoctype(std::string_view s, std::size_t pos) {
  char quote = 0;
  int depth = 0;
  // Starts two past pos to step over "<!". A quoted literal hides brackets and '>', and only a '>'
  // outside the bracketed internal subset ends the declaration.
  for (std::size_t i = pos + 2; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

} // namespace

XmlRoot SniffXmlRoot(std::string_view head) {
  const std::string text = AsUtf8(head);
  const std::string_view s = text;
  std::size_t pos = 0;
  for (;;) {
    while (pos < s.size() && IsBlankChar(s[pos]))
      ++pos;
    // Text before the root element, or a head that ends inside the prolog, gives an empty result.
    if (pos >= s.size() || s[pos] != '<')
      return {};
    const std::string_view rest = s.substr(pos);
    // Each end marker is searched only past its own opening characters, so "<?>" or "<!-->" is not
    // taken as already closed.
    if (rest.starts_with("<?"))
      pos = After(s, pos + 2, "?>");
    else if (rest.starts_with("<!--"))
      pos = After(s, pos + 4, "-->");
    else if (rest.starts_with("<!"))
      pos = AfterDoctype(s, pos);
    else
      break;
    if (pos == std::string_view::npos)
      return {};
  }

  // The start tag: its name, then attributes up to ">" or "/>".
  ++pos;
  const std::size_t nameStart = pos;
  while (pos < s.size() && IsNameChar(s[pos]))
    ++pos;
  const std::string_view qname = s.substr(nameStart, pos - nameStart);
  if (qname.empty())
    return {};
  // Only the first colon splits the qualified name. Without a colon the prefix is empty, and the
  // default namespace declaration applies.
  const std::size_t colon = qname.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? "" : qname.substr(0, colon);
  const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);

  std::string uri;
  for (;;) {
    while (pos < s.size() && IsBlankChar(s[pos]))
      ++pos;
    if (pos >= s.size())
      return {};
    // '/' ends the scan as well as '>', so an empty-element root such as "<a/>" is read.
    if (s[pos] == '>' || s[pos] == '/')
      break;
    const std::size_t attrStart = pos;
    while (pos < s.size() && IsNameChar(s[pos]))
      ++pos;
    const std::string_view attr = s.substr(attrStart, pos - attrStart);
    while (pos < s.size() && IsBlankChar(s[pos]))
      ++pos;
    // Every attribute needs a name, '=' and a quoted value. Anything else, including a head cut
    // off mid-attribute, returns an empty result.
    if (attr.empty() || pos >= s.size() || s[pos] != '=')
      return {};
    ++pos;
    while (pos < s.size() && IsBlankChar(s[pos]))
      ++pos;
    if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\''))
      return {};
    const char quote = s[pos++];
    // The value runs to the next quote of the same kind, so the other quote character may appear
    // inside it.
    const std::size_t end = s.find(quote, pos);
    if (end == std::string_view::npos)
      return {};
    const std::string_view value = s.substr(pos, end - pos);
    pos = end + 1;
    // Only the declaration binding the root's own prefix counts: xmlns for an unprefixed root,
    // xmlns:rsm for rsm:CrossIndustryInvoice. Declarations of other prefixes are read and ignored.
    // The value is trimmed, and a later matching declaration overwrites an earlier one.
    if ((prefix.empty() && attr == "xmlns") ||
        (!prefix.empty() && attr.starts_with("xmlns:") && attr.substr(6) == prefix))
      uri = Trim(value);
  }
  // The local name is returned even when no namespace was declared. Namespace then stays empty,
  // and KindOfInvoiceXml gives None.
  return {std::string(local), uri};
}

// Both the local name and the URI must match exactly, in letter case too. A UBL Invoice root
// carrying the CreditNote namespace gives None.
InvoiceXmlKind KindOfInvoiceXml(const XmlRoot& root) {
  const std::string_view ns = root.Namespace;
  if (root.LocalName == "CrossIndustryInvoice" && ns == kCiiNamespace)
    return InvoiceXmlKind::Cii;
  if ((root.LocalName == "Invoice" && ns == kUblInvoiceNamespace) ||
      (root.LocalName == "CreditNote" && ns == kUblCreditNoteNamespace))
    return InvoiceXmlKind::Ubl;
  if (root.LocalName == "CrossIndustryDocument" && ns == kZugferdOneNamespace)
    return InvoiceXmlKind::ZugferdOne;
  return InvoiceXmlKind::None;
}

} // namespace fakturon
