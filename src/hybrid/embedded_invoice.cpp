#include "hybrid/embedded_invoice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/error.h"
#include "base/text.h"
#include "hybrid/xml_root.h"

namespace fakturon {
namespace {

constexpr const char* kNoInvoice =
    "Die PDF-Datei enthält keine E-Rechnung (keine eingebettete Rechnungs-XML).";
constexpr const char* kZugferdOne =
    "Die PDF-Datei enthält eine ZUGFeRD-1.0-Rechnung; diese Version wird nicht unterstützt (nur "
    "ZUGFeRD 2 / Factur-X).";
constexpr const char* kDamaged = "Die PDF-Datei ist beschädigt und kann nicht gelesen werden.";
constexpr const char* kPassword =
    "Die PDF-Datei ist mit einem Kennwort geschützt; ohne das Kennwort kann die eingebettete "
    "Rechnung nicht gelesen werden.";
constexpr const char* kUnsupportedEncryption =
    "Die PDF-Datei ist mit einem nicht unterstützten Verfahren verschlüsselt und kann nicht "
    "gelesen werden.";

// The start of an embedded file that tells its root element.
constexpr std::size_t kHeadBytes = 64 * 1024;
// A file name or profile from the PDF is shown to the user: longer texts are cut.
constexpr std::size_t kMaxNameBytes = 255;

// The names under which ZUGFeRD 2 and Factur-X embed the invoice.
constexpr std::string_view kInvoiceFileNames[] = {"factur-x.xml", "xrechnung.xml",
                                                  "zugferd-invoice.xml"};

// "10.000": with German digit grouping.
std::string Grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      grouped += '.';
    grouped += digits[i];
  }
  return grouped;
}

// A text from the PDF as something to show: valid UTF-8, no control characters, bounded.
std::string Displayable(std::string_view text) {
  std::string s = SanitizeUtf8(Utf8LeftBytes(text, kMaxNameBytes));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  return Trim(s);
}

// Where a stream's decoded bytes go: kept up to a limit, beyond which reading stops.
class LimitedSink : public Pipeline {
public:
  explicit LimitedSink(std::size_t limit) : Pipeline("fakturon sink", nullptr), FLimit(limit) {}
  void write(unsigned char const* data, std::size_t len) override {
    const std::size_t room = FLimit - FBytes.size();
    if (len > room) {
      FBytes.insert(FBytes.end(), data, data + room);
      FFull = true;
      // qpdf takes any exception from a pipeline as the end of the stream's data.
      throw std::length_error("limit reached");
    }
    FBytes.insert(FBytes.end(), data, data + len);
  }
  void finish() override {}
  Bytes& bytes() { return FBytes; }
  bool full() const { return FFull; }

private:
  std::size_t FLimit;
  Bytes FBytes;
  bool FFull = false;
};

enum class ReadStatus { Complete, TooLarge, Failed };

struct StreamData {
  ReadStatus Status = ReadStatus::Failed;
  Bytes Data; // complete, or the part read before the limit or the failure
};

// The stream's decoded data, at most limit bytes. Data that qpdf can only decode with a warning
// counts as failed: it may be incomplete.
StreamData ReadStream(QPDF& pdf, QPDFObjectHandle stream, std::size_t limit) {
  LimitedSink sink(limit);
  bool filtered = false;
  const std::size_t warnings = pdf.numWarnings();
  const bool ok = stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_specialized, true, false);
  StreamData result;
  result.Data = std::move(sink.bytes());
  if (sink.full())
    result.Status = ReadStatus::TooLarge;
  else if (ok && filtered && pdf.numWarnings() == warnings)
    result.Status = ReadStatus::Complete;
  return result;
}

// An embedded file the PDF lists: in the name tree of embedded files, in the catalog's
// associated files, or both.
struct Candidate {
  QPDFObjectHandle Spec;    // the file specification dictionary
  std::string Name;         // shown to the user
  std::string Relationship; // without the slash
  bool Associated = false;  // listed in the catalog's /AF
};

std::string NameOf(QPDFObjectHandle spec, const std::string& key) {
  for (const char* k : {"/UF", "/F"}) {
    QPDFObjectHandle v = spec.getKey(k);
    if (v.isString()) {
      const std::string name = Displayable(v.getUTF8Value());
      if (!name.empty())
        return name;
    }
  }
  return Displayable(key);
}

// The embedded file stream of a file specification (/EF /UF, else /EF /F), if any.
std::optional<QPDFObjectHandle> EmbeddedStream(QPDFObjectHandle spec) {
  QPDFObjectHandle ef = spec.getKey("/EF");
  if (!ef.isDictionary())
    return std::nullopt;
  for (const char* k : {"/UF", "/F"}) {
    QPDFObjectHandle s = ef.getKey(k);
    if (s.isStream())
      return s;
  }
  return std::nullopt;
}

class Collector {
public:
  void Add(QPDFObjectHandle spec, const std::string& key, bool associated) {
    if (!spec.isDictionary())
      return;
    if (spec.isIndirect()) {
      const auto [it, inserted] = FSeen.emplace(spec.getObjGen(), FList.size());
      if (!inserted) {
        FList[it->second].Associated = FList[it->second].Associated || associated;
        return;
      }
    }
    if (FList.size() >= kMaxPdfEmbeddedFiles)
      throw Error(fmt::format("Die PDF-Datei enthält zu viele eingebettete Dateien (mehr als {}).",
                              Grouped(kMaxPdfEmbeddedFiles)));
    Candidate c;
    c.Spec = spec;
    c.Name = NameOf(spec, key);
    QPDFObjectHandle rel = spec.getKey("/AFRelationship");
    if (rel.isName())
      c.Relationship = Displayable(rel.getName().substr(1));
    c.Associated = associated;
    FList.push_back(std::move(c));
  }
  std::vector<Candidate>& list() { return FList; }

private:
  std::vector<Candidate> FList;
  std::map<QPDFObjGen, std::size_t> FSeen;
};

std::vector<Candidate> CollectEmbeddedFiles(QPDF& pdf, QPDFObjectHandle root) {
  Collector files;
  QPDFObjectHandle names = root.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/EmbeddedFiles") : names;
  if (tree.isDictionary()) {
    QPDFNameTreeObjectHelper helper(tree, pdf);
    std::size_t visited = 0;
    for (auto it = helper.begin(); it != helper.end(); ++it) {
      // Entries that are no file specification still count, so the walk is bounded either way.
      if (++visited > kMaxPdfEmbeddedFiles)
        throw Error(
            fmt::format("Die PDF-Datei enthält zu viele eingebettete Dateien (mehr als {}).",
                        Grouped(kMaxPdfEmbeddedFiles)));
      files.Add(it->second, it->first, false);
    }
  }
  QPDFObjectHandle af = root.getKey("/AF");
  if (af.isArray()) {
    const int n = af.getArrayNItems();
    if (static_cast<std::size_t>(n) > kMaxPdfEmbeddedFiles)
      throw Error(fmt::format("Die PDF-Datei enthält zu viele eingebettete Dateien (mehr als {}).",
                              Grouped(kMaxPdfEmbeddedFiles)));
    for (int i = 0; i < n; ++i)
      files.Add(af.getArrayItem(i), std::string(), true);
  }
  return std::move(files.list());
}

// What the XMP metadata says about the invoice: the Factur-X conformance level and the
// invoice's file name, both empty when the metadata is missing, too large or unreadable.
struct XmpInvoiceInfo {
  std::string Profile;
  std::string FileName;
};

XmpInvoiceInfo ReadXmp(QPDF& pdf, QPDFObjectHandle root) {
  XmpInvoiceInfo info;
  QPDFObjectHandle meta = root.getKey("/Metadata");
  if (!meta.isStream())
    return info;
  StreamData data = ReadStream(pdf, meta, kMaxXmpBytes);
  if (data.Status != ReadStatus::Complete)
    return info;
  pugi::xml_document doc;
  if (!doc.load_buffer(data.Data.data(), data.Data.size(), pugi::parse_default,
                       pugi::encoding_auto))
    return info;
  // The properties may be written as elements or as attributes of rdf:Description, under any
  // prefix (fx for Factur-X, zf for ZUGFeRD); walked without recursion, however deep.
  auto take = [&](std::string_view qname, std::string_view value) {
    const std::size_t colon = qname.find(':');
    const std::string_view local =
        colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    std::string* field = local == "ConformanceLevel"   ? &info.Profile
                         : local == "DocumentFileName" ? &info.FileName
                                                       : nullptr;
    if (field != nullptr && field->empty())
      *field = Displayable(value);
  };
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.type() == pugi::node_element) {
      take(node.name(), node.child_value());
      for (pugi::xml_attribute a : node.attributes())
        take(a.name(), a.value());
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling())
      node = node.parent();
    if (node)
      node = node.next_sibling();
  }
  return info;
}

bool IsInvoiceFileName(const std::string& name, const std::string& xmpName) {
  for (std::string_view known : kInvoiceFileNames)
    if (EqualsNoCase(name, known))
      return true;
  return !xmpName.empty() && EqualsNoCase(name, xmpName);
}

// Associated as the invoice data (Data, Alternative, Source): ranked before the rest.
int Rank(const Candidate& c) {
  const bool invoiceRelation =
      c.Relationship == "Data" || c.Relationship == "Alternative" || c.Relationship == "Source";
  return c.Associated && invoiceRelation ? 0 : 1;
}

InvoiceXmlKind KindOf(QPDF& pdf, QPDFObjectHandle stream) {
  const StreamData head = ReadStream(pdf, stream, kHeadBytes);
  if (head.Status == ReadStatus::Failed)
    return InvoiceXmlKind::None;
  const std::string_view text(reinterpret_cast<const char*>(head.Data.data()), head.Data.size());
  return KindOfInvoiceXml(SniffXmlRoot(text));
}

TEmbeddedInvoice Extract(QPDF& pdf) {
  if (pdf.getXRefTable().size() > kMaxPdfObjects)
    throw Error(fmt::format("Die PDF-Datei enthält zu viele Objekte (mehr als {}).",
                            Grouped(kMaxPdfObjects)));
  QPDFObjectHandle root = pdf.getRoot();
  std::vector<Candidate> files = CollectEmbeddedFiles(pdf, root);
  const XmpInvoiceInfo xmp = ReadXmp(pdf, root);

  // The files by rank; within a rank in the order the PDF lists them.
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return Rank(files[a]) < Rank(files[b]); });

  bool zugferdOne = false;
  std::optional<std::size_t> chosen;
  // A file under an invoice name is the invoice, whatever it holds (the loading tells what is
  // wrong with it), unless it is a ZUGFeRD 1.0 invoice beside a newer one.
  for (std::size_t i : order) {
    if (!IsInvoiceFileName(files[i].Name, xmp.FileName))
      continue;
    const std::optional<QPDFObjectHandle> stream = EmbeddedStream(files[i].Spec);
    if (!stream)
      continue;
    if (KindOf(pdf, *stream) == InvoiceXmlKind::ZugferdOne) {
      zugferdOne = true;
      continue;
    }
    chosen = i;
    break;
  }
  // Else the invoice by its root element, a CII before a UBL document of the same rank.
  if (!chosen) {
    int best = 0;
    for (std::size_t i : order) {
      const std::optional<QPDFObjectHandle> stream = EmbeddedStream(files[i].Spec);
      if (!stream)
        continue;
      const InvoiceXmlKind kind = KindOf(pdf, *stream);
      zugferdOne = zugferdOne || kind == InvoiceXmlKind::ZugferdOne;
      if (kind != InvoiceXmlKind::Cii && kind != InvoiceXmlKind::Ubl)
        continue;
      const int score = (2 - Rank(files[i])) * 2 + (kind == InvoiceXmlKind::Cii ? 1 : 0);
      if (!chosen || score > best) {
        chosen = i;
        best = score;
      }
    }
  }
  if (!chosen)
    throw Error(zugferdOne ? kZugferdOne : kNoInvoice);

  const Candidate& c = files[*chosen];
  StreamData data = ReadStream(pdf, *EmbeddedStream(c.Spec), kMaxEmbeddedXmlBytes);
  if (data.Status == ReadStatus::TooLarge)
    throw Error(fmt::format("Die eingebettete Datei \"{}\" ist zu groß (mehr als {} MB).", c.Name,
                            kMaxEmbeddedXmlBytes >> 20));
  if (data.Status == ReadStatus::Failed)
    throw Error(fmt::format("Die eingebettete Datei \"{}\" ist beschädigt oder mit einem nicht "
                            "unterstützten Verfahren gepackt und kann nicht gelesen werden.",
                            c.Name));

  TEmbeddedInvoice invoice;
  invoice.Xml = std::move(data.Data);
  invoice.FileName = c.Name;
  invoice.Relationship = c.Relationship;
  invoice.Profile = xmp.Profile;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (i != *chosen && EmbeddedStream(files[i].Spec))
      invoice.OtherFiles.push_back(files[i].Name);
  return invoice;
}

// Whether the trailer asked for decryption, also after qpdf gave up on it.
bool Encrypted(QPDF& doc) {
  try {
    return doc.isEncrypted();
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace

TEmbeddedInvoice ReadEmbeddedInvoice(const std::uint8_t* pdf, std::size_t size) {
  QPDF doc;
  try {
    // Damage that qpdf can repair is repaired quietly; what cannot be read throws.
    doc.setSuppressWarnings(true);
    doc.setAttemptRecovery(true);
    doc.processMemoryFile("PDF", reinterpret_cast<const char*>(pdf), size, nullptr);
    return Extract(doc);
  } catch (const Error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password)
      throw Error(kPassword);
    if (e.getErrorCode() == qpdf_e_unsupported && Encrypted(doc))
      throw Error(kUnsupportedEncryption);
    throw Error(kDamaged);
  } catch (const std::exception&) {
    throw Error(kDamaged);
  }
}

} // namespace fakturon
