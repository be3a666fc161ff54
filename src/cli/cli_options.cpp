#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>

#include "base/files.h"
#include "base/text.h"
#include "convert/naming.h"

namespace fakturon {
namespace {

// The argument that stands for standard input, and for standard output after -o.
constexpr std::string_view kStream = "-";

// The number after -j: a whole number from 1 to 256.
int ParseJobs(const std::string& text) {
  int jobs = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || jobs < 1 ||
      jobs > 256)
    throw Error("Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): " + text);
  return jobs;
}

// An argument that is a pattern or a folder rather than one file.
bool NamesSeveralFiles(const std::string& arg) {
  return arg.find_first_of("*?") != std::string::npos || DirectoryExists(AbsolutePath(arg));
}

// The folder after -o; "-" is standard output.
void ParseOutput(const std::string* value, TCliOptions& o) {
  if (value == nullptr)
    throw Error("-o ohne Ordner.");
  o.ToStdout = *value == kStream;
  if (o.ToStdout) {
    o.Convert.OutputDir.clear();
    return;
  }
  if (value->empty())
    throw Error("-o ohne Ordner.");
  const std::string full = AbsolutePath(*value);
  // A PDF's name where a folder belongs would become a folder of that name.
  const std::string lower = AsciiLower(*value);
  if (lower.size() > 4 && lower.ends_with(".pdf") && !DirectoryExists(full))
    throw Error("-o erwartet einen Ordner, keine PDF-Datei: " + *value);
  o.Convert.OutputDir = full;
}

// The combinations of switches and inputs that cannot be carried out.
void CheckCombination(const TCliOptions& o) {
  if (o.Extract && o.CheckOnly)
    throw Error("-extrahieren und -pruefen lassen sich nicht verbinden.");
  const auto stdinInputs = std::count(o.Inputs.begin(), o.Inputs.end(), kStream);
  if (stdinInputs > 0 && o.Inputs.size() > 1)
    throw Error("Die Standardeingabe (-) lässt sich nur als einzige Eingabe lesen.");
  if (o.ToStdout) {
    if (o.Inputs.size() > 1 ||
        (o.Inputs.size() == 1 && o.Inputs[0] != kStream && NamesSeveralFiles(o.Inputs[0])))
      throw Error("Mit -o - wird genau eine Eingabe erwartet, eine Datei oder - (kein Ordner, "
                  "kein Muster, nicht mehrere).");
    if (o.SideCar)
      throw Error("-xml lässt sich nicht mit -o - verbinden.");
  }
}

} // namespace

TCliOptions ParseCliArguments(const std::vector<std::string>& args) {
  TCliOptions o;
  bool switchesEnded = false; // after "--" every argument is an input
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    const std::string sw = AsciiLower(arg);
    if (switchesEnded || arg == kStream) {
      o.Inputs.push_back(arg);
    } else if (sw == "--") {
      switchesEnded = true;
    } else if (sw == "-o") {
      ParseOutput(next, o);
      i += next != nullptr ? 1 : 0;
    } else if (sw == "-muster") {
      o.Convert.Pattern = next != nullptr ? *next : std::string();
      i += next != nullptr ? 1 : 0;
    } else if (sw == "-j") {
      o.Jobs = ParseJobs(next != nullptr ? *next : std::string());
      ++i;
    } else if (sw == "-ueberschreiben") {
      o.Convert.Overwrite = true;
    } else if (sw == "-ohneoriginal") {
      o.Convert.EmbedOriginal = false;
    } else if (sw == "-kompakt") {
      o.Convert.CompactPdf = true;
    } else if (sw == "-girocode") {
      o.Convert.GiroCode = true;
    } else if (sw == "-xml") {
      o.SideCar = true;
      o.Convert.KeepCiiXml = true;
    } else if (sw == "-teilalsrechnung") {
      o.Convert.PartialAsInvoice = true;
    } else if (sw == "-streng") {
      o.Convert.Strict = true;
    } else if (sw == "-ohnepruefbericht") {
      o.Convert.CheckReportInPdf = false;
    } else if (sw == "-pruefen") {
      o.CheckOnly = true;
    } else if (sw == "-json") {
      o.Json = true;
    } else if (sw == "-extrahieren") {
      o.Extract = true;
    } else if (sw == "-h" || sw == "-help" || sw == "--help" || sw == "-?" || sw == "/?") {
      o.Action = CliAction::Help;
      return o;
    } else if (sw == "-version" || sw == "--version") {
      o.Action = CliAction::Version;
      return o;
    } else if (arg.size() > 1 && arg[0] == '-' && !FileExists(AbsolutePath(arg)) &&
               !DirectoryExists(AbsolutePath(arg))) {
      // A mistyped switch taken as a file would run with the defaults.
      throw UnknownSwitchError("Unbekannter Schalter: " + arg);
    } else {
      o.Inputs.push_back(arg);
    }
  }
  CheckCombination(o);
  // A placeholder the program does not know would stay in every file's name as it is.
  if (const std::string unknown = UnknownPlaceholder(o.Convert.Pattern); !unknown.empty())
    throw Error("Unbekannter Platzhalter " + unknown + " im Muster.");
  return o;
}

} // namespace fakturon
