/*
 * Turns an invoice into a file base name by expanding a pattern's placeholders. ExpandPattern
 * cleans each value before substituting it, then cleans the whole result again. It collapses
 * spaces, strips junk at the ends and caps the length at 180 UTF-16 units and then by bytes.
 * TargetBaseName falls back to seller and number when the expansion comes out empty.
 * PatternPreview shows the result for sample data, and UnknownPlaceholder reports a brace token
 * outside the list. UniqueTargetPath numbers a name until it is free.
 */
#include "convert/naming.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/defaults.h"
#include "base/files.h"
#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {
namespace {

// These become "-" in SanitizeFileName; control characters and whitespace become spaces instead.
bool IsForbidden(char32_t c) {
  switch (c) {
  case U'"':
  case U'*':
  case U'/':
  case U':':
  case U'<':
  case U'>':
  case U'?':
  case U'\\':
  case U'|':
    return true;
  default:
    return false;
  }
}

// Replaces every occurrence of the placeholder, letter case ignored (umlauts included).
std::u32string ReplacePlaceholder(const std::u32string& text, const std::u32string& placeholder,
                                  const std::u32string& value) {
  // Matching runs on upper-cased copies while the output is copied from the original text.
  // Positions line up because the folding maps one code point to one code point. Example:
  // "{nummer}" is found through the key "{NUMMER}".
  std::u32string folded = text, key = placeholder;
  for (char32_t& c : folded)
    c = UnicodeUpper(c);
  for (char32_t& c : key)
    c = UnicodeUpper(c);
  std::u32string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = folded.find(key, pos);
    if (hit == std::u32string::npos)
      break;
    // pos moves past the key, so an inserted value is never searched again by this call.
    out.append(text, pos, hit - pos);
    out += value;
    pos = hit + key.size();
  }
  out.append(text, pos, std::u32string::npos);
  return out;
}

// File names are limited to 255 bytes on the usual file systems: the base name leaves room for
// a number " (99999)" and the longest extension written beside it, ".cii.xml".
constexpr std::size_t kMaxBaseNameBytes = 255 - 8 - 8;

std::string CapBaseName(std::string name) {
  // A cut may leave a space at the end, which would sit before a number such as " (2)".
  name = Utf8LeftBytes(name, kMaxBaseNameBytes);
  while (!name.empty() && name.back() == ' ')
    name.pop_back();
  return name;
}

bool IsEdgeJunk(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '_';
}

} // namespace

std::string SanitizeFileName(const std::string& s) {
  std::u32string out;
  bool lastFromWhitespace = false;
  for (char32_t c : DecodeUtf8(s)) {
    // Whitespace and control characters count as one run: "A\t\n B" becomes "A B".
    if (c <= 32) {
      if (!lastFromWhitespace)
        out.push_back(U' ');
      lastFromWhitespace = true;
      continue;
    }
    // Example: "RE/2026:1" becomes "RE-2026-1".
    out.push_back(IsForbidden(c) ? U'-' : c);
    lastFromWhitespace = false;
  }
  return Trim(EncodeUtf8(out));
}

std::string ShortenName(const std::string& s) {
  std::string r = Trim(s);
  // Limits the length to 60 UTF-16 units; Trim runs again because the cut may end on a space.
  if (Utf16Length(r) > 60)
    r = Trim(Utf16Left(r, 60));
  return r;
}

// The placeholders a pattern may hold.
constexpr std::string_view kPlaceholders[] = {"{Lieferant}", "{Nummer}", "{Art}",   "{Kaeufer}",
                                              "{Käufer}",    "{Datei}",  "{Datum}", "{Jahr}",
                                              "{Monat}",     "{Betrag}"};

// The pattern to expand: a blank one is the default.
std::string EffectivePattern(const std::string& pattern) {
  return IsBlank(pattern) ? std::string(kDefaultPattern) : pattern;
}

std::string ExpandPattern(const std::string& pattern, const std::string& seller,
                          const std::string& number, const std::string& docType,
                          const std::string& buyer, const std::string& sourceFile, Date issueDate,
                          const Decimal& amount, const std::string& currency) {
  // Without an issue date, {Datum}, {Jahr} and {Monat} are empty. With one, "2026-12-09" gives
  // Jahr "2026" and Monat "12".
  const std::string dateText = issueDate ? issueDate.FormatIso() : std::string();
  const std::string shortBuyer = ShortenName(buyer);
  const std::pair<const char*, std::string> replacements[] = {
      {"{Lieferant}", ShortenName(seller)},
      {"{Nummer}", number},
      {"{Art}", docType},
      {"{Kaeufer}", shortBuyer},
      {"{Käufer}", shortBuyer},
      {"{Datei}", WithoutExtension(FileNameOf(sourceFile))},
      {"{Datum}", dateText},
      {"{Jahr}", issueDate ? dateText.substr(0, 4) : std::string()},
      {"{Monat}", issueDate ? dateText.substr(5, 2) : std::string()},
      {"{Betrag}", FormatGermanNumber(amount, 2, 2, false) + " " + currency},
  };
  std::u32string text = DecodeUtf8(pattern);
  for (const auto& [placeholder, value] : replacements)
    text = ReplacePlaceholder(text, DecodeUtf8(placeholder), DecodeUtf8(SanitizeFileName(value)));

  // A second pass catches forbidden characters written in the pattern itself. The steps below
  // remove what empty values leave behind. Example: "{Nummer} - {Datum}" without a date gives
  // "RE-1 - ", which becomes "RE-1".
  std::string r = SanitizeFileName(EncodeUtf8(text));
  while (r.find("  ") != std::string::npos)
    r = ReplaceAll(r, "  ", " ");
  r = Trim(r);
  while (!r.empty() && IsEdgeJunk(r.back()))
    r.pop_back();
  std::size_t lead = 0;
  while (lead < r.size() && IsEdgeJunk(r[lead]))
    ++lead;
  r.erase(0, lead);
  // The length is capped in UTF-16 units first, then CapBaseName caps the bytes.
  if (Utf16Length(r) > 180)
    r = Utf16Left(r, 180);
  return CapBaseName(r);
}

std::string TargetBaseName(const std::string& pattern, const TXInvoice& invoice) {
  std::string base =
      ExpandPattern(EffectivePattern(pattern), invoice.Seller.DisplayName(), invoice.Number,
                    invoice.DocTypeText(), invoice.Buyer.DisplayName(), invoice.SourceFile,
                    invoice.IssueDate, invoice.DuePayable, invoice.DisplayCurrency());
  // The expansion is empty when every placeholder is empty. When seller and number are both empty
  // too, the fallback is "-".
  if (base.empty())
    base = CapBaseName(SanitizeFileName(invoice.Seller.DisplayName() + " - " + invoice.Number));
  return base;
}

std::string PatternPreview(const std::string& pattern) {
  std::string base = ExpandPattern(EffectivePattern(pattern), "Muster Bau GmbH", "RE-2026-0815",
                                   "Rechnung", "Stadt Hollwede", "xrechnung.xml",
                                   Date::FromYmd(2026, 12, 9), Decimal::FromInt(1190), "EUR");
  // The sample data may still give nothing, for example for a pattern of only "/" characters.
  if (base.empty())
    base = "Rechnung";
  return base + ".pdf";
}

std::string UnknownPlaceholder(const std::string& pattern) {
  const std::u32string text = DecodeUtf8(pattern);
  // Each "{" is tried in turn, with the token running to the next "}"; text after the last "{"
  // without a closing brace is not checked.
  for (std::size_t open = text.find(U'{'); open != std::u32string::npos;
       open = text.find(U'{', open + 1)) {
    const std::size_t close = text.find(U'}', open);
    if (close == std::u32string::npos)
      break;
    std::u32string token = text.substr(open, close - open + 1);
    if (token.find(U'{', 1) != std::u32string::npos)
      continue; // "{{Nummer}": the inner brace starts the placeholder
    for (char32_t& c : token)
      c = UnicodeUpper(c);
    const bool known =
        std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders), [&](std::string_view p) {
          std::u32string k = DecodeUtf8(p);
          for (char32_t& c : k)
            c = UnicodeUpper(c);
          return k == token;
        });
    // The token is returned as the user wrote it, letter case kept.
    if (!known)
      return EncodeUtf8(text.substr(open, close - open + 1));
  }
  return std::string();
}

std::string UniqueTargetPath(const std::string& folder, const std::string& baseName, bool overwrite,
                             const std::string& extension) {
  // Anything at the name occupies it: a file, a folder, a link even when it leads nowhere.
  // Overwriting replaces a file (or a link), never a folder or a special file.
  auto occupied = [&](const std::string& path) {
    return overwrite ? DirectoryExists(path) || SpecialFileExists(path) : PathExists(path);
  };
  std::string path = JoinPath(folder, baseName + extension);
  // Numbering starts at 2: "Name.pdf", "Name (2).pdf", "Name (3).pdf". The path is not reserved,
  // so callers handle a file that appears before they write.
  for (int counter = 2; occupied(path); ++counter)
    path = JoinPath(folder, fmt::format("{} ({}){}", baseName, counter, extension));
  return path;
}

} // namespace fakturon
