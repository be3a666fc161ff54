/*
 * Namespace-blind lookups and text extraction over a pugixml tree, plus xsd-style number and date
 * parsing, shared by the UBL and CII readers. Lookups compare only local names, so steps and names
 * are given without prefixes. ParseDecimal, ParseNum, ParseDate and CiiDate return nullopt, zero
 * or the empty date for bad text. ReadNumber, ReadDate and ReadCiiDate instead throw Error naming
 * the field when non-blank text fails to parse, and give nothing for a missing or blank node.
 */
#include "model/xml_access.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace fakturon::xml {

std::string_view LocalName(Node node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  // Only the first colon is cut, so "a:b:c" gives "b:c".
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

Node FindChild(Node node, std::string_view name) {
  for (Node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name)
      return c;
  return Node();
}

std::vector<Node> FindChildren(Node node, std::string_view name) {
  std::vector<Node> result;
  for (Node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == name)
      result.push_back(c);
  return result;
}

Node FindPath(Node node, std::string_view path) {
  while (node) {
    const std::size_t slash = path.find('/');
    // Each step takes the first matching child; when a step finds nothing the node turns empty,
    // the loop ends and the empty node is returned.
    node = FindChild(node, path.substr(0, slash));
    if (slash == std::string_view::npos)
      break;
    path.remove_prefix(slash + 1);
  }
  return node;
}

std::string NodeText(Node node) {
  if (!node)
    return std::string();
  const auto type = node.type();
  // A text or CDATA node passed in directly yields its own value.
  if (type == pugi::node_pcdata || type == pugi::node_cdata)
    return node.value();
  // Walk the subtree without recursion: documents may nest very deeply.
  std::string text;
  // Iterative preorder walk: descend to the first child, else climb to the nearest ancestor that
  // has a next sibling.
  Node cur = node.first_child();
  while (cur) {
    const auto t = cur.type();
    if (t == pugi::node_pcdata || t == pugi::node_cdata)
      text += cur.value();
    if (Node child = cur.first_child()) {
      cur = child;
      continue;
    }
    // Climbing stops at node itself, so text in node's own siblings is never collected.
    while (cur && cur != node && !cur.next_sibling())
      cur = cur.parent();
    if (!cur || cur == node)
      break;
    cur = cur.next_sibling();
  }
  return text;
}

std::string PathText(Node node, std::string_view path) {
  Node n = FindPath(node, path);
  // Only PathText trims; NodeText keeps surrounding whitespace.
  return n ? Trim(NodeText(n)) : std::string();
}

std::string AttrText(Node node, std::string_view name) {
  if (!node)
    return std::string();
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view an = a.name();
    const std::size_t colon = an.find(':');
    if (colon != std::string_view::npos)
      an.remove_prefix(colon + 1);
    // The attribute's prefix is ignored, so "xsi:schemaLocation" matches "schemaLocation".
    if (an == name)
      return Trim(a.value());
  }
  return std::string();
}

bool HasText(Node node) {
  return node && !IsBlank(NodeText(node));
}

std::optional<Decimal> ParseDecimal(std::string_view text) {
  // The number patterns of the page and the CII document keep 18 significant digits: a value
  // with more could not be shown as the invoice states it.
  constexpr int kMaxSignificantDigits = 18;
  const std::optional<Decimal> value = Decimal::Parse(TrimView(text));
  if (!value || value->SignificantDigits() > kMaxSignificantDigits)
    return std::nullopt;
  return value;
}

Decimal ParseNum(std::string_view text) {
  // A malformed number and a written "0" both give 0 here.
  return ParseDecimal(text).value_or(Decimal());
}

Date ParseDate(std::string_view text) {
  const std::string_view t = TrimView(text);
  auto number = [&](std::size_t pos, std::size_t len, int& out) {
    out = 0;
    for (std::size_t k = pos; k < pos + len; ++k) {
      if (t[k] < '0' || t[k] > '9')
        return false;
      out = out * 10 + (t[k] - '0');
    }
    return true;
  };
  int y, m, d;
  // The compact form: "20240315" gives y=2024, m=3, d=15.
  if (t.size() == 8) {
    if (!number(0, 4, y) || !number(4, 2, m) || !number(6, 2, d))
      return Date();
    return Date::FromYmd(y, m, d);
  }
  // The size check comes first in the short-circuit, so number() never reads past the end.
  if (t.size() < 10 || t[4] != '-' || t[7] != '-' || !number(0, 4, y) || !number(5, 2, m) ||
      !number(8, 2, d))
    return Date();
  // xsd:date may carry a time zone: "Z" or "+hh:mm" / "-hh:mm"; a date and time
  // ("2024-03-15T10:00:00+01:00") gives its date.
  std::string_view zone = t.substr(10);
  // With a time part, the rest is only checked for allowed characters, so
  // "2024-03-15T10:00:00+01:00" gives 2024-03-15.
  if (!zone.empty() && zone[0] == 'T')
    return zone.find_first_not_of("T0123456789:.+-Z") == std::string_view::npos
               ? Date::FromYmd(y, m, d)
               : Date();
  int hh, mm;
  // For "2024-03-15+01:00", number(11,2) reads "01" and number(14,2) reads "00"; hours above 14 or
  // minutes above 59 are refused.
  const bool zoneOk = zone.empty() || zone == "Z" ||
                      (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
                       number(11, 2, hh) && number(14, 2, mm) && hh <= 14 && mm < 60);
  return zoneOk ? Date::FromYmd(y, m, d) : Date();
}

Date CiiDate(Node node) {
  if (!node)
    return Date();
  if (Node dts = FindChild(node, "DateTimeString"))
    return ParseDate(NodeText(dts));
  if (Node ds = FindChild(node, "DateString"))
    return ParseDate(NodeText(ds));
  return ParseDate(NodeText(node));
}

std::optional<Decimal> ReadNumber(Node node, NumberKind kind, std::string_view field) {
  // A missing or blank node gives nullopt without an error.
  if (!HasText(node))
    return std::nullopt;
  const std::string text = Trim(NodeText(node));
  std::optional<Decimal> value = ParseDecimal(text);
  if (!value) {
    // Indexed by the NumberKind value, so this order must follow the enum's order.
    static constexpr const char* kWhat[] = {"Ungültiger Betrag", "Ungültiger Preis",
                                            "Ungültige Menge", "Ungültiger Prozentsatz"};
    throw Error(
        fmt::format("{} in {}: {}", kWhat[static_cast<int>(kind)], field, Utf16Left(text, 60)));
  }
  return value;
}

namespace {

Date CheckedDate(std::string_view text, std::string_view field) {
  // Blank text gives the empty date rather than an error, matching ReadNumber.
  if (IsBlank(text))
    return Date();
  const Date date = ParseDate(text);
  if (!date)
    throw Error(fmt::format("Ungültiges Datum in {}: {}", field, Utf16Left(Trim(text), 60)));
  return date;
}

} // namespace

Date ReadDate(Node node, std::string_view field) {
  return node ? CheckedDate(NodeText(node), field) : Date();
}

Date ReadCiiDate(Node node, std::string_view field) {
  if (!node)
    return Date();
  if (Node dts = FindChild(node, "DateTimeString"))
    return CheckedDate(NodeText(dts), field);
  if (Node ds = FindChild(node, "DateString"))
    return CheckedDate(NodeText(ds), field);
  return CheckedDate(NodeText(node), field);
}

} // namespace fakturon::xml
