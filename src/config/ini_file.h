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

class IniFile {
public:
  // Parses INI text. A UTF-8 byte order mark is skipped, a UTF-16LE one decoded; invalid
  // UTF-8 becomes U+FFFD. Lines end in LF or CR LF; blanks around names and values go.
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
  // value become blanks, so a value can never break the file's structure.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  std::vector<std::string> SectionNames() const;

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

  std::vector<std::string> preamble_; // lines before the first section
  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> index_; // ASCII lower-case name -> section
};

// Parses an integer as the 1/0 Boolean values are read: optional sign, decimal digits or
// hexadecimal after "$" or "0x", blanks around it allowed; nullopt for anything else,
// including values outside 32 bits.
std::optional<long> ParseIniInteger(std::string_view s);

} // namespace fakturon
