// A whole document, saved and then checked with independent tools: qpdf, pdffonts,
// pdftotext, pdfdetach, libxml2 for the XMP packet and the PDF/A checker of the shared folder.

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/text.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_inspect.h"
#include "pdf/srgb_icc.h"
#include "support/pdf_files.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"
#include "support/xpath.h"

namespace fakturon {
namespace {

// The CII text embedded as factur-x.xml.
const std::string kCii = test::CiiLineItemsDoc("2025-001", 0);

// Page text beyond Western Europe: every character is in Liberation Sans or DejaVu Sans.
const char* const kUnicodeLines[] = {
    "Łukasz Dvořák Sp. z o.o., İstanbul Şişli, Győr, Timișoara",
    "Ελληνικό ελαιόλαδο – Матрёшка деревянная – Rabatt ≥ 5 %",
    "Geprüft ✓ – Danke 😀 – Effizienz, Fluss, „Zitat“ … 12,50 €",
};

// Before each test, SetUp writes the program's sRGB profile to a temporary folder, because each
// document here is constructed with its path. It also fills protocol with the bytes 0 to 255 and
// saves a document without pages to bytes, for use as a PDF attachment.
class PdfFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_FILE(test::kLiberationSansRegular);
    REQUIRE_FILE(test::kDejaVuSans);
    // The profile the program carries, written out as the conversion does.
    const auto icc = SrgbIccProfile();
    WriteFileAtomic(dir.file("sRGB.icc"), icc.data(), icc.size());
    // An attachment that holds every byte value once shows any byte the embedding changes when it
    // is detached and compared.
    for (int b = 0; b < 256; ++b)
      protocol.push_back(static_cast<std::uint8_t>(b));
    TPdfDocument inner(dir.file("sRGB.icc"));
    innerPdf = inner.SaveToBytes(dir.file("Lieferschein.pdf"));
  }

  // Both whole-document tests build through this one sequence, so their documents differ only in
  // what the test sets after Build. Fonts are requested as "Arial" and resolve to Liberation Sans.
  void Build(TPdfDocument& doc) {
    doc.Title = "Rechnung 2025-001";
    doc.Author = "Müller & Söhne GmbH";
    doc.Subject = "Rechnung an Beispiel AG";
    doc.Keywords = "Rechnung, ZUGFeRD";
    doc.FacturX = true;
    TPdfFont* regular = doc.AddFont("Arial", false);
    TPdfFont* bold = doc.AddFont("Arial", true);

    doc.NewPage();
    doc.SetColor(25, 25, 25);
    doc.SetFont(bold, 14);
    doc.TextOut(20, 30, "Rechnung Nr. 2025-001");
    doc.SetFont(regular, 10);
    doc.TextOut(20, 40, "Grüße aus Köln – Straße 5");
    doc.TextRight(190, 50, "Summe: 12,50 €");
    // Parentheses and a backslash must come back unchanged from pdftotext.
    doc.TextCenter(105, 60, "(Klammern) und \\ Backslash");
    doc.SetStrokeColor(0, 80, 160);
    doc.Line(20, 65, 190, 65, 0.3);
    doc.SetColor(230, 236, 245);
    doc.FillRect(20, 70, 170, 8);
    doc.SetColor(0, 0, 0);
    double y = 90;
    for (const std::string& line :
         doc.WrapText("Zahlbar innerhalb von vierzehn Tagen ohne Abzug auf das unten genannte "
                      "Konto. Vielen Dank für Ihren Auftrag!",
                      80)) {
      doc.TextOut(20, y, line);
      y += 5;
    }

    doc.NewPage();
    doc.SetFont(regular, 10);
    doc.TextOut(20, 30, "Zweite Seite: Äpfel, Öl, Übermaß");
    for (std::size_t i = 0; i < std::size(kUnicodeLines); ++i)
      doc.TextOut(20, 40 + 6 * static_cast<double>(i), kUnicodeLines[i]);
    // The footers are added last by going back to each page. Each reselected page has no font, so
    // SetFont is repeated before TextRight.
    for (int page = 0; page < doc.PageCount(); ++page) {
      doc.SelectPage(page);
      doc.SetFont(regular, 8);
      doc.TextRight(190, 287, "Seite " + std::to_string(page + 1) + " von 2");
    }

    // The CII data is the attachment with relationship "Alternative"; the other three are
    // "Supplement". They are added in this order.
    doc.AddAttachment("factur-x.xml", "text/xml", "Rechnungsdaten (CII)", "Alternative",
                      ToBytes(kCii));
    doc.AddAttachment("Prüfprotokoll.bin", "application/octet-stream", "Prüfprotokoll",
                      "Supplement", protocol);
    // Files that are compressed already are stored without a filter.
    doc.AddAttachment("logo.png", "image/png", "Logo", "Supplement", logoPng);
    doc.AddAttachment("Lieferschein.pdf", "application/pdf", "Lieferschein", "Supplement",
                      innerPdf);
  }

  // name -> "type, encoding, embedded, subset, ToUnicode" of each font pdffonts lists.
  static std::map<std::string, std::string> PdfFonts(const std::string& pdfPath) {
    const auto r = test::Run({"pdffonts", pdfPath});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> fonts;
    std::vector<std::pair<std::size_t, std::size_t>> columns; // from the rule under the header
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ')
        s.pop_back();
      return s;
    };
    for (const std::string& line : Split(r.out, '\n')) {
      if (columns.empty()) {
        // rfind(..., 0) == 0 is a starts-with test.
        if (line.rfind("---", 0) == 0)
          for (std::size_t start = 0; start < line.size();) {
            // find returns npos after the last group; min turns that into the line length, so the
            // last column runs to the end of the line.
            const std::size_t end = std::min(line.find(' ', start), line.size());
            columns.emplace_back(start, end - start);
            start = end + 1;
          }
        continue;
      }
      // Lines too short to reach the last column, such as a trailing empty line, are skipped.
      if (line.size() < columns.back().first)
        continue;
      std::vector<std::string> cells;
      for (const auto& [start, length] : columns)
        cells.push_back(trimmed(line.substr(start, length)));
      // The map is keyed by font name and joins the type, encoding, embedded, subset and ToUnicode
      // columns. Fonts with the same name collapse into one entry.
      fonts[cells[0]] =
          cells[1] + ", " + cells[2] + ", " + cells[3] + ", " + cells[4] + ", " + cells[5];
    }
    return fonts;
  }

  static std::string PdfText(const std::string& pdfPath) {
    // -layout keeps each drawn line together. "-" writes to standard output, and pages are
    // separated by form feeds.
    const auto r = test::Run({"pdftotext", "-enc", "UTF-8", "-layout", pdfPath, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // A clean check requires exit code 0, qpdf's message that it found no errors, and nothing on
  // standard error.
  static void ExpectQpdfClean(const std::string& pdfPath) {
    const auto r = test::Run({"qpdf", "--check", pdfPath});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }

  static void ExpectPdfaClean(const std::string& pdfPath) {
    const auto r = test::Run({test::ToolPath("pdfa-check"), pdfPath});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The checker must exit with 0 and print no "FAIL".
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
  }

  test::TempDir dir;
  Bytes protocol;
  // The start of a PNG file: the signature and the image header chunk.
  const Bytes logoPng = ToBytes(
      std::string_view("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0", 29));
  Bytes innerPdf;
};

TEST_F(PdfFileTest, WholeDocumentPassesTheTools) {
  TPdfDocument doc(dir.file("sRGB.icc"));
  Build(doc);
  const std::string pdfPath = dir.file("rechnung.pdf");
  test::SavePdf(doc, pdfPath);
  const std::string bytes = test::ReadFile(pdfPath);

  const test::PdfInspector pdf(bytes);
  EXPECT_EQ(pdf.CheckLayout(), "");

  for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdfdetach"}) {
    REQUIRE_TOOL(tool);
  }
  ExpectQpdfClean(pdfPath);

  {
    // Both fonts whole and embedded as composite fonts with a ToUnicode map, and the fallback
    // face for the characters Liberation Sans lacks (✓, 😀).
    // Asked for Arial, named as what is embedded: its metric-compatible substitute.
    const std::map<std::string, std::string> expected = {
        {"LiberationSans", "CID TrueType, Identity-H, yes, no, yes"},
        {"LiberationSans-Bold", "CID TrueType, Identity-H, yes, no, yes"},
        {"DejaVuSans", "CID TrueType, Identity-H, yes, no, yes"}};
    EXPECT_EQ(PdfFonts(pdfPath), expected);
  }

  {
    const std::string all = PdfText(pdfPath);
    // page2 starts at the form feed. Text after it belongs to the second page.
    const std::size_t pageBreak = all.find('\f');
    ASSERT_NE(pageBreak, std::string::npos);
    const std::string page1 = all.substr(0, pageBreak), page2 = all.substr(pageBreak);
    for (const char* text : {"Rechnung Nr. 2025-001", "Grüße aus Köln – Straße 5", "Summe: 12,50 €",
                             "(Klammern) und \\ Backslash", "Zahlbar innerhalb", "Vielen Dank für",
                             "Ihren Auftrag!", "Seite 1 von 2"})
      EXPECT_NE(page1.find(text), std::string::npos) << text << "\n" << page1;
    for (const char* text : {"Zweite Seite: Äpfel, Öl, Übermaß", "Seite 2 von 2"})
      EXPECT_NE(page2.find(text), std::string::npos) << text << "\n" << page2;
    for (const char* text : kUnicodeLines)
      EXPECT_NE(page2.find(text), std::string::npos) << text << "\n" << page2;
  }

  {
    // pdfdetach -list prints lines of the form "number: name". Names are mapped to numbers because
    // -save selects an attachment by number.
    const auto list = test::Run({"pdfdetach", "-enc", "UTF-8", "-list", pdfPath});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The name tree keeps the order of adding; poppler lists the names sorted.
    std::map<std::string, std::string> numbers; // name -> number
    for (const std::string& line : Split(list.out, '\n')) {
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos)
        numbers[line.substr(colon + 2)] = line.substr(0, colon);
    }
    ASSERT_EQ(numbers.size(), 4u) << list.out;
    const std::pair<std::string, Bytes> expected[] = {{"factur-x.xml", ToBytes(kCii)},
                                                      {"Prüfprotokoll.bin", protocol},
                                                      {"logo.png", logoPng},
                                                      {"Lieferschein.pdf", innerPdf}};
    for (const auto& [name, data] : expected) {
      ASSERT_EQ(numbers.count(name), 1u) << name << "\n" << list.out;
      const std::string out = dir.file("detached-" + numbers[name]);
      const auto r = test::Run({"pdfdetach", "-save", numbers[name], "-o", out, pdfPath});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      // Every attachment must come back byte for byte, including the PNG stored without a filter
      // and the inner PDF.
      EXPECT_EQ(ReadFileBytes(out), data) << name;
    }
  }

  // The XMP packet: well-formed XML with the document's values.
  const std::string xmp = pdf.RawStream(4);
  const test::XPathDoc xmpDoc(xmp);
  ASSERT_TRUE(xmpDoc.ok()) << "XMP packet is not well-formed:\n" << xmp;
  std::vector<std::string> values;
  // The last query is an XPath count(). Its expected value of 4 matches the four fx fields read
  // before it.
  for (const char* path :
       {"//pdfaid:part", "//pdfaid:conformance", "//dc:title/rdf:Alt/rdf:li",
        "//dc:creator/rdf:Seq/rdf:li", "//pdf:Keywords", "//xmp:CreatorTool", "//fx:DocumentType",
        "//fx:DocumentFileName", "//fx:Version", "//fx:ConformanceLevel",
        "//pdfaSchema:namespaceURI", "count(//pdfaSchema:property/rdf:Seq/rdf:li)"})
    values.push_back(xmpDoc.String(path));
  const std::vector<std::string> expected = {"3",
                                             "B",
                                             "Rechnung 2025-001",
                                             "Müller & Söhne GmbH",
                                             "Rechnung, ZUGFeRD",
                                             "Pdfkern",
                                             "INVOICE",
                                             "factur-x.xml",
                                             "1.0",
                                             "EN 16931",
                                             "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#",
                                             "4"};
  EXPECT_EQ(values, expected);

  ExpectPdfaClean(pdfPath);
}

// Both documents are built the same way. SubsetFonts is set after Build and before saving, so the
// content is the same and only the embedded font data differs.
TEST_F(PdfFileTest, CompactDocumentShowsTheSameWithSubsets) {
  TPdfDocument whole(dir.file("sRGB.icc")), compact(dir.file("sRGB.icc"));
  Build(whole);
  Build(compact);
  compact.SubsetFonts = true;
  const std::string wholePath = dir.file("ganz.pdf"), compactPath = dir.file("kompakt.pdf");
  test::SavePdf(whole, wholePath);
  test::SavePdf(compact, compactPath);
  EXPECT_EQ(test::PdfInspector(test::ReadFile(compactPath)).CheckLayout(), "");
  // The two fonts are most of the whole file.
  EXPECT_LT(std::filesystem::file_size(compactPath) * 3, std::filesystem::file_size(wholePath));

  REQUIRE_TOOL("qpdf");
  ExpectQpdfClean(compactPath);
  REQUIRE_TOOL("pdffonts");
  {
    const auto fonts = PdfFonts(compactPath);
    ASSERT_EQ(fonts.size(), 3u);
    std::vector<std::string> names;
    for (const auto& [name, properties] : fonts) {
      EXPECT_EQ(properties, "CID TrueType, Identity-H, yes, yes, yes") << name;
      ASSERT_GT(name.size(), 7u);
      // A subset font is named with a six-character tag, a '+', and the base font name.
      EXPECT_EQ(name[6], '+') << name;
      names.push_back(name.substr(7));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"DejaVuSans", "LiberationSans", "LiberationSans-Bold"}));
  }
  REQUIRE_TOOL("pdftotext");
  // The same extracted text shows that the subsets still cover every glyph drawn and its mapping
  // back to text.
  EXPECT_EQ(PdfText(compactPath), PdfText(wholePath));
  ExpectPdfaClean(compactPath);
}

TEST_F(PdfFileTest, PlainDocumentWithEmptyFieldsIsPdfA) {
  // No Factur-X, no attachments, empty information fields.
  TPdfDocument doc(dir.file("sRGB.icc"));
  // The information fields Title, Author, Subject and Keywords are never set here.
  TPdfFont* f = doc.AddFont("Arial", false);
  doc.NewPage();
  doc.SetFont(f, 10);
  doc.TextOut(20, 20, "Nur Text");
  const std::string pdfPath = dir.file("einfach.pdf");
  test::SavePdf(doc, pdfPath);
  EXPECT_EQ(test::PdfInspector(test::ReadFile(pdfPath)).CheckLayout(), "");
  const std::string checker = test::ToolPath("pdfa-check");
  // With no Factur-X data in the file, the checker is run with --no-fx.
  const auto r = test::Run({checker, "--no-fx", pdfPath});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace
} // namespace fakturon
