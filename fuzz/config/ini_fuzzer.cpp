// Bytes of a would-be settings file through the INI reader and writer: nothing may crash, the
// file written back reads as the same file, and a value written reads back unchanged but for
// the line breaks, outer blanks and invalid UTF-8 that the file cannot hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fakturon::IniFile;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile ini = IniFile::FromText(text);
  (void)ini.ReadBool("Ausgabe", "Ueberschreiben", false);
  (void)fakturon::ParseIniInteger(text);

  // The settings are written back after every batch: a second save must not change the file.
  const std::string saved = ini.ToText();
  if (IniFile::FromText(saved).ToText() != saved)
    std::abort();

  std::string expected(text);
  for (char& c : expected)
    if (c == '\r' || c == '\n')
      c = ' ';
  expected = fakturon::SanitizeUtf8(fakturon::Trim(expected));
  ini.WriteString("Ausgabe", "Ordner", text);
  if (IniFile::FromText(ini.ToText()).Read("Ausgabe", "Ordner") != expected)
    std::abort();
  return 0;
}
