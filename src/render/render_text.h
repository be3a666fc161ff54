#pragma once
// Plain text helpers of the invoice rendering: German number and date formats for the reader
// of the page, joining and grouping of values, and the names of embedded files.

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/date.h"
#include "base/decimal.h"
#include "model/invoice.h"

namespace fakturon {

// The one minus sign of page text, in amounts, quantities, prices, totals and sub-lines alike:
// the en dash, as German typesetting uses it for minus where the font has no minus sign (code
// page 1252 has none). It is as wide as a digit.
inline constexpr std::string_view kMinusSign = "–";

// German number formats ("," decimal separator, "." grouping), negative numbers with
// kMinusSign. Amounts are rounded half away from zero to cents; prices, quantities and
// percentages show every decimal they have (zeros at the end dropped) and are never rounded.
std::string FmtAmount(const Decimal& x);  // "#,##0.00": 1.234,50
std::string FmtQty(const Decimal& x);     // 2,5 and 1.000 and 0,000125
std::string FmtPrice(const Decimal& x);   // at least two decimals: 12,50 and 0,061232374
std::string FmtPercent(const Decimal& x); // and " %": 19 % and 2,125 %
// FmtAmount, a blank and the currency code: 1.234,50 EUR.
std::string FmtMoney(const Decimal& x, std::string_view currency);
// "dd.mm.yyyy", or empty when the date is not given.
std::string FmtDate(Date d);
// A byte count for a reader: "1023 Byte", or whole kilobytes with grouping ("1.536 KB").
std::string FmtFileSize(std::size_t bytes);

// The parts that are not blank, trimmed, joined with sep.
std::string JoinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view sep);
std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view sep);
// Every run of blanks, tabs and line breaks as one blank, trimmed: a one-line label from text
// that the XML wrapped for its own layout.
std::string CollapseBlanks(std::string_view s);
// prefix + value, or empty when the value is empty.
std::string Prefixed(std::string_view prefix, std::string_view value);
// Post code and city separated by a blank, trimmed.
std::string ZipCity(const TXAddress& a);
// A note without its leading subject code ("#AAI#Text" gives "Text").
std::string StripNoteCode(std::string_view s);
// Blanks removed, then a blank after every fourth character (not at the end).
std::string GroupIban(std::string_view s);

// Length of page text in characters (code points).
std::size_t CharCount(std::string_view s);
// The first n characters (code points) of s.
std::string LeftChars(std::string_view s, std::size_t n);
// The last n characters of s (all of s when it is shorter).
std::string RightChars(std::string_view s, std::size_t n);

// Longest name of an embedded file, in UTF-16 code units.
inline constexpr std::size_t kAttachmentNameMaxLength = 120;

// A file name that can be embedded and saved safely: control and bidirectional formatting
// characters removed, "/" and "\" replaced by "_", surrounding blanks trimmed, a name that is
// then empty or only dots (".", "..") replaced by "Anhang", and at most kAttachmentNameMaxLength
// code units with the extension kept.
std::string SafeAttachmentName(std::string_view name);

// The names given to embedded files so far, compared without letter case (also beyond ASCII:
// "Ü" and "ü" are the same). The two names of the invoice data, "factur-x.xml" and
// "xrechnung.xml", are always taken.
class AttachmentNames {
public:
  AttachmentNames();
  bool Taken(std::string_view name) const;
  void Add(std::string_view name);
  // The number to try first for "base (n).ext": every smaller one is taken already.
  int& NextNumber(std::string_view base, std::string_view ext);

private:
  std::unordered_set<std::string> FKeys;
  std::unordered_map<std::string, int> FNext;
};

// The name under which an embedded file is stored: SafeAttachmentName(name) itself, or
// "base (n).ext" with the smallest n >= 2 that is not taken (the base shortened so that the
// name stays within kAttachmentNameMaxLength). The result is added to used.
std::string UniqueAttachmentName(const std::string& name, AttachmentNames& used);

} // namespace fakturon
