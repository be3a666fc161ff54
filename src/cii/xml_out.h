#pragma once
// A forward-only XML text emitter and the lexical forms of the values in a CII document.
// Nothing here knows about invoices.

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"

namespace fakturon {

// Writes elements as text into one growing UTF-8 buffer: one element per line, two spaces
// of indentation per nesting level, line feed line ends. Tags are written as given (prefix
// included); attribute text is passed complete and already escaped, e.g. schemeID="VA".
// Elements with content are scopes: the end tag is written when the scope ends.
class TXmlOut {
public:
  // One open element; its end tag is written when the object ends, so elements always nest.
  // Moving hands the element on to another object.
  class [[nodiscard]] TElement {
  public:
    TElement(TElement&& other) noexcept
        : FOut(std::exchange(other.FOut, nullptr)), FLevel(other.FLevel), FSerial(other.FSerial) {}
    // Assigning would end one element while another one is already open inside it.
    TElement& operator=(TElement&&) = delete;
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;
    ~TElement() {
      if (FOut)
        FOut->End(FLevel, FSerial);
    }

  private:
    friend class TXmlOut;
    TElement(TXmlOut& out, std::size_t level, std::size_t serial)
        : FOut(&out), FLevel(level), FSerial(serial) {}
    TXmlOut* FOut;
    std::size_t FLevel;  // the element's place in the stack of open elements
    std::size_t FSerial; // which element opened at that place
  };

  // depth: the nesting depth the text starts at (its indentation).
  explicit TXmlOut(int depth = 0) : FDepth(depth) {}
  // Open scopes point to the emitter.
  TXmlOut(const TXmlOut&) = delete;
  TXmlOut& operator=(const TXmlOut&) = delete;

  // The document text written so far. Both rethrow a failure that an ending scope could not
  // report (a lack of memory), so that a document with a missing end tag is never used.
  const std::string& Text() const {
    ThrowIfFailed();
    return FText;
  }
  // The finished document; throws std::logic_error while an element is still open (a scope
  // that ends only after the text was taken would leave its end tag out).
  std::string TakeText();
  void Reserve(std::size_t bytes) { FText.reserve(bytes); }
  int Depth() const { return FDepth; }

  // Opens the element until the returned scope ends.
  [[nodiscard]] TElement Element(std::string_view tag, std::string_view attr = {});
  // Element for the optional groups, which are never written empty: when nothing was written
  // into it by the time its scope ends, the start tag is taken out again.
  [[nodiscard]] TElement OptionalElement(std::string_view tag, std::string_view attr = {});
  // The value is escaped; an empty value still gives the element.
  void Leaf(std::string_view tag, std::string_view value, std::string_view attr = {});
  // Leaf with the trimmed value, nothing when the value is blank.
  void Opt(std::string_view tag, std::string_view value, std::string_view attr = {});
  // Appends s unchanged: no indentation, no line feed.
  void Raw(std::string_view s);

private:
  TElement Open(std::string_view tag, std::string_view attr, bool optional);
  // Ends the element at `level` of the stack and any still open inside it; nothing when that
  // element has already ended. Never throws: a failure is kept for Text and TakeText.
  void End(std::size_t level, std::size_t serial) noexcept;
  void CloseLast();
  void Indent();
  void ThrowIfFailed() const {
    if (FFailure)
      std::rethrow_exception(FFailure);
  }

  std::string FText;
  int FDepth = 0;
  // For each open element: where its start tag begins, where its name begins and how long it
  // is, and where the start tag ends in the text.
  struct TOpenTag {
    std::size_t Start, Name, NameLength, End;
    std::size_t Serial;
    bool Optional;
  };
  std::vector<TOpenTag> FOpen;
  std::size_t FOpened = 0; // elements opened so far, the serial of the next one
  std::exception_ptr FFailure;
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
