#include "render/render_text.h"

#include <fmt/format.h>

#include "base/number_format.h"
#include "base/text.h"

namespace fakturon {

std::string FmtAmount(double x) {
  return FormatGermanNumber(x, 2, 2, true);
}
std::string FmtQty(double x) {
  return FormatGermanNumber(x, 0, 4, true);
}
std::string FmtPrice(double x) {
  return FormatGermanNumber(x, 2, 4, true);
}
std::string FmtPercent(double x) {
  return FormatGermanNumber(x, 0, 2, false) + " %";
}

std::string FmtMoney(double x, std::string_view currency) {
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

std::string UniqueAttachmentName(const std::string& name, std::vector<std::string>& used) {
  const std::size_t dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  auto taken = [&](const std::string& candidate) {
    // Both names of the invoice XML stay reserved: a reader that looks for either must never
    // find a supporting document under it.
    if (EqualsNoCase(candidate, "factur-x.xml") || EqualsNoCase(candidate, "xrechnung.xml"))
      return true;
    for (const std::string& u : used)
      if (EqualsNoCase(candidate, u))
        return true;
    return false;
  };
  std::string result = name;
  for (int n = 2; taken(result); ++n)
    result = fmt::format("{} ({}){}", base, n, ext);
  used.push_back(AsciiLower(result));
  return result;
}

} // namespace fakturon
