// Every shared sample invoice (UBL and CII) and every fixture of tests/data/fixtures converts,
// as the programs convert it, to a hybrid PDF that qpdf and the PDF/A checker accept, and whose
// page text, read with pdftotext, shows what its XML says, read with libxml2: the key data, every
// line and sub-line identifier, every unit price with all its decimals, the seller's name, every
// allowance and charge reason and every third-party payment in full; no payment codes, the legal
// information in full, and no page that holds the closing block alone. The embedded files are
// the invoice data, the UBL original and the supporting documents, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "base/text.h"
#include "cii/cii_writer.h"
#include "convert/converter.h"
#include "model/load.h"
#include "render/invoice_texts.h"
#include "render/render_test_util.h"
#include "render/render_text.h"
#include "render/renderer.h"
#include "support/test_support.h"
#include "support/xpath.h"

namespace fakturon {
namespace {

namespace fs = std::filesystem;

std::string AsString(const Bytes& b) {
  return std::string(b.begin(), b.end());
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

// Text as the page can show it: through the character set of the page's fonts. Applied to both
// sides, so that the comparison holds whatever that set is.
std::string AsOnPage(std::string_view s) {
  std::u32string text = DecodeUtf8(s);
  for (char32_t& c : text)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
      c = U' ';
  return EncodeUtf8(text);
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;)
    words.push_back(w);
  return words;
}

// The words of `wanted` appear in `page` in this order (other words may stand between them: a
// wrapped label shares its lines with the amounts). Gives the first word not found after the
// previous one, empty when all are there.
std::string MissingWord(const std::vector<std::string>& page,
                        const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    const auto it = std::find(page.begin() + static_cast<std::ptrdiff_t>(at), page.end(), w);
    if (it == page.end())
      return w;
    at = static_cast<std::size_t>(it - page.begin()) + 1;
  }
  return std::string();
}

std::string WithoutBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      r.push_back(c);
  return r;
}

// A unit price as a German reader writes it, made from the XML text without the program's
// number code: every decimal, at least two, zeros beyond the second dropped, thousands grouped,
// the en dash for minus.
std::string GermanPrice(std::string text) {
  text = Trim(text);
  std::string sign;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    if (text[0] == '-')
      sign = "–";
    text.erase(0, 1);
  }
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty())
    whole = "0";
  while (fraction.size() > 2 && fraction.back() == '0')
    fraction.pop_back();
  fraction.resize(std::max<std::size_t>(fraction.size(), 2), '0');
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0)
      grouped.push_back('.');
    grouped.push_back(whole[i]);
  }
  if (fraction.find_first_not_of('0') == std::string::npos && grouped == "0")
    sign.clear();
  return sign + grouped + "," + fraction;
}

// What the XML says, read with libxml2: the texts the page must show.
struct Expected {
  std::string seller;
  std::vector<std::string> ids;     // lines and sub-lines, in document order
  std::vector<std::string> prices;  // unit prices of lines and sub-lines, in document order
  std::vector<std::string> reasons; // allowance and charge reasons
  std::vector<std::string> thirdPartyPayments; // description and amount
};

std::string L(const std::string& name) {
  return "*[local-name()='" + name + "']";
}

Expected ReadExpected(const std::string& file) {
  const test::XPathDoc x = test::XPathDoc::FromFile(file);
  EXPECT_TRUE(x.ok()) << file;
  Expected e;
  if (x.Count("/" + L("CrossIndustryInvoice")) > 0) {
    e.seller = x.Text("//" + L("SellerTradeParty") + "/" + L("Name"));
    e.ids = x.Texts("//" + L("AssociatedDocumentLineDocument") + "/" + L("LineID"));
    e.prices = x.Texts("//" + L("NetPriceProductTradePrice") + "/" + L("ChargeAmount"));
    e.reasons = x.Texts("//" + L("SpecifiedTradeAllowanceCharge") + "/" + L("Reason"));
    return e;
  }
  const std::string party = "/*/" + L("AccountingSupplierParty") + "/" + L("Party");
  e.seller = x.Text(party + "/" + L("PartyLegalEntity") + "/" + L("RegistrationName"));
  if (Trim(e.seller).empty())
    e.seller = x.Text(party + "/" + L("PartyName") + "/" + L("Name"));
  const std::string lines = "//*[local-name()='InvoiceLine' or local-name()='CreditNoteLine' or "
                            "local-name()='SubInvoiceLine' or local-name()='SubCreditNoteLine']";
  e.ids = x.Texts(lines + "/" + L("ID"));
  e.prices = x.Texts(lines + "/" + L("Price") + "/" + L("PriceAmount"));
  // The reasons of the document's and the lines' allowances and charges (a price discount has
  // none on the page: it is the gross price's).
  e.reasons = x.Texts("//" + L("AllowanceCharge") + "[not(parent::" + L("Price") + ")]/" +
                      L("AllowanceChargeReason"));
  const std::size_t payments = x.Count("/*/" + L("PrepaidPayment"));
  for (std::size_t i = 1; i <= payments; ++i) {
    const std::string payment = "/*/" + L("PrepaidPayment") + "[" + std::to_string(i) + "]/";
    e.thirdPartyPayments.push_back(GermanPrice(x.Text(payment + L("PaidAmount"))));
    e.thirdPartyPayments.push_back(x.Text(payment + L("InstructionID")));
  }
  return e;
}

// Every sample of the shared folder and every fixture.
std::vector<test::SampleFile> Samples() {
  std::vector<std::string> files = test::XmlFilesBelow(test::CorpusDir());
  for (const std::string& f : test::XmlFilesBelow(test::DataPath("fixtures")))
    files.push_back(f);
  return test::SampleFiles(files);
}

// Every line position in full (wrapped in its column, in order), read back from the content
// streams.
void CheckPositions(const TXInvoice& inv) {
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
}

// The sample converted into the folder as the programs convert it, with the GiroCode wherever the
// invoice allows one: the page keeps all it shows, and the PDF/A check sees the code's paths.
TConvertResult Convert(const std::string& sample, const std::string& folder) {
  TConvertOptions options;
  options.OutputDir = folder;
  options.GiroCode = true;
  return FinishConversion(PrepareConversion(sample, options), options);
}

class SamplePdf : public ::testing::TestWithParam<test::SampleFile> {};

TEST_P(SamplePdf, ShowsTheXml) {
  for (const char* tool : {"qpdf", "pdftotext", "pdfdetach"}) {
    REQUIRE_TOOL(tool);
  }
  const std::string& sample = GetParam().path;
  const TXInvoice inv = LoadInvoice(sample);
  const test::TempDir dir;
  const TConvertResult converted = Convert(sample, dir.file("pdf"));
  ASSERT_TRUE(converted.Ok) << converted.Message;
  const std::string& pdf = converted.Target;

  const test::ProcessResult check = test::Run({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;

  // The text in drawing order: wrapped texts keep the order of their words.
  const test::ProcessResult text = test::Run({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  const std::vector<std::string> page = Words(text.out);
  EXPECT_NE(text.out.find(inv.Number), std::string::npos);
  EXPECT_NE(text.out.find(FmtMoney(inv.DuePayable, inv.Currency)), std::string::npos)
      << FmtMoney(inv.DuePayable, inv.Currency);
  // Codes of the payment terms are shown as text; a credit note does not ask for payment.
  EXPECT_EQ(text.out.find("#SKONTO#"), std::string::npos);
  if (IsCreditDocument(inv)) {
    EXPECT_EQ(text.out.find("Zahlbetrag"), std::string::npos);
  }

  const Expected e = ReadExpected(sample);
  auto expectWords = [&](const char* what, const std::vector<std::string>& texts) {
    std::vector<std::string> wanted;
    for (const std::string& t : texts)
      for (const std::string& w : Words(AsOnPage(Collapsed(t))))
        wanted.push_back(w);
    const std::string missing = MissingWord(page, wanted);
    EXPECT_EQ(missing, "") << what << ": \"" << missing << "\" not on the page (or out of order)";
  };
  // The seller's full legal name (§ 14 UStG) at least once, every line and sub-line by its
  // identifier, every unit price with every decimal, in document order.
  expectWords("seller", {e.seller});
  expectWords("line identifiers", e.ids);
  std::vector<std::string> prices;
  for (const std::string& p : e.prices)
    prices.push_back(GermanPrice(p));
  expectWords("unit prices", prices);
  for (const std::string& reason : e.reasons)
    expectWords("allowance or charge reason", {reason});
  expectWords("third-party payments", e.thirdPartyPayments);
  EXPECT_EQ(inv.SubLineCount() + inv.Lines.size(), e.ids.size());

  // The seller's legal information in full, in the footer or in the body (between the
  // continuation heading and the footer, in points from the top).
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
  CheckPositions(inv);

  // The closing block never stands alone at the top of a page: a part of the invoice goes with
  // it (the check report may follow it). The last page is not empty.
  std::vector<std::string> bodies;
  std::istringstream pages(body.out);
  for (std::string one; std::getline(pages, one, '\f');)
    bodies.push_back(one);
  ASSERT_FALSE(bodies.empty());
  EXPECT_FALSE(Words(bodies.back()).empty());
  for (std::size_t p = 1; p < bodies.size(); ++p)
    EXPECT_NE(Collapsed(bodies[p]).rfind("Elektronische Rechnung", 0), 0u)
        << "page " << p + 1 << ":\n"
        << bodies[p];

  // Every embedded file, saved under its name.
  const std::string saved = dir.file("files");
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
  // The invoice data: the CII written from a UBL sample, a CII sample as it is.
  const Bytes xml = inv.Syntax == TXSyntax::Ubl ? BuildCiiXml(inv) : inv.RawXml;
  EXPECT_EQ(test::ReadFile(saved + "/" + xmlName), AsString(xml));
  std::size_t expected = 1;
  if (inv.Syntax == TXSyntax::Ubl) {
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

INSTANTIATE_TEST_SUITE_P(, SamplePdf, ::testing::ValuesIn(Samples()), test::SampleCaseName);

// PDF/A-3b and the Factur-X structure of every sample's PDF, in one run of the checker (its
// start costs more than a conversion): the failures of all files are listed together.
TEST(SamplePdfs, PassThePdfaCheck) {
  const test::TempDir dir;
  std::vector<std::string> pdfs, peppol;
  for (const test::SampleFile& sample : Samples()) {
    const TConvertResult converted = Convert(sample.path, dir.file(sample.name));
    EXPECT_TRUE(converted.Ok) << sample.name << ": " << converted.Message;
    if (!converted.Ok)
      continue;
    // FX-12 compares the guideline with the level: the EN 16931 level does not list the Peppol
    // BIS guideline that some samples carry. That is the source's data.
    const bool isPeppol =
        LoadInvoice(sample.path).CustomizationId.find("peppol") != std::string::npos;
    (isPeppol ? peppol : pdfs).push_back(converted.Target);
  }
  EXPECT_EQ(test::PdfaFailures(pdfs, {}), std::vector<std::string>{});
  EXPECT_EQ(test::PdfaFailures(peppol, {"FX-12"}), std::vector<std::string>{});
}

TEST(SamplePdfs, CorpusHasSamples) {
  EXPECT_FALSE(test::XmlFilesBelow(test::CorpusDir()).empty())
      << "no sample invoices in " << test::CorpusDir();
}

} // namespace
} // namespace fakturon
