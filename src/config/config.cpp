#include "config/config.h"

#include <memory>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "config/ini_file.h"

namespace fakturon {
namespace {

constexpr const char* kSkinNames[] = {"Hell", "Dunkel", "Dunkel-Blau", "Dunkel-Orange"};
constexpr const char* kSkinCaptions[] = {"Hell", "Dunkel – grüne Akzente", "Dunkel – blaue Akzente",
                                         "Dunkel – orange Akzente"};

constexpr const char* kGeneral = "Allgemein";
constexpr const char* kOutput = "Ausgabe";
constexpr const char* kPdf = "PDF";

std::unique_ptr<TConfig> g_config;

} // namespace

// The skin's place in the tables above; an out-of-range value (read from anywhere) is the light
// skin.
std::size_t SkinIndex(TAppSkin skin) {
  const auto i = static_cast<std::size_t>(skin);
  return i < std::size(kSkinNames) ? i : 0;
}

std::string SkinName(TAppSkin skin) {
  return kSkinNames[SkinIndex(skin)];
}

TAppSkin SkinFromName(std::string_view name) {
  const std::string trimmed = Trim(name);
  for (std::size_t i = 0; i < std::size(kSkinNames); ++i)
    if (EqualsNoCase(trimmed, kSkinNames[i]))
      return static_cast<TAppSkin>(i);
  return TAppSkin::Light;
}

std::string SkinCaption(TAppSkin skin) {
  return kSkinCaptions[SkinIndex(skin)];
}

std::string ConfigFileName() {
  return JoinPath(JoinPath(UserConfigFolder(), "Fakturon"), "Fakturon.ini");
}

TConfig::TConfig() : FFileName(ConfigFileName()) {}

TConfig::TConfig(std::string fileName) : FFileName(std::move(fileName)) {}

namespace {

// The file's contents, unless they cannot be decoded: such a file is neither used nor replaced.
IniFile ReadSettings(const std::string& fileName) {
  IniFile ini = IniFile::Load(fileName);
  if (ini.Encoding() == IniEncoding::Undecodable)
    throw Error(fmt::format("Die Einstellungsdatei {} kann nicht gelesen werden: Sie ist weder in "
                            "UTF-8 noch in Windows-1252 gespeichert. Sie wird nicht verändert; "
                            "bis sie berichtigt oder entfernt ist, gelten die Standardwerte.",
                            fileName));
  return ini;
}

} // namespace

void TConfig::Load() {
  Assign(ReadSettings(FFileName));
}

void TConfig::ResetToDefaults() {
  Assign(IniFile());
}

void TConfig::Assign(const IniFile& ini) {
  const TConfig def{std::string()}; // the defaults of the fields
  Skin = SkinFromName(ini.ReadString(kGeneral, "Darstellung", SkinName(def.Skin)));
  LastDir = ini.ReadString(kGeneral, "LetzterOrdner", def.LastDir);

  Pattern = ini.ReadString(kOutput, "Dateiname", def.Pattern);
  if (IsBlank(Pattern))
    Pattern = def.Pattern;
  // Only the exact word selects the fixed folder, as the program has always written it.
  OutputMode = ini.ReadString(kOutput, "Ziel", "Quelle") == "Ordner" ? TOutputMode::FixedFolder
                                                                     : TOutputMode::BesideSource;
  OutputDir = ini.ReadString(kOutput, "Ordner", def.OutputDir);
  Overwrite = ini.ReadBool(kOutput, "Ueberschreiben", def.Overwrite);
  OpenAfter = ini.ReadBool(kOutput, "Oeffnen", def.OpenAfter);
  EmbedOriginal = ini.ReadBool(kOutput, "OriginalEinbetten", def.EmbedOriginal);
  PartialAsInvoice = ini.ReadBool(kOutput, "TeilrechnungAlsRechnung", def.PartialAsInvoice);

  FontName = ini.ReadString(kPdf, "Schrift", def.FontName);
  CompactPdf = ini.ReadBool(kPdf, "Kompakt", def.CompactPdf);
  GiroCode = ini.ReadBool(kPdf, "GiroCode", def.GiroCode);
  CheckReportInPdf = ini.ReadBool(kPdf, "Pruefbericht", def.CheckReportInPdf);
  RefuseRuleViolations =
      ini.ReadBool(kPdf, "RegelverstossNichtUmwandeln", def.RefuseRuleViolations);
}

void TConfig::Save() const {
  CreateDirectories(FolderOf(FFileName)); // a failure shows when the file is written
  Write(ReadSettings(FFileName));
}

void TConfig::SaveLastFolder() const {
  IniFile ini;
  try {
    ini = ReadSettings(FFileName);
  } catch (const Error&) {
    if (FileExists(FFileName))
      return; // reported when it was loaded; it stays as it is
    throw;
  }
  // A file in Windows-1252 becomes UTF-8 only when the user saves the settings.
  if (ini.Encoding() == IniEncoding::Windows1252)
    return;
  CreateDirectories(FolderOf(FFileName));
  Write(std::move(ini));
}

void TConfig::Write(IniFile ini) const {
  ini.WriteString(kGeneral, "Darstellung", SkinName(Skin));
  ini.WriteString(kGeneral, "LetzterOrdner", LastDir);
  ini.WriteString(kOutput, "Dateiname", Pattern);
  ini.WriteString(kOutput, "Ziel", OutputMode == TOutputMode::FixedFolder ? "Ordner" : "Quelle");
  ini.WriteString(kOutput, "Ordner", OutputDir);
  ini.WriteBool(kOutput, "Ueberschreiben", Overwrite);
  ini.WriteBool(kOutput, "Oeffnen", OpenAfter);
  ini.WriteBool(kOutput, "OriginalEinbetten", EmbedOriginal);
  ini.WriteBool(kOutput, "TeilrechnungAlsRechnung", PartialAsInvoice);
  ini.WriteString(kPdf, "Schrift", FontName);
  ini.WriteBool(kPdf, "Kompakt", CompactPdf);
  ini.WriteBool(kPdf, "GiroCode", GiroCode);
  ini.WriteBool(kPdf, "Pruefbericht", CheckReportInPdf);
  ini.WriteBool(kPdf, "RegelverstossNichtUmwandeln", RefuseRuleViolations);

  const std::string text = ini.ToText();
  // A settings file that is a symbolic link stays one: the file it points to is written.
  WriteFileAtomic(LinkTarget(FFileName), text.data(), text.size());
}

std::string TConfig::OutputFolder() const {
  if (OutputDir.empty() || OutputDir.front() == '/')
    return OutputDir;
  // A relative folder is taken from where the settings live, never from wherever the program
  // happens to be started.
  return AbsolutePath(JoinPath(FolderOf(FFileName), OutputDir));
}

TConfig& Config() {
  if (!g_config) {
    g_config = std::make_unique<TConfig>();
    g_config->Load();
  }
  return *g_config;
}

namespace testing {
void ResetConfig(const std::string& fileName) {
  g_config = std::make_unique<TConfig>(fileName);
  g_config->Load();
}
} // namespace testing

} // namespace fakturon
