#include "cli/cli.h"

#include <algorithm>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "convert/converter.h"
#include "model/load.h"

namespace fakturon {
namespace {

const char* const kDefaultPattern = "{Lieferant} - {Art} {Nummer}";

void PrintUsage(std::ostream& out) {
  out << "Fakturon - wandelt X-Rechnungen (XML) in ZUGFeRD-PDF um  (Velto IT Hollwede GmbH)\n"
      << "\n"
      << "Aufruf: fakturon <Datei|Muster> [weitere] [-o Ordner] [-muster \"...\"]\n"
      << std::string(22, ' ') << "[-ueberschreiben] [-ohneoriginal] [-teilalsrechnung] [-xml]\n"
      << "\n"
      << "  -o Ordner        Zielordner (Standard: neben der XML-Datei)\n"
      << "  -muster \"...\"    Dateiname, Standard \"" << kDefaultPattern << "\"\n"
      << std::string(19, ' ')
      << "Platzhalter: {Lieferant}  {Nummer}  {Art}  {Datum}  {Jahr}  {Monat}  {Kaeufer}  "
         "{Betrag}  {Datei}\n"
      << "  -ueberschreiben  vorhandene PDF ersetzen (sonst wird \" (2)\" angehängt)\n"
      << "  -ohneoriginal    UBL-Original nicht zusätzlich in die PDF einbetten\n"
      << "  -teilalsrechnung Teilrechnung (326) in PDF und Dateiname als \"Rechnung\" (XML bleibt "
         "unverändert)\n"
      << "  -xml             zusätzlich die eingebettete CII-XML neben die PDF schreiben (Test)\n"
      << "\n";
}

// Files directly in the folder whose names match the mask, as full paths, sorted by name.
std::vector<std::string> CollectMatching(const std::string& folder, const std::string& mask) {
  if (!DirectoryExists(folder))
    throw Error("Der angegebene Pfad wurde nicht gefunden: " + folder);
  std::vector<std::string> names = ListFiles(folder);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names)
    if (MatchesMask(name, mask))
      paths.push_back(JoinPath(folder, name));
  return paths;
}

void CollectArgument(const std::string& arg, std::vector<std::string>& files) {
  if (arg.find_first_of("*?") != std::string::npos) {
    const std::string mask = FileNameOf(arg);
    if (mask.empty())
      throw Error("Ungültiges Dateimuster: " + arg);
    const std::string full = AbsolutePath(arg);
    const std::vector<std::string> found = CollectMatching(FolderOf(full), mask);
    files.insert(files.end(), found.begin(), found.end());
    return;
  }
  const std::string full = AbsolutePath(arg);
  if (DirectoryExists(full)) {
    const std::vector<std::string> found = CollectMatching(full, "*.xml");
    files.insert(files.end(), found.begin(), found.end());
    return;
  }
  files.push_back(full);
}

void WriteSideCar(const std::string& source, const std::string& pdfPath) {
  const TXInvoice inv = LoadInvoice(source);
  if (inv.Syntax != TXSyntax::sxUBL)
    return;
  std::string path = pdfPath;
  if (EqualsNoCase(ExtensionOf(path), ".pdf"))
    path.resize(path.size() - 4);
  path += ".cii.xml";
  WriteFileAtomic(path, BuildCiiXml(inv), WriteMode::Replace);
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
  const std::string n = AsciiLower(name), m = AsciiLower(mask);
  // Iterative wildcard matching with backtracking to the last "*".
  std::size_t ni = 0, mi = 0, star = std::string::npos, mark = 0;
  const std::u32string un = DecodeUtf8(n), um = DecodeUtf8(m);
  while (ni < un.size()) {
    if (mi < um.size() && (um[mi] == U'?' || um[mi] == un[ni])) {
      ++ni;
      ++mi;
    } else if (mi < um.size() && um[mi] == U'*') {
      star = mi++;
      mark = ni;
    } else if (star != std::string::npos) {
      mi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (mi < um.size() && um[mi] == U'*')
    ++mi;
  return mi == um.size();
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TConvertOptions options;
  options.Pattern = kDefaultPattern;
  options.Overwrite = false;
  options.EmbedOriginal = true;
  options.PartialAsInvoice = false;
  options.FontName = "Arial";
  bool sideCar = false;
  std::vector<std::string> files;
  int failures = 0;

  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      const std::string sw = AsciiLower(arg);
      if (sw == "-o") {
        options.OutputDir = AbsolutePath(i + 1 < args.size() ? args[++i] : std::string());
      } else if (sw == "-muster") {
        options.Pattern = i + 1 < args.size() ? args[++i] : std::string();
      } else if (sw == "-ueberschreiben") {
        options.Overwrite = true;
      } else if (sw == "-ohneoriginal") {
        options.EmbedOriginal = false;
      } else if (sw == "-xml") {
        sideCar = true;
      } else if (sw == "-teilalsrechnung") {
        options.PartialAsInvoice = true;
      } else if (sw == "-h" || sw == "/?" || sw == "--help") {
        PrintUsage(out);
        return 0;
      } else {
        CollectArgument(arg, files);
      }
    }
    if (files.empty()) {
      PrintUsage(out);
      return 1;
    }
    for (const std::string& file : files) {
      const TConvertResult r = ConvertFile(file, options);
      if (!r.Ok) {
        err << "FEHLER " << FileNameOf(file) << ": " << r.Message << "\n" << std::flush;
        ++failures;
        continue;
      }
      out << "OK     " << FileNameOf(file) << "  ->  " << r.Target << "   [" << r.Message << "]\n"
          << std::flush;
      for (const std::string& notice : r.Notices)
        err << "HINWEIS " << FileNameOf(file) << ": " << notice << "\n" << std::flush;
      if (sideCar)
        WriteSideCar(file, r.Target);
    }
  } catch (const std::exception& e) {
    err << "FEHLER: " << e.what() << "\n" << std::flush;
    return 1;
  }
  return failures > 0 ? 2 : 0;
}

} // namespace fakturon
