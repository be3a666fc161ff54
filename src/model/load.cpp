/*
 * Turns the bytes of an invoice file into a TXInvoice: PDF input is rejected, the text is
 * transcoded to UTF-8 when needed, checked for well-formedness, parsed into a pugixml DOM and
 * handed by its root element's local name to the UBL or the CII reader. Every failure except a
 * lack of memory becomes an Error with a German message. The raw bytes stay unchanged in the
 * invoice, and an invoice is only returned when the reader found an invoice number.
 */
#include "model/load.h"

#include <new>
#include <optional>

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "model/cii_reader.h"
#include "model/ubl_reader.h"
#include "model/xml_access.h"
#include "model/xml_check.h"

namespace fakturon {
namespace {

// pugixml's own verdict, for what libxml2 has already accepted: only a lack of memory is to be
// expected here.
std::string PugiStatusText(pugi::xml_parse_status status) {
  // A status without its own text is reported by its number.
  switch (status) {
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
  default:
    return fmt::format("Fehler Nr. {} beim Aufbau des Dokuments", static_cast<int>(status));
  }
}

} // namespace

TXInvoice LoadInvoiceFromBytes(Bytes bytes, const std::string& sourceFile) {
  TXInvoice inv;
  inv.SourceFile = sourceFile;
  inv.RawXml = std::move(bytes);
  // The view points into inv.RawXml, so the bytes are moved into the invoice before the view is
  // taken, and it lives only as long as inv keeps them.
  const std::string_view raw(reinterpret_cast<const char*>(inv.RawXml.data()), inv.RawXml.size());

  // On input shorter than four bytes substr yields fewer characters and the test simply fails.
  if (raw.substr(0, 4) == "%PDF")
    throw Error("Die Datei ist keine gültige XML-Datei: es ist eine PDF-Datei.");
  // One text in UTF-8 for the check and the DOM: the file itself, or its transcoding.
  std::optional<std::string> transcoded = TranscodeXmlToUtf8(raw);
  // text may point into transcoded, which lives until the end of this function and so outlasts the
  // parse.
  const std::string_view text = transcoded ? std::string_view(*transcoded) : raw;
  CheckWellFormedXml(text);

  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps a whitespace-only text node when it is an element's only child.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  // A lack of memory is rethrown as std::bad_alloc so that it is not reported as a broken file.
  if (result.status == pugi::status_out_of_memory)
    throw std::bad_alloc();
  if (result.status == pugi::status_no_document_element)
    throw Error("Die XML-Datei ist leer.");
  if (!result)
    throw Error(fmt::format("Die Datei ist keine gültige XML-Datei: {} ({}).",
                            PugiStatusText(result.status),
                            XmlPosition(text, static_cast<std::size_t>(result.offset))));

  const xml::Node root = doc.document_element();
  if (!root)
    throw Error("Die XML-Datei ist leer.");
  const std::string_view name = xml::LocalName(root);
  // The local name is compared, so any namespace prefix on the root is ignored.
  if (name == "Invoice" || name == "CreditNote")
    xml::ReadUblInvoice(root, inv);
  else if (name == "CrossIndustryInvoice")
    xml::ReadCiiInvoice(root, inv);
  else
    throw Error(fmt::format("Keine X-Rechnung: Wurzelelement \"{}\" (erwartet Invoice, "
                            "CreditNote oder CrossIndustryInvoice).",
                            name));

  // Checked after either reader has run, so the rule holds for both syntaxes.
  if (inv.Number.empty())
    throw Error("Die Rechnung enthält keine Rechnungsnummer (BT-1).");
  return inv;
}

TXInvoice LoadInvoice(const std::string& fileName) {
  return LoadInvoiceFromBytes(ReadFileBytes(fileName), fileName);
}

} // namespace fakturon
