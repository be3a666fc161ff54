#include "render/render_text.h"

#include <fmt/format.h>

#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {

namespace {
// The number with kMinusSign for its sign.
std::string WithMinusSign(std::string number) {
  if (!number.empty() && number[0] == '-')
    number.replace(0, 1, kMinusSign);
  return number;
}
} // namespace

std::string FmtAmount(const Decimal& x) {
  return WithMinusSign(FormatGermanNumber(x, 2, 2, true));
}
std::string FmtQty(const Decimal& x) {
  return WithMinusSign(FormatGermanNumber(x.Normalized(), 0, Decimal::kMaxDigits, true));
}
std::string FmtPrice(const Decimal& x) {
  return WithMinusSign(FormatGermanNumber(x.Normalized(), 2, Decimal::kMaxDigits, true));
}
std::string FmtPercent(const Decimal& x) {
  return WithMinusSign(FormatGermanNumber(x.Normalized(), 0, Decimal::kMaxDigits, false)) + " %";
}

std::string FmtMoney(const Decimal& x, std::string_view currency) {
  std::string r = FmtAmount(x);
  r.push_back(' ');
  r.append(currency);
  return r;
}

std::string FmtDate(Date d) {
  return d.IsSet() ? d.FormatGerman() : std::string();
}

std::string FmtFileSize(std::size_t bytes) {
  if (bytes >= 1024)
    return FormatGermanNumber(static_cast<double>(bytes) / 1024.0, 0, 0, true) + " KB";
  return std::to_string(bytes) + " Byte";
}

namespace {
template <typename Range> std::string JoinTrimmed(const Range& parts, std::string_view sep) {
  std::string r;
  bool first = true;
  for (const auto& p : parts) {
    const std::string_view t = TrimView(p);
    if (t.empty())
      continue;
    if (!first)
      r.append(sep);
    r.append(t);
    first = false;
  }
  return r;
}
} // namespace

std::string JoinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view sep) {
  return JoinTrimmed(parts, sep);
}

std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view sep) {
  return JoinTrimmed(parts, sep);
}

std::string CollapseBlanks(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!r.empty() && r.back() != ' ')
        r.push_back(' ');
    } else {
      r.push_back(c);
    }
  }
  if (!r.empty() && r.back() == ' ')
    r.pop_back();
  return r;
}

std::string Prefixed(std::string_view prefix, std::string_view value) {
  if (value.empty())
    return std::string();
  std::string r(prefix);
  r.append(value);
  return r;
}

std::string ZipCity(const TXAddress& a) {
  return Trim(a.Zip + " " + a.City);
}

std::string StripNoteCode(std::string_view s) {
  const std::u32string u = DecodeUtf8(s);
  if (u.size() > 5 && u[0] == U'#' && u.find(U'#', 1) == 4)
    return Trim(EncodeUtf8(std::u32string_view(u).substr(5)));
  return std::string(s);
}

std::string GroupIban(std::string_view s) {
  std::u32string compact;
  for (char32_t c : DecodeUtf8(s))
    if (c != U' ')
      compact.push_back(c);
  std::u32string r;
  r.reserve(compact.size() + compact.size() / 4);
  for (std::size_t i = 0; i < compact.size(); ++i) {
    if (i > 0 && i % 4 == 0)
      r.push_back(U' ');
    r.push_back(compact[i]);
  }
  return EncodeUtf8(r);
}

std::size_t CharCount(std::string_view s) {
  return DecodeUtf8(s).size();
}

std::string LeftChars(std::string_view s, std::size_t n) {
  const std::u32string u = DecodeUtf8(s);
  return n >= u.size() ? std::string(s) : EncodeUtf8(std::u32string_view(u).substr(0, n));
}

std::string RightChars(std::string_view s, std::size_t n) {
  const std::u32string u = DecodeUtf8(s);
  return n >= u.size() ? std::string(s) : EncodeUtf8(std::u32string_view(u).substr(u.size() - n));
}

namespace {

// Characters that change what a name looks like without being seen: C0 and C1 controls, DEL,
// the bidirectional marks, embeddings, overrides and isolates, and the line and paragraph
// separators. "rtl\u202Eexe.pdf" would otherwise show as "rtlfdp.exe".
bool IsHiddenControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// A longer "extension" is part of the name: a cap must not keep 100 characters after a dot.
constexpr std::size_t kMaxExtensionLength = 20;

// Base and extension (from the last dot on) of a name.
std::pair<std::string, std::string> SplitExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos ||
      Utf16Length(std::string_view(name).substr(dot)) > kMaxExtensionLength)
    return {name, std::string()};
  return {name.substr(0, dot), name.substr(dot)};
}

// base + suffix + ext with the base shortened so that the whole stays within the cap.
std::string CappedName(const std::string& base, std::string_view suffix, const std::string& ext) {
  const std::size_t fixed = Utf16Length(suffix) + Utf16Length(ext);
  const std::size_t room = fixed < kAttachmentNameMaxLength ? kAttachmentNameMaxLength - fixed : 0;
  std::string r = Utf16Left(base, room);
  r.append(suffix);
  r.append(ext);
  return r;
}

} // namespace

std::string SafeAttachmentName(std::string_view name) {
  std::u32string kept;
  for (char32_t c : DecodeUtf8(SanitizeUtf8(name))) {
    if (IsHiddenControl(c))
      continue;
    kept.push_back(c == U'/' || c == U'\\' ? U'_' : c);
  }
  std::string r = Trim(EncodeUtf8(kept));
  if (r.find_first_not_of('.') == std::string::npos)
    return "Anhang";
  if (Utf16Length(r) <= kAttachmentNameMaxLength)
    return r;
  const auto [base, ext] = SplitExtension(r);
  return CappedName(base, "", ext);
}

AttachmentNames::AttachmentNames() {
  // Both names of the invoice data stay reserved: a reader that looks for either must never
  // find a supporting document under it.
  Add("factur-x.xml");
  Add("xrechnung.xml");
}

bool AttachmentNames::Taken(std::string_view name) const {
  return FKeys.count(UnicodeUpper(name)) > 0;
}

void AttachmentNames::Add(std::string_view name) {
  FKeys.insert(UnicodeUpper(name));
}

int& AttachmentNames::NextNumber(std::string_view base, std::string_view ext) {
  std::string key = UnicodeUpper(base);
  key.push_back('\0');
  key += UnicodeUpper(ext);
  return FNext.try_emplace(std::move(key), 2).first->second;
}

std::string UniqueAttachmentName(const std::string& name, AttachmentNames& used) {
  std::string result = SafeAttachmentName(name);
  if (used.Taken(result)) {
    const auto [base, ext] = SplitExtension(result);
    // Numbers below the remembered one are taken: equal names cost one look-up each, not one
    // per earlier copy.
    int& n = used.NextNumber(base, ext);
    for (;; ++n) {
      result = CappedName(base, fmt::format(" ({})", n), ext);
      if (!used.Taken(result))
        break;
    }
    ++n;
  }
  used.Add(result);
  return result;
}

} // namespace fakturon
