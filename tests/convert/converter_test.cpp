/*
 * Drives ConvertFile end to end on the shipped examples and on doctored copies of them, written
 * into a per-test temporary folder, and checks the TConvertResult fields, what stays on disk and,
 * through pdfdetach, pdftotext and pdffonts, what the PDF embeds and shows. Failure paths come
 * from a file system swapped in under ScopedFileSystem (a full disk, a folder where every name is
 * taken) and from a real FIFO, folder, dangling link and locked temporary file. Embedded and
 * Detach read embedded files back so they can be compared byte for byte with BuildCiiXml output or
 * with the source.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_system.h"
#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "convert/converter.h"
#include "model/load.h"
#include "support/full_disk.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

// Built from FAKTURON_SOURCE_DIR, so the examples are found in the source tree whatever the test's
// working directory is.
std::string Example(const std::string& name) {
  return std::string(FAKTURON_SOURCE_DIR) + "/examples/" + name;
}

// An empty outputDir puts the PDF beside the source, as UblInvoiceBecomesHybridPdfBesideTheSource
// expects. With this pattern, seller "Hollwede Haustechnik GmbH", kind "Rechnung" and number
// "RE-2026-1042" give "Hollwede Haustechnik GmbH - Rechnung RE-2026-1042.pdf".
TConvertOptions Defaults(const std::string& outputDir = "") {
  TConvertOptions o;
  o.Pattern = "{Lieferant} - {Art} {Nummer}";
  o.OutputDir = outputDir;
  o.EmbedOriginal = true;
  o.FontName = "Arial";
  return o;
}

// Names of the files embedded in a PDF, in the order pdfdetach lists them.
std::vector<std::string> Embedded(const std::string& pdf) {
  const test::ProcessResult r = test::Run({"pdfdetach", "-list", pdf});
  std::vector<std::string> names;
  std::istringstream lines(r.out);
  std::string line;
  // The first line of the listing is the count and is skipped, so only the numbered entries that
  // follow become names.
  std::getline(lines, line); // "N embedded files"
  while (std::getline(lines, line))
    names.push_back(line.substr(line.find(": ") + 2));
  return names;
}

// The content of the embedded file with that name.
std::string Detach(const std::string& pdf, const std::string& name, const std::string& dir) {
  // The listing is read again on each call, because pdfdetach addresses a file by its position
  // rather than by its name.
  const std::vector<std::string> names = Embedded(pdf);
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end())
    return "(not embedded)";
  // Every call saves to the same path and overwrites what an earlier call left there.
  const std::string out = dir + "/detached";
  // pdfdetach counts from 1, so the name's position in the listing plus one selects it.
  test::Run({"pdfdetach", "-save", std::to_string(it - names.begin() + 1), "-o", out, pdf});
  return test::ReadFile(out);
}

class ConvertTest : public ::testing::Test {
protected:
  // A fresh folder for each test, so targets, numbering and leftovers never carry over from
  // another test.
  test::TempDir FDir;
};

TEST_F(ConvertTest, MissingFileFailsWithoutTouchingTheDisk) {
  // The output folder "out" must not be created: the missing source is reported before anything is
  // written.
  const TConvertResult r = ConvertFile(FDir.file("fehlt.xml"), Defaults(FDir.file("out")));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "Datei nicht gefunden.");
  EXPECT_EQ(r.Source, FDir.file("fehlt.xml"));
  EXPECT_EQ(r.Target, "");
  EXPECT_FALSE(fs::exists(FDir.file("out")));
}

TEST_F(ConvertTest, LoadFailuresPassTheirMessage) {
  test::WriteFile(FDir.file("order.xml"), "<Order/>");
  test::WriteFile(FDir.file("leer.xml"), "");
  EXPECT_EQ(ConvertFile(FDir.file("order.xml"), Defaults()).Message,
            "Keine X-Rechnung: Wurzelelement \"Order\" (erwartet Invoice, CreditNote oder "
            "CrossIndustryInvoice).");
  EXPECT_EQ(ConvertFile(FDir.file("leer.xml"), Defaults()).Message, "Die XML-Datei ist leer.");
  // Passing the temporary folder itself as the source gives the same message as a missing file.
  EXPECT_EQ(ConvertFile(FDir.path(), Defaults()).Message, "Datei nicht gefunden.");
  // A FIFO named like an invoice would block the conversion for good: it is refused at once.
  ASSERT_EQ(mkfifo(FDir.file("rohr.xml").c_str(), 0600), 0);
  EXPECT_EQ(ConvertFile(FDir.file("rohr.xml"), Defaults()).Message, "Keine reguläre Datei.");
}

TEST_F(ConvertTest, NoLinesKeepsTheFieldsAndWritesNothing) {
  std::string xml = test::ReadFile(Example("02-gutschrift-ubl.xml"));
  // Cutting the credit note at its first line and closing the root leaves the header intact, but
  // without any line.
  xml = xml.substr(0, xml.find("  <cac:CreditNoteLine>")) + "</ubl:CreditNote>\n";
  test::WriteFile(FDir.file("ohne.xml"), xml);
  const TConvertResult r = ConvertFile(FDir.file("ohne.xml"), Defaults(FDir.file("out")));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "Die Rechnung enthält keine Positionen.");
  // The header fields are still filled in on failure, so a caller can show which invoice failed;
  // no target is named and no folder is made.
  EXPECT_EQ(r.Number, "GS-2026-0087");
  EXPECT_EQ(r.Seller, "Hollwede Haustechnik GmbH");
  EXPECT_EQ(r.Buyer, "Stadt Hollwede");
  EXPECT_EQ(r.DocType, "Gutschrift");
  EXPECT_FALSE(r.Amount.IsZero());
  EXPECT_EQ(r.Target, "");
  EXPECT_FALSE(fs::exists(FDir.file("out")));
}

TEST_F(ConvertTest, UblInvoiceBecomesHybridPdfBesideTheSource) {
  const std::string src = FDir.file("rechnung.xml");
  // The example is copied into FDir so that the default empty output folder puts the PDF inside
  // the temporary folder.
  fs::copy_file(Example("01-rechnung-ubl-zuschlaege-anlage.xml"), src);
  const TConvertResult r = ConvertFile(src, Defaults());
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Target, FDir.file("Hollwede Haustechnik GmbH - Rechnung RE-2026-1042.pdf"));
  EXPECT_EQ(r.Message, "XRechnung 3.0 / UBL 2.1 → ZUGFeRD (XRECHNUNG)");
  EXPECT_EQ(r.Number, "RE-2026-1042");
  EXPECT_EQ(r.Profile, "XRechnung 3.0");
  EXPECT_EQ(r.Syntax, "UBL 2.1");
  EXPECT_EQ(r.Currency, "EUR");
  EXPECT_EQ(r.IssueDate, Date::FromYmd(2026, 11, 27));
  ASSERT_TRUE(FileExists(r.Target));
  REQUIRE_TOOL("pdfdetach");
  auto names = Embedded(r.Target);
  // Sorted because only the set of embedded files is asserted here, not their order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Aufmass-RE-2026-1042.csv", "xrechnung-ubl.xml",
                                             "xrechnung.xml"}));
  // The source is loaded a second time, so the expected CII is what BuildCiiXml writes for the
  // same invoice and the attachment is its decoded Data.
  const TXInvoice inv = LoadInvoice(src);
  // Compared as Booleans: a mismatch would print whole documents.
  EXPECT_TRUE(Detach(r.Target, "xrechnung.xml", FDir.path()) == ToString(BuildCiiXml(inv)));
  EXPECT_TRUE(Detach(r.Target, "xrechnung-ubl.xml", FDir.path()) == test::ReadFile(src));
  EXPECT_TRUE(Detach(r.Target, "Aufmass-RE-2026-1042.csv", FDir.path()) ==
              ToString(inv.Attachments[0].Data));
}

TEST_F(ConvertTest, CiiSourceIsEmbeddedUnchangedAndAlone) {
  // The nested folder "a/b" does not exist yet; the conversion creates it.
  const TConvertResult r = ConvertFile(Example("03-rechnung-cii.xml"), Defaults(FDir.file("a/b")));
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.Target, FDir.file("a/b/Weserbüro Schreibwaren KG - Rechnung WB-26-3318.pdf"));
  EXPECT_EQ(r.Syntax, "UN/CEFACT CII");
  REQUIRE_TOOL("pdfdetach");
  // A CII source yields exactly one embedded file, with no separate original beside it.
  EXPECT_EQ(Embedded(r.Target), std::vector<std::string>{"xrechnung.xml"});
  EXPECT_TRUE(Detach(r.Target, "xrechnung.xml", FDir.path()) ==
              test::ReadFile(Example("03-rechnung-cii.xml")));
}

TEST_F(ConvertTest, OtherEncodingsAreReadAndEmbeddedInUtf8) {
  // The examples with an "Š" and a "€" in a note, saved in ISO-8859-15. The embedded CII is
  // UTF-8 and says so: a CII source is embedded as its UTF-8 text, which is here the UTF-8
  // example itself. For UBL the page and the CII written from it show both characters.
  REQUIRE_TOOL("iconv");
  REQUIRE_TOOL("pdfdetach");
  REQUIRE_TOOL("pdftotext");
  // Swaps a phrase of the UTF-8 example for one with Š and €, both of which ISO-8859-15 has,
  // converts the text with iconv and returns the Latin-9 file's path together with the UTF-8 text
  // it came from.
  auto latin9 = [&](const std::string& example, const std::string& from, const std::string& to) {
    const std::string utf8 = ReplaceAll(test::ReadFile(Example(example)), from, to);
    // utf8.xml is rewritten on each call, so after the second call it holds the UTF-8 twin of the
    // UBL source that is loaded further down.
    test::WriteFile(FDir.file("utf8.xml"), utf8);
    const test::ProcessResult r =
        test::Run({"iconv", "-f", "UTF-8", "-t", "ISO-8859-15", FDir.file("utf8.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string path = FDir.file(example);
    // The declaration is ASCII and is identical in both encodings, so it can be replaced in the
    // converted bytes; without this the parser would read Latin-9 bytes as UTF-8.
    test::WriteFile(path, ReplaceAll(r.out, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-15\""));
    return std::make_pair(path, utf8);
  };
  const auto [cii, ciiUtf8] = latin9("03-rechnung-cii.xml", "Vielen Dank",
                                     "Herr \xC5\xA0imek, 20 \xE2\x82\xAC: Vielen Dank");
  TConvertResult r = ConvertFile(cii, Defaults(FDir.file("cii")));
  ASSERT_TRUE(r.Ok) << r.Message;
  // The embedded CII equals the UTF-8 text, declaration included, not the Latin-9 bytes that were
  // converted.
  EXPECT_TRUE(Detach(r.Target, "xrechnung.xml", FDir.path()) == ciiUtf8);

  const auto [ubl, ublUtf8] = latin9("02-gutschrift-ubl.xml", "Gutschrift für",
                                     "Herr \xC5\xA0imek, 20 \xE2\x82\xAC: Gutschrift für");
  r = ConvertFile(ubl, Defaults(FDir.file("ubl")));
  ASSERT_TRUE(r.Ok) << r.Message;
  const std::string page = test::Run({"pdftotext", "-enc", "UTF-8", r.Target, "-"}).out;
  EXPECT_NE(page.find("Herr \xC5\xA0imek, 20 \xE2\x82\xAC: Gutschrift f\xC3\xBCr"),
            std::string::npos)
      << page;
  const std::string written = Detach(r.Target, "xrechnung.xml", FDir.path());
  EXPECT_NE(written.find("Herr \xC5\xA0imek, 20 \xE2\x82\xAC: Gutschrift f\xC3\xBCr"),
            std::string::npos);
  // The CII written from the Latin-9 file must match what BuildCiiXml gives for its UTF-8 twin:
  // decoding changes nothing else.
  EXPECT_TRUE(written == ToString(BuildCiiXml(LoadInvoice(FDir.file("utf8.xml")))));
  // The original is embedded as the file it is.
  EXPECT_TRUE(Detach(r.Target, "xrechnung-ubl.xml", FDir.path()) == test::ReadFile(ubl));
}

TEST_F(ConvertTest, ExistingTargetsAreNumberedOrReplaced) {
  const std::string src = Example("02-gutschrift-ubl.xml");
  TConvertOptions o = Defaults(FDir.path());
  const std::string first = FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087.pdf");
  // Each run with the same options finds the earlier names taken and adds " (2)", then " (3)".
  EXPECT_EQ(ConvertFile(src, o).Target, first);
  EXPECT_EQ(ConvertFile(src, o).Target,
            FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (2).pdf"));
  EXPECT_EQ(ConvertFile(src, o).Target,
            FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (3).pdf"));
  test::WriteFile(first, "old");
  // With Overwrite the first name is reused: "old" is replaced by a PDF, and no "(4)" appears.
  o.Overwrite = true;
  const TConvertResult r = ConvertFile(src, o);
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.Target, first);
  EXPECT_EQ(test::ReadFile(first).substr(0, 8), "%PDF-1.7");
  EXPECT_FALSE(
      FileExists(FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087 (4).pdf")));
}

TEST_F(ConvertTest, WriteFailureLeavesNoFileAndKeepsTheOldOne) {
  const std::string src = Example("02-gutschrift-ubl.xml");
  const std::string target = FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087.pdf");
  test::WriteFile(target, "previous PDF");
  TConvertOptions o = Defaults(FDir.path());
  o.Overwrite = true;
  TConvertResult r;
  {
    // Writes fail once this disk is full. It serves the converter only inside the braces, so the
    // checks below read the real disk.
    test::FullDisk disk(1000);
    ScopedFileSystem full(disk);
    r = ConvertFile(src, o);
  }
  EXPECT_FALSE(r.Ok);
  // The message carries the system's own text for the full disk, followed by the target.
  EXPECT_EQ(r.Message, "Die PDF-Datei konnte nicht geschrieben werden (Nicht genügend "
                       "Speicherplatz auf dem Datenträger): " +
                           target);
  EXPECT_EQ(r.Target, target);
  EXPECT_EQ(test::ReadFile(target), "previous PDF");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(FDir.path()))
    left.push_back(e.path().filename());
  // Neither a partial PDF nor a temporary file may remain beside the untouched old file.
  EXPECT_EQ(left, std::vector<std::string>{FileNameOf(target)}) << "only the old PDF may remain";
}

// A folder in which every name is taken the moment it is written, as by another program.
class EveryNameTaken final : public test::PassThroughFileSystem {
public:
  // Every name looks free when checked, yet every link to it fails with EEXIST, as if another
  // program had just taken it.
  bool Exists(const std::string&) override { return false; }
  int Link(const std::string&, const std::string&) override { return EEXIST; }
};

TEST_F(ConvertTest, NoFreeNameIsReportedAsSuch) {
  EveryNameTaken taken;
  TConvertResult r;
  {
    ScopedFileSystem scope(taken);
    r = ConvertFile(Example("02-gutschrift-ubl.xml"), Defaults(FDir.path()));
  }
  EXPECT_FALSE(r.Ok);
  // The converter stops after 100 names and reports it; the folder stays empty, so no temporary
  // file is left behind.
  EXPECT_EQ(r.Message, "Die PDF-Datei konnte nicht geschrieben werden (kein freier Dateiname "
                       "nach 100 Versuchen): " +
                           r.Target);
  EXPECT_TRUE(fs::is_empty(FDir.path()));
}

TEST_F(ConvertTest, PartialShownAsInvoiceKeepsItsCodeInTheXml) {
  std::string xml = test::ReadFile(Example("05-rechnung-usd-steuerwaehrung-ubl.xml"));
  const std::string from = "<cbc:InvoiceTypeCode>380<", to = "<cbc:InvoiceTypeCode>326<";
  // Type code 326 replaces 380 in the example.
  xml.replace(xml.find(from), from.size(), to);
  test::WriteFile(FDir.file("teil.xml"), xml);
  TConvertOptions o = Defaults();
  // The option changes only the kind shown and the file name ("Rechnung"); the CII keeps TypeCode
  // 326. Without it the kind is "Teilrechnung".
  o.PartialAsInvoice = true;
  const TConvertResult r = ConvertFile(FDir.file("teil.xml"), o);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(r.DocType, "Rechnung");
  EXPECT_EQ(FileNameOf(r.Target), "Hollwede Haustechnik GmbH - Rechnung INV-2026-US-017.pdf");
  REQUIRE_TOOL("pdfdetach");
  EXPECT_NE(Detach(r.Target, "xrechnung.xml", FDir.path()).find("<ram:TypeCode>326</ram:TypeCode>"),
            std::string::npos);
  o.PartialAsInvoice = false;
  EXPECT_EQ(ConvertFile(FDir.file("teil.xml"), o).DocType, "Teilrechnung");
}

TEST_F(ConvertTest, NoticesNameWhatTheCiiCannotHold) {
  // Inserted into example 01: a line with two levels of sub-lines, third-party payments and
  // preceding invoices. Element order does not matter to the reader.
  const std::string subLines =
      "<cac:SubInvoiceLine><cbc:ID>1.1</cbc:ID><cac:SubInvoiceLine><cbc:ID>1.1.1</cbc:ID>"
      "</cac:SubInvoiceLine></cac:SubInvoiceLine><cac:SubInvoiceLine><cbc:ID>1.2</cbc:ID>"
      "</cac:SubInvoiceLine>";
  const std::string payment =
      "<cac:PrepaidPayment><cbc:ID>Gutschein</cbc:ID><cbc:PaidAmount currencyID=\"EUR\">10"
      "</cbc:PaidAmount><cbc:InstructionID>Gutschein 17</cbc:InstructionID></cac:PrepaidPayment>";
  // Sub-lines and third-party payments are on the page; the embedded data keep them only in
  // the UBL original.
  const std::string original =
      "stehen in der Ansicht und im eingebetteten UBL-Original (xrechnung-ubl.xml).";
  // One variant of example 01 per case; each case's notices must match in full and in order.
  struct Case {
    const char* name;
    std::string header;   // before the first line
    std::string lineTail; // at the end of the first line
    // Selects the notice's wording: either a pointer to xrechnung-ubl.xml or a note that the data
    // are only in the view.
    bool embedOriginal;
    std::vector<std::string> notices;
  } cases[] = {
      {"none", test::UblPrecedingInvoices({"R-1"}), "", true, {}},
      {"sub-lines",
       "",
       subLines,
       true,
       {"Die Rechnung enthält 3 Unterpositionen der XRechnung-Erweiterung (BG-DEX-01), die das "
        "CII-Format nicht aufnehmen kann; sie " +
        original}},
      {"sub-lines without original",
       "",
       subLines,
       false,
       {"Die Rechnung enthält 3 Unterpositionen der XRechnung-Erweiterung (BG-DEX-01), die das "
        "CII-Format nicht aufnehmen kann; sie stehen nur in der Ansicht, da das "
        "UBL-Original nicht eingebettet wird."}},
      {"third-party payment",
       payment,
       "",
       true,
       {"Die Rechnung enthält 1 Zahlung Dritter der XRechnung-Erweiterung (BG-DEX-09), die das "
        "CII-Format nicht aufnehmen kann; sie steht in der Ansicht und im eingebetteten "
        "UBL-Original (xrechnung-ubl.xml)."}},
      {"two preceding invoices",
       test::UblPrecedingInvoices({"R-1", "R-2"}),
       "",
       true,
       {"Die Rechnung verweist auf 2 vorausgegangene Rechnungen (BG-3), das CII-Format nimmt nur "
        "die erste auf (Nr. R-1); die weitere steht in der Ansicht und im eingebetteten "
        "UBL-Original (xrechnung-ubl.xml)."}},
      {"supporting document with broken Base64",
       "<cac:AdditionalDocumentReference><cbc:ID>A-7</cbc:ID><cac:Attachment>"
       "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"Plan.pdf\">"
       "JVBERi0x*LjQ=</cbc:EmbeddedDocumentBinaryObject></cac:Attachment>"
       "</cac:AdditionalDocumentReference>",
       "",
       true,
       {"Anhang Plan.pdf: ungültige Base64-Daten, nicht eingebettet"}},
      // Noncharacters, which no font has, in a note on the page; named once each, in code order.
      {"characters no installed font has",
       "<cbc:Note>Schlüssel \U0010FFFF und \uFDD0, wieder \uFDD0</cbc:Note>",
       "",
       true,
       {"Zeichen ohne Schrift auf der Seite ersetzt: U+FDD0 (\uFDD0), U+10FFFF (\U0010FFFF). "
        "Keine installierte Schrift enthält sie; die eingebetteten Rechnungsdaten enthalten sie "
        "unverändert."}},
      {"many characters no installed font has",
       "<cbc:Note>\uFDD0\uFDD1\uFDD2\uFDD3\uFDD4\uFDD5\uFDD6\uFDD7\uFDD8\uFDD9\uFDDA\uFDDB"
       "</cbc:Note>",
       "",
       true,
       {"Zeichen ohne Schrift auf der Seite ersetzt: U+FDD0 (\uFDD0), U+FDD1 (\uFDD1), U+FDD2 "
        "(\uFDD2), U+FDD3 (\uFDD3), U+FDD4 (\uFDD4), U+FDD5 (\uFDD5), U+FDD6 (\uFDD6), U+FDD7 "
        "(\uFDD7), U+FDD8 (\uFDD8), U+FDD9 (\uFDD9) und 2 weitere. Keine installierte Schrift "
        "enthält sie; die eingebetteten Rechnungsdaten enthalten sie unverändert."}},
      // Beside the example's own SEPA transfer with its text: a second text and two mandates.
      {"payment texts and mandates the CII has one place for",
       "<cac:PaymentMeans><cbc:PaymentMeansCode name=\"Konto B\">58</cbc:PaymentMeansCode>"
       "<cac:PaymentMandate><cbc:ID>M-1</cbc:ID></cac:PaymentMandate></cac:PaymentMeans>"
       "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
       "<cac:PaymentMandate><cbc:ID>M-2</cbc:ID></cac:PaymentMandate></cac:PaymentMeans>",
       "",
       true,
       {"Die Zahlungsanweisungen (BG-16) nennen verschiedene Texte (BT-82), das CII-Format nimmt "
        "nur einen auf (\"SEPA-Überweisung\"); \"Konto B\" steht in der Ansicht und im "
        "eingebetteten UBL-Original (xrechnung-ubl.xml).",
        "Die Zahlungsanweisungen (BG-16) nennen verschiedene Mandatsreferenzen (BT-89), das "
        "CII-Format nimmt nur eine auf (\"M-1\"); \"M-2\" steht in der Ansicht und im "
        "eingebetteten UBL-Original (xrechnung-ubl.xml)."}},
      {"three preceding invoices without original",
       test::UblPrecedingInvoices({"R-1", "R-2", "R-3"}),
       "",
       false,
       {"Die Rechnung verweist auf 3 vorausgegangene Rechnungen (BG-3), das CII-Format nimmt nur "
        "die erste auf (Nr. R-1); die weiteren stehen in der Ansicht, aber nicht in den "
        "eingebetteten Daten."}},
  };
  const std::string example = test::ReadFile(Example("01-rechnung-ubl-zuschlaege-anlage.xml"));
  for (const Case& c : cases) {
    // Marks each failure with the case's name, since every case runs in the same loop.
    SCOPED_TRACE(c.name);
    std::string xml = example;
    // The tail goes before the first line's closing tag and the header before its opening tag, so
    // the header lands among the document-level elements that come before the lines.
    const std::size_t lineEnd = xml.find("</cac:InvoiceLine>");
    xml.insert(lineEnd, c.lineTail);
    xml.insert(xml.find("<cac:InvoiceLine>"), c.header);
    test::WriteFile(FDir.file("hinweis.xml"), xml);
    // All cases write into "out"; later targets get numbered names, and only the notices are
    // compared.
    TConvertOptions o = Defaults(FDir.file("out"));
    o.EmbedOriginal = c.embedOriginal;
    const TConvertResult r = ConvertFile(FDir.file("hinweis.xml"), o);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(r.Notices, c.notices);
  }
  // A CII source is embedded as it is: nothing is left out.
  const TConvertResult cii = ConvertFile(Example("03-rechnung-cii.xml"), Defaults(FDir.path()));
  ASSERT_TRUE(cii.Ok);
  EXPECT_TRUE(cii.Notices.empty());
}

TEST_F(ConvertTest, OccupiedNamesAndLeftoversOfKilledRuns) {
  const std::string src = Example("02-gutschrift-ubl.xml");
  const std::string base = FDir.file("Hollwede Haustechnik GmbH - Gutschrift GS-2026-0087");
  // A folder and a dangling link at the name take the next number, also when overwriting.
  fs::create_directory(base + ".pdf");
  fs::create_symlink(FDir.file("nirgends"), base + " (2).pdf");
  EXPECT_EQ(ConvertFile(src, Defaults(FDir.path())).Target, base + " (3).pdf");
  TConvertOptions o = Defaults(FDir.path());
  o.Overwrite = true;
  // Overwrite replaces the dangling link at " (2)" but not the folder at the plain name, which
  // cannot be overwritten by a file.
  const TConvertResult replaced = ConvertFile(src, o);
  ASSERT_TRUE(replaced.Ok) << replaced.Message;
  EXPECT_EQ(replaced.Target, base + " (2).pdf"); // the link is replaced by the PDF
  EXPECT_FALSE(fs::is_symlink(base + " (2).pdf"));

  // The temporary file that a killed run left behind is removed when the folder is written
  // next; one of a run still at work (which holds it locked) stays, however old it is.
  test::TempDir out;
  const std::string left = out.file(".fakturon-tmp-AbC123");
  const std::string busy = out.file(".fakturon-tmp-XyZ789");
  test::WriteFile(left, "half a PDF");
  test::WriteFile(busy, "being written");
  // busy is backdated a day, so its age alone would not protect it.
  const auto yesterday = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(busy, yesterday);
  const int lock = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  // The exclusive flock marks busy as in use by another run; it is held until the conversion has
  // finished.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  ASSERT_TRUE(ConvertFile(src, Defaults(out.path())).Ok);
  close(lock);
  // left was written just now and is removed anyway, while the day-old busy stays: whether a file
  // is locked decides, not its age.
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(busy));
}

TEST_F(ConvertTest, CompactPdfsAndFontsThatAreNotInstalled) {
  REQUIRE_TOOL("pdffonts");
  const std::string src = Example("02-gutschrift-ubl.xml");
  TConvertOptions o = Defaults(FDir.file("voll"));
  const TConvertResult whole = ConvertFile(src, o);
  o.OutputDir = FDir.file("kompakt");
  o.CompactPdf = true;
  const TConvertResult compact = ConvertFile(src, o);
  ASSERT_TRUE(whole.Ok && compact.Ok) << whole.Message << compact.Message;
  // The compact PDF must be less than a third of the full one's size.
  EXPECT_LT(fs::file_size(compact.Target) * 3, fs::file_size(whole.Target));
  const std::string fonts = test::Run({"pdffonts", compact.Target}).out;
  // pdffonts shows a subset font as a prefix followed by "+" and the name, so this checks for a
  // subset of Liberation Sans Bold.
  EXPECT_NE(fonts.find("+LiberationSans-Bold"), std::string::npos) << fonts;
  // The default face resolves to its substitute by design: no word about it.
  EXPECT_EQ(whole.FontNotice, "");
  // A face that is not installed is replaced, and the result says by what.
  o.FontName = "Gibt Es Nicht Grotesk";
  const TConvertResult other = ConvertFile(src, o);
  ASSERT_TRUE(other.Ok) << other.Message;
  // Only the fixed start of the notice is checked; the name of the replacement depends on which
  // fonts are installed.
  EXPECT_EQ(other.FontNotice.rfind("Die Schrift \"Gibt Es Nicht Grotesk\" ist nicht installiert; "
                                   "die PDF-Dateien verwenden stattdessen \"",
                                   0),
            0u)
      << other.FontNotice;
}

TEST_F(ConvertTest, GiroCodeOnRequestAndWhyItIsMissing) {
  REQUIRE_TOOL("pdftotext");
  const std::string ubl = test::ReadFile(Example("01-rechnung-ubl-zuschlaege-anlage.xml"));
  test::WriteFile(FDir.file("gut.xml"), ubl);
  // Changing the check digits 02 to 03 makes the IBAN's ISO 13616 check fail while its format
  // stays the same.
  test::WriteFile(FDir.file("falsch.xml"),
                  ReplaceAll(ubl, "<cbc:ID>DE02120300000000202051</cbc:ID>",
                             "<cbc:ID>DE03120300000000202051</cbc:ID>"));
  auto pageText = [](const TConvertResult& r) {
    return test::Run({"pdftotext", "-enc", "UTF-8", r.Target, "-"}).out;
  };
  TConvertOptions o = Defaults(FDir.file("aus"));
  for (const char* name : {"gut.xml", "falsch.xml"}) {
    // Off by default: no code, no notice, whatever the account.
    const TConvertResult r = ConvertFile(FDir.file(name), o);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_TRUE(r.Notices.empty()) << name;
    EXPECT_EQ(pageText(r).find("GiroCode"), std::string::npos) << name;
  }
  // With the option on, the good account shows "GiroCode" on the page, and the bad account gets a
  // notice instead of a code.
  o.GiroCode = true;
  o.OutputDir = FDir.file("an");
  const TConvertResult good = ConvertFile(FDir.file("gut.xml"), o);
  ASSERT_TRUE(good.Ok) << good.Message;
  EXPECT_TRUE(good.Notices.empty());
  EXPECT_NE(pageText(good).find("GiroCode"), std::string::npos);
  const TConvertResult bad = ConvertFile(FDir.file("falsch.xml"), o);
  ASSERT_TRUE(bad.Ok) << bad.Message;
  EXPECT_EQ(bad.Notices, (std::vector<std::string>{
                             "Kein GiroCode: Das Konto \"DE03120300000000202051\" hat falsche "
                             "Prüfziffern (ISO 13616)."}));
  EXPECT_EQ(pageText(bad).find("GiroCode"), std::string::npos);
}

} // namespace
} // namespace fakturon
