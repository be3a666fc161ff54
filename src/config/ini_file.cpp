/*
 * Decodes an INI file's raw bytes into UTF-8 text, noting the encoding found, then splits it into
 * lines held in the preamble or in sections. A line gets a key and value only when it has an '='
 * after a non-empty start and does not begin with ';' or '#'. Sections are found through a
 * lower-case name index into the section vector, so headers that differ only in case, or repeat,
 * merge into one. Reads return the first matching key; writes replace that key's value or append a
 * new line. ToText rebuilds the text from keys, values and the raw lines kept for everything else.
 */
#include "config/ini_file.h"

#include <cstdint>

#include "base/files.h"
#include "base/text.h"

namespace fakturon {
namespace {

struct DecodedText {
  std::string Text;
  IniEncoding Encoding;
};

// NUL counts as invalid here, so text holding NUL is never accepted as UTF-8 and falls through to
// Undecodable.
bool IsValidUtf8(std::string_view s) {
  return FindInvalidUtf8(s) == std::string_view::npos && s.find('\0') == std::string_view::npos;
}

// The byte order marks are checked first, then plain UTF-8, then Windows-1252. A lone "\xE4" is
// invalid UTF-8 and has no NUL, so it is tried as Windows-1252.
DecodedText DecodeIniText(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    const std::string_view body = text.substr(3);
    if (IsValidUtf8(body))
      return {std::string(body), IniEncoding::Utf8};
    return {SanitizeUtf8(body), IniEncoding::Undecodable};
  }
  if (text.size() >= 2 && text.substr(0, 2) == "\xFF\xFE") {
    std::u16string units;
    // An odd byte count marks the text invalid; the loop below then leaves out the last byte,
    // because it needs i + 1 < size.
    bool valid = text.size() % 2 == 0;
    // Little-endian: the bytes 0x41 0x00 give the unit 0x0041.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                            (static_cast<unsigned char>(text[i + 1]) << 8)));
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF))
        valid = false; // NUL or a low surrogate without its high one
      else if (u >= 0xD800 && u <= 0xDBFF) {
        // A high surrogate followed by a low one is a valid pair; skipping the low one keeps it
        // from being flagged as unpaired.
        if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
          ++i;
        else
          valid = false;
      }
    }
    // Even invalid UTF-16 still yields sanitized text; only the encoding marks it Undecodable.
    return {SanitizeUtf8(Utf16ToUtf8(units)),
            valid ? IniEncoding::Utf16 : IniEncoding::Undecodable};
  }
  if (IsValidUtf8(text))
    return {std::string(text), IniEncoding::Utf8};
  if (text.find('\0') == std::string_view::npos)
    if (std::optional<std::string> decoded = Windows1252ToUtf8(text))
      return {std::move(*decoded), IniEncoding::Windows1252};
  return {SanitizeUtf8(text), IniEncoding::Undecodable};
}

// Without this, a value holding a line break would be read back as a separate line, and so as a
// separate key or section.
std::string SingleLine(std::string_view value) {
  std::string out = SanitizeUtf8(value);
  for (char& c : out)
    if (c == '\r' || c == '\n')
      c = ' ';
  return out;
}

} // namespace

std::optional<long> ParseIniInteger(std::string_view s) {
  s = TrimView(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The sign is read before the base prefix, so "-$10" parses while "$-10" does not.
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty())
    return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * base + d;
    // Checking inside the loop keeps long digit strings from overflowing v.
    if (v > 0xFFFFFFFFLL)
      return std::nullopt;
  }
  // Decimal values run from -2147483648 to 2147483647: "2147483648" gives nullopt, "-2147483648"
  // is accepted.
  if (base == 10 && v > (negative ? 0x80000000LL : 0x7FFFFFFFLL))
    return std::nullopt;
  // "$FFFFFFFF" gives 0xFFFFFFFF - 0x100000000 = -1, and "-$FFFFFFFF" gives 1.
  if (base == 16 && v > 0x7FFFFFFFLL)
    v -= 0x100000000LL; // hex digits give the bit pattern
  return static_cast<long>(negative ? -v : v);
}

IniFile IniFile::FromText(std::string_view bytes) {
  IniFile ini;
  DecodedText decoded = DecodeIniText(bytes);
  ini.FEncoding = decoded.Encoding;
  const std::string text = std::move(decoded.Text);
  Section* current = nullptr;
  std::size_t pos = 0;
  // Using <= lets a last line without a newline be read; the empty piece after a final newline is
  // skipped as blank.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty())
      continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      current = &ini.SectionFor(name); // a repeated section continues the first one
      continue;
    }
    const std::size_t eq = line.find('=');
    Line l;
    if (line.front() != ';' && line.front() != '#' && eq != std::string::npos && eq > 0) {
      l.key = Trim(std::string_view(line).substr(0, eq));
      l.value = Trim(std::string_view(line).substr(eq + 1));
    }
    l.raw = line;
    if (current)
      current->lines.push_back(std::move(l));
    else
      ini.FPreamble.push_back(line);
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  // A FIFO or device is refused by ReadFileBytes; a dangling link counts as missing.
  if (!FileExists(path) && !SpecialFileExists(path))
    return IniFile();
  const Bytes data = ReadFileBytes(path);
  return FromText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string IniFile::ToText() const {
  // The output is always UTF-8 with a byte order mark, whatever FEncoding says.
  std::string out = "\xEF\xBB\xBF";
  for (const std::string& line : FPreamble)
    out += line + "\r\n";
  if (!FPreamble.empty())
    out += "\r\n";
  for (const Section& s : FSections) {
    out += "[" + s.name + "]\r\n";
    for (const Line& l : s.lines)
      out += (l.key.empty() ? l.raw : l.key + "=" + l.value) + "\r\n";
    out += "\r\n";
  }
  return out;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto it = FIndex.find(AsciiLower(name));
  return it == FIndex.end() ? nullptr : &FSections[it->second];
}

IniFile::Section& IniFile::SectionFor(std::string_view name) {
  // A new name maps to the index the push_back below fills; an existing name keeps its section and
  // its first spelling.
  const auto [it, added] = FIndex.try_emplace(AsciiLower(name), FSections.size());
  if (added)
    FSections.push_back(Section{std::string(name), {}});
  return FSections[it->second];
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (!l.key.empty() && EqualsNoCase(l.key, key))
        return l.value;
  return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& def) const {
  return Read(section, key).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  const std::optional<std::string> v = Read(section, key);
  if (!v)
    return def;
  const std::optional<long> n = ParseIniInteger(*v);
  // "yes" gives def, "0x0" gives false and "-1" gives true.
  return n ? *n != 0 : def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Section& s = SectionFor(section);
  for (Line& l : s.lines)
    if (!l.key.empty() && EqualsNoCase(l.key, key)) {
      l.value = SingleLine(value);
      return;
    }
  s.lines.push_back(Line{std::string(key), SingleLine(value), {}});
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& s : FSections)
    names.push_back(s.name);
  return names;
}

} // namespace fakturon
