// Hybrid PDFs as the input of a conversion: through ConvertFile, and as a user runs the console
// program on the PDFs it made from every sample invoice.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "base/error.h"
#include "convert/converter.h"
#include "convert/source_input.h"
#include "hybrid/test_pdfs.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

const std::string kCiiExample = std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml";
const std::string kUblExample =
    std::string(FAKTURON_SOURCE_DIR) + "/examples/01-rechnung-ubl-zuschlaege-anlage.xml";

using test::Lines;

// The names pdfdetach lists, in its order.
std::vector<std::string> Embedded(const std::string& pdf) {
  std::vector<std::string> names = Lines(test::Run({"pdfdetach", "-list", pdf}).out);
  if (!names.empty())
    names.erase(names.begin()); // "N embedded files"
  for (std::string& n : names)
    n = n.substr(n.find(": ") + 2);
  return names;
}

// The embedded file's bytes as pdfdetach saves them; empty when it is not embedded.
std::string Detach(const std::string& pdf, const std::string& name, const std::string& out) {
  const std::vector<std::string> names = Embedded(pdf);
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end())
    return std::string();
  test::Run({"pdfdetach", "-save", std::to_string(it - names.begin() + 1), "-o", out, pdf});
  return test::ReadFile(out);
}

class HybridConvertTest : public ::testing::Test {
protected:
  void SetUp() override { setenv("XDG_CACHE_HOME", FDir.file("cache").c_str(), 1); }
  TConvertOptions Options(const std::string& out) const {
    TConvertOptions o;
    o.OutputDir = FDir.file(out);
    o.CompactPdf = true;
    return o;
  }
  test::TempDir FDir;
};

TEST_F(HybridConvertTest, PdfOfAUblInvoice) {
  REQUIRE_TOOL("pdfdetach");
  const TConvertResult first = ConvertFile(kUblExample, Options("eins"));
  ASSERT_TRUE(first.Ok) << first.Message;
  EXPECT_EQ(first.Kind, SourceKind::Xml);
  EXPECT_EQ(first.EmbeddedXmlName, "");

  const TConvertResult second = ConvertFile(first.Target, Options("zwei"));
  ASSERT_TRUE(second.Ok) << second.Message;
  EXPECT_EQ(second.Kind, SourceKind::HybridPdf);
  EXPECT_EQ(second.EmbeddedXmlName, "xrechnung.xml");
  EXPECT_EQ(second.SourceProfile, "XRECHNUNG");
  EXPECT_EQ(second.Syntax, "UN/CEFACT CII");
  EXPECT_EQ(second.Number, first.Number);
  EXPECT_EQ(second.Amount, first.Amount);
  EXPECT_EQ(second.Message, "XRechnung 3.0 / UN/CEFACT CII → ZUGFeRD (XRECHNUNG); Quelle: "
                            "ZUGFeRD-PDF (XRECHNUNG)");
  // The supporting document comes back from the CII; the UBL original cannot.
  EXPECT_EQ(second.Notices, std::vector<std::string>{
                                "Die PDF-Datei enthält eine weitere eingebettete Datei, die nicht "
                                "in die neue PDF-Datei übernommen wird: xrechnung-ubl.xml."});
  EXPECT_EQ(Embedded(second.Target),
            (std::vector<std::string>{"Aufmass-RE-2026-1042.csv", "xrechnung.xml"}));
  const std::string xml = Detach(first.Target, "xrechnung.xml", FDir.file("a.xml"));
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(Detach(second.Target, "xrechnung.xml", FDir.file("b.xml")), xml);
}

// A PDF converted into its own folder under its own name: the source stays as it is, also when
// existing PDFs may be replaced.
TEST_F(HybridConvertTest, SourceIsNeverReplaced) {
  TConvertOptions o = Options("eins");
  const std::string pdf = ConvertFile(kCiiExample, o).Target;
  const std::string bytes = test::ReadFile(pdf);
  o.OutputDir.clear();
  o.Overwrite = true;
  const std::string base = pdf.substr(0, pdf.size() - 4);
  for (int run = 0; run < 2; ++run) {
    const TConvertResult r = ConvertFile(pdf, o);
    ASSERT_TRUE(r.Ok) << r.Message;
    EXPECT_EQ(r.Target, base + " (2).pdf");
    EXPECT_EQ(test::ReadFile(pdf), bytes);
  }
  EXPECT_FALSE(fs::exists(base + " (3).pdf"));
}

// The conversion fails with the reader's message, or with the loading's message naming the
// embedded file, and writes nothing.
TEST_F(HybridConvertTest, Failures) {
  const std::string pdf = test::ReadFile(ConvertFile(kCiiExample, Options("eigen")).Target);
  auto with = [](std::vector<test::TestEmbeddedFile> files, std::string user = "") {
    test::TestPdf p;
    p.Files = std::move(files);
    p.UserPassword = user;
    p.OwnerPassword = user.empty() ? "" : user + "-eigentuemer";
    return test::BuildTestPdf(p);
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"leer.pdf", with({}),
       "Die PDF-Datei enthält keine E-Rechnung (keine eingebettete Rechnungs-XML)."},
      {"alt.pdf", with({test::Embed("ZUGFeRD-invoice.xml", test::kZugferdOneHead)}),
       "Die PDF-Datei enthält eine ZUGFeRD-1.0-Rechnung; diese Version wird nicht unterstützt "
       "(nur ZUGFeRD 2 / Factur-X)."},
      {"geheim.pdf", with({test::Embed("factur-x.xml", test::kCiiHead)}, "kennwort"),
       "Die PDF-Datei ist mit einem Kennwort geschützt; ohne das Kennwort kann die eingebettete "
       "Rechnung nicht gelesen werden."},
      {"halb.pdf", pdf.substr(0, pdf.size() / 2),
       "Die PDF-Datei ist beschädigt und kann nicht gelesen werden."},
      // A PDF is recognised by its content, whatever its name says.
      {"beleg.xml", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n",
       "Die PDF-Datei ist beschädigt und kann nicht gelesen werden."},
      {"bestellung.pdf", with({test::Embed("factur-x.xml", "<Order/>")}),
       "Eingebettete Datei \"factur-x.xml\": Keine X-Rechnung: Wurzelelement \"Order\" (erwartet "
       "Invoice, CreditNote oder CrossIndustryInvoice)."},
      {"kaputt.pdf", with({test::Embed("factur-x.xml", "<rsm:CrossIndustryInvoice")}),
       "Eingebettete Datei \"factur-x.xml\": Die Datei ist keine gültige XML-Datei: "
       "Namensraum-Präfix \"rsm\" ist nicht deklariert (Zeile 1, Spalte 26)."},
      {"ohne-positionen.pdf", with({test::Embed("factur-x.xml", test::kCiiHead)}),
       "Eingebettete Datei \"factur-x.xml\": Die Rechnung enthält keine Rechnungsnummer (BT-1)."},
  };
  for (const Case& c : cases) {
    test::WriteFile(FDir.file(c.name), c.bytes);
    const TConvertResult r = ConvertFile(FDir.file(c.name), Options("aus"));
    EXPECT_FALSE(r.Ok) << c.name;
    EXPECT_EQ(r.Message, c.message) << c.name;
    EXPECT_EQ(r.Target, "") << c.name;
    EXPECT_EQ(r.Kind, SourceKind::HybridPdf) << c.name;
  }
  EXPECT_FALSE(fs::exists(FDir.file("aus")) && !fs::is_empty(FDir.file("aus")));
}

TEST(SourceInputTest, LeftBehindNotice) {
  TSourceXml s;
  s.Kind = SourceKind::HybridPdf;
  EXPECT_EQ(LeftBehindNotice(s, {}), "");
  s.OtherFiles = {"a.pdf", "b.png"};
  EXPECT_EQ(LeftBehindNotice(s, {"a.pdf", "b.png"}), "");
  EXPECT_EQ(LeftBehindNotice(s, {"b.png"}), "Die PDF-Datei enthält eine weitere eingebettete "
                                            "Datei, die nicht in die neue PDF-Datei übernommen "
                                            "wird: a.pdf.");
  s.OtherFiles.clear();
  for (int i = 1; i <= 12; ++i)
    s.OtherFiles.push_back(std::to_string(i) + ".txt");
  EXPECT_EQ(LeftBehindNotice(s, {}),
            "Die PDF-Datei enthält 12 weitere eingebettete Dateien, die nicht in die neue "
            "PDF-Datei übernommen werden: 1.txt, 2.txt, 3.txt, 4.txt, 5.txt, 6.txt, 7.txt, 8.txt, "
            "9.txt, 10.txt und 2 weitere.");
  s.Profile = "EN 16931";
  EXPECT_EQ(HybridSourceText(s), "ZUGFeRD-PDF (EN 16931)");
  s.Profile.clear();
  EXPECT_EQ(HybridSourceText(s), "ZUGFeRD-PDF");
}

// Standard input as a pipe: read to its end, refused beyond the limit.
TEST(SourceInputTest, ReadInputBytes) {
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{200000}}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string data(size, 'x');
    std::thread writer([&] {
      std::size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = write(fds[1], data.data() + done, data.size() - done);
        if (n <= 0)
          break;
        done += static_cast<std::size_t>(n);
      }
      close(fds[1]);
    });
    if (size <= 100000) {
      EXPECT_EQ(ToString(ReadInputBytes(fds[0], 100000)), data);
    } else {
      EXPECT_ERROR_MSG(ReadInputBytes(fds[0], 100000), "Die Eingabe ist zu groß (mehr als 0 MB).");
      char sink[4096];
      while (read(fds[0], sink, sizeof sink) > 0) {
      }
    }
    writer.join();
    close(fds[0]);
  }
  const int folder = open(FAKTURON_SOURCE_DIR, O_RDONLY | O_DIRECTORY);
  EXPECT_ERROR_MSG(ReadInputBytes(folder),
                   "Die Eingabe kann nicht gelesen werden: Der Pfad ist ein Ordner.");
  close(folder);
}

// ---------------------------------------------------------------------------------------------
// The console program on its own PDF of each sample invoice: the sample is converted, its PDF
// converted again, and the embedded XML of the first PDF converted as a file. The second PDF
// embeds the very bytes of the first; its pages read as those made from the XML file, apart from
// the entry that names the source.

// pdftotext's page text in the order of the page's content, split into the entry that names the
// source (it may wrap onto a second line; it ends with the embedded file's name, for a PDF source
// followed by " in s.pdf") and the rest of the page.
struct SplitPage {
  std::string text;   // the page without the source entry
  std::string source; // the source entry, its lines joined by spaces
};

SplitPage SplitSource(const std::string& pdf) {
  SplitPage page{test::Run({"pdftotext", "-raw", pdf, "-"}).out, "(keine Quellzeile)"};
  const std::size_t start = page.text.find("\nQuelle ");
  if (start == std::string::npos)
    return page;
  std::size_t end = page.text.find(" in s.pdf", start);
  if (end == std::string::npos) // wrapped before the PDF's name
    end = page.text.find(" in\ns.pdf", start);
  if (end != std::string::npos && end - start < 300)
    end += std::string_view(" in s.pdf").size();
  else if ((end = page.text.find("x.xml", start)) != std::string::npos)
    end += std::string_view("x.xml").size();
  else
    return page;
  page.source = page.text.substr(start + 1, end - start - 1);
  std::replace(page.source.begin(), page.source.end(), '\n', ' ');
  page.text.erase(start + 1, end - start - 1);
  return page;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find("Seite ") == std::string::npos &&
        line.find('\f') == std::string::npos)
      lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class PdfRoundTrip : public ::testing::TestWithParam<test::SampleFile> {};

// The PDF made from a sample, converted again, embeds the same XML.
TEST_P(PdfRoundTrip, SameXml) {
  REQUIRE_TOOL("pdfdetach");
  REQUIRE_TOOL("pdftotext");
  test::TempDir dir;
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  // Short names keep the source line of the page on one line.
  fs::copy_file(GetParam().path, dir.file("s.xml"));
  const test::ProcessResult first = test::Run(
      {FAKTURON_CLI, "-o", dir.file("eins"), "-muster", "{Datei}", "-kompakt", dir.file("s.xml")});
  const std::string pdf1 = dir.file("eins/s.pdf");
  ASSERT_TRUE(fs::exists(pdf1)) << first.err;

  const std::vector<std::string> embedded = Embedded(pdf1);
  const std::string xmlName =
      std::find(embedded.begin(), embedded.end(), "xrechnung.xml") != embedded.end()
          ? "xrechnung.xml"
          : "factur-x.xml";
  const std::string xml = Detach(pdf1, xmlName, dir.file("x.xml"));
  ASSERT_FALSE(xml.empty());
  // -extrahieren gives the embedded XML byte for byte, into a file and onto standard output.
  const test::ProcessResult extracted =
      test::Run({FAKTURON_CLI, "-extrahieren", "-o", dir.file("aus"), "-muster", "{Datei}", pdf1});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  EXPECT_TRUE(test::ReadFile(dir.file("aus/s.xml")) == xml);
  const test::ProcessResult piped = test::Run({FAKTURON_CLI, "-extrahieren", "-o", "-", pdf1});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_TRUE(piped.out == xml);
  // The PDF, and its embedded XML as a file of its own.
  const test::ProcessResult second = test::Run({FAKTURON_CLI, "-o", dir.file("zwei"), "-muster",
                                                "{Datei}", "-kompakt", pdf1, dir.file("x.xml")});
  const std::string pdf2 = dir.file("zwei/s.pdf");
  const std::string fromXml = dir.file("zwei/x.pdf");
  ASSERT_TRUE(fs::exists(pdf2) && fs::exists(fromXml)) << second.err;
  EXPECT_NE(second.out.find("OK     " + pdf1 + "  ->  " + pdf2 + "   ["), std::string::npos)
      << second.out;

  EXPECT_EQ(Detach(pdf2, xmlName, dir.file("y.xml")), xml);
  const SplitPage page = SplitSource(pdf2);
  EXPECT_NE(page.text.find("Elektronische Rechnung"), std::string::npos);
  // The source line of a PDF is longer and may move a block to the next page: the same lines,
  // in whatever page they fall.
  EXPECT_EQ(SortedLines(page.text), SortedLines(SplitSource(fromXml).text));
  EXPECT_NE(page.source.find(": " + xmlName + " in s.pdf"), std::string::npos) << page.source;
}

INSTANTIATE_TEST_SUITE_P(, PdfRoundTrip, ::testing::ValuesIn(test::CorpusSamples()),
                         test::SampleCaseName);

// Folder arguments collect XML files only, so the PDFs written beside them are never converted
// again; a PDF is converted when it is named or matched by a pattern.
TEST_F(HybridConvertTest, FoldersCollectXmlOnly) {
  fs::create_directories(FDir.file("eingang"));
  fs::copy_file(kCiiExample, FDir.file("eingang/rechnung.xml"));
  const test::ProcessResult first =
      test::Run({FAKTURON_CLI, "-muster", "{Datei}", "-kompakt", FDir.file("eingang")});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(fs::exists(FDir.file("eingang/rechnung.pdf")));
  const test::ProcessResult again =
      test::Run({FAKTURON_CLI, "-muster", "{Datei}-neu", "-kompakt", FDir.file("eingang")});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(Lines(again.out).size(), 1u) << again.out;
  EXPECT_NE(again.out.find("OK     " + FDir.file("eingang/rechnung.xml") + "  ->"),
            std::string::npos)
      << again.out;
  const test::ProcessResult named = test::Run(
      {FAKTURON_CLI, "-muster", "{Datei}-aus-pdf", "-kompakt", FDir.file("eingang/rechnung.pdf")});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, "OK     " + FDir.file("eingang/rechnung.pdf") + "  ->  " +
                           FDir.file("eingang/rechnung-aus-pdf.pdf") +
                           "   [XRechnung 3.0 / UN/CEFACT CII → ZUGFeRD (XRECHNUNG); Quelle: "
                           "ZUGFeRD-PDF (XRECHNUNG)]\n");
}

} // namespace
} // namespace fakturon
