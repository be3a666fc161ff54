// Every shared sample invoice (UBL and CII) renders to a hybrid PDF that qpdf and the PDF/A
// checker accept, whose text shows the invoice's key data and whose embedded files are the
// invoice data, the UBL original and the supporting documents, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "base/files.h"
#include "cii/cii_writer.h"
#include "model/load.h"
#include "pdf/srgb_icc.h"
#include "render/invoice_pdf.h"
#include "render/render_text.h"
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

TEST(SamplesTest, EverySampleRendersToACheckedHybridPdf) {
  const std::vector<std::string> samples = test::XmlFilesBelow(test::CorpusDir());
  if (samples.empty())
    GTEST_SKIP() << "no shared sample invoices";
  for (const char* tool : {"qpdf", "pdftotext", "pdfdetach"})
    if (!test::HaveTool(tool))
      GTEST_SKIP() << tool << " not installed";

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

  const std::string checker = test::SharedPath("tools/pdfa-check");
  if (checker.empty())
    GTEST_SKIP() << "pdfa-check not available";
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
