#include "model/load.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/text.h"
#include "model/cii_reader.h"
#include "model/ubl_reader.h"
#include "model/xml_access.h"
#include "model/xml_check.h"

namespace fakturon {
namespace {

const char* StatusText(pugi::xml_parse_status status) {
  switch (status) {
  case pugi::status_file_not_found:
    return "Datei nicht gefunden";
  case pugi::status_io_error:
    return "Lesefehler";
  case pugi::status_out_of_memory:
    return "nicht genügend Arbeitsspeicher";
  case pugi::status_unrecognized_tag:
    return "unbekanntes Tag";
  case pugi::status_bad_pi:
    return "fehlerhafte Verarbeitungsanweisung oder XML-Deklaration";
  case pugi::status_bad_comment:
    return "fehlerhafter Kommentar";
  case pugi::status_bad_cdata:
    return "fehlerhafter CDATA-Abschnitt";
  case pugi::status_bad_doctype:
    return "fehlerhafte Dokumenttyp-Deklaration";
  case pugi::status_bad_pcdata:
    return "fehlerhafter Textinhalt";
  case pugi::status_bad_start_element:
    return "fehlerhaftes Start-Tag";
  case pugi::status_bad_attribute:
    return "fehlerhaftes Attribut";
  case pugi::status_bad_end_element:
    return "fehlerhaftes End-Tag";
  case pugi::status_end_element_mismatch:
    return "End-Tag passt nicht zum Start-Tag oder Element nicht geschlossen";
  case pugi::status_append_invalid_root:
    return "ungültiges Wurzelelement";
  case pugi::status_no_document_element:
    return "kein Wurzelelement";
  default:
    return "unbekannter Fehler";
  }
}

std::string Where(const Bytes& bytes, std::size_t offset) {
  return XmlPosition(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     offset);
}

// pugixml takes UTF-8 bytes as they are; an XML file in UTF-8 (the default without a byte
// order mark or another declared encoding) must be valid UTF-8 and free of NUL characters.
bool IsUtf8Document(const Bytes& b) {
  if (b.size() >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE)))
    return false;
  for (std::size_t i = 0; i < std::min<std::size_t>(4, b.size()); ++i)
    if (b[i] == 0)
      return false; // UTF-16 or UTF-32 without byte order mark
  const std::size_t n = std::min<std::size_t>(b.size(), 200);
  const std::string head = AsciiLower(std::string(b.begin(), b.begin() + n));
  if (head.rfind("<?xml", 0) == 0 || head.rfind("\xef\xbb\xbf<?xml", 0) == 0) {
    const std::size_t end = head.find("?>");
    const std::string decl = head.substr(0, end);
    if (decl.find("latin1") != std::string::npos || decl.find("iso-8859-1") != std::string::npos)
      return false;
  }
  return true;
}

void CheckUtf8(const Bytes& b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  const std::size_t nul = text.find('\0');
  const std::size_t bad = FindInvalidUtf8(text);
  if (nul == std::string_view::npos && bad == std::string_view::npos)
    return;
  if (bad < nul)
    throw Error("Die Datei ist keine gültige XML-Datei: ungültige UTF-8-Zeichenfolge (" +
                Where(b, bad) + ").");
  throw Error("Die Datei ist keine gültige XML-Datei: unzulässiges Nullzeichen (" + Where(b, nul) +
              ").");
}

// The document as ASCII-compatible text for the structure check: UTF-16 is decoded, every
// other encoding is checked as it stands (UTF-8 or a single-byte code page).
std::string_view CheckableText(const Bytes& b, std::string& decoded) {
  const std::string_view raw(reinterpret_cast<const char*>(b.data()), b.size());
  const bool bigEndian = (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) ||
                         (b.size() >= 2 && b[0] == 0 && b[1] == '<');
  const bool littleEndian = (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) ||
                            (b.size() >= 4 && b[0] == '<' && b[1] == 0 && b[2] != 0);
  if (!bigEndian && !littleEndian)
    return raw;
  std::u16string units;
  units.reserve(b.size() / 2);
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    units.push_back(
        static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : b[i] | (b[i + 1] << 8)));
  decoded = Utf16ToUtf8(units);
  return decoded;
}

} // namespace

TXInvoice LoadInvoiceFromBytes(Bytes bytes, const std::string& sourceFile) {
  TXInvoice inv;
  inv.SourceFile = sourceFile;
  inv.RawXml = std::move(bytes);
  const Bytes& raw = inv.RawXml;

  if (raw.size() >= 4 && std::memcmp(raw.data(), "%PDF", 4) == 0)
    throw Error("Die Datei ist keine gültige XML-Datei: es ist eine PDF-Datei.");
  if (IsUtf8Document(raw))
    CheckUtf8(raw);
  std::string decoded;
  CheckXmlStructure(CheckableText(raw, decoded));
  pugi::xml_document doc;
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result =
      doc.load_buffer(raw.data(), raw.size(), options, pugi::encoding_auto);
  if (result.status == pugi::status_no_document_element)
    throw Error("Die XML-Datei ist leer.");
  if (!result)
    throw Error(fmt::format("Die Datei ist keine gültige XML-Datei: {} ({}).",
                            StatusText(result.status),
                            Where(raw, static_cast<std::size_t>(result.offset))));

  const xml::Node root = doc.document_element();
  if (!root)
    throw Error("Die XML-Datei ist leer.");
  const std::string_view name = xml::LocalName(root);
  if (name == "Invoice" || name == "CreditNote")
    xml::ReadUblInvoice(root, inv);
  else if (name == "CrossIndustryInvoice")
    xml::ReadCiiInvoice(root, inv);
  else
    throw Error(fmt::format("Keine X-Rechnung: Wurzelelement \"{}\" (erwartet Invoice, "
                            "CreditNote oder CrossIndustryInvoice).",
                            name));

  if (inv.Number.empty())
    throw Error("Die Rechnung enthält keine Rechnungsnummer (BT-1).");
  return inv;
}

TXInvoice LoadInvoice(const std::string& fileName) {
  return LoadInvoiceFromBytes(ReadFileBytes(fileName), fileName);
}

} // namespace fakturon
