// The PDF/A-3 file writer: dates, the XMP packet, the objects and their order, failures.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "pdf/deflate.h"
#include "pdf/font_face.h"
#include "pdf/font_subset.h"
#include "pdf/free_type_face.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_inspect.h"
#include "pdf/pdf_syntax.h"
#include "pdf/pdf_writer.h"
#include "pdf/srgb_icc.h"
#include "pdf/truetype.h"
#include "support/expect_error.h"
#include "support/test_support.h"

namespace fakturon {
namespace {

using test::ErrorOf;

// References, not copies, to the test-support paths of two font files and of the sRGB profile that
// each TPdfDocument is constructed with.
const std::string& kRegular = test::kLiberationSansRegular;
const std::string& kBold = test::kLiberationSansBold;
const std::string& kIcc = test::kSystemIccProfile;

// The offset is in minutes east of UTC and is added before formatting. For example, +330 moves
// 09:30:05 to 15:00:05 and prints +05'30' in the PDF form and +05:30 in the XMP form. Later cases
// cross midnight backward, cross into a new month, and format the epoch itself.
TEST(PdfDates, OffsetsOfTheLocalTimeZone) {
  const std::int64_t t = 1741944605; // 2025-03-14 09:30:05 UTC
  struct Case {
    std::int64_t seconds;
    int offset;
    const char* pdf;
    const char* xmp;
  };
  const Case cases[] = {
      {t, 0, "D:20250314093005+00'00'", "2025-03-14T09:30:05+00:00"},
      {t, 60, "D:20250314103005+01'00'", "2025-03-14T10:30:05+01:00"},
      {t, -300, "D:20250314043005-05'00'", "2025-03-14T04:30:05-05:00"},
      {t, 330, "D:20250314150005+05'30'", "2025-03-14T15:00:05+05:30"},
      {t, -210, "D:20250314060005-03'30'", "2025-03-14T06:00:05-03:30"},
      {t - 9 * 3600 - 31 * 60, -300, "D:20250313185905-05'00'", "2025-03-13T18:59:05-05:00"},
      {951782400 + 23 * 3600, 120, "D:20000301010000+02'00'", "2000-03-01T01:00:00+02:00"},
      {0, 0, "D:19700101000000+00'00'", "1970-01-01T00:00:00+00:00"},
  };
  for (const auto& c : cases) {
    const PdfDates d = MakeDates(c.seconds, c.offset);
    EXPECT_EQ(d.Pdf, c.pdf) << c.seconds << " " << c.offset;
    EXPECT_EQ(d.Xmp, c.xmp) << c.seconds << " " << c.offset;
  }
}

// Sets SOURCE_DATE_EPOCH for the length of a test.
class FixedDate {
public:
  // The last argument 1 of setenv overwrites a value already set. The destructor unsets the
  // variable, so after the test SOURCE_DATE_EPOCH is unset whatever it held before.
  explicit FixedDate(const char* seconds) { setenv("SOURCE_DATE_EPOCH", seconds, 1); }
  ~FixedDate() { unsetenv("SOURCE_DATE_EPOCH"); }
};

TEST(PdfDates, SourceDateEpochFixesTheDate) {
  {
    // The inner scope ends this FixedDate before the next one sets its own value.
    FixedDate fixed("1741944605");
    EXPECT_EQ(MakeDatesNow().Pdf, "D:20250314093005+00'00'");
  }
  FixedDate invalid("gestern");
  // The check holds as long as the clock does not read exactly the fixed moment.
  EXPECT_NE(MakeDatesNow().Pdf, "D:20250314093005+00'00'"); // ignored: the current time
}

// Splits at each '\n' without keeping it. The text after the last newline is always pushed, so
// "a\nb" gives two lines, "a\n" gives "a" and an empty line, and "" gives one empty line.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(s.substr(start, nl - start));
  lines.push_back(s.substr(start));
  return lines;
}

TEST(PdfXmp, PacketLinesWithAndWithoutFacturX) {
  TPdfDocument doc(kIcc);
  doc.Title = "Rechnung 1 & <2>";
  doc.Author = "Müller GmbH";
  doc.FacturXConformance = "EN 16931";
  // The same document is built twice, differing only in FacturX, so the two line lists can be
  // compared position by position.
  const std::string plain = BuildXmp(doc, "2025-03-14T09:30:05+01:00");
  doc.FacturX = true;
  const std::string fx = BuildXmp(doc, "2025-03-14T09:30:05+01:00");

  const auto p = Lines(plain), f = Lines(fx);
  // The packet has 26 lines only because it ends in '>' with no final newline, as a later check
  // confirms; a trailing newline would add an empty last line.
  ASSERT_EQ(p.size(), 26u);
  ASSERT_EQ(f.size(), 45u);
  EXPECT_EQ(p[0], "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
  EXPECT_EQ(p[8], "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Rechnung 1 &amp; &lt;2&gt;"
                  "</rdf:li></rdf:Alt></dc:title>");
  EXPECT_EQ(p[9], "<dc:creator><rdf:Seq><rdf:li>Müller GmbH</rdf:li></rdf:Seq></dc:creator>");
  EXPECT_EQ(p[13], "<pdf:Producer>" + doc.Producer + "</pdf:Producer>");
  EXPECT_EQ(p[17], "<xmp:CreatorTool>Pdfkern</xmp:CreatorTool>");
  EXPECT_EQ(p[18], "<xmp:CreateDate>2025-03-14T09:30:05+01:00</xmp:CreateDate>");
  // The packet's padding is one line of 200 spaces before the closing processing instruction.
  EXPECT_EQ(p[24], std::string(200, ' '));
  EXPECT_EQ(p[25], "<?xpacket end=\"w\"?>");
  EXPECT_EQ(plain.back(), '>');
  // Factur-X adds lines 23 to 41 and changes nothing else.
  for (std::size_t i = 0; i < 22; ++i)
    EXPECT_EQ(f[i], p[i]) << i;
  // The four closing lines move down by the 19 inserted lines.
  for (std::size_t i = 22; i < 26; ++i)
    EXPECT_EQ(f[i + 19], p[i]) << i;
  EXPECT_EQ(f[22], "<rdf:Description rdf:about=\"\" "
                   "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">");
  EXPECT_EQ(f[23], "<fx:DocumentType>INVOICE</fx:DocumentType>");
  EXPECT_EQ(f[24], "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>");
  EXPECT_EQ(f[25], "<fx:Version>1.0</fx:Version>");
  EXPECT_EQ(f[26], "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>");
  EXPECT_EQ(f[35], "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>DocumentType"
                   "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
                   "<pdfaProperty:category>external</pdfaProperty:category>"
                   "<pdfaProperty:description>The type of the hybrid document in capital "
                   "letters, e.g. INVOICE or ORDER</pdfaProperty:description></rdf:li>");
}

class PdfWriterTest : public ::testing::Test {
protected:
  // The fixture needs the regular font and the profile. Through the date member, each test also
  // gets the fixed SOURCE_DATE_EPOCH, so CreationDate, ModDate and the ID are the same on every
  // run; dir supplies the file names.
  void SetUp() override {
    REQUIRE_FILE(kRegular);
    REQUIRE_FILE(kIcc);
  }
  FixedDate date{"1741944605"};
  test::TempDir dir;
};

TEST_F(PdfWriterTest, EmptyDocumentGetsOneEmptyPage) {
  TPdfDocument doc(kIcc);
  // SaveToBytes is given a file path and returns the file's bytes, which the inspector then reads
  // back.
  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("leer.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  EXPECT_EQ(doc.PageCount(), 1);
  // Eight objects: 1 catalog, 2 page tree, 3 info, 4 XMP metadata, 5 ICC profile, 6 output intent,
  // 7 the page and 8 its content stream; /Size counts them plus object 0.
  ASSERT_EQ(pdf.Size(), 9);
  EXPECT_EQ(pdf.Dict(1), "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [6 0 R] "
                         "/Lang (de-DE) /ViewerPreferences << /DisplayDocTitle true >> >>");
  EXPECT_EQ(pdf.Dict(2), "<< /Type /Pages /Kids [7 0 R] /Count 1 >>");
  EXPECT_EQ(pdf.Dict(7),
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources "
            "<< /ProcSet [/PDF /Text /ImageC /ImageB] /Font << >> >> /Contents 8 0 R >>");
  // The content dictionary is compared exactly, including its double space after "<<". An empty
  // page still gets a compressed stream, which inflates to nothing.
  EXPECT_EQ(pdf.Dict(8),
            "<<  /Filter /FlateDecode /Length " + std::to_string(pdf.RawStream(8).size()) + " >>");
  EXPECT_EQ(pdf.Stream(8), "");
  EXPECT_EQ(pdf.Dict(3), "<< /Title <FEFF> /Author <FEFF> /Subject <FEFF> /Keywords <FEFF> "
                         "/Creator " +
                             HexText("Pdfkern") + " /Producer " + HexText(doc.Producer) +
                             " /CreationDate (D:20250314093005+00'00') /ModDate "
                             "(D:20250314093005+00'00') >>");
  EXPECT_EQ(pdf.Dict(4), "<< /Type /Metadata /Subtype /XML /Length " +
                             std::to_string(pdf.RawStream(4).size()) + " >>");
  // The metadata stream has no /Filter and holds the XMP exactly as built, dated with the fixed
  // time in its XMP form.
  EXPECT_EQ(pdf.RawStream(4), BuildXmp(doc, "2025-03-14T09:30:05+00:00"));
  EXPECT_EQ(pdf.Dict(5), "<< /N 3 /Filter /FlateDecode /Length " +
                             std::to_string(pdf.RawStream(5).size()) + " >>");
  // The ICC profile is stored compressed, and inflated it equals the installed file.
  EXPECT_EQ(pdf.Stream(5), ToString(ReadFileBytes(kIcc)));
  EXPECT_EQ(pdf.Dict(6),
            "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
            "(sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1) /DestOutputProfile 5 0 R >>");
  // The ID: the same 32 uppercase hexadecimal digits twice.
  const std::string trailer = pdf.Trailer();
  // /Size, /Root and /Info must come first and in this order, followed by the two ID strings.
  const std::string head = "trailer\n<< /Size 9 /Root 1 0 R /Info 3 0 R /ID [<";
  ASSERT_EQ(trailer.rfind(head, 0), 0u) << trailer;
  const std::string id = trailer.substr(head.size(), 32);
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
  // startxref must name the offset of the last "xref\n0 " in the file, and the file must end with
  // "%%EOF" and one newline.
  EXPECT_EQ(trailer.substr(head.size() + 32), "> <" + id + ">] >>\nstartxref\n" +
                                                  std::to_string(pdf.Bytes().rfind("xref\n0 ")) +
                                                  "\n%%EOF\n");
}

TEST_F(PdfWriterTest, ObjectsOfFontsAttachmentsAndPages) {
  TPdfDocument doc(kIcc);
  TPdfFont* regular = doc.AddFont(kRegular, false);
  TPdfFont* bold = doc.AddFont(kBold, true);
  const Bytes xml = ToBytes("<?xml version=\"1.0\"?><x/>");
  doc.AddAttachment("factur-x.xml", "text/xml", "Rechnungsdaten", "Alternative", xml);
  doc.AddAttachment("Prüfbericht (1).txt", "application", "Prüfung & Bericht", "Supplement",
                    ToBytes("OK"));
  doc.NewPage();
  doc.SetFont(regular, 10);
  doc.TextOut(20, 20, "Seite eins");
  doc.NewPage();
  doc.SetFont(bold, 12);
  doc.TextOut(20, 20, "Seite zwei");

  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("r.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  // 1-6 fixed, fonts 7-11 and 12-16, attachments 17/18 and 19/20, pages 21/22 and 23/24.
  ASSERT_EQ(pdf.Size(), 25);
  // The first font added takes the first number after the six fixed objects, and each font uses
  // five numbers, so the second font starts at 12.
  EXPECT_EQ(regular->ObjFont(), 7);
  EXPECT_EQ(bold->ObjFont(), 12);
  // /AF in the order added; the name tree's keys in lexical byte order: a name beyond ASCII is
  // keyed by its UTF-16BE text string, whose byte order mark sorts after every ASCII key.
  EXPECT_EQ(pdf.Dict(1), "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [6 0 R] "
                         "/Lang (de-DE) /ViewerPreferences << /DisplayDocTitle true >> "
                         "/AF [18 0 R 20 0 R] /Names << /EmbeddedFiles << /Names "
                         "[(factur-x.xml) 18 0 R " +
                             HexText("Prüfbericht (1).txt") + " 20 0 R] >> >> >>");
  // The pages are listed in the order NewPage made them, and their objects come after all fonts
  // and attachments.
  EXPECT_EQ(pdf.Dict(2), "<< /Type /Pages /Kids [21 0 R 23 0 R] /Count 2 >>");

  // The composite font: Type0, its CIDFont, descriptor, font file and ToUnicode map.
  EXPECT_EQ(pdf.Dict(7), "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans-Regular "
                         "/Encoding /Identity-H /DescendantFonts [8 0 R] /ToUnicode 11 0 R >>");
  // Only the start and the end of the CIDFont dictionary are checked, because the /W array between
  // them depends on the glyphs drawn.
  const std::string cidFont = pdf.Dict(8);
  EXPECT_EQ(cidFont.rfind("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans-Regular "
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                          ">> /FontDescriptor 9 0 R /W [",
                          0),
            0u)
      << cidFont;
  EXPECT_NE(cidFont.find("] /CIDToGIDMap /Identity >>"), std::string::npos) << cidFont;
  // The descriptor's metrics are read from the font file here, so the expected text holds no
  // numbers fixed in the test.
  const TrueTypeFont tt = ParseTrueType(ReadFileBytes(kRegular));
  const TrueTypeMetrics& m = tt.Metrics;
  EXPECT_EQ(pdf.Dict(9), fmt::format("<< /Type /FontDescriptor /FontName /LiberationSans-Regular "
                                     "/Flags 4 /FontBBox [{} {} {} {}] /ItalicAngle 0 /Ascent {} "
                                     "/Descent {} /CapHeight {} /StemV 80 /FontFile2 10 0 R >>",
                                     m.BBox[0], m.BBox[1], m.BBox[2], m.BBox[3], m.Ascent,
                                     m.Descent, m.CapHeight));
  EXPECT_LT(m.Descent, 0);
  // /Length1 is the uncompressed size of the embedded font program, while /Length counts the bytes
  // as stored.
  EXPECT_EQ(test::DictInt(pdf.Dict(10), "Length1"), static_cast<long long>(regular->Data().size()));
  EXPECT_EQ(pdf.Stream(10), ToString(regular->Data()));
  // Only the presence of a CMap is checked here; its entries are checked against the font tables
  // in WidthsAndToUnicodeAgreeWithFontTables.
  EXPECT_NE(pdf.Stream(11).find("begincmap"), std::string::npos);
  EXPECT_NE(pdf.Dict(12).find("/BaseFont /LiberationSans-Bold "), std::string::npos);

  // The embedded file records the original size in /Params and its stored length in /Length. The
  // XML starts with no known compressed format, so it is deflated.
  EXPECT_EQ(pdf.Dict(17), "<< /Type /EmbeddedFile /Subtype /text#2Fxml /Params << /ModDate "
                          "(D:20250314093005+00'00') /Size " +
                              std::to_string(xml.size()) + " >> /Filter /FlateDecode /Length " +
                              std::to_string(pdf.RawStream(17).size()) + " >>");
  EXPECT_EQ(pdf.Stream(17), ToString(xml));
  // /F holds the ASCII fallback and /UF the full name as a UTF-16 text string, and both /EF
  // entries point to the same stream.
  EXPECT_EQ(pdf.Dict(18), "<< /Type /Filespec /F (factur-x.xml) /UF " + HexText("factur-x.xml") +
                              " /Desc " + HexText("Rechnungsdaten") +
                              " /AFRelationship /Alternative /EF << /F 17 0 R /UF 17 0 R >> >>");
  // A media type without a slash needs no escaping as a name.
  EXPECT_NE(pdf.Dict(19).find("/Subtype /application /Params"), std::string::npos);
  EXPECT_EQ(pdf.Dict(20), "<< /Type /Filespec /F (Pr_fbericht \\(1\\).txt) /UF " +
                              HexText("Prüfbericht (1).txt") + " /Desc " +
                              HexText("Prüfung & Bericht") +
                              " /AFRelationship /Supplement /EF << /F 19 0 R /UF 19 0 R >> >>");

  // Every page lists every font of the document, including one it does not use: page one draws
  // only with F1 yet names F2.
  const std::string resources = "/Resources << /ProcSet [/PDF /Text /ImageC /ImageB] /Font << "
                                "/F1 7 0 R /F2 12 0 R >> >>";
  EXPECT_EQ(pdf.Dict(21), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] " +
                              resources + " /Contents 22 0 R >>");
  EXPECT_EQ(pdf.Dict(23), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] " +
                              resources + " /Contents 24 0 R >>");
  // The inflated content streams equal the page content the document holds for each page, with
  // pages counted from 0.
  EXPECT_EQ(pdf.Stream(22), doc.PageContent(0));
  EXPECT_EQ(pdf.Stream(24), doc.PageContent(1));
  EXPECT_EQ(pdf.Dict(22).substr(0, 32), "<<  /Filter /FlateDecode /Length");
}

// The entries "<hex> <hex>" of a ToUnicode CMap's bfchar blocks, glyph to text.
std::map<unsigned, std::u16string> BfChars(const std::string& cmap) {
  std::map<unsigned, std::u16string> entries;
  std::size_t pos = 0;
  // Each block runs from "beginbfchar\n", which is 12 characters long, to the next "endbfchar",
  // and the next search starts at that end.
  while ((pos = cmap.find("beginbfchar\n", pos)) != std::string::npos) {
    const std::size_t end = cmap.find("endbfchar", pos);
    std::istringstream lines(cmap.substr(pos + 12, end - pos - 12));
    std::string code, text;
    while (lines >> code >> text) {
      std::u16string units;
      // Tokens are read in pairs. The code takes the 4 hex digits after '<', and the text is split
      // into 4-digit UTF-16 units; the condition i + 4 < size stops before the closing '>'. For
      // example, "<D83DDE00>" gives D83D and DE00.
      for (std::size_t i = 1; i + 4 < text.size(); i += 4)
        units.push_back(static_cast<char16_t>(std::stoul(text.substr(i, 4), nullptr, 16)));
      entries[std::stoul(code.substr(1, 4), nullptr, 16)] = units;
    }
    pos = end;
  }
  return entries;
}

// The widths of a /W array "[first [w1 w2 ...] ...]", glyph to width.
std::map<unsigned, int> WidthsOf(const std::string& dict) {
  std::map<unsigned, int> widths;
  // The text runs from after "/W [" to the first "]]"; it keeps the last run's closing bracket but
  // not the array's own.
  const std::size_t start = dict.find("/W [") + 4;
  std::string text = dict.substr(start, dict.find("]]", start) + 1 - start);
  // The brackets become braces, which are the marks the token loop below looks for.
  for (char& c : text)
    if (c == '[' || c == ']')
      c = c == '[' ? '{' : '}';
  std::istringstream in(text);
  std::string token;
  unsigned glyph = 0;
  bool inRun = false;
  // Tokens are split at whitespace, so a brace sticks to its number. A number outside a run sets
  // the first glyph, and each number inside a run is the width of the next glyph. For example, "[3
  // [500 600] 10 [700]]" gives 3:500, 4:600 and 10:700. Only the form first [w1 w2 ...] is read.
  while (in >> token) {
    if (token.front() == '{') {
      inRun = true;
      token.erase(0, 1);
      // A lone brace opens a run with no number attached to it.
      if (token.empty())
        continue;
    }
    const bool closes = token.back() == '}';
    if (closes)
      token.pop_back();
    if (!token.empty()) {
      if (inRun)
        widths[glyph++] = std::stoi(token);
      else
        glyph = static_cast<unsigned>(std::stoul(token));
    }
    if (closes)
      inRun = false;
  }
  return widths;
}

// The /W array and the ToUnicode map of each font, read back from the file and checked against
// the font files' own tables through FreeType: every glyph drawn has its advance and gives back
// its character, and nothing else is listed.
TEST_F(PdfWriterTest, WidthsAndToUnicodeAgreeWithFontTables) {
  REQUIRE_FILE(test::kDejaVuSans);
  TPdfDocument doc(kIcc);
  TPdfFont* f = doc.AddFont(kRegular, false);
  doc.NewPage();
  doc.SetFont(f, 9);
  const std::u32string text = U"Łukasz Dvořák – Ελληνικά Жук ≥ 12,50 € İstanbul Şişli ✓ 😀";
  // Only one font is added, yet the file holds a second one, DejaVuSans, as the object count and
  // the /BaseFont of object 12 show, so some of these characters are drawn with it.
  doc.TextOut(10, 10, EncodeUtf8(text));
  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("w.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  ASSERT_EQ(pdf.Size(), 19); // two fonts of five objects, one page
  EXPECT_NE(pdf.Dict(12).find("/BaseFont /DejaVuSans "), std::string::npos) << pdf.Dict(12);

  // Of each font's five objects, n + 1 is the CIDFont with /W and n + 4 the ToUnicode stream.
  const std::pair<int, const std::string*> fonts[] = {{7, &kRegular}, {12, &test::kDejaVuSans}};
  std::u16string shown; // every character the two maps give back
  for (const auto& [n, path] : fonts) {
    SCOPED_TRACE(*path);
    const test::FreeTypeFace ft(*path);
    const std::map<unsigned, std::u16string> map = BfChars(pdf.Stream(n + 4));
    const std::map<unsigned, int> widths = WidthsOf(pdf.Dict(n + 1));
    ASSERT_FALSE(map.empty());
    std::vector<unsigned> mapped, measured;
    // Each entry must map a glyph to one whole character, and the font's own cmap must give that
    // same glyph for the character.
    for (const auto& [glyph, units] : map) {
      const std::u32string c = DecodeUtf8(Utf16ToUtf8(units));
      ASSERT_EQ(c.size(), 1u);
      EXPECT_EQ(ft.Glyph(c[0]), glyph) << Utf16ToUtf8(units);
      mapped.push_back(glyph);
      shown += units;
    }
    for (const auto& [glyph, width] : widths) {
      EXPECT_EQ(width, ft.GlyphWidth(glyph)) << "glyph " << glyph;
      measured.push_back(glyph);
    }
    // Both maps iterate in glyph order, so equal vectors mean /W lists exactly the glyphs the
    // ToUnicode map lists.
    EXPECT_EQ(measured, mapped);
  }
  // These are the distinct characters of the text in UTF-16. Sorting both sides compares them as
  // multisets, so each character must come back from exactly one of the two fonts.
  std::u16string expected;
  for (char32_t c : text)
    if (expected.find(Utf8ToUtf16(EncodeUtf8(std::u32string(1, c)))) == std::u16string::npos)
      expected += Utf8ToUtf16(EncodeUtf8(std::u32string(1, c)));
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected); // the surrogate pair of 😀 included
}

TEST_F(PdfWriterTest, NameTreeKeysDifferForDifferentNames) {
  // An ASCII fallback of the keys would give the first three the same key "_ml_ut.pdf".
  TPdfDocument doc(kIcc);
  const std::vector<std::string> names = {"Ümläut.pdf", "ümläut.pdf", "Ämläöt.pdf",
                                          "_ml_ut.pdf", "b (2).pdf",  "a.pdf"};
  for (const std::string& name : names)
    doc.AddAttachment(name, "application/pdf", "", "Supplement", ToBytes(name));
  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("n.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  // The key "_ml_ut.pdf" sorts first because '_' (5F) comes before 'a' and 'b', and the
  // parentheses of a key are escaped inside its literal.
  const std::string catalog = pdf.Dict(1);
  // File specifications are objects 8, 10, ... in the order added. Keys in byte order: ASCII
  // names as they are, the others as UTF-16BE text strings (00 C4 "Ä" < 00 DC "Ü" < 00 FC "ü").
  EXPECT_EQ(catalog.substr(catalog.find("/EmbeddedFiles")),
            "/EmbeddedFiles << /Names [(_ml_ut.pdf) 14 0 R (a.pdf) 18 0 R (b \\(2\\).pdf) 16 0 R " +
                HexText("Ämläöt.pdf") + " 12 0 R " + HexText("Ümläut.pdf") + " 8 0 R " +
                HexText("ümläut.pdf") + " 10 0 R] >> >> >>");
}

TEST_F(PdfWriterTest, MetadataStaysWithinTheStringLimit) {
  // Strings of PDF/A files hold at most 32767 bytes: a text string with byte order mark at most
  // 16382 UTF-16 code units. Longer metadata is shortened with "…", in the XMP alike.
  struct Case {
    std::string text;
    std::string expected;
  };
  // With 16382 units, the byte order mark's 2 bytes plus 2 × 16382 make 32766 bytes; one more unit
  // would make 32768.
  const std::string a16382(16382, 'a');
  // A cut keeps 16381 units and adds "…", a single unit, giving 16382 again.
  const Case cases[] = {
      {a16382, a16382},
      {a16382 + "b", std::string(16381, 'a') + "…"},
      {std::string(40000, 'x'), std::string(16381, 'x') + "…"},
      // A character outside the BMP takes two code units and is never cut in half.
      {std::string(16380, 'a') + "\U0001F600\U0001F600", std::string(16380, 'a') + "…"},
      {std::string(16380, 'a') + "\U0001F600", std::string(16380, 'a') + "\U0001F600"},
  };
  // With two emoji, 16380 + 4 units exceed the limit, and the first emoji does not fit beside "…",
  // so both go. With one emoji, the 16382 units fit as they are.
  for (const Case& c : cases) {
    TPdfDocument doc(kIcc);
    doc.Title = doc.Author = doc.Subject = doc.Keywords = doc.Creator = doc.Producer = c.text;
    const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("m.pdf"))));
    const std::string hex = HexText(c.expected);
    // The hex string, without its angle brackets, holds two digits per byte.
    EXPECT_LE((hex.size() - 2) / 2, 32767u);
    EXPECT_EQ(pdf.Dict(3), "<< /Title " + hex + " /Author " + hex + " /Subject " + hex +
                               " /Keywords " + hex + " /Creator " + hex + " /Producer " + hex +
                               " /CreationDate (D:20250314093005+00'00') /ModDate "
                               "(D:20250314093005+00'00') >>")
        << c.text.size();
    const std::string xmp = pdf.RawStream(4);
    for (const char* tag : {"<rdf:li xml:lang=\"x-default\">", "<rdf:li>", "<pdf:Producer>",
                            "<pdf:Keywords>", "<xmp:CreatorTool>"})
      EXPECT_NE(xmp.find(tag + c.expected + "<"), std::string::npos) << tag;
    // The full text appears in the XMP only where it was not shortened, and there it is found at
    // the same place as the expected text.
    EXPECT_EQ(xmp.find(c.text + "<"),
              c.text == c.expected ? xmp.find(c.expected + "<") : std::string::npos);
  }
}

TEST_F(PdfWriterTest, SavesWithTheSameInputsAreIdentical) {
  // Because of the fixture's fixed date, two builds with the same name and title are equal byte
  // for byte.
  auto build = [&](const std::string& name, const std::string& title) {
    TPdfDocument doc(kIcc);
    doc.Title = title;
    doc.FacturX = true;
    TPdfFont* f = doc.AddFont(kRegular, false);
    doc.NewPage();
    doc.SetFont(f, 9);
    doc.TextOut(10, 10, "Hallo");
    doc.AddAttachment("a.txt", "text/plain", "", "Data", ToBytes("x"));
    return doc.SaveToBytes(dir.file(name));
  };
  const Bytes first = build("a.pdf", "T");
  EXPECT_EQ(build("a.pdf", "T"), first);
  // The ID comes from the file name, the date and the title.
  auto idOf = [](const Bytes& b) {
    const std::string s = ToString(b);
    const std::size_t p = s.find("/ID [<");
    // 6 is the length of "/ID [<", so this takes the first of the two ID strings.
    return s.substr(p + 6, 32);
  };
  EXPECT_NE(idOf(build("b.pdf", "T")), idOf(first));
  EXPECT_NE(idOf(build("a.pdf", "U")), idOf(first));
}

TEST_F(PdfWriterTest, SharedCompressedStreamsKeepTheBytes) {
  TPdfDocument doc(kIcc);
  TPdfFont* f = doc.AddFont(kRegular, false);
  doc.AddFont(kBold, true);
  doc.NewPage();
  doc.SetFont(f, 9);
  doc.TextOut(10, 10, "Hallo");
  // Emptying the shared cache makes the first save compress every stream itself. The second save,
  // and another document with the same content, take the streams from the cache and must give the
  // same bytes.
  ClearSharedDeflateStreams();
  const Bytes cold = doc.SaveToBytes(dir.file("a.pdf"));
  EXPECT_EQ(doc.SaveToBytes(dir.file("a.pdf")), cold);
  TPdfDocument other(kIcc);
  TPdfFont* g = other.AddFont(kRegular, false);
  other.AddFont(kBold, true);
  other.NewPage();
  other.SetFont(g, 9);
  other.TextOut(10, 10, "Hallo");
  EXPECT_EQ(other.SaveToBytes(dir.file("a.pdf")), cold);
}

TEST_F(PdfWriterTest, CompressedAttachmentsAreStoredAsTheyAre) {
  using namespace std::literals;
  TPdfDocument inner(kIcc);
  const Bytes pdfFile = inner.SaveToBytes(dir.file("anlage.pdf"));
  Bytes zip = ToBytes("PK\x05\x06");
  // resize fills the bytes after the four-byte signature with zeros.
  zip.resize(22); // an empty ZIP archive
  const Bytes xml = ToBytes("<?xml version=\"1.0\"?><x/>");
  struct Case {
    const char* name;
    Bytes data;
    bool storedAsIs;
  };
  // storedAsIs marks data that starts with a recognised compressed format; the XML and the empty
  // file are deflated.
  const Case cases[] = {
      {"anlage.pdf", pdfFile, true},
      {"foto.jpg", ToBytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01"sv), true}, // SOI, APP0
      {"logo.png", ToBytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv), true},        // signature, IHDR
      {"belege.zip", zip, true},
      {"protokoll.txt.gz",
       {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       true},
      {"factur-x.xml", xml, false},
      {"leer.txt", {}, false},
  };
  TPdfDocument doc(kIcc);
  for (const Case& c : cases)
    doc.AddAttachment(c.name, "application/octet-stream", "", "Supplement", c.data);
  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("r.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  // Each attachment takes two objects, its embedded file first, so the dictionaries checked are 7,
  // 9, 11 and so on.
  int obj = 7; // no fonts: the attachments come first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dict = pdf.Dict(obj);
    EXPECT_NE(dict.find(fmt::format("/Size {} >>", c.data.size())), std::string::npos) << dict;
    // Data stored as it is has no /Filter, so its raw bytes are the input. Stream inflates only
    // when /FlateDecode is named, so it gives the input in both cases.
    EXPECT_EQ(dict.find("/Filter") == std::string::npos, c.storedAsIs) << dict;
    if (c.storedAsIs) {
      EXPECT_EQ(pdf.RawStream(obj), ToString(c.data));
    }
    EXPECT_EQ(pdf.Stream(obj), ToString(c.data));
    obj += 2;
  }
}

// The file is built in one buffer reserved by the sizes of the streams as written: it neither
// grows while the file is built (which would leave up to twice the room) nor keeps room for
// data that is compressed (a large invoice's XML shrinks to a fraction).
TEST_F(PdfWriterTest, OutputBufferHoldsTheFileWithLittleSpare) {
  struct Case {
    const char* name;
    std::function<void(TPdfDocument&)> build;
  };
  const Case cases[] = {
      {"large compressible attachment",
       [](TPdfDocument& doc) {
         std::string xml;
         // About 20 MB of repetitive XML deflates to a small part of its size, so a buffer
         // reserved for the uncompressed size would fail the check.
         for (int i = 0; xml.size() < 20'000'000; ++i)
           xml += "<ram:LineID>" + std::to_string(i) + "</ram:LineID>\n";
         doc.AddAttachment("factur-x.xml", "text/xml", "Rechnungsdaten", "Alternative",
                           ToBytes(xml));
       }},
      {"many pages",
       [](TPdfDocument& doc) {
         TPdfFont* f = doc.AddFont(kRegular, false);
         doc.AddFont(kBold, true);
         // 400 pages of 50 lines each give many content streams and page objects.
         for (int page = 0; page < 400; ++page) {
           doc.NewPage();
           doc.SetFont(f, 9);
           for (int row = 0; row < 50; ++row)
             doc.TextOut(20, 20 + row * 5, "Position " + std::to_string(page * 50 + row));
         }
       }},
      {"many attachments with long names",
       [](TPdfDocument& doc) {
         // The 200 attachments each have a long non-ASCII name, which appears both as a /UF text
         // string and as a name-tree key, and a long description.
         for (int i = 0; i < 200; ++i)
           doc.AddAttachment(std::to_string(i) + std::string(60, 'a') + "äöü€.txt",
                             "application/vnd.openxmlformats-officedocument", std::string(100, 'x'),
                             "Supplement", ToBytes("Anlage " + std::to_string(i)));
       }},
      {"long metadata",
       [](TPdfDocument& doc) {
         // These characters grow when escaped in the XMP or written as hex text in the info
         // dictionary.
         doc.Title = std::string(3000, '&');
         doc.Author = std::string(3000, '<');
         doc.Subject = std::string(2000, 'x') + "€";
         doc.Keywords = std::string(3000, '"');
       }},
  };
  for (const Case& c : cases) {
    TPdfDocument doc(kIcc);
    doc.FacturX = true;
    c.build(doc);
    const Bytes file = doc.SaveToBytes(dir.file("r.pdf"));
    EXPECT_EQ(test::PdfInspector(ToString(file)).CheckLayout(), "") << c.name;
    // The spare room allowed is 32 KiB plus a tenth of the file; a buffer doubled while growing
    // could hold almost as much again as the file.
    EXPECT_LE(file.capacity() - file.size(), 32 * 1024 + file.size() / 10)
        << c.name << ": " << file.size() << " bytes in a buffer of " << file.capacity();
  }
}

TEST_F(PdfWriterTest, SubsetFontsReplaceTheFontFilesOnly) {
  auto build = [&](bool subset) {
    TPdfDocument doc(kIcc);
    doc.SubsetFonts = subset;
    TPdfFont* f = doc.AddFont(kRegular, false);
    doc.AddFont(kBold, true);
    doc.NewPage();
    doc.SetFont(f, 9);
    doc.TextOut(10, 10, "Grüße – 12,50 €");
    return doc.SaveToBytes(dir.file("a.pdf"));
  };
  // Two files are made from the same document, once with whole fonts and once with subset fonts,
  // so they can be compared object by object.
  const Bytes wholeBytes = build(false), subsetBytes = build(true);
  const test::PdfInspector whole(ToString(wholeBytes)), subset(ToString(subsetBytes));
  ASSERT_EQ(subset.CheckLayout(), "");
  ASSERT_EQ(subset.Size(), whole.Size());
  const std::pair<int, const std::string*> fonts[] = {{7, &kRegular}, {12, &kBold}};
  for (const auto& [n, path] : fonts) {
    SCOPED_TRACE(*path);
    const auto face = LoadFontFace(*path, *path, false);
    // Every text in the Western European characters has the same subset.
    const auto expected = GlyphSubset(*face, WesternGlyphs(*face));
    ASSERT_NE(expected, nullptr);
    const std::string name = FileNameOf(WithoutExtension(*path));
    // The subset's tag and '+' go before the font name in the dictionaries of the subset file.
    const std::string tagged = expected->Tag + "+" + name;
    // The dictionaries differ only in the name; the font file is the subset.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(subset.Dict(n + k),
                ReplaceAll(whole.Dict(n + k), "/" + name + " ", "/" + tagged + " "));
    EXPECT_EQ(test::DictInt(subset.Dict(n + 3), "Length1"),
              static_cast<long long>(expected->Data.size()));
    EXPECT_EQ(subset.Stream(n + 3), ToString(expected->Data));
  }
  // Objects 10 and 15 are the two font files, n + 3 of the fonts at 7 and 12. Every other stream,
  // the ToUnicode maps included, must stay the same.
  for (int n = 1; n < subset.Size(); ++n) {
    if (n != 10 && n != 15) {
      EXPECT_EQ(subset.Stream(n), whole.Stream(n)) << n;
    }
  }
  // Reproducible: the same bytes again, also after the subsets are made anew.
  EXPECT_EQ(build(true), subsetBytes);
  // Clearing both caches makes the subsets and their compressed streams anew. The bytes still
  // match, so the tag and the subset data follow from the font alone.
  ClearFontSubsets();
  ClearSharedDeflateStreams();
  EXPECT_EQ(build(true), subsetBytes);
}

TEST_F(PdfWriterTest, FontThatCannotBeSubsetIsEmbeddedWhole) {
  const std::string path = dir.file("klein.ttf");
  // This font parses but cannot be subset, so the writer must embed its file as given.
  WriteFileAtomic(path, ReadFileBytes(std::string(FAKTURON_SOURCE_DIR) +
                                      "/fuzz/pdf/regressions/font/parses.ttf"));
  TPdfDocument doc(kIcc);
  doc.SubsetFonts = true;
  TPdfFont* small = doc.AddFont(path, false);
  doc.AddFont(kRegular, false);
  doc.NewPage();
  doc.SetFont(small, 9);
  doc.TextOut(10, 10, "Hallo");
  const test::PdfInspector pdf(ToString(doc.SaveToBytes(dir.file("a.pdf"))));
  ASSERT_EQ(pdf.CheckLayout(), "");
  // The untagged /BaseFont, taken from the file name without its extension, shows the font was not
  // subset.
  EXPECT_NE(pdf.Dict(7).find("/BaseFont /klein "), std::string::npos) << pdf.Dict(7);
  EXPECT_EQ(pdf.Stream(10), ToString(small->Data()));
  EXPECT_EQ(test::DictInt(pdf.Dict(10), "Length1"), static_cast<long long>(small->Data().size()));
  // The other font is still subset.
  EXPECT_NE(pdf.Dict(12).find("+LiberationSans-Regular "), std::string::npos) << pdf.Dict(12);
}

// Writing the bytes is WriteFileAtomic's (tests/base/files_test.cpp): full disks, existing
// files, missing and read-only folders.
TEST_F(PdfWriterTest, MissingIccProfileIsNamed) {
  const std::string icc = dir.file("fehlt.icc");
  // The constructor only takes the path; the profile is read while saving, so SaveToBytes is what
  // fails, naming the path in its message.
  TPdfDocument doc(icc);
  EXPECT_EQ(ErrorOf([&] { doc.SaveToBytes(dir.file("x.pdf")); }),
            "ICC-Profil nicht gefunden: " + icc);
}

TEST(PdfDeflate, SharedStreamsAreMadeOnceAndEqualFreshOnes) {
  Bytes data(100000);
  // A byte pattern that repeats every 251 bytes: compressible, yet not a single repeated value.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 % 251);
  // DeflateShared returns a shared pointer to cached output, and a request with equal bytes gets
  // the same pointer back. The entry is found by content, not by address.
  const auto first = DeflateShared(data);
  EXPECT_EQ(*first, Deflate(data));
  EXPECT_EQ(DeflateShared(Bytes(data)), first); // equal bytes elsewhere in memory
  Bytes other = data;
  other[50000] ^= 1;
  // One changed bit gives a different entry.
  EXPECT_NE(DeflateShared(other), first);

  // Several threads asking at once all get the same bytes.
  Bytes fresh(50000, 42);
  std::vector<std::shared_ptr<const Bytes>> results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] { results[i] = DeflateShared(fresh); });
  for (auto& t : threads)
    t.join();
  for (const auto& r : results)
    EXPECT_EQ(*r, Deflate(fresh));
  // After the threads, the cache holds one entry for this input, so two later requests share it.
  EXPECT_EQ(DeflateShared(fresh), DeflateShared(fresh));
}

TEST(PdfDeflate, ZlibStreamsThatInflateToTheInput) {
  Bytes text;
  for (int i = 0; i < 20000; ++i)
    for (char c : "Beratungsleistung Position " + std::to_string(i) + "\n")
      text.push_back(static_cast<std::uint8_t>(c));
  Bytes noise(300000);
  std::uint32_t x = 12345;
  for (auto& b : noise) {
    // The top byte of a 32-bit linear congruential sequence, which wraps on unsigned overflow,
    // gives data deflate cannot shrink.
    x = x * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}}, {"one byte", {0x41}}, {"text", text}, {"incompressible", noise}};
  for (const auto& [name, data] : cases) {
    const Bytes z = Deflate(data);
    // Two header bytes and four bytes of Adler-32 make six, even before any deflate data.
    ASSERT_GE(z.size(), 6u) << name;
    // Header: deflate with a 32 KB window, the "default compression" level field.
    EXPECT_EQ(z[0], 0x78) << name;
    EXPECT_EQ(z[1], 0x9C) << name;
    EXPECT_EQ(test::Inflate(ToString(z)), ToString(data)) << name;
    // A document keeps its compressed streams until it is written: no room for the worst case.
    EXPECT_EQ(z.capacity(), z.size()) << name;
  }
  // Repetitive text shrinks below a quarter of its size, while random bytes may grow by less than
  // 1 percent.
  EXPECT_LT(Deflate(text).size(), text.size() / 4);
  EXPECT_LT(Deflate(noise).size(), noise.size() + noise.size() / 100);
}

TEST(PdfDeflate, CompressedFormatsByTheirFirstBytes) {
  using namespace std::literals;
  // A format counts only when its whole signature stands at the very start and matches case for
  // case. A prefix cut short, lower-case "%pdf" and a signature later in the text do not count.
  const std::pair<std::string_view, bool> cases[] = {
      {"%PDF-1.7\n"sv, true},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, true},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, true},
      {"PK\x03\x04\x14\0"sv, true},   // ZIP, also XLSX, ODT
      {"PK\x05\x06\0\0\0\0"sv, true}, // empty ZIP archive
      {"PK\x07\x08"sv, true},
      {"\x1F\x8B\x08\0"sv, true}, // gzip
      {""sv, false},
      {"%PD"sv, false},
      {"%pdf-1.7"sv, false},
      {"<?xml version=\"1.0\"?>"sv, false},
      {"\x89PNG\r\n"sv, false}, // cut short
      {"\xFF\xD8"sv, false},
      {"PK\x01\x02"sv, false}, // a central directory entry does not start an archive
      {"\x1F"sv, false},
      {"Rechnung %PDF"sv, false},
  };
  for (const auto& [head, compressed] : cases)
    EXPECT_EQ(IsCompressedFormat(ToBytes(head)), compressed) << '"' << head << '"';
}

TEST(SrgbIcc, CompiledInProfileIsTheInstalledOne) {
  REQUIRE_FILE(kIcc);
  // SrgbIccProfile is the profile compiled into the library, and it must equal the installed file
  // byte for byte.
  const auto icc = SrgbIccProfile();
  EXPECT_EQ(Bytes(icc.begin(), icc.end()), ReadFileBytes(kIcc));
  // Bytes 16 to 19 of an ICC header name the data colour space, here RGB with a trailing space.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(icc.data()) + 16, 4), "RGB ");
}

} // namespace
} // namespace fakturon
