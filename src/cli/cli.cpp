#include "cli/cli.h"

#include <charconv>
#include <new>
#include <string_view>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "check/report.h"
#include "cli/check_command.h"
#include "cli/cli_options.h"
#include "convert/batch.h"
#include "convert/check_report.h"
#include "convert/converter.h"
#include "convert/extract.h"
#include "convert/input_files.h"
#include "convert/source_input.h"
#include "pdf/pdf_document.h"

namespace fakturon {
namespace {

// The argument that stands for standard input.
constexpr const char* kStdinArgument = "-";
// How the messages name them.
constexpr const char* kStdinName = "Standardeingabe";
constexpr const char* kStdoutName = "Standardausgabe";

// The usage, naming the program as it was called.
void PrintUsage(std::ostream& out, std::string_view program) {
  const std::string p(program);
  const std::string more(14 + p.size(), ' '); // under the first switch of the first form
  out << "Fakturon - wandelt X-Rechnungen (XML) in ZUGFeRD-PDF um  (Velto IT Hollwede GmbH)\n"
      << "\n"
      << "Aufruf: " << p << " <Datei|Muster> [weitere] [-o Ordner] [-muster \"...\"]\n"
      << more
      << "[-ueberschreiben] [-ohneoriginal] [-teilalsrechnung] [-xml] [-kompakt] [-girocode]\n"
      << more << "[-j Anzahl] [-streng] [-ohnepruefbericht]\n"
      << "        " << p << " -pruefen [-json] <Datei|Muster> [weitere] [-j Anzahl]\n"
      << "        " << p
      << " -extrahieren <PDF-Datei|Muster> [weitere] [-o Ordner] [-muster "
         "\"...\"]\n"
      << "\n"
      << "  -o Ordner        Zielordner (Standard: neben der XML-Datei)\n"
      << "  -o -             das Ergebnis der einen Eingabe auf die Standardausgabe schreiben,\n"
      << "                   alle Meldungen auf die Standardfehlerausgabe\n"
      << "  -                die Rechnung (XML oder ZUGFeRD-PDF) von der Standardeingabe lesen\n"
      << "  -muster \"...\"    Dateiname, Standard \"" << kDefaultPattern << "\"\n"
      << std::string(19, ' ')
      << "Platzhalter: {Lieferant}  {Nummer}  {Art}  {Datum}  {Jahr}  {Monat}  {Kaeufer}  "
         "{Betrag}  {Datei}\n"
      << "  -ueberschreiben  vorhandene PDF ersetzen (sonst wird \" (2)\" angehängt)\n"
      << "  -ohneoriginal    UBL-Original nicht zusätzlich in die PDF einbetten\n"
      << "  -teilalsrechnung Teilrechnung (326) in PDF und Dateiname als \"Rechnung\" (XML bleibt "
         "unverändert)\n"
      << "  -xml             zusätzlich die eingebettete CII-XML neben die PDF schreiben (Test)\n"
      << "  -kompakt         kleinere PDF-Dateien: Schriften als Teilmenge einbetten\n"
      << "  -girocode        GiroCode (QR-Code für die Überweisung) auf die Rechnung, wenn sie\n"
      << "                   eine SEPA-Überweisung in Euro auf genau ein Konto verlangt\n"
      << "  -j Anzahl        so viele Dateien gleichzeitig umwandeln (Standard: "
         "Anzahl der Prozessorkerne)\n"
      << "  -streng          nur Rechnungen umwandeln, die die Prüfung annimmt (sonst Fehler)\n"
      << "  -ohnepruefbericht das Ergebnis der Prüfung nicht in die PDF aufnehmen\n"
      << "  -pruefen         nur prüfen (XML-Schema, EN 16931, XRechnung) und nichts schreiben\n"
      << "  -json            mit -pruefen: je Datei ein JSON-Objekt in einer Zeile\n"
      << "  -extrahieren     nur die eingebettete Rechnungs-XML aus ZUGFeRD-PDF-Dateien "
         "unverändert\n"
      << "                   als XML-Datei speichern (Name nach -muster, Endung .xml)\n"
      << "  --               was folgt, sind Dateien, auch wenn es mit - beginnt\n"
      << "  -h, --help       diese Hilfe anzeigen\n"
      << "  --version        Version anzeigen\n"
      << "\n"
      << "Rückgabewert: 0 alles umgewandelt bzw. alles anzunehmen, 1 Aufruf- oder Pfadfehler,\n"
      << "              2 Datei nicht umgewandelt (mit -streng auch wegen der Prüfung) bzw.\n"
      << "                nicht lesbar oder nicht vollständig geprüft bzw. nicht entnommen,\n"
      << "              3 mit -pruefen: mindestens eine Rechnung ist zurückzuweisen\n"
      << "\n";
}

// Adds the files an argument names: a pattern or a folder gives the files matching it (a word
// on standard error when there are none), anything else is taken as a file. A path that does
// not exist, also the folder of a pattern, is kept as it is: its conversion, check or
// extraction then fails with "Datei nicht gefunden.", one answer for files and folders. shown gets
// each file as the user named it: the argument itself, or its folder as written and the file's
// name.
void CollectArgument(const std::string& arg, bool pdfs, std::vector<std::string>& files,
                     std::vector<std::string>& shown, std::ostream& err) {
  if (arg == kStdinArgument) {
    files.push_back(kStdinArgument);
    shown.push_back(kStdinName);
    return;
  }
  std::vector<std::string> found;
  if (arg.find_first_of("*?") != std::string::npos) {
    const std::string mask = FileNameOf(arg);
    if (mask.empty())
      throw Error("Ungültiges Dateimuster: " + arg);
    const std::string folder = FolderOf(AbsolutePath(arg));
    if (!DirectoryExists(folder)) { // answered like a missing file, with the pattern as given
      files.push_back(AbsolutePath(arg));
      shown.push_back(arg);
      return;
    }
    found = FilesMatching(folder, mask);
    for (const std::string& f : found)
      shown.push_back(JoinPath(FolderOf(arg), FileNameOf(f)));
  } else if (const std::string full = AbsolutePath(arg); DirectoryExists(full)) {
    found = FilesMatching(full, pdfs ? "*.pdf" : "*.xml");
    for (const std::string& f : found)
      shown.push_back(JoinPath(arg, FileNameOf(f)));
  } else {
    files.push_back(full);
    shown.push_back(arg);
    return;
  }
  if (found.empty())
    err << (pdfs ? "Keine PDF-Dateien gefunden: " : "Keine XML-Dateien gefunden: ") << arg << "\n"
        << std::flush;
  files.insert(files.end(), found.begin(), found.end());
}

// The check's errors, one line each, indented.
void PrintErrors(const check::Report& report, std::ostream& err) {
  for (const check::Finding& f : report.Findings)
    if (f.Level == check::Severity::Error)
      err << check::FindingLine(f);
}

// The check's errors after a file was converted: the PDF is written all the same.
void PrintCheck(const std::string& name, const check::Report& report, std::ostream& err) {
  if (const int errors = report.Errors(); errors > 0) {
    err << "PRÜFUNG " << name << ": " << errors << " Fehler – zurückweisen empfohlen";
    if (!report.Complete)
      err << " (Prüfung unvollständig: " << report.IncompleteReason << ")";
    err << "\n";
    PrintErrors(report, err);
  } else if (!report.Complete) {
    err << "PRÜFUNG " << name << ": Prüfung unvollständig – " << report.IncompleteReason << "\n";
  }
  err << std::flush;
}

void PrintVersion(std::ostream& out) {
  out << "FakturonCli " << FAKTURON_VERSION << " (Build " << FAKTURON_BUILD << ")\n";
}

// The CII XML beside the PDF, named like it: "X.pdf" gives "X.cii.xml". An existing file is
// replaced only when overwriting; otherwise the next free number is taken, as for the PDF.
void WriteSideCar(const std::string& xml, const std::string& pdfPath, bool overwrite) {
  if (xml.empty()) // a CII source: embedded as it is
    return;
  std::string base = pdfPath;
  if (EqualsNoCase(ExtensionOf(base), ".pdf"))
    base.resize(base.size() - 4);
  if (overwrite) {
    WriteFileAtomic(base + ".cii.xml", xml.data(), xml.size(), WriteMode::Replace);
    return;
  }
  // As for the PDF, a bound guards against a folder that keeps filling.
  constexpr int kMaxNames = 100;
  for (int n = 1, attempts = 0;; ++n) {
    const std::string path = n == 1 ? base + ".cii.xml" : fmt::format("{} ({}).cii.xml", base, n);
    if (PathExists(path))
      continue;
    try {
      WriteFileAtomic(path, xml.data(), xml.size(), WriteMode::NoReplace);
      return;
    } catch (const TargetExistsError&) { // appeared meanwhile: the next number
      if (++attempts >= kMaxNames)
        throw Error(fmt::format("Die Datei {}.cii.xml konnte nicht geschrieben werden (kein freier "
                                "Dateiname nach {} Versuchen).",
                                base, kMaxNames));
    }
  }
}

// Writes a result on standard output; throws Error when it cannot be written completely.
void WriteToOutput(std::ostream& out, const Bytes& data) {
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.flush();
  if (!out)
    throw Error("Die Standardausgabe kann nicht geschrieben werden.");
}

// -extrahieren: the invoice XML of each PDF into a file of its own, or of the one input onto
// standard output. Returns the exit code.
int RunExtract(const std::vector<std::string>& files, const std::vector<std::string>& shown,
               const TConvertOptions& options, bool toStdout, std::ostream& out,
               std::ostream& err) {
  int extracted = 0, failures = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = shown[i];
    TExtractResult r;
    try {
      std::optional<Bytes> given;
      if (files[i] == kStdinArgument)
        given = ReadInputBytes();
      r = ExtractInvoiceXmlFile(files[i], std::move(given), options, !toStdout);
      if (r.Ok && toStdout) {
        WriteToOutput(out, r.Xml);
        r.Target = kStdoutName;
      }
    } catch (const std::bad_alloc&) {
      r.Ok = false;
      r.Message = kOutOfMemoryMessage;
    } catch (const std::exception& e) {
      r.Ok = false;
      r.Message = e.what();
    }
    if (!r.Ok) {
      err << "FEHLER " << name << ": " << r.Message << "\n" << std::flush;
      ++failures;
      continue;
    }
    (toStdout ? err : out) << "OK     " << name << "  ->  " << r.Target << "   [" << r.Message
                           << "]\n"
                           << std::flush;
    ++extracted;
  }
  if (files.size() > 1)
    err << extracted << " entnommen, " << failures << " mit Fehler\n" << std::flush;
  return failures > 0 ? 2 : 0;
}

// Converts the one file (or standard input), writing the PDF into its folder or onto out.
TConvertResult ConvertOne(const std::string& file, const TConvertOptions& options, bool toStdout,
                          std::ostream& out) {
  TPreparedConversion p;
  if (file == kStdinArgument) {
    try {
      p = PrepareConversion(ReadInputBytes(), kStdinName, options);
    } catch (const std::bad_alloc&) {
      p.Result.Source = kStdinName;
      p.Result.Message = kOutOfMemoryMessage;
      return std::move(p.Result);
    } catch (const Error& e) { // standard input could not be read
      p.Result.Source = kStdinName;
      p.Result.Message = e.what();
      return std::move(p.Result);
    }
  } else {
    p = PrepareConversion(file, options);
  }
  if (!toStdout || !p.Rendered)
    return FinishConversion(std::move(p), options);
  TConvertResult r = std::move(p.Result);
  try {
    SetPdfFileName(p.Pdf.Pdf, p.Pdf.IdSource, p.BaseName + ".pdf");
    WriteToOutput(out, p.Pdf.Pdf);
    r.Ok = true;
    r.Target = kStdoutName;
    r.Notices = std::move(p.Notices);
  } catch (const std::exception& e) {
    r.Ok = false;
    r.Message = e.what();
    r.FontNotice.clear();
  }
  return r;
}

// One conversion run over the collected files: the result lines, the counters and the summary.
class TConvertRun {
public:
  TConvertRun(const TCliOptions& cli, const std::vector<std::string>& files,
              const std::vector<std::string>& shown, std::ostream& out, std::ostream& err)
      : FCli(cli), FFiles(files), FShown(shown), FOut(out), FErr(err) {}

  // Converts every file; returns the exit code. A failure outside a file's conversion (a
  // side-car that cannot be written, memory) stops the run with exit code 1: its line, then the
  // summary of what was done.
  int Run() {
    try {
      if (FCli.ToStdout || FFiles[0] == kStdinArgument) // one file, maybe from or to a stream
        Report(0, ConvertOne(FFiles[0], FCli.Convert, FCli.ToStdout, FOut));
      else
        ConvertBatch(
            FFiles, FCli.Convert, FCli.Jobs,
            [this](std::size_t index, TConvertResult&& r) { Report(index, std::move(r)); });
    } catch (const std::bad_alloc&) {
      return Stopped(kOutOfMemoryMessage);
    } catch (const std::exception& e) {
      return Stopped(e.what());
    }
    PrintSummary();
    return FFailures > 0 ? 2 : 0;
  }

private:
  void Report(std::size_t index, TConvertResult&& r) {
    // The path as the user gave it (a file of a folder or pattern: the folder as written).
    const std::string& name = FShown[index];
    if (!r.Ok) {
      ReportFailure(name, r);
      return;
    }
    std::ostream& okOut = FCli.ToStdout ? FErr : FOut; // standard output carries the PDF alone
    okOut << "OK     " << name << "  ->  " << r.Target << "   [" << r.Message << "]\n"
          << std::flush;
    ++FConverted;
    if (r.Check) {
      PrintCheck(name, *r.Check, FErr);
      FRejected += r.Check->Errors() > 0 ? 1 : 0;
    }
    ReportNotices(name, r);
    if (FCli.SideCar && !FSideCarFailed) {
      try {
        WriteSideCar(r.CiiXml, r.Target, FCli.Convert.Overwrite);
      } catch (...) {
        FSideCarFailed = true; // the run stops after reporting what is written
        throw;
      }
    }
  }

  void ReportFailure(const std::string& name, const TConvertResult& r) {
    FErr << "FEHLER " << name << ": " << r.Message << "\n";
    // Refused by the check: the errors say why.
    if (FCli.Convert.Strict && r.Check && !StrictRefusal(*r.Check).empty())
      PrintErrors(*r.Check, FErr);
    FErr << std::flush;
    ++FFailures;
  }

  void ReportNotices(const std::string& name, const TConvertResult& r) {
    FNoticed += r.Notices.empty() ? 0 : 1;
    for (const std::string& notice : r.Notices)
      FErr << "HINWEIS " << name << ": " << notice << "\n" << std::flush;
    if (!r.FontNotice.empty() && !FFontNoticeShown) { // the same for every file: said once
      FErr << "HINWEIS: " << r.FontNotice << "\n" << std::flush;
      FFontNoticeShown = true;
    }
  }

  int Stopped(const char* message) {
    FErr << "FEHLER: " << message << "\n" << std::flush;
    PrintSummary();
    return 1;
  }

  // After more than one file: "3 umgewandelt (1 mit Hinweis), 1 mit Fehler".
  void PrintSummary() {
    if (FFiles.size() <= 1)
      return;
    FErr << FConverted << " umgewandelt";
    if (FNoticed > 0 || FRejected > 0) {
      FErr << " (";
      if (FNoticed > 0)
        FErr << FNoticed << " mit Hinweis" << (FRejected > 0 ? ", " : "");
      if (FRejected > 0)
        FErr << FRejected << " mit Regelverstoß";
      FErr << ")";
    }
    FErr << ", " << FFailures << " mit Fehler\n" << std::flush;
  }

  const TCliOptions& FCli;
  const std::vector<std::string>& FFiles;
  const std::vector<std::string>& FShown;
  std::ostream& FOut;
  std::ostream& FErr;
  int FConverted = 0, FNoticed = 0, FFailures = 0, FRejected = 0;
  bool FFontNoticeShown = false;
  bool FSideCarFailed = false;
};

// The files, the check or the extraction the parsed arguments ask for; returns the exit code.
int RunAction(const TCliOptions& cli, std::ostream& out, std::ostream& err,
              std::string_view program) {
  std::vector<std::string> files, shown;
  for (const std::string& input : cli.Inputs)
    CollectArgument(input, cli.Extract, files, shown, err);
  if (files.empty()) {
    PrintUsage(cli.ToStdout ? err : out, program);
    return 1;
  }
  if (cli.Json && !cli.CheckOnly)
    throw Error("-json gilt nur zusammen mit -pruefen.");
  if (cli.CheckOnly)
    return RunCheckCommand(files, shown, cli.Json, cli.Jobs, out, err);
  // An output folder that cannot be used fails every file the same way: said once.
  if (!cli.Convert.OutputDir.empty())
    if (const std::optional<std::string> problem = PrepareOutputFolder(cli.Convert.OutputDir))
      throw Error(*problem);
  if (cli.Extract)
    return RunExtract(files, shown, cli.Convert, cli.ToStdout, out, err);
  return TConvertRun(cli, files, shown, out, err).Run();
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::string_view program) {
  TCliOptions cli;
  try {
    cli = ParseCliArguments(args);
  } catch (const UnknownSwitchError& e) {
    err << "FEHLER: " << e.what() << "\n\n";
    PrintUsage(err, program);
    err << std::flush;
    return 1;
  } catch (const std::exception& e) {
    err << "FEHLER: " << e.what() << "\n" << std::flush;
    return 1;
  }
  if (cli.Action == CliAction::Help) {
    PrintUsage(out, program);
    return 0;
  }
  if (cli.Action == CliAction::Version) {
    PrintVersion(out);
    return 0;
  }
  try {
    return RunAction(cli, out, err, program);
  } catch (const std::bad_alloc&) {
    err << "FEHLER: " << kOutOfMemoryMessage << "\n" << std::flush;
  } catch (const std::exception& e) {
    err << "FEHLER: " << e.what() << "\n" << std::flush;
  }
  return 1;
}

} // namespace fakturon
