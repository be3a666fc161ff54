// Every document the writer produces is valid against the CII D16B schema: checked in
// process with libxml2 for the shared UBL samples and synthetic invoices, and once with
// xmllint as an independent tool.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include "cii/cii_test_util.h"
#include "cii/cii_writer.h"
#include "model/load.h"
#include "support/sample_invoices.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

// The D16B root schema below the test data folder. Load treats an empty path as no schema, and
// each test runs REQUIRE_FILE on it before asking for the compiled schema.
std::string SchemaFile() {
  return test::DataPath("schemas/cii-d16b/CrossIndustryInvoice_100pD16B.xsd");
}

// Structured error handler for libxml2. userData is the std::string that Validate registers. Each
// message is appended with its line number, so a failed EXPECT_EQ against "" prints every schema
// error.
void CollectError(void* userData, xmlErrorPtr error) {
  auto* errors = static_cast<std::string*>(userData);
  if (!error || !error->message)
    return;
  *errors += "line " + std::to_string(error->line) + ": " + error->message;
}

// The compiled schema, loaded once for the whole test program.
class CiiSchema {
public:
  // The function-local static runs Load once, on the first call. A failed load stays null for the
  // rest of the program, so every caller asserts against nullptr before calling Validate.
  static CiiSchema* Get() {
    static std::unique_ptr<CiiSchema> instance = Load();
    return instance.get();
  }
  // The instance owns only the compiled schema. Parser and validation contexts are freed in the
  // functions that create them.
  ~CiiSchema() { xmlSchemaFree(FSchema); }

  // The validation messages; empty when the document is valid.
  std::string Validate(const Bytes& xml) const {
    // XML_PARSE_NONET blocks network fetches. The NOERROR and NOWARNING flags stop libxml2 from
    // printing parse messages, so the schema errors collected below are the only diagnostics
    // returned.
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(xml.data()),
                                  static_cast<int>(xml.size()), "factur-x.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A non-empty text, so that the caller's comparison with "" fails with a readable reason.
    if (!doc)
      return "not well-formed";
    std::string errors;
    // A fresh validation context for each call lets the one shared schema serve every test. The
    // context is freed before the document.
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(FSchema);
    xmlSchemaSetValidStructuredErrors(ctxt, CollectError, &errors);
    const int rc = xmlSchemaValidateDoc(ctxt, doc);
    xmlSchemaFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
    // A non-zero result with no collected message would otherwise read as valid, so the return
    // code itself becomes the message.
    if (rc != 0 && errors.empty())
      errors = "validation failed (" + std::to_string(rc) + ")";
    return errors;
  }

private:
  explicit CiiSchema(xmlSchemaPtr schema) : FSchema(schema) {}

  // Returns null when the path is empty or the schema does not compile. The parser context is
  // freed in both cases.
  static std::unique_ptr<CiiSchema> Load() {
    const std::string file = SchemaFile();
    if (file.empty())
      return nullptr;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(file.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (!schema)
      return nullptr;
    // The constructor is private, so std::make_unique cannot call it, and the instance is built
    // with new inside the class.
    return std::unique_ptr<CiiSchema>(new CiiSchema(schema));
  }

  xmlSchemaPtr FSchema;
};

// One instance for each corpus sample file. SampleCaseName gives each instance its test name.
class CiiSchemaSample : public ::testing::TestWithParam<test::SampleFile> {};

// The CII document written from the sample.
TEST_P(CiiSchemaSample, IsValid) {
  REQUIRE_FILE(SchemaFile());
  ASSERT_NE(CiiSchema::Get(), nullptr) << "schema did not load: " << SchemaFile();
  const TXInvoice inv = LoadInvoice(GetParam().path);
  EXPECT_EQ(CiiSchema::Get()->Validate(BuildCiiXml(inv)), "");
}

// The value list is read from the corpus when the program starts, so it is empty when the corpus
// is absent.
INSTANTIATE_TEST_SUITE_P(, CiiSchemaSample,
                         ::testing::ValuesIn(test::SampleFiles(test::UblSamples())),
                         test::SampleCaseName);
// Without this line, an empty corpus would make gtest report the parameterised suite as an error
// for having no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CiiSchemaSample);

// Guards the parameterised suite, which would otherwise pass silently with zero instances when the
// corpus is missing.
TEST(CiiSchema, CorpusHasUblSamples) {
  ASSERT_FALSE(test::XmlFilesBelow(test::CorpusDir()).empty())
      << "no sample invoices in " << test::CorpusDir();
  EXPECT_FALSE(test::UblSamples().empty());
}

TEST(CiiSchema, SyntheticInvoicesAreValid) {
  REQUIRE_FILE(SchemaFile());
  ASSERT_NE(CiiSchema::Get(), nullptr) << "schema did not load: " << SchemaFile();
  // Starts from the full invoice and then empties groups, so that required child elements are
  // written with nothing in them.
  TXInvoice sparse = test::FullInvoice();
  // Required leaves with empty values and groups that hold nothing but what is required.
  sparse.Seller = TXParty{};
  sparse.Seller.Ids = {{"S", ""}};
  sparse.Buyer = TXParty{};
  sparse.Lines.emplace_back();
  sparse.Attachments.push_back(TXAttachment{});
  sparse.PaymentMeans.push_back(TXPaymentMeans{});
  sparse.PaymentMeans.back().Account = TXAccount{};
  sparse.Notes.push_back("#AAI#Betreff");
  sparse.Preceding.push_back({"R-00", Date()});
  // An empty invoice but for the issue date, which the schema requires.
  TXInvoice empty;
  // The issue date is the one value the writer cannot do without: BuildCiiXml throws when it is
  // missing.
  empty.IssueDate = Date::FromYmd(2024, 1, 1);
  const std::pair<const char*, TXInvoice> cases[] = {
      {"empty", empty},
      {"minimal", test::MinimalInvoice()},
      {"full", test::FullInvoice()},
      {"sparse", sparse},
  };
  // The case name goes into the failure message, so a failure shows which invoice failed.
  for (const auto& [name, inv] : cases)
    EXPECT_EQ(CiiSchema::Get()->Validate(BuildCiiXml(inv)), "") << name;
}

TEST(CiiSchema, XmllintAgrees) {
  REQUIRE_FILE(SchemaFile());
  REQUIRE_TOOL("xmllint");
  test::TempDir dir;
  std::vector<std::pair<std::string, TXInvoice>> cases = {{"full.xml", test::FullInvoice()}};
  const std::vector<std::string> samples = test::UblSamples();
  // A corpus sample is added only when one exists. The full invoice is always checked.
  if (!samples.empty())
    cases.emplace_back("sample.xml", LoadInvoice(samples.front()));
  for (const auto& [name, inv] : cases) {
    const std::string file = dir.file(name);
    test::WriteFile(file, ToString(BuildCiiXml(inv)));
    const test::ProcessResult r =
        test::Run({"xmllint", "--noout", "--nonet", "--schema", SchemaFile(), file});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    // Both checks are needed: xmllint writes its "validates" verdict to stderr, and the exit code
    // alone would not show which file the verdict is for.
    EXPECT_NE(r.err.find(file + " validates"), std::string::npos) << r.err;
  }
}

} // namespace
} // namespace fakturon
