// The console program as a user runs it: a process with arguments, two output streams and an
// exit code, working in a temporary folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_system.h"
#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "cli/cli.h"
#include "convert/input_files.h"
#include "model/load.h"
#include "pdf/font_face.h"
#include "pdf/srgb_icc.h"
#include "support/full_disk.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

const std::string kUsage =
    "Fakturon - wandelt X-Rechnungen (XML) in ZUGFeRD-PDF um  (Velto IT Hollwede GmbH)\n"
    "\n"
    "Aufruf: FakturonCli <Datei|Muster> [weitere] [-o Ordner] [-muster \"...\"]\n"
    "                         [-ueberschreiben] [-ohneoriginal] [-teilalsrechnung] [-xml] "
    "[-kompakt] [-girocode]\n"
    "                         [-j Anzahl] [-streng] [-ohnepruefbericht]\n"
    "        FakturonCli -pruefen [-json] <Datei|Muster> [weitere] [-j Anzahl]\n"
    "        FakturonCli -extrahieren <PDF-Datei|Muster> [weitere] [-o Ordner] [-muster "
    "\"...\"]\n"
    "\n"
    "  -o Ordner        Zielordner (Standard: neben der XML-Datei)\n"
    "  -o -             das Ergebnis der einen Eingabe auf die Standardausgabe schreiben,\n"
    "                   alle Meldungen auf die Standardfehlerausgabe\n"
    "  -                die Rechnung (XML oder ZUGFeRD-PDF) von der Standardeingabe lesen\n"
    "  -muster \"...\"    Dateiname, Standard \"{Lieferant} - {Art} {Nummer}\"\n"
    "                   Platzhalter: {Lieferant}  {Nummer}  {Art}  {Datum}  {Jahr}  {Monat}  "
    "{Kaeufer}  {Betrag}  {Datei}\n"
    "  -ueberschreiben  vorhandene PDF ersetzen (sonst wird \" (2)\" angehängt)\n"
    "  -ohneoriginal    UBL-Original nicht zusätzlich in die PDF einbetten\n"
    "  -teilalsrechnung Teilrechnung (326) in PDF und Dateiname als \"Rechnung\" (XML bleibt "
    "unverändert)\n"
    "  -xml             zusätzlich die eingebettete CII-XML neben die PDF schreiben (Test)\n"
    "  -kompakt         kleinere PDF-Dateien: Schriften als Teilmenge einbetten\n"
    "  -girocode        GiroCode (QR-Code für die Überweisung) auf die Rechnung, wenn sie\n"
    "                   eine SEPA-Überweisung in Euro auf genau ein Konto verlangt\n"
    "  -j Anzahl        so viele Dateien gleichzeitig umwandeln (Standard: Anzahl der "
    "Prozessorkerne)\n"
    "  -streng          nur Rechnungen umwandeln, die die Prüfung annimmt (sonst Fehler)\n"
    "  -ohnepruefbericht das Ergebnis der Prüfung nicht in die PDF aufnehmen\n"
    "  -pruefen         nur prüfen (XML-Schema, EN 16931, XRechnung) und nichts schreiben\n"
    "  -json            mit -pruefen: je Datei ein JSON-Objekt in einer Zeile\n"
    "  -extrahieren     nur die eingebettete Rechnungs-XML aus ZUGFeRD-PDF-Dateien unverändert\n"
    "                   als XML-Datei speichern (Name nach -muster, Endung .xml)\n"
    "  --               was folgt, sind Dateien, auch wenn es mit - beginnt\n"
    "  -h, --help       diese Hilfe anzeigen\n"
    "  --version        Version anzeigen\n"
    "\n"
    "Rückgabewert: 0 alles umgewandelt bzw. alles anzunehmen, 1 Aufruf- oder Pfadfehler,\n"
    "              2 Datei nicht umgewandelt (mit -streng auch wegen der Prüfung) bzw.\n"
    "                nicht lesbar oder nicht vollständig geprüft bzw. nicht entnommen,\n"
    "              3 mit -pruefen: mindestens eine Rechnung ist zurückzuweisen\n"
    "\n";

const std::string kUbl = "01-rechnung-ubl-zuschlaege-anlage.xml";
const std::string kCredit = "02-gutschrift-ubl.xml";
const std::string kCii = "03-rechnung-cii.xml";
const std::string kUblPdf = "Hollwede Haustechnik GmbH - Rechnung RE-2026-1042.pdf";
const std::string kCreditPdf = "Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087.pdf";
const std::string kCiiPdf = "Weserbüro Schreibwaren KG - Rechnung WB-26-3318.pdf";

using test::Lines;

std::vector<std::string> Pdfs(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf")
      names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const std::string& name : {kUbl, kCredit, kCii})
      fs::copy_file(std::string(FAKTURON_SOURCE_DIR) + "/examples/" + name, FDir.file(name));
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), FAKTURON_CLI);
    return test::Run(args, FDir.path());
  }
  test::TempDir FDir;
};

TEST_F(CliTest, WithoutArgumentsPrintsUsage) {
  const auto r = Cli({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, kUsage);
  EXPECT_EQ(r.err, "");
  // Only switches, or a folder without XML files: nothing collected either.
  fs::create_directory(FDir.file("leer"));
  EXPECT_EQ(Cli({"-xml", "-ueberschreiben", "leer", "nichts*.xml"}).exitCode, 1);
}

TEST_F(CliTest, HelpBetweenFilesConvertsNothing) {
  for (const char* help : {"-h", "/?", "--help", "-H", "-help", "-?"}) {
    const auto r = Cli({kUbl, help, kCredit});
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_EQ(r.out, kUsage);
  }
  EXPECT_TRUE(Pdfs(FDir.path()).empty());
}

TEST_F(CliTest, WrongCallsConvertNothing) {
  // Each call is refused before anything is converted, with exit code 1 and the reason first.
  const struct {
    std::vector<std::string> args;
    std::string error;
    bool usage; // the usage follows the reason
  } cases[] = {
      {{kUbl, "--out", "ziel"}, "FEHLER: Unbekannter Schalter: --out", true},
      {{"-V", kUbl}, "FEHLER: Unbekannter Schalter: -V", true},
      {{kUbl, "-O"}, "FEHLER: -o ohne Ordner.", false},
      {{kUbl, "-o", ""}, "FEHLER: -o ohne Ordner.", false},
      {{kUbl, "-o", "neu.pdf"},
       "FEHLER: -o erwartet einen Ordner, keine PDF-Datei: neu.pdf",
       false},
      {{kUbl, "-muster", "{Firma} {Nummer}"},
       "FEHLER: Unbekannter Platzhalter {Firma} im Muster.",
       false},
      {{kUbl, "-j", "0"},
       "FEHLER: Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): 0",
       false},
  };
  for (const auto& c : cases) {
    const auto r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    EXPECT_EQ(r.err, c.error + "\n" + (c.usage ? "\n" + kUsage : std::string())) << c.error;
  }
  EXPECT_TRUE(Pdfs(FDir.path()).empty());
  EXPECT_FALSE(fs::exists(FDir.file("ziel")));
  EXPECT_FALSE(fs::exists(FDir.file("neu.pdf")));

  // An existing folder of that name is a folder, and a file named like a switch is a file.
  fs::create_directory(FDir.file("rechnungen.pdf"));
  auto r = Cli({kCredit, "-o", "rechnungen.pdf"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("rechnungen.pdf")), std::vector<std::string>{kCreditPdf});
  fs::copy_file(FDir.file(kCredit), FDir.file("-gutschrift.xml"));
  r = Cli({"-gutschrift.xml", "-o", "aus"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("aus")), std::vector<std::string>{kCreditPdf});
}

TEST_F(CliTest, VersionSwitches) {
  for (const char* version : {"-version", "--version", "-VERSION"}) {
    const auto r = Cli({kUbl, version});
    EXPECT_EQ(r.exitCode, 0) << version;
    EXPECT_EQ(r.out.rfind("FakturonCli ", 0), 0u) << r.out;
  }
  EXPECT_TRUE(Pdfs(FDir.path()).empty());
}

TEST_F(CliTest, ConvertsAndReportsEachFile) {
  // A path that does not exist is answered with the path as given, one message and one exit
  // code whether it meant a file, a folder or the folder of a pattern; the others convert. After
  // "--" an argument that starts with "-" is a file.
  fs::create_directory(FDir.file("da"));
  const auto r = Cli({kUbl, "da/fehlt.xml", "nichtda", "nichtda/*.xml", kCii, "--", "-nichtda"});
  EXPECT_EQ(r.exitCode, 2);
  const auto out = Lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0], "OK     " + kUbl + "  ->  " + FDir.file(kUblPdf) +
                        "   [XRechnung 3.0 / UBL 2.1 → ZUGFeRD (XRECHNUNG)]");
  EXPECT_EQ(out[1], "OK     " + kCii + "  ->  " + FDir.file(kCiiPdf) +
                        "   [XRechnung 3.0 / UN/CEFACT CII → ZUGFeRD (XRECHNUNG)]");
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"FEHLER da/fehlt.xml: Datei nicht gefunden.",
                                                    "FEHLER nichtda: Datei nicht gefunden.",
                                                    "FEHLER nichtda/*.xml: Datei nicht gefunden.",
                                                    "FEHLER -nichtda: Datei nicht gefunden.",
                                                    "2 umgewandelt, 4 mit Fehler"}));
  EXPECT_EQ(Pdfs(FDir.path()), (std::vector<std::string>{kUblPdf, kCiiPdf}));
  // The check and the extraction answer the same paths the same way.
  const auto check = Cli({"-pruefen", "da/fehlt.xml", "nichtda/*.xml"});
  EXPECT_EQ(check.exitCode, 2);
  EXPECT_EQ(Lines(check.err),
            (std::vector<std::string>{"FEHLER da/fehlt.xml: Datei nicht gefunden.",
                                      "FEHLER nichtda/*.xml: Datei nicht gefunden.",
                                      "2 geprüft: 0 annehmen, 0 zurückweisen, 2 nicht lesbar"}))
      << check.err;
  const auto extract = Cli({"-extrahieren", "nichtda", "nichtda/*.pdf"});
  EXPECT_EQ(extract.exitCode, 2);
  EXPECT_EQ(Lines(extract.err),
            (std::vector<std::string>{"FEHLER nichtda: Datei nicht gefunden.",
                                      "FEHLER nichtda/*.pdf: Datei nicht gefunden.",
                                      "0 entnommen, 2 mit Fehler"}))
      << extract.err;
}

TEST_F(CliTest, NoticeFollowsTheOkLineAndKeepsExitCodeZero) {
  test::WriteFile(FDir.file("bezug.xml"),
                  test::WithPrecedingInvoices(test::ReadFile(FDir.file(kUbl)), {"R-1", "R-2"}));
  const auto r = Cli({"bezug.xml", kCredit, "-ohneoriginal"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 2u);
  EXPECT_EQ(Lines(r.err),
            (std::vector<std::string>{
                "HINWEIS bezug.xml: Die Rechnung verweist auf 2 vorausgegangene Rechnungen "
                "(BG-3), das CII-Format nimmt nur die erste auf (Nr. R-1); die weitere steht in "
                "der Ansicht, aber nicht in den eingebetteten Daten.",
                "2 umgewandelt (1 mit Hinweis), 0 mit Fehler"}));
}

TEST_F(CliTest, SameFileTwiceIsNumberedUnlessOverwriting) {
  auto r = Cli({kCredit, kCredit});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.path()),
            (std::vector<std::string>{"Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (2).pdf",
                                      kCreditPdf}));
  fs::remove(FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (2).pdf"));
  r = Cli({kCredit, "-UEBERSCHREIBEN", kCredit});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.out).size(), 2u);
  EXPECT_EQ(Pdfs(FDir.path()), std::vector<std::string>{kCreditPdf});
}

TEST_F(CliTest, OutputFolderIsCreatedAndPatternApplies) {
  const auto r = Cli({"-O", "neu/tief", kCredit, "-muster", "{Nummer}_{Datum}"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(FDir.file("neu/tief/GS-2026-0087_2026-12-02.pdf")));
  // -muster as the last argument: an empty pattern is the default one.
  const auto last = Cli({kCredit, "-o", "leer", "-muster"});
  EXPECT_EQ(last.exitCode, 0) << last.err;
  EXPECT_TRUE(fs::exists(FDir.file("leer/" + kCreditPdf)));
}

TEST_F(CliTest, FoldersAndWildcardsCollectMatchingFiles) {
  fs::create_directory(FDir.file("eingang"));
  fs::copy_file(FDir.file(kCredit), FDir.file("eingang/A.XML"));
  fs::copy_file(FDir.file(kCii), FDir.file("eingang/b.xml"));
  fs::copy_file(FDir.file(kUbl), FDir.file("eingang/c.xml.bak"));
  test::WriteFile(FDir.file("eingang/notiz.txt"), "keine Rechnung");
  auto r = Cli({"eingang", "-o", "aus1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("aus1")), (std::vector<std::string>{kCreditPdf, kCiiPdf}));
  r = Cli({"eingang/?.xml", "-o", "aus2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("aus2")), (std::vector<std::string>{kCreditPdf, kCiiPdf}));
  r = Cli({FDir.file("eingang/*.bak"), "-o", "aus3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("aus3")), std::vector<std::string>{kUblPdf});
}

TEST_F(CliTest, FailuresOutsideTheConversionStopTheRun) {
  auto r = Cli({kCredit, "-o"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("FEHLER"), std::string::npos);
  EXPECT_TRUE(Pdfs(FDir.path()).empty());
}

TEST_F(CliTest, SideCarXmlOnlyForUbl) {
  const auto r = Cli({"-XML", kUbl, kCii});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string sideCar =
      FDir.file("Hollwede Haustechnik GmbH - Rechnung RE-2026-1042.cii.xml");
  ASSERT_TRUE(fs::exists(sideCar));
  EXPECT_EQ(test::ReadFile(sideCar), ToString(BuildCiiXml(LoadInvoice(FDir.file(kUbl)))));
  EXPECT_FALSE(fs::exists(FDir.file("Weserbüro Schreibwaren KG - Rechnung WB-26-3318.cii.xml")));

  // A second run numbers the side-car like its PDF; an unrelated file of that name stays.
  const std::string base = FDir.file("Hollwede Haustechnik GmbH - Rechnung RE-2026-1042");
  test::WriteFile(base + " (2).cii.xml", "eigene Datei");
  EXPECT_EQ(Cli({"-xml", kUbl}).exitCode, 0);
  EXPECT_TRUE(fs::exists(base + " (2).pdf"));
  EXPECT_EQ(test::ReadFile(base + " (2).cii.xml"), "eigene Datei");
  EXPECT_TRUE(fs::exists(base + " (2) (2).cii.xml"));
  // With -ueberschreiben PDF and side-car are replaced.
  test::WriteFile(sideCar, "alt");
  EXPECT_EQ(Cli({"-xml", "-ueberschreiben", kUbl}).exitCode, 0);
  EXPECT_EQ(test::ReadFile(sideCar), ToString(BuildCiiXml(LoadInvoice(FDir.file(kUbl)))));
}

TEST_F(CliTest, UnwritableSideCarStopsTheRunAfterReporting) {
  // A folder in the way of the credit note's side-car: the run stops there (exit code 1), but
  // every PDF already written has its line, and the summary follows.
  fs::create_directories(
      FDir.file("aus/Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087.cii.xml"));
  const auto r =
      Cli({kCii, kCredit, kUbl, kCredit, kUbl, "-xml", "-ueberschreiben", "-j", "1", "-o", "aus"});
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> pdfs = Pdfs(FDir.file("aus"));
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_EQ(out.size(), pdfs.size()) << r.out;
  EXPECT_GE(pdfs.size(), 2u);
  EXPECT_LT(pdfs.size(), 5u);
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i].rfind("OK     ", 0), 0u) << out[i];
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0],
            "FEHLER: Die Datei " +
                FDir.file("aus/Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087.cii.xml") +
                " kann nicht geschrieben werden: Der Pfad ist ein Ordner.");
  EXPECT_EQ(err[1], std::to_string(pdfs.size()) + " umgewandelt, 0 mit Fehler");
}

// Every collected file has its line: "OK", or "FEHLER" with a German reason from `reasons`
// (any reason when empty); then the summary. A converted file may have its check's report
// ("PRÜFUNG" and indented findings: short of memory the check may be incomplete). The exit code
// is 0 or 2, never a signal.
[[maybe_unused]] void ExpectEveryFileReported(const test::ProcessResult& r, std::size_t files,
                                              const std::vector<std::string>& reasons,
                                              const std::string& call) {
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 2) << call << " exit " << r.exitCode << "\n"
                                                  << r.err;
  std::size_t ok = 0, failed = 0;
  for (const std::string& line : Lines(r.out)) {
    EXPECT_EQ(line.rfind("OK     ", 0), 0u) << call << ": " << line;
    ++ok;
  }
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_FALSE(err.empty()) << call;
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const std::string& line = err[i];
    if (line.rfind("PRÜFUNG ", 0) == 0 || line.rfind("  ", 0) == 0)
      continue;
    const std::size_t colon = line.find(": ");
    ASSERT_TRUE(line.rfind("FEHLER ", 0) == 0 && colon != std::string::npos)
        << call << ": " << line;
    if (!reasons.empty()) {
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), line.substr(colon + 2)), reasons.end())
          << call << ": " << line;
    }
    ++failed;
  }
  EXPECT_EQ(ok + failed, files) << call;
  EXPECT_EQ(err.back(), fmt::format("{} umgewandelt, {} mit Fehler", ok, failed)) << call;
}

TEST_F(CliTest, LowMemoryEachFileGetsItsLineAndNothingCrashes) {
  // Under an address-space limit (ulimit -v) the run uses the workers that fit; a file that
  // still finds no memory fails with the German reason, the others are converted.
#if defined(FAKTURON_TEST_ASAN) || defined(FAKTURON_TEST_TSAN)
  GTEST_SKIP() << "A sanitizer's shadow memory does not fit under an address-space limit";
#else
  REQUIRE_TOOL("prlimit");
  std::vector<std::string> files;
  for (int round = 0; round < 4; ++round)
    files.insert(files.end(), {kUbl, kCredit, kCii, "04-rechnung-mehrseitig-ubl.xml"});
  fs::copy_file(std::string(FAKTURON_SOURCE_DIR) + "/examples/04-rechnung-mehrseitig-ubl.xml",
                FDir.file("04-rechnung-mehrseitig-ubl.xml"));
  const std::vector<std::string> reasons = {
      "Nicht genügend Arbeitsspeicher.",
      "Nicht genügend Systemressourcen für einen weiteren Arbeitsthread."};
  for (const unsigned long megabytes : {100, 150, 300, 2048})
    for (const char* jobs : {"8", "256"}) {
      std::vector<std::string> args = {"prlimit", fmt::format("--as={}", megabytes << 20),
                                       FAKTURON_CLI};
      args.insert(args.end(), files.begin(), files.end());
      args.insert(args.end(), {"-j", jobs, "-o", fmt::format("aus-{}-{}", megabytes, jobs)});
      ExpectEveryFileReported(test::Run(args, FDir.path()), files.size(), reasons,
                              fmt::format("{} MB, -j {}", megabytes, jobs));
    }
#endif
}

TEST_F(CliTest, WithoutThreadsFilesAreConvertedOnMainThread) {
  // A user who may start no further thread (ulimit -u): the run converts one file after the
  // other. Root is not bound by that limit and runs the program as an unprivileged user.
  REQUIRE_TOOL("prlimit");
  std::vector<std::string> args = {"prlimit", "--nproc=1", FAKTURON_CLI, kUbl, kCredit, kCii,
                                   kUbl,      "-j",        "8",          "-o", "aus"};
  if (geteuid() == 0) {
    REQUIRE_TOOL("setpriv");
    chmod(FDir.path().c_str(), 0777);
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
#if defined(FAKTURON_TEST_ASAN)
  // The leak check at the end needs a thread of its own, which the limit forbids.
  const char* asan = std::getenv("ASAN_OPTIONS");
  args.insert(args.begin(),
              {"env", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
#endif
  const auto r = test::Run(args, FDir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;
  EXPECT_EQ(r.err, "4 umgewandelt, 0 mit Fehler\n");
}

// Stops the process (SIGSTOP) when it starts to write a file: its temporary file exists and
// is locked, as for a run that the user suspended or the system paused.
class StopWhenWriting final : public test::PassThroughFileSystem {
public:
  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override {
    raise(SIGSTOP);
    return PassThroughFileSystem::Write(file, data, size, written);
  }
};

TEST_F(CliTest, TemporaryFileOfAStoppedRunSurvivesOtherRuns) {
  // A run stopped in the middle of writing, for a day by its file's clock, or by a clock ahead
  // a day into the future: another run into the same folder leaves its file alone and removes
  // only the leftovers that nobody holds.
  fs::create_directory(FDir.file("aus"));
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    StopWhenWriting stop;
    ScopedFileSystem scope(stop);
    try {
      WriteFileAtomic(FDir.file("aus/eigene.pdf"), ToBytes("eigene Daten"), WriteMode::NoReplace);
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::vector<std::string> temporary;
  for (const auto& e : fs::directory_iterator(FDir.file("aus")))
    temporary.push_back(e.path());
  ASSERT_EQ(temporary.size(), 1u);
  const std::string leftover = FDir.file("aus/.fakturon-tmp-Rest01");
  const auto now = fs::file_time_type::clock::now();
  for (const auto when : {now - std::chrono::hours(24), now + std::chrono::hours(24)}) {
    fs::last_write_time(temporary[0], when);
    test::WriteFile(leftover, "halbe PDF eines beendeten Laufs");
    fs::last_write_time(leftover, when);
    const auto r = Cli({kCredit, "-o", "aus", "-ueberschreiben"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(temporary[0]));
    EXPECT_FALSE(fs::exists(leftover));
  }
  // Continued, the stopped run finishes its file.
  kill(writer, SIGCONT);
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::ReadFile(FDir.file("aus/eigene.pdf")), "eigene Daten");
  EXPECT_FALSE(fs::exists(temporary[0]));
}

// An exFAT image attached to a loop device and mounted through FUSE, detached again at the end.
class ExfatVolume {
public:
  explicit ExfatVolume(const test::TempDir& dir)
      : FImage(dir.file("exfat.img")), FMount(dir.file("stick")) {
    fs::create_directory(FMount);
    { std::ofstream(FImage).flush(); }
    fs::resize_file(FImage, 64u << 20);
    if (test::Run({"mkfs.exfat", FImage}).exitCode != 0)
      return;
    const test::ProcessResult loop = test::Run({"losetup", "--find", "--show", FImage});
    if (loop.exitCode != 0)
      return;
    FDevice = Trim(loop.out);
    FMounted = test::Run({"mount.exfat-fuse", FDevice, FMount}).exitCode == 0;
  }
  ~ExfatVolume() {
    if (FMounted)
      test::Run({"umount", FMount});
    if (!FDevice.empty())
      test::Run({"losetup", "--detach", FDevice});
  }
  ExfatVolume(const ExfatVolume&) = delete;
  ExfatVolume& operator=(const ExfatVolume&) = delete;
  bool Attached() const { return !FDevice.empty(); }
  bool Mounted() const { return FMounted; }
  const std::string& Folder() const { return FMount; }

private:
  std::string FImage, FMount, FDevice;
  bool FMounted = false;
};

TEST_F(CliTest, WritesOntoExfatWhichHasNoHardLinks) {
  // USB sticks and memory cards are formatted with exFAT, which has no hard links. Without
  // -ueberschreiben nothing is replaced and names are numbered there as anywhere else.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to attach a loop device and mount an exFAT image";
  if (!fs::exists("/dev/fuse"))
    GTEST_SKIP() << "/dev/fuse is not available";
  if (!fs::exists("/dev/loop-control"))
    GTEST_SKIP() << "loop devices are not available";
  REQUIRE_TOOL("mkfs.exfat");
  REQUIRE_TOOL("mount.exfat-fuse");
  REQUIRE_TOOL("losetup");
  const ExfatVolume volume(FDir);
  if (!volume.Attached())
    GTEST_SKIP() << "no loop device could be attached";
  ASSERT_TRUE(volume.Mounted());
  const std::string out = volume.Folder() + "/aus";
  auto r = Cli({kCredit, kCredit, kUbl, "-xml", "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = Cli({kUbl, "-xml", "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string credit = "Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087";
  const std::string invoice = "Hollwede Haustechnik GmbH - Rechnung RE-2026-1042";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{credit + " (2).cii.xml", credit + " (2).pdf",
                                             credit + ".cii.xml", credit + ".pdf",
                                             invoice + " (2).cii.xml", invoice + " (2).pdf",
                                             invoice + ".cii.xml", invoice + ".pdf"}));
  for (const std::string& pdf : Pdfs(out))
    EXPECT_EQ(test::ReadFile(out + "/" + pdf).substr(0, 8), "%PDF-1.7") << pdf;
  // Replacing works there too.
  r = Cli({kCredit, "-ueberschreiben", "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(out).size(), 4u);
}

TEST_F(CliTest, ColourProfileComesFromTheProgramItself) {
  // Without HOME or a cache folder the PDF gets the program's sRGB profile, and nothing is
  // written anywhere else.
  REQUIRE_TOOL("qpdf");
  const auto r =
      test::Run({"env", "-u", "HOME", "-u", "XDG_CACHE_HOME", FAKTURON_CLI, kCredit, "-o", "aus"},
                FDir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pdfs(FDir.file("aus")), std::vector<std::string>{kCreditPdf});
  EXPECT_FALSE(fs::exists(FDir.file(".cache")));
  // With its streams uncompressed the PDF holds the profile's bytes.
  ASSERT_EQ(test::Run({"qpdf", "--qdf", "--object-streams=disable", FDir.file("aus/" + kCreditPdf),
                       FDir.file("qdf.pdf")})
                .exitCode,
            0);
  const auto profile = SrgbIccProfile();
  EXPECT_NE(test::ReadFile(FDir.file("qdf.pdf")).find(std::string(profile.begin(), profile.end())),
            std::string::npos);
}

TEST_F(CliTest, UnusableOutputFolderIsReportedOnceAtTheStart) {
  // Optional by design: a folder that the user may not write needs an unprivileged user, and
  // only root can switch to one (setpriv); make test runs as root.
  if (geteuid() != 0 || !test::HaveTool("setpriv"))
    GTEST_SKIP() << "needs root to run the program as an unprivileged user";
  // The sources are readable by everybody, the output folder is writable by root only.
  chmod(FDir.path().c_str(), 0755);
  for (const std::string& name : {kUbl, kCredit, kCii})
    chmod(FDir.file(name).c_str(), 0644);
  fs::create_directory(FDir.file("gesperrt"));
  chmod(FDir.file("gesperrt").c_str(), 0755);
  const auto r = test::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                            FAKTURON_CLI, kCredit, kUbl, "-o", "gesperrt"},
                           FDir.path());
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "FEHLER: In den Zielordner kann nicht geschrieben werden (Zugriff "
                   "verweigert): " +
                       FDir.file("gesperrt") + "\n");
  EXPECT_TRUE(fs::is_empty(FDir.file("gesperrt")));
  // Without -o the PDFs go beside the sources: there each file reports its own cause.
  fs::copy_file(FDir.file(kCredit), FDir.file("gesperrt/" + kCredit));
  const auto beside = test::Run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 FAKTURON_CLI, "gesperrt/" + kCredit},
                                FDir.path());
  EXPECT_EQ(beside.exitCode, 2);
  EXPECT_EQ(beside.err, "FEHLER gesperrt/" + kCredit +
                            ": Die PDF-Datei konnte nicht geschrieben werden (Zugriff "
                            "verweigert): " +
                            FDir.file("gesperrt/" + kCreditPdf) + "\n");
}

TEST_F(CliTest, WholeSampleCorpusConvertsToCleanPdfs) {
  const std::string corpus = test::CorpusDir();
  ASSERT_FALSE(test::XmlFilesBelow(corpus).empty()) << "no sample invoices in " << corpus;
  const auto files = test::XmlFilesBelow(corpus);
  std::vector<std::string> args(files.begin(), files.end());
  args.push_back("-o");
  args.push_back("korpus");
  const auto r = Cli(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), files.size());
  std::vector<std::string> pdfs;
  for (const std::string& name : Pdfs(FDir.file("korpus")))
    pdfs.push_back(FDir.file("korpus/" + name));
  EXPECT_EQ(pdfs.size(), files.size());
  // FX-12 compares the guideline with the level: the Peppol BIS samples carry the Peppol
  // guideline, which the EN 16931 level does not list. That is the source's data.
  const auto failures = test::PdfaFailures(pdfs, {"FX-12"});
  EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST_F(CliTest, ParallelRunPrintsAndWritesAsASequentialOne) {
  // The examples twice over, with failures among them: the lines, their order and the
  // numbered names do not depend on the number of threads.
  test::WriteFile(FDir.file("kaputt.xml"), "<Invoice>");
  std::vector<std::string> args;
  for (int round = 0; round < 3; ++round)
    for (const std::string& name :
         std::vector<std::string>{kUbl, "kaputt.xml", kCredit, "fehlt.xml", kCii})
      args.push_back(name);
  auto run = [&](const std::string& jobs) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-j", jobs, "-o", "j" + jobs});
    test::ProcessResult r = Cli(a);
    r.out = ReplaceAll(r.out, "/j" + jobs + "/", "/J/");
    return r;
  };
  const test::ProcessResult one = run("1");
  EXPECT_EQ(one.exitCode, 2);
  EXPECT_EQ(Lines(one.out).size(), 9u) << one.out;
  EXPECT_NE(one.out.find(kCiiPdf.substr(0, kCiiPdf.size() - 4) + " (3).pdf"), std::string::npos);
  for (const char* jobs : {"2", "5"}) {
    const test::ProcessResult many = run(jobs);
    EXPECT_EQ(many.exitCode, one.exitCode);
    EXPECT_EQ(many.out, one.out) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
    EXPECT_EQ(Pdfs(FDir.file(std::string("j") + jobs)), Pdfs(FDir.file("j1")));
  }
}

// An invoice in many scripts, converted with whole fonts and with subsets: every character
// that an installed face has is on the page and comes back from the text exactly, the
// characters of the fallback face with it; a character no face has is named in a notice.
TEST_F(CliTest, UnicodeInvoiceShowsEveryCharacterAFaceHas) {
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdffonts");
  REQUIRE_FILE(test::kDejaVuSans);
  const std::string name = "rechnung-unicode-ubl.xml";
  fs::copy_file(test::DataPath("unicode/" + name), FDir.file(name));
  std::vector<std::string> texts = {
      "Łukasz Dvořák Sp. z o.o.",
      "ul. Świętokrzyska 12 · 30-001 Kraków",
      "Lieferung über İstanbul Şişli, Győr und Timișoara – Rabatt ≥ 5 % ab 10 Stück. Vielen "
      "Dank! 😀",
      "Ελληνικό ελαιόλαδο",
      "Матрёшка деревянная",
      "Stempel „Geprüft“ ✓",
      "Prüfstempel ✓ für Effizienz-Prüfungen",
      "Zofia Wójcik",
      "120,00",
  };
  // Liberation Sans and DejaVu Sans lack both; a machine with a TrueType face that has one of
  // them shows it instead.
  std::vector<std::string> missing;
  auto shownAs = [&](char32_t c, const char* code) {
    if (FallbackFace(c, 400) && FallbackFace(c, 700))
      return EncodeUtf8(std::u32string(1, c));
    missing.push_back(code + (" (" + EncodeUtf8(std::u32string(1, c)) + ")"));
    return std::string("\uFFFD");
  };
  const std::string tea = shownAs(U'茶', "U+8336"), receipt = shownAs(U'\U0001F9FE', "U+1F9FE");
  texts.push_back("Teeschale " + tea + " mit Beleg " + receipt);
  for (const char* option : {"", "-kompakt"}) {
    SCOPED_TRACE(option);
    const std::string folder = FDir.file(std::string("aus") + option);
    std::vector<std::string> args = {name, "-o", folder, "-muster", "{Datei}"};
    if (*option)
      args.push_back(option);
    const auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string pdf = folder + "/rechnung-unicode-ubl.pdf";
    if (missing.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      std::string list;
      for (const std::string& m : missing)
        list += (list.empty() ? "" : ", ") + m;
      EXPECT_EQ(r.err, "HINWEIS " + name + ": Zeichen ohne Schrift auf der Seite ersetzt: " + list +
                           ". Keine installierte Schrift enthält sie; die eingebetteten "
                           "Rechnungsdaten enthalten sie unverändert.\n");
    }
    const auto text = test::Run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const std::string& t : texts)
      EXPECT_NE(text.out.find(t), std::string::npos) << t << "\n" << text.out;
    // Each face embedded as a composite font, as a subset with -kompakt.
    const auto fonts = test::Run({"pdffonts", pdf});
    for (const char* face :
         {"LiberationSans", "LiberationSans-Bold", "DejaVuSans", "DejaVuSans-Bold"}) {
      const std::size_t at = fonts.out.find(std::string(*option ? "+" : "\n") + face + " ");
      ASSERT_NE(at, std::string::npos) << face << "\n" << fonts.out;
      const std::string line = fonts.out.substr(at, fonts.out.find('\n', at + 1) - at);
      EXPECT_NE(line.find("CID TrueType      Identity-H       yes"), std::string::npos) << line;
    }
    const auto failures = test::PdfaFailures({pdf}, {});
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  }
}

TEST_F(CliTest, WhatAUserMeetsAsATable) {
  // Arguments → exit code → the lines on standard output and standard error. "$" stands for
  // the test folder, "*" at the end of an expected line for any rest.
  test::WriteFile(FDir.file("hallo.xml"), "Hallo Welt\n");
  test::WriteFile(FDir.file("beleg.xml"), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
  fs::create_directory(FDir.file("leer"));
  fs::create_directory(FDir.file("söhne"));
  fs::copy_file(FDir.file(kCredit), FDir.file("söhne/gutschrift-söhne.xml"));
  fs::copy_file(std::string(FAKTURON_SOURCE_DIR) +
                    "/examples/05-rechnung-usd-steuerwaehrung-ubl.xml",
                FDir.file("usd.xml"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> out, err;
  } cases[] = {
      {{"hallo.xml"},
       2,
       {},
       {"FEHLER hallo.xml: Die Datei ist keine gültige XML-Datei: Text außerhalb des "
        "Wurzelelements (Zeile 1, Spalte 1)."}},
      {{"beleg.xml"},
       2,
       {},
       {"FEHLER beleg.xml: Die PDF-Datei ist beschädigt und kann nicht gelesen werden."}},
      {{"leer"}, 1, {"*"}, {"Keine XML-Dateien gefunden: leer"}},
      {{"nichts*.xml", kCredit},
       0,
       {"OK     " + kCredit + "*"},
       {"Keine XML-Dateien gefunden: nichts*.xml"}},
      {{"söhne/*ÖHNE*", "-o", "aus"},
       0,
       {"OK     söhne/gutschrift-söhne.xml  ->  $/aus/" + kCreditPdf + "*"},
       {}},
      {{kCredit, "fehlt.xml", "-o", "aus2"},
       2,
       {"OK     " + kCredit + "*"},
       {"FEHLER fehlt.xml: Datei nicht gefunden.", "1 umgewandelt, 1 mit Fehler"}},
      {{"--version"}, 0, {"FakturonCli 1.0.0 (Build *"}, {}},
      {{"-j", "0", kCredit},
       1,
       {},
       {"FEHLER: Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): 0"}},
      {{kCredit, "-j", "zwei"},
       1,
       {},
       {"FEHLER: Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): zwei"}},
      {{kCredit, "-j"},
       1,
       {},
       {"FEHLER: Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): "}},
      // The GiroCode: the UBL invoice gets one; the credit note is a refund and the CII invoice
      // a direct debit, neither needs one nor a word about it; the USD invoice would, and is told.
      {{"-GiroCode", "-o", "giro", kUbl, kCredit, kCii, "usd.xml"},
       0,
       {"OK     " + kUbl + "*", "OK     " + kCredit + "*", "OK     " + kCii + "*",
        "OK     usd.xml*"},
       {"HINWEIS usd.xml: Kein GiroCode: Ein GiroCode gilt nur für Beträge in Euro, die Rechnung "
        "ist in USD ausgestellt.",
        "4 umgewandelt (1 mit Hinweis), 0 mit Fehler"}},
      {{"-o", kCredit, kUbl},
       1,
       {},
       {"FEHLER: Der Zielordner kann nicht angelegt werden (Die Datei existiert bereits): $/" +
        kCredit}},
  };
  auto matches = [&](const std::vector<std::string>& want, const std::vector<std::string>& got) {
    if (want.size() != got.size())
      return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      std::string w = ReplaceAll(want[i], "$", FDir.path());
      if (!w.empty() && w.back() == '*' ? got[i].rfind(w.substr(0, w.size() - 1), 0) != 0
                                        : got[i] != w)
        return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    const auto r = Cli(c.args);
    const std::string call = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << call << "\n" << r.out << r.err;
    if (c.out.size() != 1 || c.out[0] != "*") {
      EXPECT_TRUE(matches(c.out, Lines(r.out))) << call << "\n" << r.out;
    }
    EXPECT_TRUE(matches(c.err, Lines(r.err))) << call << "\n" << r.err;
  }
}

TEST(MaskTest, WildcardsMatchWholeNamesIgnoringCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {{"a.xml", "*.xml", true},
               {"A.XML", "*.xml", true},
               {"a.xml.bak", "*.xml", false},
               {"ab.xml", "?.xml", false},
               {"b.xml", "?.xml", true},
               {"rechnung-1.xml", "re*-?.x*", true},
               {"x", "*", true},
               {"", "*", true},
               {"abc", "a*b*c*d", false},
               {"aaab", "*a*b", true},
               {"söhne.xml", "*ÖHNE*", true},
               {"ÄRGER.XML", "ä*.xml", true},
               {"straße.xml", "STRASSE.xml", false}};
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

} // namespace
} // namespace fakturon
