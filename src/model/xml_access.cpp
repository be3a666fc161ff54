#include "model/xml_access.h"

#include <charconv>
#include <cmath>

#include "base/text.h"

namespace fakturon::xml {

std::string_view LocalName(Node node) {
  std::string_view name = node.name();
  const std::size_t colon = name.find(':');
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
  if (type == pugi::node_pcdata || type == pugi::node_cdata)
    return node.value();
  // Walk the subtree without recursion: documents may nest very deeply.
  std::string text;
  Node cur = node.first_child();
  while (cur) {
    const auto t = cur.type();
    if (t == pugi::node_pcdata || t == pugi::node_cdata)
      text += cur.value();
    if (Node child = cur.first_child()) {
      cur = child;
      continue;
    }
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
    if (an == name)
      return Trim(a.value());
  }
  return std::string();
}

bool HasText(Node node) {
  return node && !IsBlank(NodeText(node));
}

double ParseNum(std::string_view text) {
  std::string_view t = TrimView(text);
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-'))
    ++i;
  std::size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9')
    ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9')
      ++i, ++digits;
  }
  if (digits == 0)
    return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-'))
      ++i;
    std::size_t expDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
      ++i, ++expDigits;
    if (expDigits == 0)
      return 0;
  }
  if (i != n)
    return 0;
  std::string_view num = t;
  if (num[0] == '+')
    num.remove_prefix(1);
  double value = 0;
  const auto res = std::from_chars(num.data(), num.data() + num.size(), value);
  if (res.ec != std::errc() || res.ptr != num.data() + num.size() || !std::isfinite(value))
    return 0;
  return value;
}

Date ParseDate(std::string_view text) {
  std::u32string t = DecodeUtf8(TrimView(text));
  if (t.size() < 10)
    t = t.substr(0, 8);
  else
    t = t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  if (t.size() != 8)
    return Date();
  auto number = [&](std::size_t pos, std::size_t len, int& out) {
    out = 0;
    for (std::size_t k = pos; k < pos + len; ++k) {
      if (t[k] < U'0' || t[k] > U'9')
        return false;
      out = out * 10 + static_cast<int>(t[k] - U'0');
    }
    return true;
  };
  int y, m, d;
  if (!number(0, 4, y) || !number(4, 2, m) || !number(6, 2, d))
    return Date();
  return Date::FromYmd(y, m, d);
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

} // namespace fakturon::xml
