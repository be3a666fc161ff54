// SaveToBytes: the PDF/A-3b file layout. Object numbers: 1 catalog, 2 page tree, 3 info,
// 4 XMP metadata, 5 ICC profile, 6 output intent, then five per font (the document's own fonts,
// then the fallback faces), two per attachment and two per page, in list order.
// A font is a composite font: Type0 with Identity-H encoding, its CIDFontType2 descendant with
// CIDToGIDMap /Identity and the widths of the glyphs drawn, the font descriptor, the font file
// and the ToUnicode character map.

#include "pdf/pdf_writer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <iterator>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "base/date.h"
#include "base/error.h"
#include "base/files.h"
#include "base/resources.h"
#include "base/text.h"
#include "pdf/deflate.h"
#include "pdf/font_subset.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_document_impl.h"
#include "pdf/pdf_syntax.h"
#include "pdf/srgb_icc.h"

namespace fakturon {
namespace {

// Below this many bytes in all, a second thread costs more than it saves.
constexpr std::size_t kParallelDeflateBytes = 64 * 1024;

// A stream to compress: the size of its data and the work that compresses it and stores the
// result.
struct DeflateJob {
  std::size_t size;
  std::function<void()> run;
};

// Runs the jobs, the largest first, on two threads when there is enough to do: a batch spends
// most of its time here for invoices that carry large embedded documents, and the first
// document of a process compresses its two font files. Each job writes its own result, so
// the output is the same as running them one after the other.
void RunDeflateJobs(std::vector<DeflateJob>& jobs) {
  std::sort(jobs.begin(), jobs.end(),
            [](const DeflateJob& a, const DeflateJob& b) { return a.size > b.size; });
  std::size_t total = 0;
  for (const DeflateJob& job : jobs)
    total += job.size;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < jobs.size();)
      jobs[k].run();
  };
  // The second thread is one of the process's spare threads: none is spare while a batch keeps
  // as many workers busy as -j allows.
  std::future<void> helper;
  bool tookThread = false;
  if (total >= kParallelDeflateBytes && jobs.size() > 1 && (tookThread = TakeSpareThread())) {
    try {
      helper = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
      // No thread to be had (memory or process limits): this thread does all the work.
    }
  }
  struct ReturnThread {
    bool Took;
    ~ReturnThread() {
      if (Took)
        ReturnSpareThread();
    }
  } giveBack{tookThread};
  work();
  if (helper.valid())
    helper.get();
}

bool IsPrintableAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The key of a file name in the name tree, as bytes: the name itself when it is printable ASCII,
// else the name as a UTF-16BE text string with byte order mark. Different names never share a
// key (an ASCII fallback would give "Ümläut.pdf" and "ümläut.pdf" the same one), and an ASCII
// key never starts with the byte order mark.
std::string NameTreeKey(std::string_view fileName) {
  if (IsPrintableAscii(fileName))
    return std::string(fileName);
  std::string key = "\xFE\xFF";
  for (char16_t u : Utf8ToUtf16(fileName)) {
    key.push_back(static_cast<char>(u >> 8));
    key.push_back(static_cast<char>(u & 0xFF));
  }
  return key;
}

// The key as written in the name tree.
std::string NameTreeKeyString(std::string_view fileName) {
  return IsPrintableAscii(fileName) ? AsciiLiteral(fileName) : HexText(fileName);
}

// Longest text of a metadata entry in UTF-16 code units: written as a text string with byte order
// mark it stays within the 32767 bytes that PDF/A allows for a string. The XMP gets the same text,
// as PDF/A wants the Info dictionary and the XMP to agree.
constexpr std::size_t kMaxMetadataUnits = (32767 - 2) / 2;

// A metadata text within kMaxMetadataUnits, shortened with "…".
std::string MetadataText(std::string_view s) {
  if (Utf16Length(s) <= kMaxMetadataUnits)
    return std::string(s);
  return Utf16Left(s, kMaxMetadataUnits - 1) + "…";
}

// The local time zone's UTC offset at an instant, in minutes. The one platform call of the
// writer.
int LocalUtcOffsetMinutes(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local))
    return 0;
  return static_cast<int>(std::lround(local.tm_gmtoff / 60.0));
}

// The file ID: an MD5 of the file name, the creation date and the title, in upper-case hex.
std::string FileId(std::string_view fileName, std::string_view date, std::string_view title);

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw Error("Die MD5-Prüfsumme für die Kennung der PDF-Datei ist nicht verfügbar.");
  std::string hex;
  for (unsigned int i = 0; i < length; ++i)
    hex += fmt::format("{:02X}", digest[i]);
  return hex;
}

std::string FileId(std::string_view fileName, std::string_view date, std::string_view title) {
  std::string text(fileName);
  text += date;
  text += title;
  return Md5Hex(text);
}

// The file being built: bytes and the offset of each object.
class PdfFileBuilder {
public:
  void Reserve(std::size_t expectedSize) { FOut.reserve(expectedSize); }

  void WriteStr(std::string_view s) { FOut.insert(FOut.end(), s.begin(), s.end()); }
  void WriteBytes(std::span<const std::uint8_t> b) { FOut.insert(FOut.end(), b.begin(), b.end()); }

  void BeginObj(int num) {
    if (FOffsets.size() <= static_cast<std::size_t>(num))
      FOffsets.resize(num + 1, 0);
    FOffsets[num] = static_cast<std::int64_t>(FOut.size());
    WriteStr(fmt::format("{} 0 obj\n", num));
  }

  // A stream whose payload is already in its final form (compressed or not).
  void WriteStreamPayload(int num, std::string_view dict, bool compressed,
                          std::span<const std::uint8_t> payload) {
    BeginObj(num);
    WriteStr(fmt::format("<< {} {}/Length {} >>\nstream\n", dict,
                         compressed ? "/Filter /FlateDecode " : "", payload.size()));
    WriteBytes(payload);
    WriteStr("\nendstream\nendobj\n");
  }

  void WriteStream(int num, std::string_view dict, std::span<const std::uint8_t> data,
                   bool compress) {
    if (compress) {
      WriteStreamPayload(num, dict, true, Deflate(data));
    } else {
      WriteStreamPayload(num, dict, false, data);
    }
  }

  void WriteXrefAndTrailer(int objectCount, const std::string& id) {
    const std::size_t xref = FOut.size();
    std::string text = fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", objectCount);
    for (int n = 1; n < objectCount; ++n) {
      const std::int64_t offset = n < static_cast<int>(FOffsets.size()) ? FOffsets[n] : 0;
      text += offset > 0 ? fmt::format("{:010d} 00000 n\r\n", offset) : "0000000000 65535 f\r\n";
    }
    text += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info 3 0 R /ID [<{}> <{}>] >>\n"
                        "startxref\n{}\n%%EOF\n",
                        objectCount, id, id, xref);
    WriteStr(text);
  }

  Bytes FOut;
  std::vector<std::int64_t> FOffsets; // byte offset of each object number; index 0 unused
};

std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The catalog's /AF array and /EmbeddedFiles name tree. /AF keeps the order in which the files
// were added. The keys of a name tree must be in lexical order (ISO 32000-1, 7.9.6): readers
// may look them up by binary search.
std::string EmbeddedFilesEntries(const std::vector<TPdfAttachment>& attachments) {
  std::string afList, nameList;
  std::vector<std::pair<std::string, const TPdfAttachment*>> byKey;
  for (const TPdfAttachment& a : attachments) {
    afList += fmt::format("{} 0 R ", a.ObjSpec);
    byKey.emplace_back(NameTreeKey(a.FileName), &a);
  }
  std::stable_sort(byKey.begin(), byKey.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [key, a] : byKey)
    nameList += NameTreeKeyString(a->FileName) + fmt::format(" {} 0 R ", a->ObjSpec);
  auto trimmed = [](const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); };
  return " /AF [" + trimmed(afList) + "] /Names << /EmbeddedFiles << /Names [" + trimmed(nameList) +
         "] >> >>";
}

// The XMP packet being built, one line at a time.
struct XmpPacket {
  void Line(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    text.append(a).append(b).append(c).push_back('\n');
  }
  std::string text;
};

constexpr std::string_view kFxNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

// PDF/A identification, Dublin Core, PDF and XMP basic properties.
void AddDocumentProperties(XmpPacket& x, const TPdfDocument& doc, std::string_view xmpDate) {
  x.Line("<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">");
  x.Line("<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>");
  x.Line("</rdf:Description>");
  x.Line("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
  x.Line("<dc:format>application/pdf</dc:format>");
  x.Line("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">", XmpEscape(MetadataText(doc.Title)),
         "</rdf:li></rdf:Alt></dc:title>");
  x.Line("<dc:creator><rdf:Seq><rdf:li>", XmpEscape(MetadataText(doc.Author)),
         "</rdf:li></rdf:Seq></dc:creator>");
  x.Line("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">",
         XmpEscape(MetadataText(doc.Subject)), "</rdf:li></rdf:Alt></dc:description>");
  x.Line("</rdf:Description>");
  x.Line("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">");
  x.Line("<pdf:Producer>", XmpEscape(MetadataText(doc.Producer)), "</pdf:Producer>");
  x.Line("<pdf:Keywords>", XmpEscape(MetadataText(doc.Keywords)), "</pdf:Keywords>");
  x.Line("</rdf:Description>");
  x.Line("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">");
  x.Line("<xmp:CreatorTool>", XmpEscape(MetadataText(doc.Creator)), "</xmp:CreatorTool>");
  x.Line("<xmp:CreateDate>", xmpDate, "</xmp:CreateDate>");
  x.Line("<xmp:ModifyDate>", xmpDate, "</xmp:ModifyDate>");
  x.Line("<xmp:MetadataDate>", xmpDate, "</xmp:MetadataDate>");
  x.Line("</rdf:Description>");
}

// The Factur-X properties of the embedded invoice.
void AddFacturXProperties(XmpPacket& x, const TPdfDocument& doc) {
  x.Line("<rdf:Description rdf:about=\"\" xmlns:fx=\"", kFxNamespace, "\">");
  x.Line("<fx:DocumentType>", doc.FacturXDocType, "</fx:DocumentType>");
  x.Line("<fx:DocumentFileName>", doc.FacturXFileName, "</fx:DocumentFileName>");
  x.Line("<fx:Version>1.0</fx:Version>");
  x.Line("<fx:ConformanceLevel>", doc.FacturXConformance, "</fx:ConformanceLevel>");
  x.Line("</rdf:Description>");
}

// The PDF/A extension schema that declares the Factur-X properties.
void AddFacturXExtensionSchema(XmpPacket& x) {
  x.Line("<rdf:Description rdf:about=\"\" "
         "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
         "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
         "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">");
  x.Line("<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">");
  x.Line("<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>");
  x.Line("<pdfaSchema:namespaceURI>", kFxNamespace, "</pdfaSchema:namespaceURI>");
  x.Line("<pdfaSchema:prefix>fx</pdfaSchema:prefix>");
  x.Line("<pdfaSchema:property><rdf:Seq>");
  static constexpr std::string_view kProperties[4][2] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"},
  };
  for (const auto& [name, description] : kProperties)
    x.Line(fmt::format("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>{}"
                       "</pdfaProperty:name><pdfaProperty:valueType>Text"
                       "</pdfaProperty:valueType><pdfaProperty:category>external"
                       "</pdfaProperty:category><pdfaProperty:description>{}"
                       "</pdfaProperty:description></rdf:li>",
                       name, description));
  x.Line("</rdf:Seq></pdfaSchema:property>");
  x.Line("</rdf:li></rdf:Bag></pdfaExtension:schemas>");
  x.Line("</rdf:Description>");
}

} // namespace

PdfDates MakeDates(std::int64_t unixSeconds, int utcOffsetMinutes) {
  const std::int64_t local = unixSeconds + std::int64_t{utcOffsetMinutes} * 60;
  std::int64_t days = local / 86400, secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const auto [year, month, day] = CivilDayFromUnixDays(days);
  const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60),
            second = static_cast<int>(secs % 60);
  const char sign = utcOffsetMinutes < 0 ? '-' : '+';
  const int offH = std::abs(utcOffsetMinutes) / 60, offM = std::abs(utcOffsetMinutes) % 60;
  PdfDates d;
  d.Pdf = fmt::format("D:{:04d}{:02d}{:02d}{:02d}{:02d}{:02d}{}{:02d}'{:02d}'", year, month, day,
                      hour, minute, second, sign, offH, offM);
  d.Xmp = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{:02d}:{:02d}", year, month, day,
                      hour, minute, second, sign, offH, offM);
  return d;
}

PdfDates MakeDatesNow() {
  if (const char* env = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view text(env);
    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && seconds >= 0)
      return MakeDates(seconds, 0);
  }
  const std::time_t now = std::time(nullptr);
  return MakeDates(static_cast<std::int64_t>(now), LocalUtcOffsetMinutes(now));
}

std::string BuildXmp(const TPdfDocument& doc, std::string_view xmpDate) {
  XmpPacket x;
  x.text.reserve(4096);
  x.Line("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
  x.Line("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">");
  x.Line("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
  AddDocumentProperties(x, doc, xmpDate);
  if (doc.FacturX) {
    AddFacturXProperties(x, doc);
    AddFacturXExtensionSchema(x);
  }
  x.Line("</rdf:RDF>");
  x.Line("</x:xmpmeta>");
  x.Line(std::string(200, ' '));
  x.text += "<?xpacket end=\"w\"?>";
  return std::move(x.text);
}

namespace {

// The font file a font embeds: the whole file or its subset, with the compressed stream.
struct EmbeddedFont {
  std::size_t fileSize = 0;                 // /Length1
  std::string name;                         // /BaseFont and /FontName, without the slash
  std::shared_ptr<const FontSubset> subset; // null when the whole file is embedded
  std::shared_ptr<const Bytes> stream;      // the compressed file
  std::string widths;                       // the /W array
  std::string toUnicode;                    // the ToUnicode CMap
  Bytes toUnicodeStream;                    // the same compressed
};

// The /W array of the glyphs drawn: runs of consecutive glyph numbers, "first [w1 w2 ...]".
std::string WidthsArray(const TPdfFont& f) {
  std::string w = "[";
  int previous = -2;
  f.ForEachUsed([&](std::uint16_t glyph, char32_t) {
    if (glyph != previous + 1)
      fmt::format_to(std::back_inserter(w), "{}{} [", previous < 0 ? "" : "] ", glyph);
    else
      w += ' ';
    fmt::format_to(std::back_inserter(w), "{}", f.Face().Font.Width(glyph));
    previous = glyph;
  });
  w += previous < 0 ? "]" : "]]";
  return w;
}

// UTF-16BE of a character as hexadecimal digits, a surrogate pair above U+FFFF.
std::string Utf16Hex(char32_t c) {
  if (c < 0x10000)
    return fmt::format("{:04X}", static_cast<unsigned>(c));
  c -= 0x10000;
  return fmt::format("{:04X}{:04X}", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
}

// The ToUnicode CMap: each glyph drawn gives back its character (ISO 32000-1, 9.10.3).
std::string ToUnicodeCMap(const TPdfFont& f) {
  std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // At most 100 entries per block.
  std::vector<std::pair<std::uint16_t, char32_t>> used;
  f.ForEachUsed([&](std::uint16_t glyph, char32_t text) { used.emplace_back(glyph, text); });
  for (std::size_t first = 0; first < used.size(); first += 100) {
    const std::size_t last = std::min(used.size(), first + 100);
    fmt::format_to(std::back_inserter(cmap), "{} beginbfchar\n", last - first);
    for (std::size_t i = first; i < last; ++i)
      fmt::format_to(std::back_inserter(cmap), "<{:04X}> <{}>\n", used[i].first,
                     Utf16Hex(used[i].second));
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

// The glyphs a font's subset keeps: those drawn, and for the document's own fonts those of
// Western European text, so that most documents share one subset.
std::vector<std::uint16_t> SubsetGlyphs(const TPdfFont& f) {
  std::vector<std::uint16_t> glyphs;
  if (!f.IsFallback())
    glyphs = WesternGlyphs(f.Face());
  f.ForEachUsed([&](std::uint16_t glyph, char32_t) { glyphs.push_back(glyph); });
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  return glyphs;
}

} // namespace

// Writes one document as a PDF/A-3b file: numbers the objects, compresses the streams, then
// writes the objects in number order and the cross-reference table.
class PdfFileWriter {
public:
  PdfFileWriter(const TPdfDocument& doc, TPdfDocument::Impl& d, PdfDates dates)
      : FDoc(doc), FImplOf(d), FDates(std::move(dates)) {
    for (const auto* list : {&FImplOf.FFonts, &FImplOf.FFallbackFonts})
      for (const auto& f : *list)
        FFontList.push_back(f.get());
  }

  Bytes Write(const std::string& fileName, const Bytes& icc);

private:
  void NumberObjects();
  std::size_t ExpectedSize() const;
  void CompressStreams(const Bytes& icc);
  void WriteCatalog();
  void WritePageTree();
  void WriteInfo();
  void WriteMetadataAndOutputIntent();
  void WriteFont(const TPdfFont& f, const EmbeddedFont& embedded);
  void WriteAttachment(const TPdfAttachment& a, bool storedAsIs, const Bytes& compressedData);
  std::string PageResources() const;
  void WritePages();

  const TPdfDocument& FDoc;
  TPdfDocument::Impl& FImplOf;
  const PdfDates FDates;
  std::vector<TPdfFont*> FFontList; // the document's own fonts, then the fallback faces
  int FFirstPage = 0;   // object number of the first page; its content stream follows it
  int FObjectCount = 0; // highest object number + 1
  std::shared_ptr<const Bytes> FIccStream;
  std::vector<EmbeddedFont> FEmbeddedFonts; // per font, in list order
  std::vector<Bytes> FOwnStreams;           // compressed embedded files, then page contents
  std::vector<bool> FStoredAsIs; // per embedded file: compressed already, written unfiltered
  PdfFileBuilder FBuilder;
};

Bytes PdfFileWriter::Write(const std::string& fileName, const Bytes& icc) {
  NumberObjects();
  const std::string id = FileId(fileName, FDates.Pdf, FDoc.Title);
  CompressStreams(icc);
  FBuilder.Reserve(ExpectedSize());
  FBuilder.WriteStr("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  WriteCatalog();
  WritePageTree();
  WriteInfo();
  WriteMetadataAndOutputIntent();
  for (std::size_t i = 0; i < FFontList.size(); ++i)
    WriteFont(*FFontList[i], FEmbeddedFonts[i]);
  for (std::size_t i = 0; i < FImplOf.FAttachments.size(); ++i)
    WriteAttachment(FImplOf.FAttachments[i], FStoredAsIs[i], FOwnStreams[i]);
  WritePages();
  FBuilder.WriteXrefAndTrailer(FObjectCount, id);
  return std::move(FBuilder.FOut);
}

void PdfFileWriter::NumberObjects() {
  int next = 7;
  for (TPdfFont* f : FFontList) {
    f->FObjFont = next;
    next += 5;
  }
  for (TPdfAttachment& a : FImplOf.FAttachments) {
    a.ObjStream = next;
    a.ObjSpec = next + 1;
    next += 2;
  }
  FFirstPage = next;
  next += 2 * static_cast<int>(FImplOf.FPages.size());
  FObjectCount = next;
}

void PdfFileWriter::CompressStreams(const Bytes& icc) {
  std::vector<DeflateJob> jobs;
  // The large streams that do not depend on this document come from the shared cache; only
  // the first document of a process (or of a font) compresses them.
  auto shared = [&](std::span<const std::uint8_t> data, std::size_t hash,
                    std::shared_ptr<const Bytes>& stream) {
    stream = FindDeflateShared(data, hash);
    if (!stream)
      jobs.push_back({data.size(), [data, hash, &stream] { stream = DeflateShared(data, hash); }});
  };
  shared(icc, ContentHash(icc), FIccStream);
  FEmbeddedFonts.resize(FFontList.size());
  for (std::size_t i = 0; i < FFontList.size(); ++i) {
    const TPdfFont& f = *FFontList[i];
    EmbeddedFont& font = FEmbeddedFonts[i];
    font.widths = WidthsArray(f);
    font.toUnicode = ToUnicodeCMap(f);
    if (FDoc.SubsetFonts)
      font.subset = GlyphSubset(f.Face(), SubsetGlyphs(f));
    if (font.subset) {
      font.fileSize = font.subset->Data.size();
      font.name = font.subset->Tag + "+" + PdfName(f.BaseFont());
      shared(font.subset->Data, font.subset->Hash, font.stream);
    } else {
      font.fileSize = f.Data().size();
      font.name = PdfName(f.BaseFont());
      shared(f.Data(), f.DataHash(), font.stream);
    }
  }
  // The document's own streams: embedded files that are not compressed already, then page
  // contents.
  FOwnStreams.resize(FImplOf.FAttachments.size() + FImplOf.FPages.size());
  auto own = [&](std::span<const std::uint8_t> data, Bytes& stream) {
    jobs.push_back({data.size(), [data, &stream] { stream = Deflate(data); }});
  };
  for (std::size_t i = 0; i < FImplOf.FAttachments.size(); ++i) {
    const TPdfAttachment& a = FImplOf.FAttachments[i];
    FStoredAsIs.push_back(IsCompressedFormat(a.Data));
    if (!FStoredAsIs.back())
      own(a.Data, FOwnStreams[i]);
  }
  for (std::size_t i = 0; i < FImplOf.FPages.size(); ++i)
    own(AsBytes(FImplOf.FPages[i]), FOwnStreams[FImplOf.FAttachments.size() + i]);
  for (EmbeddedFont& font : FEmbeddedFonts)
    own(AsBytes(font.toUnicode), font.toUnicodeStream);
  RunDeflateJobs(jobs);
}

// The size of the file, rather a little more than less, so that it is built in one buffer
// that neither grows nor keeps room it does not use: each stream counts as it is written,
// compressed or not, each text as it is escaped, and each object's own syntax with a margin.
std::size_t PdfFileWriter::ExpectedSize() const {
  std::size_t expected = 8 * 1024 + FIccStream->size() + 20 * FObjectCount;
  for (const std::string* text :
       {&FDoc.Title, &FDoc.Author, &FDoc.Subject, &FDoc.Keywords, &FDoc.Creator, &FDoc.Producer})
    expected += HexText(*text).size() + XmpEscape(*text).size();
  expected +=
      FDoc.FacturXFileName.size() + FDoc.FacturXConformance.size() + FDoc.FacturXDocType.size();
  for (const EmbeddedFont& font : FEmbeddedFonts)
    expected += font.stream->size() + font.toUnicodeStream.size() + font.widths.size() +
                3 * font.name.size() + 2048;
  for (std::size_t i = 0; i < FImplOf.FAttachments.size(); ++i) {
    const TPdfAttachment& a = FImplOf.FAttachments[i];
    // The name appears as the name tree's key, in /F as a literal and in /UF as a hexadecimal
    // string.
    expected += (FStoredAsIs[i] ? a.Data.size() : FOwnStreams[i].size()) + 384 +
                NameTreeKeyString(a.FileName).size() + AsciiLiteral(a.FileName).size() +
                HexText(a.FileName).size() + HexText(a.Description).size() +
                PdfName(a.MimeType).size() + PdfName(a.Relationship).size();
  }
  const std::size_t pageObjects = 256 + PageResources().size();
  for (std::size_t i = FImplOf.FAttachments.size(); i < FOwnStreams.size(); ++i)
    expected += FOwnStreams[i].size() + pageObjects;
  return expected;
}

void PdfFileWriter::WriteCatalog() {
  FBuilder.BeginObj(1);
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [6 0 R] "
                        "/Lang (de-DE) /ViewerPreferences << /DisplayDocTitle true >>";
  if (!FImplOf.FAttachments.empty())
    catalog += EmbeddedFilesEntries(FImplOf.FAttachments);
  FBuilder.WriteStr(catalog + " >>\nendobj\n");
}

void PdfFileWriter::WritePageTree() {
  FBuilder.BeginObj(2);
  std::string kids;
  for (std::size_t i = 0; i < FImplOf.FPages.size(); ++i)
    kids += fmt::format("{}{} 0 R", i ? " " : "", FFirstPage + 2 * static_cast<int>(i));
  FBuilder.WriteStr(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>\nendobj\n", kids,
                                FImplOf.FPages.size()));
}

void PdfFileWriter::WriteInfo() {
  FBuilder.BeginObj(3);
  FBuilder.WriteStr(
      "<< /Title " + HexText(MetadataText(FDoc.Title)) + " /Author " +
      HexText(MetadataText(FDoc.Author)) + " /Subject " + HexText(MetadataText(FDoc.Subject)) +
      " /Keywords " + HexText(MetadataText(FDoc.Keywords)) + " /Creator " +
      HexText(MetadataText(FDoc.Creator)) + " /Producer " + HexText(MetadataText(FDoc.Producer)) +
      " /CreationDate " + AsciiLiteral(FDates.Pdf) + " /ModDate " + AsciiLiteral(FDates.Pdf) +
      " >>\nendobj\n");
}

void PdfFileWriter::WriteMetadataAndOutputIntent() {
  FBuilder.WriteStream(4, "/Type /Metadata /Subtype /XML", AsBytes(BuildXmp(FDoc, FDates.Xmp)),
                       false);
  FBuilder.WriteStreamPayload(5, "/N 3", true, *FIccStream);
  FBuilder.BeginObj(6);
  FBuilder.WriteStr("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
                    "(sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1) /DestOutputProfile 5 0 R >>\n"
                    "endobj\n");
}

// The Type0 font, its CIDFont, the descriptor, the embedded font file and the ToUnicode map.
void PdfFileWriter::WriteFont(const TPdfFont& f, const EmbeddedFont& embedded) {
  const int n = f.ObjFont();
  const std::string& name = embedded.name;
  FBuilder.BeginObj(n);
  FBuilder.WriteStr(
      fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H "
                  "/DescendantFonts [{} 0 R] /ToUnicode {} 0 R >>\nendobj\n",
                  name, n + 1, n + 4));
  FBuilder.BeginObj(n + 1);
  FBuilder.WriteStr(
      fmt::format("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{} /CIDSystemInfo "
                  "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/FontDescriptor {} 0 R /W {} /CIDToGIDMap /Identity >>\nendobj\n",
                  name, n + 2, embedded.widths));
  // Symbolic: the glyphs are reached by number, not through a standard character set.
  FBuilder.BeginObj(n + 2);
  FBuilder.WriteStr(
      fmt::format("<< /Type /FontDescriptor /FontName /{} /Flags 4 /FontBBox [{} {} {} {}] "
                  "/ItalicAngle {} /Ascent {} /Descent {} /CapHeight {} /StemV 80 "
                  "/FontFile2 {} 0 R >>\nendobj\n",
                  name, f.BBox()[0], f.BBox()[1], f.BBox()[2], f.BBox()[3], FmtNum(f.ItalicAngle()),
                  f.Ascent(), f.Descent(), f.CapHeight(), n + 3));
  FBuilder.WriteStreamPayload(n + 3, fmt::format("/Length1 {}", embedded.fileSize), true,
                              *embedded.stream);
  FBuilder.WriteStreamPayload(n + 4, "", true, embedded.toUnicodeStream);
}

// The embedded file stream and its file specification. /Size is the size of the file itself,
// whether the stream is compressed or not.
void PdfFileWriter::WriteAttachment(const TPdfAttachment& a, bool storedAsIs,
                                    const Bytes& compressedData) {
  FBuilder.WriteStreamPayload(
      a.ObjStream,
      fmt::format("/Type /EmbeddedFile /Subtype /{} /Params << /ModDate {} /Size {} >>",
                  PdfName(a.MimeType), AsciiLiteral(FDates.Pdf), a.Data.size()),
      !storedAsIs, storedAsIs ? std::span<const std::uint8_t>(a.Data) : compressedData);
  FBuilder.BeginObj(a.ObjSpec);
  FBuilder.WriteStr("<< /Type /Filespec /F " + AsciiLiteral(a.FileName) + " /UF " +
                    HexText(a.FileName) + " /Desc " + HexText(a.Description) +
                    " /AFRelationship /" + PdfName(a.Relationship) +
                    fmt::format(" /EF << /F {0} 0 R /UF {0} 0 R >> >>\nendobj\n", a.ObjStream));
}

// The resources every page shares: all fonts of the document. The procedure sets, which PDF
// readers ignore, name the image sets as they always have, so that files stay the same.
std::string PdfFileWriter::PageResources() const {
  std::string resources = "/ProcSet [/PDF /Text /ImageC /ImageB] /Font <<";
  for (const TPdfFont* f : FFontList)
    resources += fmt::format(" /{} {} 0 R", f->ResName(), f->ObjFont());
  resources += " >>";
  return resources;
}

void PdfFileWriter::WritePages() {
  const std::string resources = PageResources();
  const std::string mediaBox = FmtNum(FImplOf.FPageWidth) + " " + FmtNum(FImplOf.FPageHeight);
  const std::size_t firstContent = FImplOf.FAttachments.size();
  for (std::size_t i = 0; i < FImplOf.FPages.size(); ++i) {
    const int m = FFirstPage + 2 * static_cast<int>(i);
    FBuilder.BeginObj(m);
    FBuilder.WriteStr(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {}] /Resources << {} >> "
                    "/Contents {} 0 R >>\nendobj\n",
                    mediaBox, resources, m + 1));
    FBuilder.WriteStreamPayload(m + 1, "", true, FOwnStreams[firstContent + i]);
  }
}

Bytes TPdfDocument::SaveToBytes(const std::string& fileName) {
  if (FImpl->FPages.empty())
    NewPage();
  // The sRGB profile the program carries, unless the document was given a profile file.
  Bytes icc;
  if (FImpl->FIccFile.empty()) {
    const std::span<const std::uint8_t> own = SrgbIccProfile();
    icc.assign(own.begin(), own.end());
  } else {
    if (!FileExists(FImpl->FIccFile))
      throw Error("ICC-Profil nicht gefunden: " + FImpl->FIccFile);
    icc = ReadFileBytes(FImpl->FIccFile);
  }
  const PdfDates dates = MakeDatesNow();
  FImpl->FSavedDate = dates.Pdf;
  return PdfFileWriter(*this, *FImpl, dates).Write(fileName, icc);
}

TPdfIdSource TPdfDocument::IdSource() const {
  return TPdfIdSource{FImpl->FSavedDate, Title};
}

void SetPdfFileName(Bytes& pdf, const TPdfIdSource& source, const std::string& fileName) {
  // The trailer at the end: ... /ID [<32 hex> <32 hex>] ...
  constexpr std::string_view kIdStart = "/ID [<";
  const std::string_view text(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  const std::size_t at = text.rfind(kIdStart);
  const std::string id = FileId(fileName, source.Date, source.Title);
  if (at == std::string_view::npos || at + kIdStart.size() + 2 * id.size() + 3 > text.size())
    throw Error("Die PDF-Daten haben keine Dateikennung.");
  const std::size_t first = at + kIdStart.size(), second = first + id.size() + 3; // "> <"
  std::copy(id.begin(), id.end(), pdf.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(id.begin(), id.end(), pdf.begin() + static_cast<std::ptrdiff_t>(second));
}

} // namespace fakturon
