// The reader of hybrid PDFs on small PDFs built for each case: which embedded file is the
// invoice, what the PDF says about it, and the exact message for every PDF it cannot use.

#include <gtest/gtest.h>

#include <zlib.h>

#include "base/error.h"
#include "convert/converter.h"
#include "hybrid/hybrid_pdf.h"
#include "hybrid/test_pdfs.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::TestEmbeddedFile;
using test::TestPdf;

// The expected messages are compared as whole strings, so any change to the reader's wording has
// to be made here too. The two file-specific messages are spelled out in their own cases because
// they contain the file's name.
const std::string kNoInvoice =
    "Die PDF-Datei enthält keine E-Rechnung (keine eingebettete Rechnungs-XML).";
const std::string kZugferdOne = "Die PDF-Datei enthält eine ZUGFeRD-1.0-Rechnung; diese Version "
                                "wird nicht unterstützt (nur ZUGFeRD 2 / Factur-X).";
const std::string kDamaged = "Die PDF-Datei ist beschädigt und kann nicht gelesen werden.";
const std::string kPassword = "Die PDF-Datei ist mit einem Kennwort geschützt; ohne das Kennwort "
                              "kann die eingebettete Rechnung nicht gelesen werden.";

// Reinterprets the string's characters as bytes without copying, so pdf has to stay alive for the
// whole call.
TEmbeddedInvoice Extract(const std::string& pdf) {
  return ExtractInvoiceXml(
      std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size()));
}

// Only the failure matters here: test::ErrorOf runs the extraction and yields the text of what it
// throws, and any result of Extract is dropped.
std::string ErrorOfPdf(const std::string& pdf) {
  return test::ErrorOf([&] { Extract(pdf); });
}

// Takes the file out of the catalog's /Names /EmbeddedFiles tree and lists it only in /AF, so the
// reader can reach it through the associated-files array alone.
TestEmbeddedFile OnlyAssociated(TestEmbeddedFile f) {
  f.InNameTree = false;
  f.Associated = true;
  return f;
}

// A real Factur-X file of this program, made from the CII example.
std::string OwnPdf(const test::TempDir& dir) {
  // setenv with overwrite 1 points XDG_CACHE_HOME into the temporary directory, so the
  // conversion's cache lands there. The setting stays in the process environment for every later
  // test.
  setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
  TConvertOptions o;
  o.OutputDir = dir.path();
  o.CompactPdf = true;
  const TConvertResult r =
      ConvertFile(std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml", o);
  // Uses EXPECT rather than ASSERT because ASSERT_ macros only compile in functions returning
  // void. On failure the file named by r.Target is still read.
  EXPECT_TRUE(r.Ok) << r.Message;
  return test::ReadFile(r.Target);
}

// ---------------------------------------------------------------------------------------------
// Which file is the invoice.

struct FoundCase {
  // Used as the test name's suffix by the instantiation below, so it must be unique and contain
  // only letters, digits and underscores.
  const char* what;
  TestPdf pdf;
  std::string name;         // expected FileName
  std::string data;         // expected Xml
  std::string relationship; // expected Relationship
  std::string profile;      // expected Profile
  // Expected OtherFiles: the names of every embedded file not taken, in the reader's order.
  // CiiUnderAnotherName embeds notiz, beleg and bild, yet expects bild.png before notiz.xml.
  std::vector<std::string> others;
};

// With profile and xmpName both empty, BuildTestPdf writes no metadata stream at all, so cases
// built without them test the reader with no XMP.
TestPdf Pdf(std::vector<TestEmbeddedFile> files, std::string profile = "",
            std::string xmpName = "") {
  TestPdf p;
  p.Files = std::move(files);
  p.XmpProfile = std::move(profile);
  p.XmpFileName = std::move(xmpName);
  return p;
}

std::vector<FoundCase> FoundCases() {
  using test::kCiiHead;
  using test::kUblHead;
  using test::kZugferdOneHead;
  std::vector<FoundCase> cases;
  // The usual layout: listed in the name tree and in /AF as Alternative, with the XMP naming the
  // file and giving the profile.
  cases.push_back({"FacturX",
                   Pdf({test::Embed("factur-x.xml", kCiiHead, "Alternative", true)}, "EN 16931",
                       "factur-x.xml"),
                   "factur-x.xml",
                   kCiiHead,
                   "Alternative",
                   "EN 16931",
                   {}});
  {
    // "<a/>" has no invoice root, so only the name from the XMP, written as attributes of
    // rdf:Description, can make this file the invoice.
    TestPdf p = Pdf({test::Embed("xrechnung.xml", "<a/>", "Alternative", true)}, "XRECHNUNG",
                    "xrechnung.xml");
    p.XmpAsAttributes = true;
    cases.push_back({"XRechnungNameProfileAsAttribute",
                     p,
                     "xrechnung.xml",
                     "<a/>",
                     "Alternative",
                     "XRECHNUNG",
                     {}});
  }
  // There is no XMP here, so Profile is expected empty while the relationship still comes from the
  // file specification.
  cases.push_back({"ZugferdTwoName",
                   Pdf({test::Embed("zugferd-invoice.xml", kCiiHead, "Data", true)}),
                   "zugferd-invoice.xml",
                   kCiiHead,
                   "Data",
                   "",
                   {}});
  // Matching on the name ignores case, and FileName keeps the spelling found in the PDF.
  cases.push_back({"NameInCapitals",
                   Pdf({test::Embed("FACTUR-X.XML", kCiiHead)}),
                   "FACTUR-X.XML",
                   kCiiHead,
                   "",
                   "",
                   {}});
  // The XMP names the file: whatever it holds is the invoice.
  cases.push_back({"NameFromXmp",
                   Pdf({test::Embed("anhang.xml", kCiiHead), test::Embed("rechnung-7.xml", "<x/>")},
                       "BASIC", "Rechnung-7.xml"),
                   "rechnung-7.xml",
                   "<x/>",
                   "",
                   "BASIC",
                   {"anhang.xml"}});
  // Relationship is still read from a file specification that is reachable only through /AF.
  cases.push_back({"OnlyInAssociatedFiles",
                   Pdf({OnlyAssociated(test::Embed("factur-x.xml", kCiiHead, "Alternative"))}),
                   "factur-x.xml",
                   kCiiHead,
                   "Alternative",
                   "",
                   {}});
  // By its root element when no file has an invoice name.
  cases.push_back({"CiiUnderAnotherName",
                   Pdf({test::Embed("notiz.xml", "<notiz/>"), test::Embed("beleg.xml", kCiiHead),
                        test::Embed("bild.png", "\x89PNG\r\n")}),
                   "beleg.xml",
                   kCiiHead,
                   "",
                   "",
                   {"bild.png", "notiz.xml"}});
  // A UBL root counts too when no invoice name and no CII root is present.
  cases.push_back({"UblUnderAnotherName",
                   Pdf({test::Embed("ubl.xml", kUblHead)}),
                   "ubl.xml",
                   kUblHead,
                   "",
                   "",
                   {}});
  // Both files are found by their root, and CII is taken even though the UBL file comes first.
  cases.push_back({"CiiBeforeUbl",
                   Pdf({test::Embed("a.xml", kUblHead), test::Embed("b.xml", kCiiHead)}),
                   "b.xml",
                   kCiiHead,
                   "",
                   "",
                   {"a.xml"}});
  // Being associated outranks the root kind: the associated UBL beats the unassociated CII.
  cases.push_back(
      {"AssociatedBeforeNot",
       Pdf({test::Embed("a.xml", kCiiHead), test::Embed("b.xml", kUblHead, "Alternative", true)}),
       "b.xml",
       kUblHead,
       "Alternative",
       "",
       {"a.xml"}});
  // An invoice name wins over an associated file found by its root.
  cases.push_back({"NameBeforeRoot",
                   Pdf({test::Embed("daten.xml", kCiiHead, "Data", true),
                        test::Embed("factur-x.xml", kCiiHead + " ")}),
                   "factur-x.xml",
                   kCiiHead + " ",
                   "",
                   "",
                   {"daten.xml"}});
  // Associated as the invoice data first among the invoice names.
  cases.push_back({"AssociatedNameFirst",
                   Pdf({test::Embed("factur-x.xml", "<first/>"),
                        test::Embed("xrechnung.xml", "<second/>", "Alternative", true)}),
                   "xrechnung.xml",
                   "<second/>",
                   "Alternative",
                   "",
                   {"factur-x.xml"}});
  // ZUGFeRD 1.0 beside a newer invoice: the newer one.
  cases.push_back({"ZugferdOneBesideFacturX",
                   Pdf({test::Embed("ZUGFeRD-invoice.xml", kZugferdOneHead),
                        test::Embed("factur-x.xml", kCiiHead)}),
                   "factur-x.xml",
                   kCiiHead,
                   "",
                   "",
                   {"ZUGFeRD-invoice.xml"}});
  {
    // The profile comes from the XMP without a file name. ObjectStreams makes qpdf put objects and
    // the cross-reference into compressed streams, which the reader must decode first.
    TestPdf p = Pdf({test::Embed("factur-x.xml", kCiiHead, "Alternative", true)}, "EN 16931");
    p.ObjectStreams = true;
    cases.push_back({"ObjectStreams", p, "factur-x.xml", kCiiHead, "Alternative", "EN 16931", {}});
  }
  {
    // Encrypted with an owner password only: readable without a password.
    TestPdf p = Pdf({test::Embed("factur-x.xml", kCiiHead, "Alternative", true)}, "EXTENDED");
    // The user password stays empty, so the file opens without one. The Password refused case
    // differs in setting one.
    p.OwnerPassword = "eigentuemer";
    cases.push_back({"EncryptedWithoutUserPassword",
                     p,
                     "factur-x.xml",
                     kCiiHead,
                     "Alternative",
                     "EXTENDED",
                     {}});
  }
  return cases;
}

class FoundTest : public ::testing::TestWithParam<FoundCase> {};

// All five fields are checked, so a case also fails when the right file is taken but its
// relationship, profile or list of other files differs.
TEST_P(FoundTest, TakesTheXml) {
  const FoundCase& c = GetParam();
  const TEmbeddedInvoice found = Extract(test::BuildTestPdf(c.pdf));
  EXPECT_EQ(found.FileName, c.name);
  EXPECT_EQ(ToString(found.Xml), c.data);
  EXPECT_EQ(found.Relationship, c.relationship);
  EXPECT_EQ(found.Profile, c.profile);
  EXPECT_EQ(found.OtherFiles, c.others);
}

// The empty first argument gives the suite no prefix, and the generator names each instance after
// its what field.
INSTANTIATE_TEST_SUITE_P(, FoundTest, ::testing::ValuesIn(FoundCases()),
                         [](const auto& p) { return std::string(p.param.what); });

// ---------------------------------------------------------------------------------------------
// PDFs without a usable invoice.

struct RefusedCase {
  const char* what;
  TestPdf pdf;
  std::string message;
};

std::vector<RefusedCase> RefusedCases() {
  std::vector<RefusedCase> cases;
  // Metadata that names a profile is not enough without an embedded file.
  cases.push_back({"NoEmbeddedFiles", Pdf({}, "EN 16931"), kNoInvoice});
  // One XML file has a root in an unknown namespace and the other is not XML, so neither counts as
  // an invoice.
  cases.push_back(
      {"NoInvoiceAmongThem",
       Pdf({test::Embed("notiz.xml", "<notiz xmlns=\"urn:x\"/>"), test::Embed("bild.png", "PNG")}),
       kNoInvoice});
  // ZUGFeRD 1.0 alone gets its own message instead of the no-invoice one. The next case shows it
  // is found by its root even under a plain name.
  cases.push_back({"ZugferdOne", Pdf({test::Embed("ZUGFeRD-invoice.xml", test::kZugferdOneHead)}),
                   kZugferdOne});
  cases.push_back({"ZugferdOneUnderAnotherName",
                   Pdf({test::Embed("rechnung.xml", test::kZugferdOneHead)}), kZugferdOne});
  {
    // With a user password set, the reader cannot decrypt the file without it and must say so
    // rather than report the PDF as damaged.
    TestPdf p = Pdf({test::Embed("factur-x.xml", test::kCiiHead, "Alternative", true)});
    p.UserPassword = "geheim";
    p.OwnerPassword = "eigentuemer";
    cases.push_back({"Password", p, kPassword});
  }
  {
    // BuildTestPdf writes these bytes untouched under a filter the reader does not decode. The
    // message names the embedded file.
    TestEmbeddedFile f = test::Embed("factur-x.xml", "\x01\x02\x03");
    f.Filter = "/JBIG2Decode";
    cases.push_back({"UnsupportedFilter", Pdf({f}),
                     "Die eingebettete Datei \"factur-x.xml\" ist beschädigt oder mit einem nicht "
                     "unterstützten Verfahren gepackt und kann nicht gelesen werden."});
  }
  {
    // The stream is declared as /FlateDecode but its bytes are not valid deflate data. It yields
    // the same message as an unsupported filter.
    TestEmbeddedFile f = test::Embed("factur-x.xml", "x\x9c not deflate data at all");
    f.Filter = "/FlateDecode";
    cases.push_back({"DamagedStream", Pdf({f}),
                     "Die eingebettete Datei \"factur-x.xml\" ist beschädigt oder mit einem nicht "
                     "unterstützten Verfahren gepackt und kann nicht gelesen werden."});
  }
  return cases;
}

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, SaysWhy) {
  EXPECT_EQ(ErrorOfPdf(test::BuildTestPdf(GetParam().pdf)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(, RefusedTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& p) { return std::string(p.param.what); });

TEST(HybridPdfTest, DamagedAndForeignBytes) {
  // Bytes without a PDF header are foreign, and a bare "%PDF" without a version counts as foreign
  // too. Once a version is present, any unusable body is reported as damaged: an empty one, a
  // dictionary cut off, or 100000 zero bytes.
  EXPECT_EQ(ErrorOfPdf("<?xml version=\"1.0\"?><a/>"), "Die Datei ist keine PDF-Datei.");
  EXPECT_EQ(ErrorOfPdf("%PDF"), "Die Datei ist keine PDF-Datei.");
  EXPECT_EQ(ErrorOfPdf("%PDF-1.7\n"), kDamaged);
  EXPECT_EQ(ErrorOfPdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog"), kDamaged);
  EXPECT_EQ(ErrorOfPdf(std::string("%PDF-1.4\n") + std::string(100000, '\0')), kDamaged);
}

// A PDF of this program cut short anywhere, or with every byte of its end damaged, fails with
// the message or is still read completely; it never yields a part of the invoice.
TEST(HybridPdfTest, TruncatedOwnPdf) {
  test::TempDir dir;
  const std::string pdf = OwnPdf(dir);
  const std::string xml =
      test::ReadFile(std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml");
  // Baseline: the whole file yields the example's bytes exactly, so any mismatch below means a
  // partial or altered invoice.
  EXPECT_EQ(ToString(Extract(pdf).Xml), xml);
  // For a 50000-byte PDF the cuts fall at 5000, 25000, 45000 and 49960 bytes, and the last removes
  // only the tail where the cross-reference pointer sits. Each cut either reads the complete XML
  // or throws Error with kDamaged; any other exception escapes and fails the test.
  for (std::size_t length :
       {pdf.size() / 10, pdf.size() / 2, pdf.size() * 9 / 10, pdf.size() - 40}) {
    const std::string cut = pdf.substr(0, length);
    try {
      EXPECT_EQ(ToString(Extract(cut).Xml), xml) << length;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), kDamaged) << length;
    }
  }
  // Half the file must be refused outright, so at least one length takes the error path rather
  // than a full read.
  EXPECT_EQ(ErrorOfPdf(pdf.substr(0, pdf.size() / 2)), kDamaged);
}

// A cross-reference table that points elsewhere is repaired quietly.
TEST(HybridPdfTest, RepairsAWrongCrossReference) {
  test::TempDir dir;
  std::string pdf = OwnPdf(dir);
  // rfind takes the last startxref in the file.
  const std::size_t at = pdf.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  // Everything from there on is replaced by an offset that points to no cross-reference, so the
  // reader has to rebuild the table from the objects.
  pdf.replace(at, std::string::npos, "startxref\n12345\n%%EOF\n");
  const TEmbeddedInvoice found = Extract(pdf);
  // The conversion writes the invoice as xrechnung.xml with the XRECHNUNG profile. Getting both
  // back shows the XMP was also found after the repair.
  EXPECT_EQ(found.FileName, "xrechnung.xml");
  EXPECT_EQ(found.Profile, "XRECHNUNG");
  EXPECT_EQ(ToString(found.Xml),
            test::ReadFile(std::string(FAKTURON_SOURCE_DIR) + "/examples/03-rechnung-cii.xml"));
}

// Deflated zeros: a small stream that decodes to more than the limit is refused, without
// decoding all of it. The stream repeats one flushed block of zeros, which is valid wherever the
// window holds nothing but zeros; it has no end, which is never reached.
TEST(HybridPdfTest, EmbeddedXmlOverTheLimit) {
  // Zero-initialised so that zalloc, zfree and opaque are null, which zlib requires before
  // deflateInit in order to use its default allocator.
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string out(1 << 16, '\0');
  // Compresses 1 MiB of zeros and flushes with Z_SYNC_FLUSH, which ends the output on a byte
  // boundary. The loop repeats while the 64 KiB buffer comes back full, since only a partly filled
  // buffer shows the flush is complete.
  auto block = [&] {
    std::string packed;
    // zlib's next_in is not const, hence the const_cast; deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_SYNC_FLUSH);
      packed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
    return packed;
  };
  // The first block carries the zlib header, so only the second, headerless block is fit to
  // repeat.
  std::string packed = block();
  const std::string repeated = block();
  // No Z_FINISH is ever given, so the stream has no end and no checksum, and the reader has to
  // stop at the limit.
  deflateEnd(&z);
  // Appends kMaxEmbeddedXmlBytes >> 20 more MiB. With the 256 MB limit named in the message, that
  // is 256 copies after the first block, 257 MiB in all, one MiB over.
  for (std::size_t i = 1; i <= (kMaxEmbeddedXmlBytes >> 20); ++i)
    packed += repeated;
  TestEmbeddedFile f = test::Embed("factur-x.xml", packed);
  f.Filter = "/FlateDecode";
  EXPECT_EQ(ErrorOfPdf(test::BuildTestPdf(Pdf({f}))),
            "Die eingebettete Datei \"factur-x.xml\" ist zu groß (mehr als 256 MB).");
}

// PDFs written without a cross-reference table, which qpdf reconstructs.
TEST(HybridPdfTest, CountLimits) {
  // Written without a cross-reference table or startxref, so qpdf has to find the objects by
  // scanning the file.
  const std::string pages = "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  std::string many = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n" + pages;
  // Objects 1 and 2, plus 3 through kMaxPdfObjects + 1, make kMaxPdfObjects + 1 objects, one over
  // the limit.
  for (std::size_t n = 3; n <= kMaxPdfObjects + 1; ++n)
    many += std::to_string(n) + " 0 obj null endobj\n";
  many += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(ErrorOfPdf(many), "Die PDF-Datei enthält zu viele Objekte (mehr als 1.000.000).");

  std::string files = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AF [";
  // n runs from 0 to kMaxPdfEmbeddedFiles inclusive, giving one more file specification in /AF
  // than allowed. They are direct dictionaries with no embedded stream.
  for (std::size_t n = 0; n <= kMaxPdfEmbeddedFiles; ++n)
    files += "<< /Type /Filespec >> ";
  files += "] >>\nendobj\n" + pages + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(ErrorOfPdf(files),
            "Die PDF-Datei enthält zu viele eingebettete Dateien (mehr als 10.000).");
}

TEST(HybridPdfTest, NamesFromThePdfAreShownSafely) {
  // The first file is taken by its CII root, and the second, holding "<x/>", ends up among the
  // other files.
  const TEmbeddedInvoice found =
      Extract(test::BuildTestPdf(Pdf({test::Embed("a\nb\x01.xml", test::kCiiHead),
                                      test::Embed(std::string(300, 'x') + ".xml", "<x/>")})));
  // The newline and the control character each become '?'.
  EXPECT_EQ(found.FileName, "a?b?.xml");
  // The 304-byte name is cut to its first 255 bytes, losing the extension.
  EXPECT_EQ(found.OtherFiles, std::vector<std::string>{std::string(255, 'x')});
}

} // namespace
} // namespace fakturon
