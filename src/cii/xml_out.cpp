/*
 * Builds indented XML in one growing string and escapes text for it. Element and OptionalElement
 * write an open tag, push its offsets onto FOpen and return a TElement scope; ending that scope
 * closes the element and every element opened inside it, and an optional element that got no
 * content is cut out again. Leaf and Opt write a whole element with escaped text. TakeText hands
 * the text over once every element is closed.
 */
#include "cii/xml_out.h"

#include <stdexcept>

#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {
namespace {

// The bytes that XmlEscape replaces or drops; all others (UTF-8 sequences included) are
// copied in runs.
struct EscapeTable {
  // Indexed by byte value; bytes of 0x80 and above, except 0xEF, are never marked and pass through
  // unchanged.
  bool escape[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 32; ++c)
      escape[c] = c != '\t' && c != '\n' && c != '\r';
    escape[static_cast<int>('&')] = escape[static_cast<int>('<')] = true;
    escape[static_cast<int>('>')] = escape[static_cast<int>('"')] = true;
    escape[0xEF] = true; // lead byte of the non-characters U+FFFE and U+FFFF
  }
};
constexpr EscapeTable kEscape;

void AppendEscapedValid(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kEscape.escape[c])
      continue;
    // An 0xEF stays in the current run unless 0xBF and then 0xBE or 0xBF follow; only those two
    // three-byte sequences are dropped.
    if (c == 0xEF) {
      // U+FFFE and U+FFFF are not allowed in XML 1.0 and are dropped like control characters.
      if (i + 2 >= s.size() || static_cast<unsigned char>(s[i + 1]) != 0xBF ||
          (static_cast<unsigned char>(s[i + 2]) & 0xFE) != 0xBE)
        continue;
      out.append(s.data() + run, i - run);
      i += 2;
      run = i + 1;
      continue;
    }
    // Flushes the unchanged bytes before this one and moves run past it, so a control character is
    // dropped simply by never being copied.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      break; // a control character that XML 1.0 does not allow
    }
  }
  out.append(s.data() + run, s.size() - run);
}

bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (char ch : s)
    any |= static_cast<unsigned char>(ch);
  return any < 0x80;
}

constexpr std::string_view kSpaces = "                                                  ";

} // namespace

void AppendXmlEscaped(std::string& out, std::string_view s) {
  // Pure ASCII skips the UTF-8 check; text in which FindInvalidUtf8 finds a bad sequence goes
  // through SanitizeUtf8 before it is escaped.
  if (IsAscii(s) || FindInvalidUtf8(s) == std::string_view::npos) {
    AppendEscapedValid(out, s);
    return;
  }
  AppendEscapedValid(out, SanitizeUtf8(s));
}

std::string XmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  AppendXmlEscaped(out, s);
  return out;
}

void TXmlOut::Indent() {
  // Two spaces per level, for example six at depth 3, and none for a negative depth.
  std::size_t n = FDepth > 0 ? static_cast<std::size_t>(FDepth) * 2 : 0;
  for (; n > kSpaces.size(); n -= kSpaces.size())
    FText += kSpaces;
  FText.append(kSpaces.data(), n);
}

TXmlOut::TElement TXmlOut::Element(std::string_view tag, std::string_view attr) {
  return Open(tag, attr, false);
}

TXmlOut::TElement TXmlOut::OptionalElement(std::string_view tag, std::string_view attr) {
  return Open(tag, attr, true);
}

TXmlOut::TElement TXmlOut::Open(std::string_view tag, std::string_view attr, bool optional) {
  // Start is taken before the indentation, so removing an empty optional element also removes its
  // indentation.
  const std::size_t start = FText.size();
  Indent();
  FText += '<';
  const std::size_t name = FText.size();
  FText += tag;
  if (!attr.empty()) {
    FText += ' ';
    FText += attr;
  }
  FText += ">\n";
  ++FDepth;
  // The serial numbers every opening, so a scope can tell its own element from a later one at the
  // same stack level.
  FOpen.push_back({start, name, tag.size(), FText.size(), FOpened, optional});
  return TElement(*this, FOpen.size() - 1, FOpened++);
}

std::string TXmlOut::TakeText() {
  ThrowIfFailed();
  if (!FOpen.empty())
    throw std::logic_error("XML: text taken while <" +
                           FText.substr(FOpen.back().Name, FOpen.back().NameLength) +
                           "> is still open");
  return std::move(FText);
}

// Runs when a scope ends and may not throw, so only the first failure while closing is kept in
// FFailure; TakeText calls ThrowIfFailed first.
void TXmlOut::End(std::size_t level, std::size_t serial) noexcept {
  // A scope moved out of its block can outlive the scope of an enclosing element, which has
  // then ended this element already.
  if (level >= FOpen.size() || FOpen[level].Serial != serial)
    return;
  try {
    while (FOpen.size() > level)
      CloseLast();
  } catch (...) {
    if (!FFailure)
      FFailure = std::current_exception();
  }
}

void TXmlOut::CloseLast() {
  const TOpenTag open = FOpen.back();
  FOpen.pop_back();
  --FDepth;
  // End still equal to the text size means nothing was written after the open tag, so the element
  // is cut away; an optional parent may then be empty in turn.
  if (open.Optional && open.End == FText.size()) {
    FText.resize(open.Start);
    return;
  }
  Indent();
  FText += "</";
  FText.append(FText, open.Name, open.NameLength);
  FText += ">\n";
}

void TXmlOut::Leaf(std::string_view tag, std::string_view value, std::string_view attr) {
  Indent();
  FText += '<';
  FText += tag;
  if (!attr.empty()) {
    FText += ' ';
    FText += attr;
  }
  FText += '>';
  AppendXmlEscaped(FText, value);
  FText += "</";
  FText += tag;
  FText += ">\n";
}

void TXmlOut::Opt(std::string_view tag, std::string_view value, std::string_view attr) {
  // A value that TrimView leaves empty writes no element at all.
  const std::string_view trimmed = TrimView(value);
  if (!trimmed.empty())
    Leaf(tag, trimmed, attr);
}

void TXmlOut::Raw(std::string_view s) {
  FText += s;
}

std::string CiiAmount(const Decimal& value) {
  return FormatInvariant(value, 2, 2);
}

std::string CiiPrice(const Decimal& value) {
  return FormatInvariant(value.Normalized(), 2, Decimal::kMaxDigits);
}

std::string CiiQuantity(const Decimal& value) {
  return FormatInvariant(value.Normalized(), 0, Decimal::kMaxDigits);
}

std::string CiiPercent(const Decimal& value) {
  return FormatInvariant(value.Normalized(), 2, Decimal::kMaxDigits);
}

std::string CiiDateText(Date date) {
  return date.Format102();
}

std::string SchemeAttr(std::string_view scheme) {
  // An empty scheme gives an empty string, and Leaf adds an attribute only when it is not empty.
  if (scheme.empty())
    return std::string();
  std::string attr = "schemeID=\"";
  AppendXmlEscaped(attr, scheme);
  attr += '"';
  return attr;
}

void WriteDate(TXmlOut& out, std::string_view tag, Date date) {
  auto element = out.Element(tag);
  out.Leaf("udt:DateTimeString", CiiDateText(date), "format=\"102\"");
}

} // namespace fakturon
