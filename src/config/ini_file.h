#pragma once
// A small in-memory INI file: sections in square brackets, one key=value pair per line.
// Section and key names are matched without regard to ASCII letter case; sections, keys and
// comment lines that nobody asks for are kept in their order, so that writing the file back
// loses nothing a user added by hand.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fakturon {

// The encoding an INI text was found in.
enum class IniEncoding {
  Utf8,        // also plain ASCII; with or without byte order mark
  Utf16,       // little-endian, with byte order mark
  Windows1252, // not valid UTF-8, but valid in the code page older editors save in
  Undecodable, // neither: read with U+FFFD in place of what cannot be decoded
};

class IniFile {
public:
  // Parses INI text. A UTF-8 byte order mark is skipped, a UTF-16LE one decoded; text without
  // a byte order mark that is not valid UTF-8 is read as Windows-1252. Text that none of them
  // decodes (bytes the code page leaves undefined, NUL characters, broken UTF-8 or UTF-16 after
  // a byte order mark) is read with U+FFFD in place of what cannot be decoded and marked
  // Undecodable. Lines end in LF or CR LF; blanks around names and values go.
  static IniFile FromText(std::string_view text);
  // The file's contents; a missing file gives an empty INI. An unreadable file throws Error.
  static IniFile Load(const std::string& path);

  // UTF-8 with byte order mark, CR LF line ends, an empty line after each section.
  std::string ToText() const;

  // The value of the first key of that name in the first section of that name.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& def) const;
  // Any integer other than 0 is true; a value that is not an integer gives def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Replaces the value or appends the key (and the section) at the end. Line breaks in the
  // value become blanks, so a value can never break the file's structure; invalid UTF-8
  // becomes U+FFFD, so that the file written stays UTF-8.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  std::vector<std::string> SectionNames() const;

  // What the text read was in; Utf8 for an INI that was not read from text.
  IniEncoding Encoding() const { return FEncoding; }

private:
  struct Line {
    std::string key; // empty for a comment or any other line kept as it was
    std::string value;
    std::string raw;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* FindSection(std::string_view name) const;
  Section& SectionFor(std::string_view name);

  std::vector<std::string> FPreamble; // lines before the first section
  std::vector<Section> FSections;
  std::unordered_map<std::string, std::size_t> FIndex; // ASCII lower-case name -> section
  IniEncoding FEncoding = IniEncoding::Utf8;
};

// Parses an integer as the 1/0 Boolean values are read: optional sign, decimal digits or
// hexadecimal after "$" or "0x", blanks around it allowed; nullopt for anything else,
// including values outside 32 bits.
std::optional<long> ParseIniInteger(std::string_view s);

} // namespace fakturon
