// Every shared sample invoice (UBL and CII) renders to a hybrid PDF that qpdf and the PDF/A
// checker accept, whose text shows the invoice's key data for a reader (no payment codes, legal
// information and positions in full, no near-empty last page) and whose embedded files are the
// invoice data, the UBL original and the supporting documents, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/files.h"
#include "base/text.h"
#include "cii/cii_writer.h"
#include "model/load.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"
#include "render/invoice_texts.h"
#include "render/render_text.h"
#include "render/renderer.h"
#include "render_test_util.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

namespace fs = std::filesystem;

std::string AsString(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The findings of pdfa-check per file: rule ids of FAIL and WARN lines.
std::map<std::string, std::vector<std::string>> CheckerFindings(const std::string& output) {
  std::map<std::string, std::vector<std::string>> byFile;
  std::vector<std::string> pending;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("FAIL ", 0) == 0 || line.rfind("WARN ", 0) == 0) {
      pending.push_back(line);
    } else if (line.rfind("SUMMARY ", 0) == 0) {
      const std::string file = line.substr(8, line.rfind(" fail=") - 8);
      byFile[file] = std::move(pending);
      pending.clear();
    }
  }
  return byFile;
}

// Blanks, tabs and line breaks collapsed to single blanks, trimmed.
std::string Collapsed(std::string_view s) {
  std::string r;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (!blank)
      r.push_back(c);
    else if (!r.empty() && r.back() != ' ')
      r.push_back(' ');
  }
  if (!r.empty() && r.back() == ' ')
    r.pop_back();
  return r;
}

// Text as the page shows it: control characters as spaces.
std::string AsOnPage(std::string_view s) {
  std::u32string text = DecodeUtf8(s);
  for (char32_t& c : text)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
      c = U' ';
  return EncodeUtf8(text);
}

std::string WithoutBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      r.push_back(c);
  return r;
}

// What a reader of the pages must find, read back from the content streams: every line
// position in full (wrapped in its column, in order), and a last page that is not near empty.
void CheckPages(const TXInvoice& inv) {
  TRenderer r(inv, kDefaultFontName, "");
  r.DrawInvoice();
  std::string positions;
  for (int p = 0; p < r.Doc.PageCount(); ++p)
    for (const test::TextRun& run : test::TextRuns(r.Doc, p))
      if (run.font == "F1" && run.size == 9 && std::abs(run.x - 21) < 0.002)
        positions += run.text;
  std::string expected;
  for (const TXLine& l : inv.Lines)
    expected += AsOnPage(l.Id);
  EXPECT_EQ(WithoutBlanks(positions), WithoutBlanks(expected));

  const int last = r.Doc.PageCount() - 1;
  if (last == 0)
    return;
  std::set<long> baselines; // of body text, in hundredths of a millimetre
  for (const test::TextRun& run : test::TextRuns(r.Doc, last))
    if (run.y > 16.5 && run.y < 274)
      baselines.insert(std::lround(run.y * 100));
  EXPECT_GE(baselines.size(), 4u) << "body lines on the last page";
}

TEST(SamplesTest, EverySampleRendersToACheckedHybridPdf) {
  const std::vector<std::string> samples = test::XmlFilesBelow(test::CorpusDir());
  ASSERT_FALSE(samples.empty()) << "no sample invoices in " << test::CorpusDir();
  for (const char* tool : {"qpdf", "pdftotext", "pdfdetach"}) {
    REQUIRE_TOOL(tool);
  }

  test::TempDir dir;
  TPdfOptions options;
  options.IccFile = dir.file("sRGB.icc");
  const auto icc = SrgbIccProfile();
  WriteFileAtomic(options.IccFile, icc.data(), icc.size());
  options.EmbedOriginal = true;

  std::vector<std::string> pdfs;
  std::vector<bool> peppol; // the sample carries the Peppol BIS guideline
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::string& sample = samples[i];
    SCOPED_TRACE(sample);
    const TXInvoice inv = LoadInvoice(sample);
    const bool ubl = inv.Syntax == TXSyntax::sxUBL;
    const Bytes xml = ubl ? BuildCiiXml(inv) : inv.RawXml;
    options.SourceName = FileNameOf(sample);
    const std::string pdf = dir.file(std::to_string(i) + ".pdf");
    ASSERT_NO_THROW(CreateInvoicePdf(inv, xml, pdf, options));
    pdfs.push_back(pdf);
    peppol.push_back(inv.CustomizationId.find("peppol") != std::string::npos);

    const test::ProcessResult check = test::Run({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

    const test::ProcessResult text = test::Run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find(inv.Number), std::string::npos);
    EXPECT_NE(text.out.find(inv.Seller.DisplayName()), std::string::npos);
    EXPECT_NE(text.out.find(FmtMoney(inv.DuePayable, inv.Currency)), std::string::npos)
        << FmtMoney(inv.DuePayable, inv.Currency);
    // Codes of the payment terms are shown as text; a credit note does not ask for payment; the
    // seller's legal information is there in full, in the footer or in the body.
    EXPECT_EQ(text.out.find("#SKONTO#"), std::string::npos);
    if (IsCreditDocument(inv)) {
      EXPECT_EQ(text.out.find("Zahlbetrag"), std::string::npos);
    }
    // Body text of all pages (between the continuation heading and the footer, in points from
    // the top) and the first page's footer.
    const test::ProcessResult body = test::Run(
        {"pdftotext", "-raw", "-enc", "UTF-8", "-y", "48", "-H", "724", "-W", "600", pdf, "-"});
    const test::ProcessResult footer =
        test::Run({"pdftotext", "-raw", "-enc", "UTF-8", "-f", "1", "-l", "1", "-y", "775", "-H",
                   "67", "-W", "600", pdf, "-"});
    const std::string legal = Collapsed(AsOnPage(inv.Seller.LegalInfo));
    EXPECT_TRUE(Collapsed(body.out).find(legal) != std::string::npos ||
                Collapsed(footer.out).find(legal) != std::string::npos)
        << legal << "\n"
        << footer.out;
    CheckPages(inv);

    // Every embedded file, saved under its name.
    const std::string saved = dir.file("files-" + std::to_string(i));
    fs::create_directory(saved);
    const test::ProcessResult detach = test::Run({"pdfdetach", "-saveall", "-o", saved + "/", pdf});
    ASSERT_EQ(detach.exitCode, 0) << detach.err;
    std::multiset<std::string> contents;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(saved)) {
      names.insert(entry.path().filename().string());
      contents.insert(test::ReadFile(entry.path().string()));
    }
    const std::string xmlName = InvoiceXmlFileName(FacturXLevel(inv.CustomizationId));
    ASSERT_TRUE(names.count(xmlName));
    EXPECT_EQ(test::ReadFile(saved + "/" + xmlName), AsString(xml));
    std::size_t expected = 1;
    if (ubl) {
      ASSERT_TRUE(names.count("xrechnung-ubl.xml"));
      EXPECT_EQ(test::ReadFile(saved + "/xrechnung-ubl.xml"), AsString(inv.RawXml));
      ++expected;
    }
    for (const TXAttachment& a : inv.Attachments) {
      if (a.Data.empty())
        continue;
      ++expected;
      const auto it = contents.find(AsString(a.Data));
      EXPECT_TRUE(it != contents.end()) << "supporting document " << a.Id << " " << a.FileName;
      if (it != contents.end())
        contents.erase(it);
    }
    EXPECT_EQ(names.size(), expected);
  }

  const std::string checker = test::ToolPath("pdfa-check");
  std::vector<std::string> argv = {checker};
  argv.insert(argv.end(), pdfs.begin(), pdfs.end());
  const test::ProcessResult result = test::Run(argv);
  ASSERT_NE(result.exitCode, 2) << result.err;
  const auto findings = CheckerFindings(result.out);
  EXPECT_EQ(findings.size(), pdfs.size()) << result.out << result.err;
  for (std::size_t i = 0; i < pdfs.size(); ++i) {
    const auto it = findings.find(pdfs[i]);
    if (it == findings.end())
      continue;
    // FX-12 compares the guideline with the level: the EN 16931 level does not list the
    // Peppol BIS guideline that those samples carry. That is the source's data.
    for (const std::string& finding : it->second)
      EXPECT_TRUE(peppol[i] && finding.rfind("FAIL FX-12 ", 0) == 0)
          << samples[i] << ": " << finding;
  }
}

} // namespace
} // namespace fakturon
