#pragma once
// The settings of the desktop program, kept in Fakturon.ini in the user's configuration folder
// ($XDG_CONFIG_HOME/Fakturon, else ~/.config/Fakturon). Read once when first needed, written
// after a confirmed settings dialog and after every batch.

#include <string>
#include <string_view>

#include "base/defaults.h"

namespace fakturon {

class IniFile;

// Skin of the user interface, in the order the settings dialog lists them.
enum class TAppSkin { Light, Dark, DarkBlue, DarkOrange };

// Where the PDFs go: beside their XML file or into the fixed folder OutputDir.
enum class TOutputMode { BesideSource, FixedFolder };

// Stored names "Hell", "Dunkel", "Dunkel-Blau", "Dunkel-Orange".
std::string SkinName(TAppSkin skin);
// Trimmed, ASCII letter case ignored; TAppSkin::Light when no name matches.
TAppSkin SkinFromName(std::string_view name);
// Display names of the settings dialog, e.g. "Dunkel – grüne Akzente".
std::string SkinCaption(TAppSkin skin);

class TConfig {
public:
  // Uses the settings file of the current user (ConfigFileName()).
  TConfig();
  // Uses the given settings file; for tests and special set-ups.
  explicit TConfig(std::string fileName);

  const std::string& FileName() const { return FFileName; }

  // Fills every field from the file; a missing file or missing keys give the defaults. A file
  // in Windows-1252 (not UTF-8) is read in that code page. An unreadable file, or one that is
  // neither UTF-8 nor Windows-1252, throws Error and leaves the fields unchanged.
  void Load();
  // Every field to its default, as if the file were missing.
  void ResetToDefaults();
  // Writes every field, keeping the sections and keys of the file that are not ours, in UTF-8
  // (a file in Windows-1252 is converted). Throws FileWriteError when the file cannot be
  // written; the previous file then stays intact. A file that cannot be read or decoded is
  // never replaced: Error.
  void Save() const;
  // Saves after a batch, to keep LastDir: as Save, but a file in Windows-1252 stays as it is
  // until the user saves the settings, and a file that could not be read or decoded (reported
  // when it was loaded) is left alone without a word.
  void SaveLastFolder() const;

private:
  void Assign(const IniFile& ini);
  void Write(IniFile ini) const;

  std::string FFileName;

public:
  TAppSkin Skin = TAppSkin::Dark;
  std::string Pattern = kDefaultPattern;
  TOutputMode OutputMode = TOutputMode::BesideSource;
  std::string OutputDir; // kept also while OutputMode is TOutputMode::BesideSource; may be relative
  // OutputDir as an absolute path: a relative one is resolved against the settings file's
  // folder.
  std::string OutputFolder() const;
  bool Overwrite = false;
  bool OpenAfter = false; // open the PDF after a batch of one successful file
  bool EmbedOriginal = true;
  bool PartialAsInvoice = false;
  std::string FontName = kDefaultFontName;
  bool CompactPdf = false;           // fonts embedded as subsets: smaller PDF files
  bool GiroCode = false;             // the GiroCode for a SEPA credit transfer on the invoice page
  bool CheckReportInPdf = true;      // the check's verdict and findings on the page
  bool RefuseRuleViolations = false; // convert only invoices the check accepts
  std::string LastDir;               // start folder of the file dialog
};

// Full path of the current user's settings file.
std::string ConfigFileName();

// The process-wide settings; the first call creates and loads them (and may throw Error when
// the file cannot be read: the object then keeps its empty values).
TConfig& Config();

namespace testing {
// Replaces the process-wide settings by a fresh object for the given file, loaded from it.
void ResetConfig(const std::string& fileName);
} // namespace testing

} // namespace fakturon
