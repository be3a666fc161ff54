// The invoice PDF: document information, Factur-X metadata, the embedded files in their order
// with unique names, and the fonts, checked with qpdf and poppler's tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "base/files.h"
#include "base/text.h"
#include "pdf/pdf_syntax.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"
#include "render_test_util.h"
#include "support/invoice_pdf_files.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

// Copies the string's bytes one for one into a Bytes buffer, so that text literals can serve as
// XML and attachment contents; an empty string gives an empty buffer.
Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Each test gets a fresh temporary directory and options that point at an sRGB profile written
// there. The helpers run command-line tools on a written PDF and report a nonzero exit code
// through EXPECT, so the test goes on and its later checks fail on the empty output.
class InvoicePdfTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The three tools that the helpers call are checked before any file is written.
    for (const char* tool : {"qpdf", "pdfdetach", "pdfinfo"}) {
      REQUIRE_TOOL(tool);
    }
    const auto icc = SrgbIccProfile();
    // The options take a path to the ICC profile rather than its bytes, so the profile is written
    // into the test directory first.
    options.IccFile = dir.file("sRGB.icc");
    WriteFileAtomic(options.IccFile, icc.data(), icc.size());
    // This name appears in the description of the embedded original, which the first test looks
    // for in qpdf's JSON output.
    options.SourceName = "rechnung-4711.xml";
  }

  // The names of the embedded files in the order of the catalog's /AF array.
  std::vector<std::string> Attachments(const std::string& pdf) {
    // Returns qpdf's text for one object; on failure the output is still returned, so the searches
    // below find nothing and yield an empty list.
    auto show = [&](const std::string& object) {
      const test::ProcessResult r = test::Run({"qpdf", "--show-object=" + object, pdf});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      return r.out;
    };
    const std::string trailer = show("trailer");
    const std::size_t root = trailer.find("/Root ");
    if (root == std::string::npos)
      return {};
    // The trailer holds "/Root N 0 R". atoi starts just after the six characters of "/Root " and
    // stops at the next blank; for "/Root 1 0 R" it reads object 1.
    const std::string catalog = show(std::to_string(std::atoi(trailer.c_str() + root + 6)));
    const std::size_t af = catalog.find("/AF [");
    if (af == std::string::npos)
      return {};
    // Takes the text between "/AF [" and the first "]" after it; the 5 skips "/AF [" itself.
    std::istringstream refs(catalog.substr(af + 5, catalog.find(']', af) - af - 5));
    std::vector<std::string> names;
    int num = 0, gen = 0;
    std::string r;
    // Each reference is the three tokens "num gen R", such as "12 0 R"; the loop ends at the first
    // group that does not parse.
    while (refs >> num >> gen >> r) {
      const std::string spec = show(std::to_string(num));
      // A specification without a literal "/F (" string is skipped, so the list then comes out
      // shorter than pdfdetach's and the comparison below fails.
      const std::size_t f = spec.find("/F (");
      if (f != std::string::npos)
        names.push_back(test::PdfLiteral(spec.substr(f + 3)));
    }
    // The name tree, which pdfdetach reads, holds the same names.
    std::vector<std::string> sorted = names, listed = DetachList(pdf);
    // Sorting both lists compares them regardless of order; the /AF order itself is checked by the
    // caller.
    std::sort(sorted.begin(), sorted.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(sorted, listed);
    return names;
  }

  // The names that pdfdetach lists.
  std::vector<std::string> DetachList(const std::string& pdf) {
    // UTF-8 output makes names such as "Ümläut.pdf" compare byte for byte with the test's
    // literals.
    const test::ProcessResult list = test::Run({"pdfdetach", "-list", "-enc", "UTF-8", pdf});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    std::vector<std::string> names;
    std::istringstream in(list.out);
    std::string line;
    std::getline(in, line); // "N embedded files"
    while (std::getline(in, line)) {
      // Each further line reads "index: name"; splitting at the first ": " keeps any later ": "
      // inside the name.
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos)
        names.push_back(line.substr(colon + 2));
    }
    return names;
  }

  // The bytes of the embedded file of that name.
  std::string Saved(const std::string& pdf, const std::string& name) {
    const std::vector<std::string> listed = DetachList(pdf);
    const auto it = std::find(listed.begin(), listed.end(), name);
    // A name that is not listed returns a text that no expected content equals, so the caller's
    // EXPECT_EQ fails and shows it.
    if (it == listed.end())
      return "(not embedded)";
    // pdfdetach -save takes a 1-based position in its own listing, hence the index in DetachList
    // plus one; if a name occurred twice, the first would be saved.
    const std::string number = std::to_string(it - listed.begin() + 1);
    // Every save overwrites the same file in the test directory.
    const std::string out = dir.file("saved");
    const test::ProcessResult r = test::Run({"pdfdetach", "-save", number, "-o", out, pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::ReadFile(out);
  }

  // Returns pdfinfo's document information, or with meta the XMP metadata.
  std::string Info(const std::string& pdf, bool meta = false) {
    std::vector<std::string> argv = {"pdfinfo", "-enc", "UTF-8"};
    if (meta)
      argv.push_back("-meta");
    argv.push_back(pdf);
    const test::ProcessResult r = test::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  test::TempDir dir;
  TPdfOptions options;
};

// The invoice data comes first and the embedded UBL original second; the attachments follow in
// their given order, and the entry with only an external URI is left out.
TEST_F(InvoicePdfTest, MetadataAndEmbeddedFilesInOrder) {
  TXInvoice inv = test::SimpleInvoice();
  inv.RawXml = B("<Invoice>ubl</Invoice>");
  const std::string pdfBytes = "%PDF-1.4 Lieferschein";
  // Traced against the expected list: the repeated "Lieferschein.pdf" becomes "Lieferschein
  // (2).pdf", "a/b\\c.pdf" becomes "a_b_c.pdf", no file name falls back to the ID "A1", and with
  // neither comes "Anhang" and then "Anhang (2)".
  inv.Attachments = {
      {"LS-1", "Lieferschein", "Lieferschein.pdf", "application/pdf", "", "", B(pdfBytes)},
      {"LS-2", "", "Lieferschein.pdf", "application/pdf", "", "", B("zweiter")},
      {"", "Pfad", "a/b\\c.pdf", "", "", "", B("pfad")},
      {"A1", "", "", "text/csv", "", "", B("a;b")},
      {"", "", "", "", "", "", B("anhang 1")},
      {"", "", "", "", "", "", B("anhang 2")},
      {"X", "", "factur-x.xml", "text/xml", "", "", B("<x/>")},
      {"U", "", "xrechnung-ubl.xml", "text/xml", "", "", B("<u/>")},
      {"EXT", "extern", "", "", "https://example.org/a.pdf", "", {}}, // not embedded
  };
  // With this option a UBL invoice also carries its RawXml, named "xrechnung-ubl.xml".
  options.EmbedOriginal = true;
  const std::string pdf = dir.file("out.pdf");
  const Bytes xml = B("<rsm:CrossIndustryInvoice/>");
  test::SaveInvoicePdf(inv, xml, pdf, options);

  // qpdf's structural check must pass before the contents are read.
  const test::ProcessResult check = test::Run({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

  // The XRECHNUNG level names the invoice data "xrechnung.xml"; a supporting document keeps
  // away from both names of the invoice data.
  const std::vector<std::string> expected = {"xrechnung.xml",    "xrechnung-ubl.xml",
                                             "Lieferschein.pdf", "Lieferschein (2).pdf",
                                             "a_b_c.pdf",        "A1",
                                             "Anhang",           "Anhang (2)",
                                             "factur-x (2).xml", "xrechnung-ubl (2).xml"};
  // "xrechnung-ubl.xml" is taken by the original, so the attachment of that name gets " (2)";
  // "factur-x.xml" gets " (2)" as well, although no file of that name is embedded.
  EXPECT_EQ(Attachments(pdf), expected);
  EXPECT_EQ(Saved(pdf, "xrechnung.xml"), "<rsm:CrossIndustryInvoice/>");
  EXPECT_EQ(Saved(pdf, "xrechnung-ubl.xml"), "<Invoice>ubl</Invoice>");
  EXPECT_EQ(Saved(pdf, "Lieferschein.pdf"), pdfBytes);
  EXPECT_EQ(Saved(pdf, "Anhang (2)"), "anhang 2");
  EXPECT_EQ(Saved(pdf, "factur-x (2).xml"), "<x/>");

  // MIME types and descriptions of the file specifications.
  const test::ProcessResult json = test::Run({"qpdf", "--json", "--json-key=attachments", pdf});
  // "LS-1 – Lieferschein" joins the ID and the description; "application/octet-stream" stands for
  // the attachment that gives no MIME type.
  for (const char* part :
       {"Rechnungsdaten ZUGFeRD / Factur-X (CII)", "Original-X-Rechnung (UBL) rechnung-4711.xml",
        "LS-1 – Lieferschein", "application/octet-stream", "text/csv"})
    EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;

  const std::string info = Info(pdf);
  // pdfinfo pads each label to a fixed column, so the blanks are part of the expected text.
  for (const char* line : {"Title:           Rechnung 4711 – Muster GmbH",
                           "Subject:         Rechnung Nr. 4711 vom 05.03.2024 an Beispiel AG",
                           "Keywords:        ZUGFeRD, Factur-X, XRechnung, E-Rechnung, 4711",
                           "Author:          Muster GmbH", "Creator:         Fakturon",
                           "Producer:        Fakturon (Velto IT Hollwede GmbH)"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  const std::string xmp = Info(pdf, true);
  EXPECT_NE(xmp.find("<fx:ConformanceLevel>XRECHNUNG</fx:ConformanceLevel>"), std::string::npos)
      << xmp;
  EXPECT_NE(xmp.find("<fx:DocumentFileName>xrechnung.xml</fx:DocumentFileName>"),
            std::string::npos);
  EXPECT_NE(xmp.find("INVOICE"), std::string::npos);
}

// Traced against the expected list: names that differ only in case get " (2)", the bidi control
// and the CR LF are dropped, ".." falls back to "Anhang", and the 304-character name comes out as
// 116 "n" plus ".pdf".
TEST_F(InvoicePdfTest, AttachmentNamesAreSafeAndUniqueKeys) {
  TXInvoice inv = test::SimpleInvoice();
  inv.Attachments = {
      {"1", "", "Ümläut.pdf", "application/pdf", "", "", B("gross")},
      {"2", "", "ümläut.pdf", "application/pdf", "", "", B("klein")},
      {"3", "", "rtl\u202Eexe.pdf", "application/pdf", "", "", B("bidi")},
      {"4", "", "..", "", "", "", B("punkte")},
      {"5", "", "zeile\r\n.txt", "", "", "", B("steuerzeichen")},
      {"6", "", std::string(300, 'n') + ".pdf", "", "", "", B("lang")},
  };
  const std::string pdf = dir.file("names.pdf");
  test::SaveInvoicePdf(inv, B("<x/>"), pdf, options);
  // pdfdetach goes by the Unicode names (/UF); the name tree has a key for each of them (qpdf
  // shows hexadecimal strings in lower case).
  std::vector<std::string> expected = {"xrechnung.xml",
                                       "Ümläut.pdf",
                                       "ümläut (2).pdf",
                                       "rtlexe.pdf",
                                       "Anhang",
                                       "zeile.txt",
                                       std::string(116, 'n') + ".pdf"};
  std::vector<std::string> listed = DetachList(pdf);
  // pdfdetach lists in name-tree order, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
  const test::ProcessResult catalog = test::Run({"qpdf", "--show-object=1", pdf});
  // The keys in object 1 are written as hexadecimal strings, and qpdf prints their digits in lower
  // case, so each expected key is the name in hex, lowered.
  for (const char* name : {"Ümläut.pdf", "ümläut (2).pdf"})
    EXPECT_NE(catalog.out.find(AsciiLower(HexText(name))), std::string::npos) << name << "\n"
                                                                              << catalog.out;
  EXPECT_EQ(Saved(pdf, "ümläut (2).pdf"), "klein");
  EXPECT_EQ(Saved(pdf, "Anhang"), "punkte");
}

// The invoice data plus 5000 attachments make 5001 files. The first "Beleg.pdf" keeps its name and
// the others become "Beleg (2).pdf" through "Beleg (5000).pdf"; no "(5001)" shows that numbering
// starts at 2 and skips no number.
TEST_F(InvoicePdfTest, FiveThousandEqualAttachmentNames) {
  TXInvoice inv = test::SimpleInvoice();
  for (int i = 0; i < 5000; ++i)
    inv.Attachments.push_back(
        {std::to_string(i), "", "Beleg.pdf", "application/pdf", "", "", B(std::to_string(i))});
  const std::string pdf = dir.file("many.pdf");
  test::SaveInvoicePdf(inv, B("<x/>"), pdf, options);
  const std::vector<std::string> listed = DetachList(pdf);
  ASSERT_EQ(listed.size(), 5001u);
  const std::set<std::string> unique(listed.begin(), listed.end());
  EXPECT_EQ(unique.size(), 5001u);
  EXPECT_EQ(unique.count("Beleg.pdf"), 1u);
  EXPECT_EQ(unique.count("Beleg (5000).pdf"), 1u);
  EXPECT_EQ(unique.count("Beleg (5001).pdf"), 0u);
}

TEST_F(InvoicePdfTest, CiiInputAndNoOriginal) {
  TXInvoice inv = test::SimpleInvoice();
  inv.Syntax = TXSyntax::Cii;
  inv.RawXml = B("<rsm:CrossIndustryInvoice>source</rsm:CrossIndustryInvoice>");
  // With no issue date the Subject line has nothing between "vom" and "an", which leaves two
  // blanks; type code 381 makes it "Gutschrift".
  inv.IssueDate = Date();
  inv.TypeCode = "381";
  inv.CustomizationId = "urn:cen.eu:en16931:2017";
  // No original is embedded for CII input, so this attachment keeps the name "xrechnung-ubl.xml"
  // without a suffix.
  inv.Attachments = {{"U", "", "xrechnung-ubl.xml", "", "", "", B("<u/>")}};
  options.EmbedOriginal = true; // CII input never embeds a second copy
  const std::string pdf = dir.file("cii.pdf");
  test::SaveInvoicePdf(inv, inv.RawXml, pdf, options);
  EXPECT_EQ(Attachments(pdf), (std::vector<std::string>{"factur-x.xml", "xrechnung-ubl.xml"}));
  EXPECT_EQ(Saved(pdf, "factur-x.xml"),
            "<rsm:CrossIndustryInvoice>source</rsm:CrossIndustryInvoice>");
  const std::string info = Info(pdf);
  EXPECT_NE(info.find("Subject:         Gutschrift Nr. 4711 vom  an Beispiel AG"),
            std::string::npos)
      << info;
  const std::string xmp = Info(pdf, true);
  EXPECT_NE(xmp.find("EN 16931"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"), std::string::npos);
  EXPECT_NE(xmp.find("INVOICE"), std::string::npos); // also for a credit note

  // A UBL invoice without the option has the invoice data only.
  inv.Syntax = TXSyntax::Ubl;
  inv.Attachments.clear();
  options.EmbedOriginal = false;
  // The second save goes to the same path, and the check below reads what it wrote.
  test::SaveInvoicePdf(inv, B("<cii/>"), pdf, options);
  EXPECT_EQ(Attachments(pdf), std::vector<std::string>{"factur-x.xml"});
}

// Whether an existing file is replaced is the conversion's choice (ConvertTest).
TEST_F(InvoicePdfTest, FontsAreEmbeddedOrFailTheRendering) {
  const TXInvoice inv = test::SimpleInvoice();
  const std::string pdf = dir.file("fonts.pdf");
  test::SaveInvoicePdf(inv, B("<x/>"), pdf, options);
  EXPECT_EQ(test::ReadFile(pdf).substr(0, 5), "%PDF-");

  // An empty face name means Arial (served by a metric-compatible face).
  REQUIRE_TOOL("pdffonts");
  {
    // Each TrueType row of pdffonts must show " yes ", and there must be exactly two such rows.
    const test::ProcessResult fonts = test::Run({"pdffonts", pdf});
    EXPECT_EQ(fonts.exitCode, 0);
    std::istringstream in(fonts.out);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
      if (line.find("TrueType") != std::string::npos) {
        ++count;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line; // embedded
      }
    EXPECT_EQ(count, 2) << fonts.out;
  }

  // A font that cannot be loaded fails before anything is written.
  const std::string none = dir.file("none.pdf");
  // The file exists but holds text, not a font, so loading it fails; the save throws Error and
  // none.pdf is never created.
  options.FontName = dir.file("missing.ttf");
  test::WriteFile(options.FontName, "no font");
  EXPECT_THROW(test::SaveInvoicePdf(inv, B("<x/>"), none, options), Error);
  EXPECT_FALSE(FileExists(none));
}

} // namespace
} // namespace fakturon
