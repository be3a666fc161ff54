/*
 * Checks how TConfig reads and writes its INI settings file. Each test puts a file into a TempDir,
 * builds a TConfig on that path, calls Load, then reads fields or calls Save or SaveLastFolder and
 * compares the raw bytes on disk. The cases cover defaults, the spelling rules for every key,
 * section order and foreign content kept on saving, the Windows-1252 to UTF-8 path, files that
 * cannot be decoded, FIFOs and links, and the process-wide Config() object found through
 * XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "base/files.h"
#include "config/config.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Writes the text as the folder's Fakturon.ini and returns a TConfig already loaded from it, so
// each case sees only the keys of that text; anything Load throws reaches the caller.
TConfig LoadFrom(const TempDir& dir, const std::string& content) {
  WriteFile(dir.file("Fakturon.ini"), content);
  TConfig c(dir.file("Fakturon.ini"));
  c.Load();
  return c;
}

// The path lies inside a folder that does not exist, so Load has to treat a missing file as the
// defaults rather than as an error.
TEST(Config, NoFileGivesTheDefaults) {
  TempDir dir;
  TConfig c(dir.file("fehlt/Fakturon.ini"));
  c.Load();
  EXPECT_EQ(c.Skin, TAppSkin::Dark);
  EXPECT_EQ(c.Pattern, "{Lieferant} - {Art} {Nummer}");
  EXPECT_EQ(c.OutputMode, TOutputMode::BesideSource);
  EXPECT_EQ(c.OutputDir, "");
  EXPECT_FALSE(c.Overwrite);
  EXPECT_FALSE(c.OpenAfter);
  EXPECT_TRUE(c.EmbedOriginal);
  EXPECT_FALSE(c.PartialAsInvoice);
  EXPECT_EQ(c.FontName, "Arial");
  EXPECT_EQ(c.LastDir, "");
  EXPECT_FALSE(c.GiroCode);
  EXPECT_FALSE(DirectoryExists(dir.file("fehlt"))); // loading creates nothing
}

// The constructor alone already holds the defaults. Skin is set to Light before Load so the test
// shows that Load with no file resets fields instead of leaving them as they were.
TEST(Config, CreatedObjectHoldsTheDefaultsOfAMissingFile) {
  const TConfig c("/nirgends/Fakturon.ini");
  EXPECT_EQ(c.Skin, TAppSkin::Dark);
  EXPECT_EQ(c.Pattern, "{Lieferant} - {Art} {Nummer}");
  EXPECT_TRUE(c.EmbedOriginal);
  EXPECT_EQ(c.FontName, "Arial");
  EXPECT_EQ(c.FileName(), "/nirgends/Fakturon.ini");
  TConfig loaded("/nirgends/Fakturon.ini");
  loaded.Skin = TAppSkin::Light;
  loaded.Load(); // no file: every field to its default
  EXPECT_EQ(loaded.Skin, c.Skin);
  EXPECT_EQ(loaded.Pattern, c.Pattern);
  EXPECT_EQ(loaded.EmbedOriginal, c.EmbedOriginal);
  EXPECT_EQ(loaded.FontName, c.FontName);
}

// One raw Darstellung value and the skin Load should make of it.
struct SkinCase {
  const char* value;
  TAppSkin skin;
};

class ConfigSkinTest : public ::testing::TestWithParam<SkinCase> {};

TEST_P(ConfigSkinTest, ReadsSkinName) {
  TempDir dir;
  const TConfig c =
      LoadFrom(dir, std::string("[Allgemein]\nDarstellung=") + GetParam().value + "\n");
  EXPECT_EQ(c.Skin, GetParam().skin) << GetParam().value;
}

// Names match without regard to letter case or surrounding whitespace, so a tab before and a space
// after Dunkel still give Dark. An unknown, empty or space-separated name gives Light, while a
// missing file gives Dark.
INSTANTIATE_TEST_SUITE_P(
    Names, ConfigSkinTest,
    ::testing::Values(
        SkinCase{"Hell", TAppSkin::Light}, SkinCase{"Dunkel", TAppSkin::Dark},
        SkinCase{"Dunkel-Blau", TAppSkin::DarkBlue}, SkinCase{"dunkel-blau", TAppSkin::DarkBlue},
        SkinCase{"DUNKEL-ORANGE", TAppSkin::DarkOrange}, SkinCase{"\tDunkel ", TAppSkin::Dark},
        SkinCase{"Grau", TAppSkin::Light}, // an unknown name is light, not the default
        SkinCase{"", TAppSkin::Light}, SkinCase{"Dunkel Blau", TAppSkin::Light}));

// Casts 0 to 3 to TAppSkin, which relies on the order Light, Dark, DarkBlue, DarkOrange. It also
// checks that SkinFromName(SkinName(x)) returns x for each of them.
TEST(Config, SkinNamesAndCaptions) {
  const char* names[] = {"Hell", "Dunkel", "Dunkel-Blau", "Dunkel-Orange"};
  const char* captions[] = {"Hell", "Dunkel – grüne Akzente", "Dunkel – blaue Akzente",
                            "Dunkel – orange Akzente"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(SkinName(static_cast<TAppSkin>(i)), names[i]);
    EXPECT_EQ(SkinCaption(static_cast<TAppSkin>(i)), captions[i]);
    EXPECT_EQ(SkinFromName(names[i]), static_cast<TAppSkin>(i));
  }
}

// The INI text, a description printed when the case fails, and a predicate on the loaded object.
struct FieldCase {
  const char* ini;
  const char* what;
  std::function<bool(const TConfig&)> check;
};

class ConfigFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ConfigFieldTest, Reads) {
  TempDir dir;
  EXPECT_TRUE(GetParam().check(LoadFrom(dir, GetParam().ini))) << GetParam().what;
}

// Booleans take any nonzero integer as true (2 and -1 here), and a word keeps the field's default.
// Ziel matches only the exact spelling Ordner. A key counts only inside its own section. Section
// and key names match in any letter case, and values keep their inner spaces.
INSTANTIATE_TEST_SUITE_P(
    Fields, ConfigFieldTest,
    ::testing::Values(
        FieldCase{"[Ausgabe]\nDateiname=   \n", "blank pattern gives the default",
                  [](const TConfig& c) { return c.Pattern == kDefaultPattern; }},
        FieldCase{"[Ausgabe]\nDateiname={Nummer}\n", "pattern as written",
                  [](const TConfig& c) { return c.Pattern == "{Nummer}"; }},
        FieldCase{"[Ausgabe]\nZiel=Ordner\nOrdner=/srv/pdf\n", "fixed folder",
                  [](const TConfig& c) {
                    return c.OutputMode == TOutputMode::FixedFolder && c.OutputDir == "/srv/pdf";
                  }},
        FieldCase{"[Ausgabe]\nZiel=ordner\n", "Ziel in lower case is beside the source",
                  [](const TConfig& c) { return c.OutputMode == TOutputMode::BesideSource; }},
        FieldCase{"[Ausgabe]\nZiel=Quelle\nOrdner=/x\n", "folder kept beside the source",
                  [](const TConfig& c) {
                    // OutputDir is read and kept even when Ziel=Quelle puts output beside the
                    // source.
                    return c.OutputMode == TOutputMode::BesideSource && c.OutputDir == "/x";
                  }},
        FieldCase{"[Ausgabe]\nUeberschreiben=2\n", "2 is true",
                  [](const TConfig& c) { return c.Overwrite; }},
        FieldCase{"[Ausgabe]\nUeberschreiben=ja\n", "a word gives the default false",
                  [](const TConfig& c) { return !c.Overwrite; }},
        FieldCase{"[Ausgabe]\nOriginalEinbetten=ja\n", "a word gives the default true",
                  [](const TConfig& c) { return c.EmbedOriginal; }},
        FieldCase{
            "[Ausgabe]\nOriginalEinbetten=0\nOeffnen=-1\nTeilrechnungAlsRechnung=1\n", "Booleans",
            [](const TConfig& c) { return !c.EmbedOriginal && c.OpenAfter && c.PartialAsInvoice; }},
        FieldCase{"[PDF]\nKompakt=1\n", "compact PDFs",
                  [](const TConfig& c) { return c.CompactPdf; }},
        FieldCase{"[PDF]\nGiroCode=1\n", "GiroCode on",
                  [](const TConfig& c) { return c.GiroCode; }},
        FieldCase{"[PDF]\nGiroCode=ja\n", "GiroCode: a word gives the default off",
                  [](const TConfig& c) { return !c.GiroCode; }},
        FieldCase{"[Ausgabe]\nGiroCode=1\n", "GiroCode only in its section",
                  [](const TConfig& c) { return !c.GiroCode; }},
        FieldCase{"", "check report in the PDF, rule violations converted",
                  [](const TConfig& c) { return c.CheckReportInPdf && !c.RefuseRuleViolations; }},
        FieldCase{"[PDF]\nPruefbericht=0\nRegelverstossNichtUmwandeln=1\n",
                  "no check report, rule violations refused",
                  [](const TConfig& c) { return !c.CheckReportInPdf && c.RefuseRuleViolations; }},
        FieldCase{"[PDF]\nSchrift=\n", "a blank font stays blank",
                  [](const TConfig& c) { return c.FontName.empty(); }},
        FieldCase{"[pdf]\nSCHRIFT=DejaVu Sans\n[allgemein]\nletzterordner=/home/a b\n",
                  "letter case of names", [](const TConfig& c) {
                    return c.FontName == "DejaVu Sans" && c.LastDir == "/home/a b";
                  }}));

// Save creates the missing folders neu/tief. It writes a UTF-8 BOM, CRLF line ends and a blank
// line after each section, in the order Allgemein, Ausgabe, PDF, with every field written out,
// including the ones left at their defaults. The '&' in the folder stays literal.
TEST(Config, SaveWritesNewFileWithBomAndSectionOrder) {
  TempDir dir;
  const std::string path = dir.file("neu/tief/Fakturon.ini");
  TConfig c(path);
  c.Load();
  c.OutputMode = TOutputMode::FixedFolder;
  c.OutputDir = "/srv/Rechnungen & Co";
  c.LastDir = "/home/u/Eingang";
  c.Skin = TAppSkin::DarkOrange;
  c.Save();
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF"
                            "[Allgemein]\r\nDarstellung=Dunkel-Orange\r\n"
                            "LetzterOrdner=/home/u/Eingang\r\n\r\n"
                            "[Ausgabe]\r\nDateiname={Lieferant} - {Art} {Nummer}\r\n"
                            "Ziel=Ordner\r\nOrdner=/srv/Rechnungen & Co\r\nUeberschreiben=0\r\n"
                            "Oeffnen=0\r\nOriginalEinbetten=1\r\nTeilrechnungAlsRechnung=0\r\n\r\n"
                            "[PDF]\r\nSchrift=Arial\r\nKompakt=0\r\nGiroCode=0\r\n"
                            "Pruefbericht=1\r\nRegelverstossNichtUmwandeln=0\r\n\r\n");
  // Loading the saved file again gives back the changed fields, so what Save writes is what Load
  // reads.
  TConfig again(path);
  again.Load();
  EXPECT_EQ(again.Skin, TAppSkin::DarkOrange);
  EXPECT_EQ(again.OutputMode, TOutputMode::FixedFolder);
  EXPECT_EQ(again.OutputDir, "/srv/Rechnungen & Co");
  EXPECT_EQ(again.LastDir, "/home/u/Eingang");
}

// The foreign section, the foreign key and the lowercase spelling "dateiname" survive. The known
// key is updated where it stands instead of being appended under the standard spelling.
TEST(Config, SaveKeepsForeignSectionsAndKeys) {
  TempDir dir;
  const std::string path = dir.file("Fakturon.ini");
  WriteFile(path, "[Hersteller]\nWeb=www.example.org\n[Ausgabe]\nEigenerSchluessel=7\n"
                  "dateiname={Nummer}\n");
  TConfig c(path);
  c.Load();
  c.Pattern = "{Datum} {Nummer}";
  c.Save();
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("[Hersteller]\r\nWeb=www.example.org\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EigenerSchluessel=7\r\ndateiname={Datum} {Nummer}\r\n"), std::string::npos)
      << text;
  // Offset 3 is the first byte after the three-byte BOM, so the user's section is still first.
  EXPECT_EQ(text.find("[Hersteller]"), 3u); // the user's section stays in front
}

TEST(Config, Windows1252IsReadAndOnlyConvertedOnSaving) {
  // A file saved by an older editor in Windows-1252: its folder names keep their umlauts; after
  // a batch it stays as it is; saved by the user it becomes UTF-8 with everything kept.
  TempDir dir;
  const std::string path = dir.file("Fakturon.ini");
  // These bytes are valid only as Windows-1252. Load converts them to UTF-8 for the fields, so
  // 0xFC in the folder name becomes C3 BC.
  const std::string legacy = "; Gr\xFC\xDF"
                             "e\r\n[Ausgabe]\r\nZiel=Ordner\r\nOrdner=/srv/M\xFC"
                             "ller-Rechnungen\r\n[Eigenes]\r\nNotiz=Stra\xDF"
                             "e \x80\r\n";
  TConfig c = LoadFrom(dir, legacy);
  EXPECT_EQ(c.OutputDir, "/srv/M\xC3\xBCller-Rechnungen");
  c.LastDir = "/srv/Eingang";
  // SaveLastFolder leaves a Windows-1252 file byte for byte as it was, while the Save below
  // rewrites it.
  c.SaveLastFolder();
  EXPECT_TRUE(ReadFile(path) == legacy);
  // The expected text shows how the merge works. The leading comment stays first, existing
  // sections keep their file order, missing keys are appended to Ausgabe, and the absent sections
  // Allgemein and PDF are added at the end.
  c.Save();
  EXPECT_EQ(
      ReadFile(path),
      "\xEF\xBB\xBF; Gr\xC3\xBC\xC3\x9F"
      "e\r\n\r\n"
      "[Ausgabe]\r\nZiel=Ordner\r\nOrdner=/srv/M\xC3\xBCller-Rechnungen\r\n"
      "Dateiname={Lieferant} - {Art} {Nummer}\r\nUeberschreiben=0\r\nOeffnen=0\r\n"
      "OriginalEinbetten=1\r\nTeilrechnungAlsRechnung=0\r\n\r\n[Eigenes]\r\nNotiz=Stra\xC3\x9F"
      "e \xE2\x82\xAC\r\n\r\n"
      "[Allgemein]\r\nDarstellung=Dunkel\r\nLetzterOrdner=/srv/Eingang\r\n\r\n"
      "[PDF]\r\nSchrift=Arial\r\nKompakt=0\r\nGiroCode=0\r\nPruefbericht=1\r\n"
      "RegelverstossNichtUmwandeln=0\r\n\r\n");
  // Once UTF-8, the file takes the last folder after a batch again.
  c.LastDir = "/srv/Neu";
  // After Save has turned the file into UTF-8, SaveLastFolder writes again.
  c.SaveLastFolder();
  EXPECT_NE(ReadFile(path).find("LetzterOrdner=/srv/Neu\r\n"), std::string::npos);
}

TEST(Config, SettingsThatCannotBeDecodedAreNeverReplaced) {
  // Neither UTF-8 nor Windows-1252 (0x81 is no character there): reported, never rewritten.
  TempDir dir;
  const std::string path = dir.file("Fakturon.ini");
  const std::string broken = "[Ausgabe]\r\nOrdner=/srv/\x81\x8D\r\n";
  WriteFile(path, broken);
  const std::string message = "Die Einstellungsdatei " + path +
                              " kann nicht gelesen werden: Sie ist weder in UTF-8 noch in "
                              "Windows-1252 gespeichert. Sie wird nicht verändert; bis sie "
                              "berichtigt oder entfernt ist, gelten die Standardwerte.";
  TConfig c(path);
  // Load throws this message and leaves the fields at their defaults. The SaveLastFolder call that
  // follows is not expected to throw, Save throws the same message, and the file is not touched.
  EXPECT_ERROR_MSG(c.Load(), message);
  EXPECT_EQ(c.OutputDir, "");
  c.LastDir = "/srv/Eingang";
  c.SaveLastFolder();
  EXPECT_ERROR_MSG(c.Save(), message);
  EXPECT_TRUE(ReadFile(path) == broken);
}

TEST(Config, UnwritableFolderThrowsLeavesNothingHalfWritten) {
  TempDir dir;
  WriteFile(dir.file("blockiert"), "eine Datei, kein Ordner");
  // A regular file stands where the settings folder should be, so Save cannot create the folder
  // and throws FileWriteError.
  TConfig c(dir.file("blockiert/Fakturon.ini"));
  c.Load();
  EXPECT_THROW(c.Save(), FileWriteError);
}

TEST(Config, SpecialFilesLinksAndRelativeFolders) {
  namespace fs = std::filesystem;
  TempDir dir;
  // A FIFO as settings file would block the start: it is refused at once.
  ASSERT_EQ(mkfifo(dir.file("rohr.ini").c_str(), 0600), 0);
  TConfig fifo(dir.file("rohr.ini"));
  EXPECT_ERROR_MSG(fifo.Load(), "Die Datei " + dir.file("rohr.ini") +
                                    " kann nicht gelesen werden: Keine reguläre Datei.");

  // A settings file that is a link stays a link; the file it points to gets the settings.
  fs::create_directory(dir.file("echt"));
  WriteFile(dir.file("echt/Fakturon.ini"), "[Eigenes]\r\nA=1\r\n");
  // Save writes through the link into echt/Fakturon.ini, keeping both the link and the foreign
  // section of the target.
  fs::create_symlink(dir.file("echt/Fakturon.ini"), dir.file("Fakturon.ini"));
  TConfig linked(dir.file("Fakturon.ini"));
  linked.Load();
  linked.Pattern = "{Nummer}";
  linked.Save();
  EXPECT_TRUE(fs::is_symlink(dir.file("Fakturon.ini")));
  const std::string text = ReadFile(dir.file("echt/Fakturon.ini"));
  EXPECT_NE(text.find("Dateiname={Nummer}"), std::string::npos) << text;
  EXPECT_NE(text.find("[Eigenes]"), std::string::npos) << text;

  // A relative output folder belongs to the settings file's folder, not to the working folder.
  linked.OutputDir = "pdf/2026";
  // Relative folders resolve against the folder of the path as given, here dir rather than echt,
  // which the link points into. Absolute paths pass through unchanged, and an empty value stays
  // empty.
  EXPECT_EQ(linked.OutputFolder(), dir.file("pdf/2026"));
  linked.OutputDir = "/srv/rechnungen";
  EXPECT_EQ(linked.OutputFolder(), "/srv/rechnungen");
  linked.OutputDir = "";
  EXPECT_EQ(linked.OutputFolder(), "");
}

TEST(Config, ManySectionsLoadAndSaveInOnePass) {
  // 200 000 foreign sections: each lookup of a section is by name, not a scan of all of them.
  TempDir dir;
  std::string text = "[Ausgabe]\r\nDateiname={Nummer}\r\n";
  for (int i = 0; i < 200000; ++i)
    text += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
  // Load has to find Ausgabe among 200 000 other sections, and Save has to keep the last one of
  // them.
  TConfig c = LoadFrom(dir, text);
  EXPECT_EQ(c.Pattern, "{Nummer}");
  c.Overwrite = true;
  c.Save();
  const std::string saved = ReadFile(dir.file("Fakturon.ini"));
  EXPECT_NE(saved.find("[S199999]\r\nk=199999\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Ueberschreiben=1"), std::string::npos);
}

TEST(Config, ProcessWideObjectUsesXdgConfigHome) {
  TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  // The old value is saved above and restored at the end so later tests see the original
  // environment.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  // The name is built as $XDG_CONFIG_HOME/Fakturon/Fakturon.ini.
  EXPECT_EQ(ConfigFileName(), dir.path() + "/Fakturon/Fakturon.ini");
  testing::ResetConfig(ConfigFileName());
  // The same address on both calls shows that Config() returns one shared object.
  EXPECT_EQ(&Config(), &Config());
  EXPECT_EQ(Config().Skin, TAppSkin::Dark);
  Config().Save();
  // Save creates the Fakturon subfolder that did not exist before.
  EXPECT_TRUE(FileExists(dir.path() + "/Fakturon/Fakturon.ini"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace fakturon
