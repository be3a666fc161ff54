// The console program's check: -pruefen with its lines or JSON objects and exit codes, and the
// PRÜFUNG lines of a conversion. The broken documents break the XML Schema, which the check
// reports whatever the business rules add.

#include <gtest/gtest.h>

#include <filesystem>
// GCC 12 warns about its own <regex> in optimised sanitizer builds (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

// A sample invoice the official rules pass without a warning, and copies broken on purpose.
const std::string kValid = "01.02a-INVOICE_ubl.xml";
const std::string kValidSource = "xrechnung/business-cases/standard/01.02a-INVOICE_ubl.xml";

using test::Lines;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

class CheckCliTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", FDir.file(".cache").c_str(), 1);
    FValid = test::ReadFile(test::DataPath("invoices/" + kValidSource));
    test::WriteFile(FDir.file(kValid), FValid);
    // An attribute the schema does not know: the converter reads past it.
    test::WriteFile(FDir.file("attribut.xml"), Replaced("<cbc:PayableAmount currencyID=\"EUR\">",
                                                        "<cbc:PayableAmount currencyID=\"EUR\" "
                                                        "waehrung=\"EUR\">"));
    test::WriteFile(FDir.file("kaputt.xml"), FValid.substr(0, FValid.size() / 2));
  }
  std::string Replaced(const std::string& from, const std::string& to) const {
    const std::size_t at = FValid.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return FValid.substr(0, at) + to + FValid.substr(at + from.size());
  }
  int LineOf(const std::string& text, const std::string& what) const {
    const std::size_t at = text.find(what);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), FAKTURON_CLI);
    return test::Run(args, FDir.path());
  }
  test::TempDir FDir;
  std::string FValid;
};

TEST_F(CheckCliTest, ValidInvoiceIsAcceptedAndNothingWritten) {
  const std::vector<std::string> before = FilesIn(FDir.path());
  const auto r = Cli({"-pruefen", kValid, "-o", "aus", "-xml"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "GEPRÜFT " + kValid +
                       "  [XRechnung 3.0 UBL-Rechnung]  0 Fehler, 0 Warnungen – annehmen\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FilesIn(FDir.path()), before);
}

TEST_F(CheckCliTest, SchemaErrorRejectsWithExitCodeThree) {
  const auto r = Cli({"-PRUEFEN", "attribut.xml"});
  EXPECT_EQ(r.exitCode, 3);
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_GE(out.size(), 2u) << r.out;
  EXPECT_TRUE(std::regex_match(out[0], std::regex("GEPRÜFT attribut\\.xml  \\[XRechnung 3\\.0 "
                                                  "UBL-Rechnung\\]  \\d+ Fehler, \\d+ "
                                                  "Warnung(en)? – zurückweisen.*")))
      << out[0];
  const int line = LineOf(FValid, "<cbc:PayableAmount");
  EXPECT_NE(std::find(out.begin(), out.end(),
                      "  FEHLER XSD Zeile " + std::to_string(line) +
                          ", BG-22 Gesamtbeträge (/ubl:Invoice/cac:LegalMonetaryTotal/"
                          "cbc:PayableAmount): Das Attribut „waehrung“ ist am Element "
                          "„cbc:PayableAmount“ nicht erlaubt."),
            out.end())
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckCliTest, WhatTheConversionRefusesIsChecked) {
  // No invoice number and no lines: the conversion stops at the first, the check names all.
  test::WriteFile(
      FDir.file("fragment.xml"),
      "<?xml version=\"1.0\"?>\n"
      "<ubl:Invoice xmlns:ubl=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"\n"
      "    xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
      "  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:"
      "xrechnung_3.0</cbc:CustomizationID>\n"
      "</ubl:Invoice>\n");
  EXPECT_EQ(Cli({"fragment.xml"}).exitCode, 2);
  const auto r = Cli({"-pruefen", "fragment.xml"});
  EXPECT_EQ(r.exitCode, 3);
  // libxml2 gives an element the line where its start tag ends.
  EXPECT_NE(r.out.find("  FEHLER XSD Zeile 3, /ubl:Invoice: Im Element „ubl:Invoice“ fehlt ein "
                       "Pflicht-Unterelement; erwartet wird eines von: "),
            std::string::npos)
      << r.out;
}

TEST_F(CheckCliTest, TextThatIsNoXmlIsRejected) {
  const auto r = Cli({"-pruefen", "kaputt.xml"});
  EXPECT_EQ(r.exitCode, 3);
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0], "GEPRÜFT kaputt.xml  [keine Rechnung]  1 Fehler, 0 Warnungen – zurückweisen");
  EXPECT_TRUE(std::regex_match(out[1], std::regex("  FEHLER XML Zeile \\d+: Die Datei ist keine "
                                                  "gültige XML-Datei: .*\\.")))
      << out[1];
}

TEST_F(CheckCliTest, UnreadableFileGivesExitTwoWhateverElse) {
  const auto missing = Cli({"-pruefen", "fehlt.xml"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "FEHLER fehlt.xml: Datei nicht gefunden.\n");

  const auto r = Cli({"-pruefen", kValid, "attribut.xml", "fehlt.xml", "-j", "2"});
  EXPECT_EQ(r.exitCode, 2);
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].rfind("GEPRÜFT " + kValid, 0), 0u);
  EXPECT_EQ(out[1].rfind("GEPRÜFT attribut.xml", 0), 0u);
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"FEHLER fehlt.xml: Datei nicht gefunden.",
                                                    "3 geprüft: 1 annehmen, 1 zurückweisen, 1 "
                                                    "nicht lesbar"}));
}

TEST_F(CheckCliTest, FolderArgumentsShowFilesAsFolderWasNamed) {
  fs::create_directory(FDir.file("eingang"));
  fs::copy_file(FDir.file(kValid), FDir.file("eingang/a.xml"));
  fs::copy_file(FDir.file("attribut.xml"), FDir.file("eingang/b.XML"));
  const auto r = Cli({"-pruefen", "eingang", "eingang/a*"});
  EXPECT_EQ(r.exitCode, 3);
  const std::string head = "GEPRÜFT ";
  std::vector<std::string> heads;
  for (const std::string& line : Lines(r.out))
    if (line.rfind(head, 0) == 0)
      heads.push_back(line.substr(head.size(), line.find("  [") - head.size()));
  std::sort(heads.begin(), heads.end() - 1); // the folder's listing order is the system's
  EXPECT_EQ(heads, (std::vector<std::string>{"eingang/a.xml", "eingang/b.XML", "eingang/a.xml"}));
}

TEST_F(CheckCliTest, JsonGivesOneObjectPerFileAndLine) {
  const auto r = Cli({"-pruefen", "-json", kValid, "attribut.xml", "kaputt.xml", "fehlt.xml"});
  EXPECT_EQ(r.exitCode, 2);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  std::vector<nlohmann::json> objects;
  for (const std::string& line : lines)
    objects.push_back(nlohmann::json::parse(line)); // throws when a line is no JSON object

  for (const nlohmann::json& o : objects) {
    for (const char* key : {"file", "syntax", "scenario", "verdict", "complete", "findings"})
      EXPECT_TRUE(o.contains(key)) << key << " in " << o.dump();
    EXPECT_TRUE(o["complete"].is_boolean());
    EXPECT_TRUE(o["findings"].is_array());
    for (const nlohmann::json& f : o["findings"]) {
      EXPECT_TRUE(f["rule"].is_string());
      EXPECT_TRUE(f["message"].is_string());
      EXPECT_TRUE(f["location"].is_string() || f["location"].is_null());
      EXPECT_TRUE(f["line"].is_number_integer() || f["line"].is_null());
      const std::string severity = f["severity"];
      EXPECT_TRUE(severity == "error" || severity == "warning" || severity == "information");
    }
    // Never "accept" without a complete check.
    if (o["verdict"] == "accept") {
      EXPECT_TRUE(o["complete"].get<bool>());
    }
  }
  EXPECT_EQ(objects[0]["file"], kValid);
  EXPECT_EQ(objects[0]["syntax"], "UBL");
  EXPECT_EQ(objects[0]["scenario"], "XRechnung 3.0 UBL-Rechnung");
  EXPECT_EQ(objects[0]["verdict"], "accept");
  EXPECT_EQ(objects[0]["complete"], true);
  EXPECT_TRUE(objects[0]["findings"].empty());

  EXPECT_EQ(objects[1]["file"], "attribut.xml");
  EXPECT_EQ(objects[1]["verdict"], "reject");
  const nlohmann::json& schema = objects[1]["findings"][0];
  EXPECT_EQ(schema["rule"], "XSD");
  EXPECT_EQ(schema["severity"], "error");
  EXPECT_EQ(schema["message"],
            "Das Attribut „waehrung“ ist am Element „cbc:PayableAmount“ nicht erlaubt.");
  EXPECT_EQ(schema["location"],
            "BG-22 Gesamtbeträge (/ubl:Invoice/cac:LegalMonetaryTotal/cbc:PayableAmount)");
  EXPECT_EQ(schema["line"], LineOf(FValid, "<cbc:PayableAmount"));

  EXPECT_EQ(objects[2]["file"], "kaputt.xml");
  EXPECT_EQ(objects[2]["verdict"], "reject");
  EXPECT_TRUE(objects[2]["syntax"].is_null());
  EXPECT_EQ(objects[2]["findings"][0]["rule"], "XML");

  EXPECT_EQ(objects[3]["file"], "fehlt.xml");
  EXPECT_EQ(objects[3]["verdict"], "incomplete");
  EXPECT_EQ(objects[3]["complete"], false);
  EXPECT_EQ(objects[3]["reason"], "Datei nicht gefunden.");
}

TEST_F(CheckCliTest, JsonAloneIsAUsageError) {
  const auto r = Cli({"-json", kValid});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "FEHLER: -json gilt nur zusammen mit -pruefen.\n");
  EXPECT_EQ(FilesIn(FDir.path()), (std::vector<std::string>{kValid, "attribut.xml", "kaputt.xml"}));
}

TEST_F(CheckCliTest, ConversionReportsCheckAndStillWritesPdf) {
  const auto r = Cli({"attribut.xml", kValid, "-o", "aus"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> out = Lines(r.out);
  ASSERT_EQ(out.size(), 2u) << r.out;
  EXPECT_EQ(out[0].rfind("OK     attribut.xml  ->  ", 0), 0u);
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_GE(err.size(), 3u) << r.err;
  EXPECT_TRUE(std::regex_match(err[0], std::regex("PRÜFUNG attribut\\.xml: \\d+ Fehler – "
                                                  "zurückweisen empfohlen")))
      << err[0];
  EXPECT_NE(std::find(err.begin(), err.end(),
                      "  FEHLER XSD Zeile " + std::to_string(LineOf(FValid, "<cbc:PayableAmount")) +
                          ", BG-22 Gesamtbeträge (/ubl:Invoice/cac:LegalMonetaryTotal/"
                          "cbc:PayableAmount): Das Attribut „waehrung“ ist am Element "
                          "„cbc:PayableAmount“ nicht erlaubt."),
            err.end());
  EXPECT_EQ(err.back(), "2 umgewandelt (1 mit Regelverstoß), 0 mit Fehler");
  // Only the errors are listed, and nothing about the invoice that passes.
  for (const std::string& line : err)
    EXPECT_EQ(line.find(kValid), std::string::npos) << line;
  EXPECT_EQ(FilesIn(FDir.file("aus")).size(), 2u);
}

TEST_F(CheckCliTest, OwnSchemasWhateverTheCatalogSays) {
  // An XML catalog of the system that sends the schema files elsewhere changes nothing: the
  // check consults none, so it reads no catalog from the disk, and threads that compile schemas
  // at the same time never set one up together.
  test::WriteFile(FDir.file("catalog.xml"),
                  "<?xml version=\"1.0\"?>\n"
                  "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
                  "  <rewriteSystem systemIdStartString=\"fakturon-schema:/\" "
                  "rewritePrefix=\"file:///nicht-vorhanden/\"/>\n"
                  "  <rewriteURI uriStartString=\"fakturon-schema:/\" "
                  "rewritePrefix=\"file:///nicht-vorhanden/\"/>\n"
                  "</catalog>\n");
  setenv("XML_CATALOG_FILES", FDir.file("catalog.xml").c_str(), 1);
  const auto r = Cli({"-pruefen", kValid});
  unsetenv("XML_CATALOG_FILES");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "GEPRÜFT " + kValid +
                       "  [XRechnung 3.0 UBL-Rechnung]  0 Fehler, 0 Warnungen – annehmen\n");
}

// The invoice of the fixture, with two errors (BR-CO-10, BR-CO-16) and a warning (BR-DE-27).
const std::string kRejected = "regelverstoss.xml";

class StrictCliTest : public CheckCliTest {
protected:
  void SetUp() override {
    CheckCliTest::SetUp();
    fs::copy_file(test::DataPath("check-report/rule-violations_ubl.xml"), FDir.file(kRejected));
  }
  // The page text of a PDF, lines joined by blanks.
  std::string PdfText(const std::string& pdf) {
    const auto r = test::Run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string text;
    for (const std::string& line : Lines(r.out))
      if (!line.empty())
        text += (text.empty() ? "" : " ") + line;
    return text;
  }
  // The PDFs in a folder of the test's folder, full paths.
  std::vector<std::string> Pdfs(const std::string& folder) {
    std::vector<std::string> pdfs;
    if (fs::exists(FDir.file(folder)))
      for (const std::string& name : FilesIn(FDir.file(folder)))
        pdfs.push_back(FDir.file(folder + "/" + name));
    return pdfs;
  }
};

TEST_F(StrictCliTest, SwitchesOfTheCheckAsATable) {
  // Arguments → exit code, the lines on both streams ("*" at the end of a line: any rest) and
  // the number of PDFs in the output folder.
  const std::string co10 = "  FEHLER BR-CO-10 Zeile 43, BG-22 Gesamtbeträge "
                           "(/ubl:Invoice/cac:LegalMonetaryTotal[1]): Die Summe der Nettobeträge "
                           "der Positionen (BT-106) ist mit 6.772,16 angegeben, die Nettobeträge "
                           "der Positionen (BT-131) ergeben zusammen aber 6.772,17 (Abweichung "
                           "nicht zulässig).";
  const std::string co16 = "  FEHLER BR-CO-16 Zeile 43, BG-22 Gesamtbeträge "
                           "(/ubl:Invoice/cac:LegalMonetaryTotal[1]): Der fällige Zahlungsbetrag "
                           "(BT-115) ist mit 8.070,74 angegeben, *";
  // The CII written from it breaks a rule the UBL binding states with a tolerance.
  const std::string s08 =
      "HINWEIS " + kRejected + ": Die eingebettete CII-Datei verletzt BR-S-08, weil *";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> out, err;
    std::size_t pdfs; // in the folder "aus"
  } cases[] = {
      {{"-streng", kRejected, kValid, "-o", "aus"},
       2,
       {"OK     " + kValid + "  ->  *"},
       {"FEHLER " + kRejected +
            ": Die Rechnung verletzt 2 Geschäftsregeln (BR-CO-10, BR-CO-16) – nicht umgewandelt.",
        co10, co16, "1 umgewandelt, 1 mit Fehler"},
       1},
      {{"-STRENG", kRejected, "-o", "aus"},
       2,
       {},
       {"FEHLER " + kRejected +
            ": Die Rechnung verletzt 2 Geschäftsregeln (BR-CO-10, BR-CO-16) – nicht umgewandelt.",
        co10, co16},
       0},
      {{"-streng", kValid, "-o", "aus"}, 0, {"OK     " + kValid + "  ->  *"}, {}, 1},
      // Without -streng the invoice is converted and the check reported.
      {{kRejected, "-o", "aus"},
       0,
       {"OK     " + kRejected + "  ->  *"},
       {"PRÜFUNG " + kRejected + ": 2 Fehler – zurückweisen empfohlen", co10, co16, s08},
       1},
      // -ohnepruefbericht concerns the PDF only: the console still reports the check.
      {{"-ohnepruefbericht", kRejected, "-o", "aus"},
       0,
       {"OK     " + kRejected + "  ->  *"},
       {"PRÜFUNG " + kRejected + ": 2 Fehler – zurückweisen empfohlen", co10, co16, s08},
       1},
      // The switches of the conversion do not apply to -pruefen.
      {{"-pruefen", "-streng", kRejected},
       3,
       {"GEPRÜFT " + kRejected +
            "  [XRechnung 3.0 UBL-Rechnung]  2 Fehler, 1 Warnung – zurückweisen",
        "  WARNUNG BR-DE-27 *", co10, co16},
       {},
       0},
  };
  auto matches = [](const std::vector<std::string>& want, const std::vector<std::string>& got) {
    if (want.size() != got.size())
      return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const std::string& w = want[i];
      if (!w.empty() && w.back() == '*' ? got[i].rfind(w.substr(0, w.size() - 1), 0) != 0
                                        : got[i] != w)
        return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    fs::remove_all(FDir.file("aus"));
    const auto r = Cli(c.args);
    const std::string call = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << call << "\n" << r.out << r.err;
    EXPECT_TRUE(matches(c.out, Lines(r.out))) << call << "\n" << r.out;
    EXPECT_TRUE(matches(c.err, Lines(r.err))) << call << "\n" << r.err;
    EXPECT_EQ(Pdfs("aus").size(), c.pdfs) << call;
  }
}

TEST_F(StrictCliTest, ThePdfShowsTheCheck) {
  REQUIRE_TOOL("pdftotext");
  ASSERT_EQ(Cli({kRejected, kValid, "-o", "mit"}).exitCode, 0);
  ASSERT_EQ(Cli({kRejected, kValid, "-o", "ohne", "-ohnepruefbericht"}).exitCode, 0);
  const std::vector<std::string> with = Pdfs("mit"), without = Pdfs("ohne");
  ASSERT_EQ(with.size(), 2u);
  ASSERT_EQ(without.size(), 2u);
  // Sorted by name: the rejected invoice's seller comes first.
  const std::string rejected = PdfText(with[0]), valid = PdfText(with[1]);
  ASSERT_NE(rejected.find("RE-2026-1042"), std::string::npos);

  // The rejected invoice: the row of the closing block, then the report with its head and
  // every finding in the order of the document. (pdftotext reads label and value columns as
  // blocks: the values are looked for on their own.)
  std::size_t at = 0;
  for (const char* text :
       {"Elektronische Rechnung", "Prüfung",
        "EN 16931 1.3.16, XRechnung 3.0.2 – UBL-Original: 2 Fehler, 1 Warnung – zurückweisen, "
        "siehe Prüfbericht; eingebettete CII: 3 Fehler (BR-S-08, BR-CO-10, BR-CO-16)",
        "Prüfbericht", "zurückweisen – 2 Fehler, 1 Warnung", "XRechnung 3.0 UBL-Rechnung",
        "XML-Schema, EN 16931 1.3.16, XRechnung 3.0.2", "Schwere Regel Meldung Stelle",
        "Warnung BR-DE-27 In BT-42 sollen mindestens drei Ziffern enthalten sein.",
        "Fehler BR-CO-10 Die Summe der Nettobeträge der Positionen (BT-106) ist mit 6.772,16 "
        "angegeben, die Nettobeträge der Positionen (BT-131) ergeben zusammen aber 6.772,17 "
        "(Abweichung nicht zulässig).",
        "Fehler BR-CO-16 Der fällige Zahlungsbetrag (BT-115) ist mit 8.070,74 angegeben,"}) {
    at = rejected.find(text, at);
    ASSERT_NE(at, std::string::npos) << text << " in order in\n" << rejected;
  }

  // The valid invoice gains only the row.
  EXPECT_NE(valid.find("EN 16931 1.3.16, XRechnung 3.0.2: keine Fehler Diese Ansicht"),
            std::string::npos)
      << valid;
  EXPECT_EQ(valid.find("Prüfbericht"), std::string::npos);

  // Without the report neither.
  for (const std::string& pdf : without)
    EXPECT_EQ(PdfText(pdf).find("Prüf"), std::string::npos) << pdf;

  // The pages stay PDF/A-3b.
  EXPECT_TRUE(test::PdfaFailures(with, {}).empty())
      << ::testing::PrintToString(test::PdfaFailures(with, {}));
}

} // namespace
} // namespace fakturon
