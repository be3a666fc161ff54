#pragma once
// A forward-only XML text emitter and the lexical forms of the values in a CII document.
// Nothing here knows about invoices.

#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"

namespace fakturon {

// Writes elements as text into one growing UTF-8 buffer: one element per line, two spaces
// of indentation per nesting level, line feed line ends. Tags are written as given (prefix
// included); attribute text is passed complete and already escaped, e.g. schemeID="VA".
class TXmlOut {
public:
  // depth: the nesting depth the text starts at (its indentation).
  explicit TXmlOut(int depth = 0) : FDepth(depth) {}

  // The document text written so far.
  const std::string& Text() const { return FText; }
  std::string TakeText() { return std::move(FText); }
  void Reserve(std::size_t bytes) { FText.reserve(bytes); }
  int Depth() const { return FDepth; }

  void Open(std::string_view tag, std::string_view attr = {});
  // Closes the element last opened; throws std::logic_error when that is not `tag`.
  void Close(std::string_view tag);
  // Close, but an element that got no content since its Open is taken out again: for the
  // optional groups, which are never written empty.
  void CloseOrDrop(std::string_view tag);
  // The value is escaped; an empty value still gives the element.
  void Leaf(std::string_view tag, std::string_view value, std::string_view attr = {});
  // Leaf with the trimmed value, nothing when the value is blank.
  void Opt(std::string_view tag, std::string_view value, std::string_view attr = {});
  // Appends s unchanged: no indentation, no line feed.
  void Raw(std::string_view s);

private:
  void Indent();

  std::string FText;
  int FDepth = 0;
  // For each open element: where its start tag begins, where its name begins and where the
  // start tag ends in the text.
  struct TOpenTag {
    std::size_t Start, Name, End;
    std::string_view NameIn(const std::string& text) const {
      return std::string_view(text).substr(Name, text.find_first_of(" >", Name) - Name);
    }
  };
  std::vector<TOpenTag> FOpen;
};

// Escapes &, <, > and " for element content and attribute values; drops the characters
// below 32 other than tab, line feed and carriage return. The result is valid UTF-8 even
// for input that is not (invalid sequences become U+FFFD).
std::string XmlEscape(std::string_view s);
// Appends XmlEscape(s) to out without building a temporary.
void AppendXmlEscaped(std::string& out, std::string_view s);

// "0.00": rounded to cents half away from zero (commercial rounding), the rule of the page's
// amounts, so that the page and the XML never disagree.
std::string CiiAmount(const Decimal& value);
// Every decimal the value has, at least two: 12.50, 0.061232374 (zeros at the end beyond the
// second decimal dropped). A price is never rounded, so that price times quantity still gives
// the line amount the invoice states.
std::string CiiPrice(const Decimal& value);
// Every decimal the value has, no point for whole numbers: 3, 1234.56789.
std::string CiiQuantity(const Decimal& value);
// Every decimal the value has, at least two: 19.00, 8.125. A rate is never rounded: 8.125 %
// rounded to 8.13 would no longer give the VAT amounts of the invoice.
std::string CiiPercent(const Decimal& value);
// "yyyymmdd" (format 102); the empty date gives the epoch 18991230.
std::string CiiDateText(Date date);
// schemeID="<escaped code>", or empty text for an empty code.
std::string SchemeAttr(std::string_view scheme);
// <tag><udt:DateTimeString format="102">yyyymmdd</udt:DateTimeString></tag>
void WriteDate(TXmlOut& out, std::string_view tag, Date date);

} // namespace fakturon
