// The console program on hybrid PDFs and standard streams: the check of a PDF's embedded invoice,
// -extrahieren, "-" and "-o -" in shell pipelines (the README's examples among them), and two
// programs at once under GNU parallel writing into one folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

// The CII example: a CII source is embedded exactly as it is, so its PDF carries these bytes.
const std::string kCiiExample = std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml";
const std::string kUblExample =
    std::string(FAKTURON_SOURCE_DIR) + "/examples/01-rechnung-ubl-zuschlaege-anlage.xml";

using test::Lines;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsCompletePdf(const std::string& data) {
  return data.rfind("%PDF-", 0) == 0 && data.size() > 1000 &&
         data.find("%%EOF", data.size() - 16) != std::string::npos;
}

// The embedded file's bytes as pdfdetach saves them; empty when it is not embedded.
std::string Detach(const std::string& pdf, const std::string& name, const std::string& out) {
  std::vector<std::string> listed = Lines(test::Run({"pdfdetach", "-list", pdf}).out);
  for (std::size_t i = 1; i < listed.size(); ++i) // after "N embedded files"
    if (listed[i] == std::to_string(i) + ": " + name) {
      test::Run({"pdfdetach", "-save", std::to_string(i), "-o", out, pdf});
      return fs::exists(out) ? test::ReadFile(out) : std::string();
    }
  return std::string();
}

class StreamCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", FDir.file(".cache").c_str(), 1);
    // The shell lines call the program by its name, as the README does.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (fs::path(FAKTURON_CLI).parent_path().string() + ":" + path).c_str(), 1);
    fs::copy_file(kCiiExample, FDir.file("rechnung.xml"));
    FXml = test::ReadFile(FDir.file("rechnung.xml"));
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), FAKTURON_CLI);
    return test::Run(args, FDir.path());
  }
  test::ProcessResult Shell(const std::string& line) {
    return test::Run({"sh", "-c", line}, FDir.path());
  }
  // rechnung.pdf from rechnung.xml.
  void MakePdf() {
    const test::ProcessResult r = Cli({"-muster", "{Datei}", "-kompakt", "rechnung.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(fs::exists(FDir.file("rechnung.pdf")));
  }
  test::TempDir FDir;
  std::string FXml;
};

// A PDF is checked by the invoice XML it embeds: the same verdict and findings as the XML file,
// the PDF and the embedded file named.
TEST_F(StreamCliTest, CheckOfAPdfNamesItAndItsEmbeddedFile) {
  MakePdf();
  const test::ProcessResult xml = Cli({"-pruefen", "rechnung.xml"});
  const test::ProcessResult pdf = Cli({"-pruefen", "rechnung.pdf"});
  EXPECT_EQ(pdf.exitCode, xml.exitCode);
  ASSERT_EQ(xml.out.rfind("GEPRÜFT rechnung.xml  [", 0), 0u) << xml.out;
  EXPECT_EQ(pdf.out, "GEPRÜFT rechnung.pdf (eingebettet: xrechnung.xml)" +
                         xml.out.substr(std::string("GEPRÜFT rechnung.xml").size()));

  const test::ProcessResult xmlJson = Cli({"-pruefen", "-json", "rechnung.xml"});
  const test::ProcessResult pdfJson = Cli({"-pruefen", "-json", "rechnung.pdf"});
  EXPECT_EQ(pdfJson.exitCode, xmlJson.exitCode);
  nlohmann::ordered_json fromPdf = nlohmann::ordered_json::parse(pdfJson.out);
  nlohmann::ordered_json fromXml = nlohmann::ordered_json::parse(xmlJson.out);
  EXPECT_EQ(fromPdf["file"], "rechnung.pdf");
  EXPECT_EQ(fromPdf["embedded"], "xrechnung.xml");
  EXPECT_FALSE(fromXml.contains("embedded"));
  fromPdf.erase("file");
  fromPdf.erase("embedded");
  fromXml.erase("file");
  EXPECT_EQ(fromPdf, fromXml);

  // A PDF without an invoice cannot be checked: named on standard error, exit code 2.
  ASSERT_EQ(test::Run({"qpdf", "--empty", FDir.file("leer.pdf")}).exitCode, 0);
  const test::ProcessResult empty = Cli({"-pruefen", "leer.pdf"});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "FEHLER leer.pdf: Die PDF-Datei enthält keine E-Rechnung (keine "
                       "eingebettete Rechnungs-XML).\n");
  const test::ProcessResult emptyJson = Cli({"-pruefen", "-json", "leer.pdf"});
  EXPECT_EQ(emptyJson.exitCode, 2);
  EXPECT_EQ(nlohmann::json::parse(emptyJson.out)["verdict"], "incomplete");
}

TEST_F(StreamCliTest, ExtractWritesTheXmlUnderThePatternsName) {
  REQUIRE_TOOL("pdfdetach");
  fs::create_directories(FDir.file("pdf"));
  fs::copy_file(kUblExample, FDir.file("pdf/ubl.xml"));
  fs::copy_file(kCiiExample, FDir.file("pdf/cii.xml"));
  ASSERT_EQ(Cli({"-muster", "{Datei}", "-kompakt", "pdf"}).exitCode, 0);
  fs::remove(FDir.file("pdf/ubl.xml"));
  fs::remove(FDir.file("pdf/cii.xml"));

  // A folder gives its PDFs; the names come from the pattern, the bytes from the PDF.
  const std::string cii = "Weserbüro Schreibwaren KG - Rechnung WB-26-3318";
  const std::string ubl = "Hollwede Haustechnik GmbH - Rechnung RE-2026-1042";
  const test::ProcessResult first = Cli({"-extrahieren", "-o", "aus", "pdf"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "OK     pdf/cii.pdf  ->  " + FDir.file("aus/" + cii + ".xml") +
                           "   [xrechnung.xml aus ZUGFeRD-PDF (XRECHNUNG)]\n"
                           "OK     pdf/ubl.pdf  ->  " +
                           FDir.file("aus/" + ubl + ".xml") +
                           "   [xrechnung.xml aus ZUGFeRD-PDF (XRECHNUNG)]\n");
  EXPECT_EQ(first.err, "2 entnommen, 0 mit Fehler\n");
  EXPECT_EQ(test::ReadFile(FDir.file("aus/" + cii + ".xml")), FXml);
  const std::string detached =
      Detach(FDir.file("pdf/ubl.pdf"), "xrechnung.xml", FDir.file("ubl-detached.xml"));
  EXPECT_FALSE(detached.empty());
  EXPECT_TRUE(test::ReadFile(FDir.file("aus/" + ubl + ".xml")) == detached);

  // Nothing is replaced: the next run numbers its names, unless told to replace.
  test::WriteFile(FDir.file("aus/" + cii + ".xml"), "vorher");
  const test::ProcessResult again = Cli({"-extrahieren", "-o", "aus", "pdf/cii.pdf"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(test::ReadFile(FDir.file("aus/" + cii + ".xml")), "vorher");
  EXPECT_EQ(test::ReadFile(FDir.file("aus/" + cii + " (2).xml")), FXml);
  ASSERT_EQ(Cli({"-extrahieren", "-o", "aus", "-ueberschreiben", "pdf/cii.pdf"}).exitCode, 0);
  EXPECT_EQ(test::ReadFile(FDir.file("aus/" + cii + ".xml")), FXml);
  EXPECT_EQ(FilesIn(FDir.file("aus")),
            (std::vector<std::string>{ubl + ".xml", cii + " (2).xml", cii + ".xml"}));

  // Beside the PDF by default, {Datei} from the PDF's name.
  ASSERT_EQ(Cli({"-extrahieren", "-muster", "{Datei}", "pdf/cii.pdf"}).exitCode, 0);
  EXPECT_EQ(test::ReadFile(FDir.file("pdf/cii.xml")), FXml);

  // An XML file fails on its own; the others are still extracted.
  const test::ProcessResult mixed =
      Cli({"-extrahieren", "-o", "gemischt", "rechnung.xml", "pdf/cii.pdf"});
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_EQ(Lines(mixed.out).size(), 1u) << mixed.out;
  EXPECT_EQ(mixed.err, "FEHLER rechnung.xml: Keine PDF-Datei: die Rechnungs-XML lässt sich nur "
                       "aus einer ZUGFeRD- oder Factur-X-PDF entnehmen.\n"
                       "1 entnommen, 1 mit Fehler\n");
  EXPECT_EQ(FilesIn(FDir.file("gemischt")), std::vector<std::string>{cii + ".xml"});

  // An embedded XML that is no readable invoice gives no name for the file; standard output
  // takes it all the same.
  REQUIRE_TOOL("qpdf");
  const std::string broken = "<?xml version=\"1.0\"?>\n<rsm:CrossIndustryInvoice "
                             "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:"
                             "CrossIndustryInvoice:100\"/>\n";
  test::WriteFile(FDir.file("factur-x.xml"), broken);
  ASSERT_EQ(test::Run({"qpdf", "--empty", "--add-attachment", "factur-x.xml", "--", "kaputt.pdf"},
                      FDir.path())
                .exitCode,
            0);
  const test::ProcessResult unnamed = Cli({"-extrahieren", "-o", "leer", "kaputt.pdf"});
  EXPECT_EQ(unnamed.exitCode, 2);
  EXPECT_EQ(unnamed.err, "FEHLER kaputt.pdf: Eingebettete Datei \"factur-x.xml\": Die Rechnung "
                         "enthält keine Rechnungsnummer (BT-1). Ohne lesbare Rechnung lässt sich "
                         "der Dateiname nicht bilden; mit -o - wird die XML unverändert "
                         "ausgegeben.\n");
  EXPECT_EQ(FilesIn(FDir.file("leer")), std::vector<std::string>{});
  const test::ProcessResult piped = Cli({"-extrahieren", "-o", "-", "kaputt.pdf"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, broken);
}

// Standard input in, standard output out: the result alone on standard output, byte for byte,
// every message on standard error.
TEST_F(StreamCliTest, StandardInputAndOutput) {
  REQUIRE_TOOL("pdfdetach");
  const std::vector<std::string> before = FilesIn(FDir.path());
  const test::ProcessResult toPdf = Shell("FakturonCli -kompakt -o - - < rechnung.xml > aus.pdf");
  EXPECT_EQ(toPdf.exitCode, 0) << toPdf.err;
  EXPECT_EQ(toPdf.out, "");
  EXPECT_EQ(toPdf.err, "OK     Standardeingabe  ->  Standardausgabe   [XRechnung 3.0 / UN/CEFACT "
                       "CII → ZUGFeRD (XRECHNUNG)]\n");
  const std::string pdf = test::ReadFile(FDir.file("aus.pdf"));
  EXPECT_TRUE(IsCompletePdf(pdf));
  EXPECT_TRUE(Detach(FDir.file("aus.pdf"), "xrechnung.xml", FDir.file("detached.xml")) == FXml);
  fs::remove(FDir.file("detached.xml"));

  const test::ProcessResult toXml = Shell("FakturonCli -extrahieren -o - - < aus.pdf > aus.xml");
  EXPECT_EQ(toXml.exitCode, 0) << toXml.err;
  EXPECT_EQ(toXml.err, "OK     Standardeingabe  ->  Standardausgabe   [xrechnung.xml aus "
                       "ZUGFeRD-PDF (XRECHNUNG)]\n");
  EXPECT_EQ(test::ReadFile(FDir.file("aus.xml")), FXml);

  const test::ProcessResult report = Shell("FakturonCli -pruefen -json -o - - < aus.pdf");
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_EQ(report.err, "");
  ASSERT_EQ(Lines(report.out).size(), 1u) << report.out;
  const nlohmann::json j = nlohmann::json::parse(report.out);
  EXPECT_EQ(j["file"], "Standardeingabe");
  EXPECT_EQ(j["embedded"], "xrechnung.xml");
  EXPECT_EQ(j["verdict"], "accept");

  // A named PDF as the source, its new PDF onto standard output.
  const test::ProcessResult pdfToPdf = Shell("FakturonCli -o - aus.pdf | head -c 5");
  EXPECT_EQ(pdfToPdf.out, "%PDF-");
  // Standard input into a folder: named by the pattern as any source.
  const test::ProcessResult intoFolder =
      Shell("FakturonCli -muster '{Datei} {Nummer}' -o ordner - < aus.pdf");
  EXPECT_EQ(intoFolder.exitCode, 0) << intoFolder.err;
  EXPECT_EQ(FilesIn(FDir.file("ordner")),
            std::vector<std::string>{"Standardeingabe WB-26-3318.pdf"});
  fs::remove_all(FDir.file("ordner"));

  // What standard input holds that is no invoice fails like a file, and nothing is written.
  const test::ProcessResult bad = Shell("echo kaputt | FakturonCli -o - -");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("FEHLER Standardeingabe: Die Datei ist keine gültige XML-Datei", 0), 0u)
      << bad.err;
  std::vector<std::string> after = before;
  after.insert(after.end(), {"aus.pdf", "aus.xml"});
  std::sort(after.begin(), after.end());
  std::vector<std::string> now = FilesIn(FDir.path());
  std::erase(now, ".cache");
  std::erase(after, ".cache");
  EXPECT_EQ(now, after);
}

TEST_F(StreamCliTest, StandardOutputTakesExactlyOneInput) {
  MakePdf();
  fs::create_directories(FDir.file("ordner"));
  const std::string oneInput = "FEHLER: Mit -o - wird genau eine Eingabe erwartet, eine Datei oder "
                               "- (kein Ordner, kein Muster, nicht mehrere).\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-o", "-", "rechnung.xml", "rechnung.pdf"}, oneInput},
      {{"-extrahieren", "-o", "-", "rechnung.pdf", "rechnung.pdf"}, oneInput},
      {{"-pruefen", "-json", "-o", "-", "rechnung.xml", "rechnung.pdf"}, oneInput},
      {{"-o", "-", "ordner"}, oneInput},
      {{"-o", "-", "*.xml"}, oneInput},
      {{"-o", "-", "-", "rechnung.xml"},
       "FEHLER: Die Standardeingabe (-) lässt sich nur als einzige Eingabe lesen.\n"},
      {{"-", "-"}, "FEHLER: Die Standardeingabe (-) lässt sich nur als einzige Eingabe lesen.\n"},
      {{"-xml", "-o", "-", "rechnung.xml"}, "FEHLER: -xml lässt sich nicht mit -o - verbinden.\n"},
      {{"-extrahieren", "-pruefen", "rechnung.pdf"},
       "FEHLER: -extrahieren und -pruefen lassen sich nicht verbinden.\n"},
  };
  const std::vector<std::string> before = FilesIn(FDir.path());
  for (const auto& c : cases) {
    const test::ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(FilesIn(FDir.path()), before);
  EXPECT_EQ(FilesIn(FDir.file("ordner")), std::vector<std::string>{});
}

// The README shows how to use the program in a pipeline; its lines run here exactly as written.
TEST_F(StreamCliTest, ReadmePipeExamplesRunAsWritten) {
  const std::vector<std::string> readme =
      Lines(test::ReadFile(std::string(FAKTURON_SOURCE_DIR) + "/README.md"));
  auto line = std::find_if(readme.begin(), readme.end(), [](const std::string& l) {
    return l.rfind("<!-- pipe-examples", 0) == 0;
  });
  ASSERT_NE(line, readme.end()) << "README.md has no pipe examples";
  ASSERT_TRUE(++line != readme.end() && *line == "```sh");
  std::vector<std::string> examples;
  for (++line; line != readme.end() && *line != "```"; ++line)
    examples.push_back(*line);
  ASSERT_EQ(examples.size(), 3u);
  for (const std::string& example : examples) {
    EXPECT_NE(example.find(" -o - - < "), std::string::npos) << example;
    const test::ProcessResult r = Shell(example);
    EXPECT_EQ(r.exitCode, 0) << example << "\n" << r.err;
  }
  EXPECT_TRUE(IsCompletePdf(test::ReadFile(FDir.file("rechnung.pdf"))));
  EXPECT_EQ(test::ReadFile(FDir.file("rechnung-aus-pdf.xml")), FXml);
  const nlohmann::json check = nlohmann::json::parse(test::ReadFile(FDir.file("pruefung.json")));
  EXPECT_EQ(check["embedded"], "xrechnung.xml");
  EXPECT_EQ(check["verdict"], "accept");
}

// Two programs started by GNU parallel over the sample invoices, into one folder: every file is
// converted once and completely, no name numbered, no temporary file left.
TEST_F(StreamCliTest, TwoProgramsUnderParallelShareOneFolder) {
  REQUIRE_TOOL("parallel");
  REQUIRE_TOOL("qpdf");
  const std::vector<std::string> files = test::XmlFilesBelow(test::CorpusDir());
  ASSERT_GT(files.size(), 2u);
  // The samples' own names: several samples share seller and number.
  std::vector<std::string> args = {"parallel", "--will-cite", "-j",       "2",
                                   "-X",       FAKTURON_CLI,  "-kompakt", "-muster",
                                   "{Datei}",  "-o",          "ausgang",  ":::"};
  args.insert(args.end(), files.begin(), files.end());
  const test::ProcessResult r = test::Run(args, FDir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Each program ends with its summary: two programs shared the files.
  std::size_t summaries = 0, converted = 0;
  for (const std::string& l : Lines(r.err))
    if (const std::size_t at = l.find(" umgewandelt");
        at != std::string::npos && std::isdigit(static_cast<unsigned char>(l[0]))) {
      ++summaries;
      converted += std::stoul(l.substr(0, at));
    }
  EXPECT_EQ(summaries, 2u) << r.err;
  EXPECT_EQ(converted, files.size()) << r.err;

  std::set<std::string> reported;
  for (const std::string& l : Lines(r.out)) {
    ASSERT_EQ(l.rfind("OK     ", 0), 0u) << l;
    const std::size_t from = l.find("  ->  ") + 6;
    reported.insert(fs::path(l.substr(from, l.find("   [", from) - from)).filename().string());
  }
  EXPECT_EQ(reported.size(), files.size());
  const std::vector<std::string> written = FilesIn(FDir.file("ausgang"));
  EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), reported);
  std::vector<std::string> paths;
  for (const std::string& name : written) {
    EXPECT_EQ(name.find(" (2)"), std::string::npos) << name;
    EXPECT_EQ(fs::path(name).extension(), ".pdf") << name;
    EXPECT_TRUE(IsCompletePdf(test::ReadFile(FDir.file("ausgang/" + name)))) << name;
    paths.push_back(FDir.file("ausgang/" + name));
  }
  for (const std::string& pdf : paths)
    EXPECT_EQ(test::Run({"qpdf", "--check", pdf}).exitCode, 0) << pdf;
}

} // namespace
} // namespace fakturon
