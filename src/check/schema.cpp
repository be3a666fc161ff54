#include "check/schema.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

#include <fmt/format.h>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlschemastypes.h>

#include "base/text.h"
#include "check/schema_files.h"
#include "model/xml_check.h"

namespace fakturon::check {
namespace {

// The schemas are read through this URI scheme only: relative imports and includes resolve
// inside it, so nothing is ever read from the disk or the network.
constexpr std::string_view kScheme = "fakturon-schema:/";

// An embedded file being read by libxml2; a name that is not embedded gives a reader that
// fails, so that libxml2 never falls back to a file of that name.
struct EmbeddedReader {
  std::span<const std::uint8_t> Data;
  std::size_t Pos = 0;
};

int MatchEmbedded(const char* uri) {
  return uri != nullptr && std::strncmp(uri, kScheme.data(), kScheme.size()) == 0;
}

void* OpenEmbedded(const char* uri) {
  // No exception may leave a callback of the C library: without memory the read fails.
  return new (std::nothrow)
      EmbeddedReader{EmbeddedSchemaFile(std::string_view(uri).substr(kScheme.size()))};
}

int ReadEmbedded(void* context, char* buffer, int len) {
  auto* r = static_cast<EmbeddedReader*>(context);
  if (r->Data.empty())
    return -1;
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(len), r->Data.size() - r->Pos);
  std::memcpy(buffer, r->Data.data() + r->Pos, n);
  r->Pos += n;
  return static_cast<int>(n);
}

int CloseEmbedded(void* context) {
  delete static_cast<EmbeddedReader*>(context);
  return 0;
}

#if LIBXML_VERSION >= 21200
using ErrorPtr = const xmlError*;
#else
using ErrorPtr = xmlErrorPtr;
#endif

std::string TrimmedMessage(ErrorPtr e) {
  std::string m = e->message != nullptr ? e->message : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
    m.pop_back();
  return m;
}

// One compiled schema, built on first use.
struct CompiledSchema {
  std::mutex Mutex;
  std::atomic<bool> Done = false;
  xmlSchemaPtr Schema = nullptr;
  std::string Failure; // German, when it could not be compiled
};

// libxml2 does not survive every failed allocation (it crashes in the middle of compiling a
// content model or of building a tree). Its work is started only when this much address space
// is free, so that a process short of memory reports the file instead of ending: the UBL
// schemas take about 20 MB while being compiled, a document tree a few times its text.
constexpr std::size_t kCompileHeadroom = std::size_t{32} << 20;

std::size_t TreeHeadroom(std::size_t textSize) {
  return (std::size_t{8} << 20) + 16 * textSize;
}

bool AddressSpaceFree(std::size_t bytes) {
  void* probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED)
    return false;
  munmap(probe, bytes);
  return true;
}

void CollectCompileError(void* data, ErrorPtr e) {
  auto* text = static_cast<std::string*>(data);
  if (text->empty() && e->level >= XML_ERR_ERROR)
    *text = TrimmedMessage(e);
}

std::once_flag gLibraryReady;

void PrepareLibrary() {
  std::call_once(gLibraryReady, [] {
    xmlInitParser();
    // No XML catalog is consulted: every schema file is embedded. libxml2 would otherwise read
    // the system's catalog on the first import, and two threads that compile schemas at the
    // same time would set its lock up twice and wait on it forever.
    xmlCatalogSetDefaults(XML_CATA_ALLOW_NONE);
    // The built-in types are set up on first use without a lock: two schemas compiled at once
    // would each create them, one set lost and the schemas holding types of different sets.
    xmlSchemaInitTypes();
    xmlRegisterInputCallbacks(MatchEmbedded, OpenEmbedded, ReadEmbedded, CloseEmbedded);
  });
}

// The compiled schema of `kind`, or nullptr and the German reason.
std::pair<xmlSchemaPtr, std::string> SchemaFor(DocumentKind kind) {
  static CompiledSchema ublInvoice, ublCreditNote, cii;
  CompiledSchema& s = kind == DocumentKind::UblInvoice      ? ublInvoice
                      : kind == DocumentKind::UblCreditNote ? ublCreditNote
                                                            : cii;
  const char* file = kind == DocumentKind::UblInvoice ? "ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"
                     : kind == DocumentKind::UblCreditNote
                         ? "ubl-2.1/maindoc/UBL-CreditNote-2.1.xsd"
                         : "cii-d16b/CrossIndustryInvoice_100pD16B.xsd";
  if (s.Done.load(std::memory_order_acquire))
    return {s.Schema, s.Failure};
  std::lock_guard lock(s.Mutex);
  if (s.Done.load(std::memory_order_relaxed))
    return {s.Schema, s.Failure};
  if (!AddressSpaceFree(kCompileHeadroom)) // not remembered: a later file tries again
    return {nullptr,
            fmt::format("Nicht genügend Arbeitsspeicher, um das XML-Schema {} zu laden.", file)};
  PrepareLibrary();
  const std::string uri = std::string(kScheme) + file;
  std::string error;
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(uri.c_str());
  if (parser != nullptr) {
    xmlSchemaSetParserStructuredErrors(parser, CollectCompileError, &error);
    s.Schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  s.Failure = s.Schema != nullptr ? std::string()
                                  : fmt::format("Das XML-Schema {} konnte nicht geladen werden{}",
                                                file, error.empty() ? "." : ": " + error);
  s.Done.store(true, std::memory_order_release);
  return {s.Schema, s.Failure};
}

// The namespaces of the two syntaxes and their usual prefixes.
struct Namespace {
  std::string_view Uri;
  std::string_view Prefix;
};
constexpr Namespace kNamespaces[] = {
    {"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", "ubl"},
    {"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2", "cn"},
    {"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2", "cac"},
    {"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2", "cbc"},
    {"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2", "ext"},
    {"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100", "rsm"},
    {"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100", "ram"},
    {"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100", "udt"},
    {"urn:un:unece:uncefact:data:standard:QualifiedDataType:100", "qdt"},
};

std::string_view PrefixOf(std::string_view uri) {
  for (const Namespace& n : kNamespaces)
    if (n.Uri == uri)
      return n.Prefix;
  return {};
}

// "prefix:Name" of an element, the usual prefix of its namespace; its own prefix otherwise.
std::string QualifiedName(const xmlNode* node) {
  const char* local = reinterpret_cast<const char*>(node->name);
  if (node->ns != nullptr && node->ns->href != nullptr) {
    if (const std::string_view p = PrefixOf(reinterpret_cast<const char*>(node->ns->href));
        !p.empty())
      return fmt::format("{}:{}", p, local);
    if (node->ns->prefix != nullptr)
      return fmt::format("{}:{}", reinterpret_cast<const char*>(node->ns->prefix), local);
  }
  return local;
}

bool SameName(const xmlNode* a, const xmlNode* b) {
  if (std::strcmp(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(b->name)) !=
      0)
    return false;
  const char* na = a->ns != nullptr ? reinterpret_cast<const char*>(a->ns->href) : "";
  const char* nb = b->ns != nullptr ? reinterpret_cast<const char*>(b->ns->href) : "";
  return std::strcmp(na, nb) == 0;
}

// "/ubl:Invoice/cac:InvoiceLine[2]/cbc:ID": a position only where siblings share the name.
std::string NodePath(const xmlNode* node) {
  std::vector<std::string> steps;
  for (const xmlNode* n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    int position = 1, count = 1;
    for (const xmlNode* s = n->prev; s != nullptr; s = s->prev)
      if (s->type == XML_ELEMENT_NODE && SameName(s, n))
        ++position, ++count;
    for (const xmlNode* s = n->next; s != nullptr; s = s->next)
      if (s->type == XML_ELEMENT_NODE && SameName(s, n))
        ++count;
    std::string step = QualifiedName(n);
    if (count > 1)
      step += fmt::format("[{}]", position);
    steps.push_back(std::move(step));
  }
  std::string path;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    path += "/" + *it;
  return path;
}

DocumentKind KindOfRoot(const xmlNode* root) {
  if (root == nullptr || root->ns == nullptr || root->ns->href == nullptr)
    return DocumentKind::Unknown;
  const std::string_view name = reinterpret_cast<const char*>(root->name);
  const std::string_view ns = reinterpret_cast<const char*>(root->ns->href);
  if (name == "Invoice" && ns == kNamespaces[0].Uri)
    return DocumentKind::UblInvoice;
  if (name == "CreditNote" && ns == kNamespaces[1].Uri)
    return DocumentKind::UblCreditNote;
  if (name == "CrossIndustryInvoice" && ns == kNamespaces[5].Uri)
    return DocumentKind::Cii;
  return DocumentKind::Unknown;
}

// The well-formedness error the parser found first, in German.
std::string GermanParserMessage(ErrorPtr e) {
  const std::string m = TrimmedMessage(e);
  const std::string s1 = e->str1 != nullptr ? e->str1 : "";
  switch (e->code) {
  case XML_ERR_DOCUMENT_EMPTY:
    return "Die Datei enthält kein XML-Dokument";
  case XML_ERR_DOCUMENT_END:
    return "Inhalt nach dem Wurzelelement";
  case XML_ERR_TAG_NAME_MISMATCH:
    return fmt::format("das End-Tag passt nicht zum Start-Tag „{}“", s1);
  case XML_ERR_TAG_NOT_FINISHED:
  case XML_ERR_GT_REQUIRED:
    return fmt::format("das Element „{}“ ist nicht abgeschlossen", s1);
  case XML_ERR_UNDECLARED_ENTITY:
  case XML_WAR_UNDECLARED_ENTITY:
    return fmt::format("unbekannte Entität „{}“", s1);
  case XML_ERR_INVALID_CHAR:
  case XML_ERR_INVALID_CHARREF:
    return "unzulässiges Zeichen";
  case XML_ERR_INVALID_ENCODING:
    return "ungültige UTF-8-Zeichenfolge";
  case XML_ERR_ATTRIBUTE_REDEFINED:
    return fmt::format("das Attribut „{}“ steht doppelt", s1);
  case XML_ERR_LT_IN_ATTRIBUTE:
    return "„<“ im Wert eines Attributs";
  case XML_ERR_ATTRIBUTE_NOT_STARTED:
  case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    return "fehlerhaftes Attribut";
  case XML_ERR_NAME_REQUIRED:
    return "fehlerhaftes Start-Tag";
  case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    return "Entitätsverweis ohne abschließendes „;“";
  case XML_NS_ERR_UNDEFINED_NAMESPACE:
    return fmt::format("der Namensraum-Präfix „{}“ ist nicht deklariert", s1);
  default:
    return "fehlerhaftes XML (" + m + ")";
  }
}

struct ParseErrors {
  bool Failed = false;
  bool OutOfMemory = false; // the parser ran out of memory: no verdict about the text
  std::string Message;
  int Line = 0;
};

// The errors of the parse running on this thread.
thread_local ParseErrors* tParseErrors = nullptr;

void CollectParseError(void*, ErrorPtr e) {
  ParseErrors* errors = tParseErrors;
  if (errors == nullptr || errors->Failed || e->level < XML_ERR_ERROR)
    return;
  errors->OutOfMemory = e->code == XML_ERR_NO_MEMORY;
  errors->Failed = true;
  errors->Message = GermanParserMessage(e);
  errors->Line = e->line;
}

struct ValidationErrors {
  std::vector<SchemaProblem> Problems;
  std::size_t Omitted = 0;
  bool OutOfMemory = false;
  const xmlNode* LastNode = nullptr; // the node of the last problem kept
};

bool IsValueMessage(std::string_view m) {
  return m.find("is not a valid value of the") != std::string_view::npos;
}

void CollectValidationError(void* data, ErrorPtr e) {
  auto* errors = static_cast<ValidationErrors*>(data);
  if (e->level < XML_ERR_ERROR)
    return;
  if (e->code == XML_ERR_NO_MEMORY) {
    errors->OutOfMemory = true;
    return;
  }
  const std::string m = TrimmedMessage(e);
  const auto* node = static_cast<const xmlNode*>(e->node);
  // A facet or content error is followed by a second one about the same value: said once.
  if (node != nullptr && node == errors->LastNode && IsValueMessage(m))
    return;
  if (errors->Problems.size() >= kMaxSchemaProblems) {
    ++errors->Omitted;
    return;
  }
  SchemaProblem p;
  p.Message = GermanSchemaMessage(m);
  if (node != nullptr && node->type == XML_ATTRIBUTE_NODE)
    node = node->parent;
  if (node != nullptr && node->type == XML_ELEMENT_NODE) {
    p.Path = NodePath(node);
    p.Line = static_cast<int>(xmlGetLineNo(node));
  }
  if (p.Line <= 0)
    p.Line = e->line;
  errors->LastNode = static_cast<const xmlNode*>(e->node);
  errors->Problems.push_back(std::move(p));
}

struct DocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ParserDeleter {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct ValidDeleter {
  void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};

// ---------------------------------------------------------------- German schema messages

// A value as shown in a message: long values (an attachment's data) are cut.
std::string Shown(std::string_view value) {
  constexpr std::size_t kMax = 80;
  if (value.size() <= kMax)
    return std::string(value);
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
    --cut; // not inside a UTF-8 sequence
  return std::string(value.substr(0, cut)) + "…";
}

// Every "{uri}Name" in text with its usual prefix.
std::string ShortNames(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos)
      break;
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos)
      break;
    const std::string_view prefix = PrefixOf(text.substr(open + 1, close - open - 1));
    out.append(text.substr(i, open - i));
    if (prefix.empty())
      out.append(text.substr(open, close + 1 - open));
    else
      out.append(prefix).push_back(':');
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

// "( a, b )" of libxml2's expectation lists as "a, b".
std::string ExpectedList(std::string_view list) {
  std::string s = ShortNames(list);
  while (!s.empty() && (s.front() == '(' || s.front() == ' '))
    s.erase(s.begin());
  while (!s.empty() && (s.back() == ')' || s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  return ReplaceAll(s, "##other", "ein Element eines anderen Namensraums ");
}

// What a value of an XML Schema type looks like, for the message of an invalid value.
std::string TypeHint(std::string_view type, std::string_view element) {
  auto endsWith = [&](std::string_view suffix) {
    return element.size() >= suffix.size() &&
           element.substr(element.size() - suffix.size()) == suffix;
  };
  if (type == "xs:date" || (type.empty() && endsWith("Date")))
    return "ein Datum in der Form JJJJ-MM-TT";
  if (type == "xs:decimal" ||
      (type.empty() && (endsWith("Amount") || endsWith("Quantity") || endsWith("Numeric") ||
                        endsWith("Percent") || endsWith("Rate") || endsWith("Measure"))))
    return "eine Zahl mit Punkt als Dezimaltrennzeichen, z. B. 1234.50";
  if (type == "xs:boolean" || (type.empty() && endsWith("Indicator")))
    return "true oder false";
  if (type == "xs:integer" || type == "xs:nonNegativeInteger" || type == "xs:positiveInteger")
    return "eine ganze Zahl";
  if (type == "xs:time")
    return "eine Uhrzeit in der Form hh:mm:ss";
  if (type == "xs:base64Binary" || (type.empty() && endsWith("BinaryObject")))
    return "Base64-kodierte Daten";
  if (type == "xs:anyURI")
    return "eine URI";
  return {};
}

std::string ValueMessage(const std::string& subject, std::string_view element,
                         std::string_view value, std::string_view type) {
  const std::string hint = TypeHint(type, element);
  std::string m = fmt::format("{} hat den ungültigen Wert „{}“", subject, Shown(value));
  if (!hint.empty())
    m += "; erwartet wird " + hint;
  if (!type.empty())
    m += fmt::format(" (Datentyp {})", type);
  return m + ".";
}

std::string Plural(std::string_view list, const char* one, const char* many) {
  return list.find(',') == std::string_view::npos ? one : many;
}

} // namespace

std::string ShortName(std::string_view name) {
  return ShortNames(name);
}

std::string GermanSchemaMessage(std::string_view message) {
  // libxml2 quotes names and values in single quotes; a value may itself hold anything, so the
  // fixed text after it is searched from the end.
  constexpr std::string_view kElement = "Element '";
  if (message.rfind(kElement, 0) != 0)
    return "Verstoß gegen das XML-Schema: " + ShortNames(message);
  std::string_view rest = message.substr(kElement.size());
  const std::size_t nameEnd = rest.find('\'');
  if (nameEnd == std::string_view::npos)
    return "Verstoß gegen das XML-Schema: " + ShortNames(message);
  const std::string element = ShortNames(rest.substr(0, nameEnd));
  rest.remove_prefix(nameEnd + 1);
  std::string attribute;
  if (constexpr std::string_view kAttribute = ", attribute '"; rest.rfind(kAttribute, 0) == 0) {
    rest.remove_prefix(kAttribute.size());
    const std::size_t end = rest.find('\'');
    if (end == std::string_view::npos)
      return "Verstoß gegen das XML-Schema: " + ShortNames(message);
    attribute = ShortNames(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (rest.rfind(": ", 0) == 0)
    rest.remove_prefix(2);
  const std::string subject =
      attribute.empty() ? fmt::format("Das Element „{}“", element)
                        : fmt::format("Das Attribut „{}“ des Elements „{}“", attribute, element);
  auto startsWith = [&](std::string_view p) { return rest.rfind(p, 0) == 0; };
  // The list after "Expected is ( … )" or "Expected is one of ( … )", empty when there is none.
  auto expected = [&]() -> std::string {
    const std::size_t at = rest.find("Expected is ");
    if (at == std::string_view::npos)
      return {};
    return ExpectedList(
        rest.substr(at + 12 + (rest.substr(at + 12).rfind("one of ", 0) == 0 ? 7 : 0)));
  };
  // The text between head, with which rest begins, and the last occurrence of tail.
  auto between = [&](std::string_view head, std::string_view tail, std::string& value) {
    const std::size_t end = rest.rfind(tail);
    if (rest.rfind(head, 0) != 0 || end == std::string_view::npos || end < head.size())
      return false;
    value = std::string(rest.substr(head.size(), end - head.size()));
    return true;
  };
  // The text in quotes after marker, searched from the end.
  auto quotedAfter = [&](std::string_view marker) -> std::string {
    const std::size_t at = rest.rfind(marker);
    if (at == std::string_view::npos)
      return {};
    const std::string_view tail = rest.substr(at + marker.size());
    return std::string(tail.substr(0, tail.find('\'')));
  };

  if (startsWith("This element is not expected.")) {
    const std::string list = expected();
    if (list.empty())
      return subject + " ist an dieser Stelle nicht erlaubt.";
    return fmt::format("{} ist an dieser Stelle nicht erlaubt (unbekannt, in falscher Reihenfolge "
                       "oder zu oft); {}: {}.",
                       subject, Plural(list, "erwartet wird", "erwartet wird eines von"), list);
  }
  if (startsWith("Missing child element(s).")) {
    const std::string list = expected();
    if (list.empty())
      return fmt::format("Im Element „{}“ fehlt ein Pflicht-Unterelement.", element);
    return fmt::format("Im Element „{}“ fehlt ein Pflicht-Unterelement; {}: {}.", element,
                       Plural(list, "erwartet wird", "erwartet wird eines von"), list);
  }
  std::string value;
  if (between("'", "' is not a valid value of the ", value))
    return ValueMessage(subject, attribute.empty() ? std::string_view(element) : "", value,
                        quotedAfter(" type '"));
  if (between("The attribute '", "' is not allowed.", value))
    return fmt::format("Das Attribut „{}“ ist am Element „{}“ nicht erlaubt.", ShortNames(value),
                       element);
  if (between("The attribute '", "' is required but missing.", value))
    return fmt::format("Am Element „{}“ fehlt das Pflichtattribut „{}“.", element,
                       ShortNames(value));
  if (between("[facet 'enumeration'] The value '", "' is not an element of the set {", value)) {
    const std::size_t open = rest.rfind('{');
    std::string set = ReplaceAll(rest.substr(open + 1), "'", "");
    while (!set.empty() && (set.back() == '.' || set.back() == '}'))
      set.pop_back();
    return fmt::format("{} hat den unzulässigen Wert „{}“; erlaubt sind: {}.", subject,
                       Shown(value), set);
  }
  if (between("[facet 'pattern'] The value '", "' is not accepted by the pattern '", value))
    return fmt::format("{} hat den Wert „{}“, der nicht die vorgeschriebene Form hat (Muster {}).",
                       subject, Shown(value), quotedAfter("the pattern '"));
  for (const auto& [facet, wording] : {std::pair<std::string_view, std::string_view>{
                                           "[facet 'minLength']", "erlaubt sind mindestens"},
                                       {"[facet 'maxLength']", "erlaubt sind höchstens"},
                                       {"[facet 'length']", "vorgeschrieben ist die Länge"}})
    if (startsWith(facet)) {
      const std::size_t has = rest.find("has a length of '");
      const std::string actual =
          has == std::string_view::npos
              ? std::string()
              : std::string(rest.substr(has + 17, rest.find('\'', has + 17) - has - 17));
      return fmt::format("{} hat einen Wert der Länge {}; {} {}.", subject, actual, wording,
                         quotedAfter("length of '"));
    }
  if (startsWith("Character content other than whitespace is not allowed"))
    return subject + " darf keinen Text enthalten, nur Unterelemente.";
  if (startsWith("Element content is not allowed"))
    return subject + " darf keine Unterelemente enthalten, nur einen Wert.";
  if (startsWith("No matching global declaration available for the validation root"))
    return fmt::format("Das Wurzelelement „{}“ ist im XML-Schema nicht deklariert.", element);
  return fmt::format("{}: Verstoß gegen das XML-Schema: {}", subject, ShortNames(rest));
}

SchemaResult ValidateSchema(std::string_view utf8Xml) {
  SchemaResult result;
  PrepareLibrary();
  const QuietXmlErrors quiet; // out of memory, say, is this function's own message

  ParseErrors parseErrors;
  std::unique_ptr<xmlParserCtxt, ParserDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) {
    result.NotRunReason = "Nicht genügend Arbeitsspeicher für das Lesen des XML-Dokuments.";
    return result;
  }
  ctxt->sax->serror = CollectParseError;
  // No DTD is loaded and no entity expanded (the text has none: a DOCTYPE is refused before);
  // large attachments are normal, hence no limit on text nodes beyond the file's own.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_BIG_LINES | XML_PARSE_HUGE | XML_PARSE_IGNORE_ENC;
  if (utf8Xml.size() > static_cast<std::size_t>(INT32_MAX)) {
    result.NotRunReason = "Die Datei ist für die Schemaprüfung zu groß.";
    return result;
  }
  if (utf8Xml.size() > SIZE_MAX / 32 || !AddressSpaceFree(TreeHeadroom(utf8Xml.size()))) {
    result.NotRunReason = "Nicht genügend Arbeitsspeicher für das Lesen des XML-Dokuments.";
    return result;
  }
  tParseErrors = &parseErrors;
  std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(ctxt.get(), utf8Xml.data(),
                                                            static_cast<int>(utf8Xml.size()),
                                                            "rechnung.xml", "UTF-8", options));
  tParseErrors = nullptr;
  if (parseErrors.OutOfMemory || (!doc && !parseErrors.Failed)) {
    // Nothing is known about the text then: no verdict, the check is incomplete.
    result.NotRunReason = "Nicht genügend Arbeitsspeicher für das Lesen des XML-Dokuments.";
    return result;
  }
  if (!doc || parseErrors.Failed || !ctxt->wellFormed) {
    result.WellFormed = false;
    result.Problems.push_back(
        {fmt::format("Die Datei ist kein wohlgeformtes XML: {}.",
                     parseErrors.Failed ? parseErrors.Message : std::string("unbekannter Fehler")),
         parseErrors.Line, ""});
    return result;
  }

  const xmlNode* root = xmlDocGetRootElement(doc.get());
  result.Kind = KindOfRoot(root);
  if (result.Kind == DocumentKind::Unknown) {
    const std::string name =
        root == nullptr ? std::string()
        : root->ns != nullptr && root->ns->href != nullptr
            ? fmt::format("{{{}}}{}", reinterpret_cast<const char*>(root->ns->href),
                          reinterpret_cast<const char*>(root->name))
            : std::string(reinterpret_cast<const char*>(root->name));
    result.Ran = true;
    result.Problems.push_back(
        {fmt::format("Das Wurzelelement „{}“ ist keine Rechnung: erwartet wird UBL 2.1 Invoice "
                     "oder CreditNote oder UN/CEFACT CII CrossIndustryInvoice im jeweiligen "
                     "Namensraum.",
                     name),
         root != nullptr ? static_cast<int>(xmlGetLineNo(root)) : 0, ""});
    return result;
  }

  auto [schema, failure] = SchemaFor(result.Kind);
  if (schema == nullptr) {
    result.NotRunReason = std::move(failure);
    return result;
  }
  std::unique_ptr<xmlSchemaValidCtxt, ValidDeleter> valid(xmlSchemaNewValidCtxt(schema));
  if (!valid) {
    result.NotRunReason = "Nicht genügend Arbeitsspeicher für die Schemaprüfung.";
    return result;
  }
  ValidationErrors errors;
  xmlSchemaSetValidStructuredErrors(valid.get(), CollectValidationError, &errors);
  const int rc = xmlSchemaValidateDoc(valid.get(), doc.get());
  if (errors.OutOfMemory) {
    result.NotRunReason = "Nicht genügend Arbeitsspeicher für die Schemaprüfung.";
    return result;
  }
  if (rc < 0) {
    result.NotRunReason = "Die Schemaprüfung brach mit einem internen Fehler ab.";
    return result;
  }
  result.Ran = true;
  result.Problems = std::move(errors.Problems);
  result.Omitted = errors.Omitted;
  if (rc > 0 && result.Problems.empty())
    result.Problems.push_back({"Das Dokument entspricht nicht dem XML-Schema.", 0, ""});
  return result;
}

} // namespace fakturon::check
