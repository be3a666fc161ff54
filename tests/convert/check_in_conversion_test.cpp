// The check during a conversion: its report travels in the result, whatever it finds, and
// never changes whether or where the PDF is written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "convert/converter.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace fakturon {
namespace {

const std::string kSample = "xrechnung/business-cases/standard/01.02a-INVOICE_ubl.xml";

class CheckInConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", FDir.file(".cache").c_str(), 1);
    FSample = test::ReadFile(test::DataPath("invoices/" + kSample));
  }
  TConvertResult Convert(const std::string& name, const std::string& xml) {
    test::WriteFile(FDir.file(name), xml);
    TConvertOptions o;
    o.OutputDir = FDir.file("aus");
    return ConvertFile(FDir.file(name), o);
  }
  test::TempDir FDir;
  std::string FSample;
};

TEST_F(CheckInConversionTest, ReportOfAValidInvoice) {
  const TConvertResult r = Convert("gut.xml", FSample);
  ASSERT_TRUE(r.Ok) << r.Message;
  ASSERT_TRUE(r.Check.has_value());
  EXPECT_EQ(r.Check->Syntax, "UBL");
  EXPECT_EQ(r.Check->Scenario, "XRechnung 3.0 UBL-Rechnung");
  EXPECT_TRUE(r.Check->Accept());
}

TEST_F(CheckInConversionTest, SchemaErrorsDoNotStopConverting) {
  std::string xml = FSample;
  xml.insert(xml.find("<cac:AccountingSupplierParty>") + 29, "Text");
  const TConvertResult r = Convert("text.xml", xml);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_TRUE(fs::exists(r.Target));
  ASSERT_TRUE(r.Check.has_value());
  EXPECT_FALSE(r.Check->Accept());
  ASSERT_FALSE(r.Check->Findings.empty());
  EXPECT_EQ(r.Check->Findings[0].Rule, "XSD");
  EXPECT_EQ(r.Check->Findings[0].Location,
            "BG-4 Verkäufer (/ubl:Invoice/cac:AccountingSupplierParty)");
}

TEST_F(CheckInConversionTest, FailureKeepsReportOfWhatWasRead) {
  // No lines: the conversion fails after reading, the check has seen the whole file.
  std::string xml = FSample;
  xml.erase(xml.find("<cac:InvoiceLine>"),
            xml.rfind("</cac:InvoiceLine>") + 18 - xml.find("<cac:InvoiceLine>"));
  const TConvertResult r = Convert("ohne-positionen.xml", xml);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Message, "Die Rechnung enthält keine Positionen.");
  ASSERT_TRUE(r.Check.has_value());
  EXPECT_FALSE(r.Check->Accept());

  // What cannot be read as an invoice at all has no report.
  const TConvertResult broken = Convert("kaputt.xml", "<Invoice>");
  EXPECT_FALSE(broken.Ok);
  EXPECT_FALSE(broken.Check.has_value());
}

} // namespace
} // namespace fakturon
