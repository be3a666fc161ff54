// The console program's arguments read into options, without running anything.

#include <gtest/gtest.h>

#include <functional>

#include "cli/cli_options.h"
#include "support/expect_error.h"

namespace fakturon {
namespace {

// Each case pairs an argument list with a predicate over the parsed options. A failing case
// reports its `what` text and the loop goes on, so every broken case is named.
TEST(CliOptionsTest, ArgumentTable) {
  const struct {
    std::vector<std::string> args;
    // The predicate checks only the fields its case is about; fields it leaves out are not tested
    // for that case.
    std::function<bool(const TCliOptions&)> holds;
    const char* what;
  } cases[] = {
      {{"a.xml", "b.xml"},
       [](const TCliOptions& o) {
         // Plain inputs keep their order, and no switch leaves Jobs at 0, OutputDir empty and both
         // modes off.
         return o.Action == CliAction::Run &&
                o.Inputs == std::vector<std::string>{"a.xml", "b.xml"} && o.Jobs == 0 &&
                o.Convert.OutputDir.empty() && !o.CheckOnly && !o.Extract;
       },
       "inputs and defaults"},
      {{"-KOMPAKT", "-Girocode", "-ueberschreiben", "-ohneoriginal", "-teilalsrechnung", "-streng",
        "-ohnepruefbericht", "a.xml"},
       [](const TCliOptions& o) {
         // The switches are written in mixed case, such as -KOMPAKT and -Girocode, and still set
         // their fields. -ohneoriginal and -ohnepruefbericht clear a flag instead of setting one.
         return o.Convert.CompactPdf && o.Convert.GiroCode && o.Convert.Overwrite &&
                !o.Convert.EmbedOriginal && o.Convert.PartialAsInvoice && o.Convert.Strict &&
                !o.Convert.CheckReportInPdf;
       },
       "switches in any letter case"},
      {{"-xml", "a.xml"},
       [](const TCliOptions& o) { return o.SideCar && o.Convert.KeepCiiXml; },
       "-xml keeps the CII"},
      {{"-j", "4", "-muster", "{Nummer}", "a.xml"},
       [](const TCliOptions& o) { return o.Jobs == 4 && o.Convert.Pattern == "{Nummer}"; },
       "values of -j and -muster"},
      {{"a.xml", "-muster"},
       [](const TCliOptions& o) { return o.Convert.Pattern.empty(); },
       "-muster last: the default pattern"},
      {{"-pruefen", "-json", "a.xml"},
       [](const TCliOptions& o) { return o.CheckOnly && o.Json; },
       "check only"},
      {{"-extrahieren", "r.pdf"}, [](const TCliOptions& o) { return o.Extract; }, "extract"},
      {{"-o", "-", "-"},
       [](const TCliOptions& o) {
         // The "-" right after -o is the target, not an input: it sets ToStdout and leaves
         // OutputDir empty. Only the second "-" counts as an input.
         return o.ToStdout && o.Convert.OutputDir.empty() &&
                o.Inputs == std::vector<std::string>{"-"};
       },
       "standard input to standard output"},
      {{"--", "-a.xml", "--help"},
       [](const TCliOptions& o) {
         // "--" is not an input itself. Everything after it is a file name, even "--help", so the
         // action stays Run.
         return o.Action == CliAction::Run &&
                o.Inputs == std::vector<std::string>{"-a.xml", "--help"};
       },
       "after -- every argument is an input"},
      {{"a.xml", "-?", "--out"},
       [](const TCliOptions& o) { return o.Action == CliAction::Help; },
       "help before anything else is read"},
      {{"--VERSION"},
       [](const TCliOptions& o) { return o.Action == CliAction::Version; },
       "version"},
  };
  for (const auto& c : cases) {
    // ParseCliArguments gets only the arguments, without a program name in front.
    const TCliOptions o = ParseCliArguments(c.args);
    EXPECT_TRUE(c.holds(o)) << c.what;
  }
}

// Each wrong call must fail with exactly the message given, compared as a whole string.
TEST(CliOptionsTest, WrongCalls) {
  const struct {
    std::vector<std::string> args;
    // A missing value still yields the full message, with nothing after the colon. For example, a
    // bare "-j" ends in "(1 bis 256): ".
    std::string message;
  } cases[] = {
      {{"a.xml", "--out", "x"}, "Unbekannter Schalter: --out"},
      {{"-o"}, "-o ohne Ordner."},
      {{"-o", "neu.PDF", "a.xml"}, "-o erwartet einen Ordner, keine PDF-Datei: neu.PDF"},
      {{"-j", "x"}, "Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): x"},
      {{"-j"}, "Ungültige Anzahl gleichzeitiger Umwandlungen nach -j (1 bis 256): "},
      {{"-extrahieren", "-pruefen", "a.pdf"},
       "-extrahieren und -pruefen lassen sich nicht verbinden."},
      {{"-", "a.xml"}, "Die Standardeingabe (-) lässt sich nur als einzige Eingabe lesen."},
      {{"-o", "-", "a.xml", "b.xml"},
       "Mit -o - wird genau eine Eingabe erwartet, eine Datei oder - (kein Ordner, kein Muster, "
       "nicht mehrere)."},
      {{"-o", "-", "-xml", "a.xml"}, "-xml lässt sich nicht mit -o - verbinden."},
  };
  for (const auto& c : cases)
    EXPECT_ERROR_MSG(ParseCliArguments(c.args), c.message);
  // An unknown switch also throws its own type, UnknownSwitchError. This lets a caller tell it
  // apart from the other call errors; in cli_test only that error is followed by the usage.
  EXPECT_THROW(ParseCliArguments({"--out"}), UnknownSwitchError);
}

} // namespace
} // namespace fakturon
