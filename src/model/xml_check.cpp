#include "model/xml_check.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <fmt/format.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "base/error.h"
#include "base/text.h"

namespace fakturon {
namespace {

constexpr std::string_view kNotXml = "Die Datei ist keine gültige XML-Datei: ";

[[noreturn]] void FailAt(std::string_view cause, std::string_view position) {
  throw Error(fmt::format("{}{} ({}).", kNotXml, cause, position));
}

// libxml2 is set up once per process, before the first parse on any thread.
void InitLibxml() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

// ---- Encoding ------------------------------------------------------------------------------

struct HandlerCloser {
  void operator()(xmlCharEncodingHandler* h) const { xmlCharEncCloseFunc(h); }
};
using EncodingHandler = std::unique_ptr<xmlCharEncodingHandler, HandlerCloser>;

struct BufferDeleter {
  void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
using Buffer = std::unique_ptr<xmlBuffer, BufferDeleter>;

// The encoding of the bytes, and how many bytes of byte order mark precede the text.
struct Encoding {
  std::string Name; // empty: UTF-8
  std::size_t Bom = 0;
};

bool Starts(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The value of the encoding pseudo-attribute of an XML declaration at the start of ASCII
// text; empty when there is none. A malformed declaration is left to the parser.
std::string DeclaredEncoding(std::string_view s) {
  if (!Starts(s, "<?xml") || s.size() < 6 ||
      !(s[5] == ' ' || s[5] == '\t' || s[5] == '\r' || s[5] == '\n'))
    return std::string();
  // The declaration, or (when it does not end) as much as a declaration can sensibly hold.
  const std::string_view decl = s.substr(0, std::min<std::size_t>(s.find("?>"), 1024));
  std::size_t i = decl.find("encoding");
  if (i == std::string_view::npos)
    return std::string();
  i += 8;
  auto blanks = [&] {
    while (i < decl.size() &&
           (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n'))
      ++i;
  };
  blanks();
  if (i >= decl.size() || decl[i] != '=')
    return std::string();
  ++i;
  blanks();
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
    return std::string();
  const char quote = decl[i++];
  const std::size_t end = decl.find(quote, i);
  if (end == std::string_view::npos)
    return std::string();
  return std::string(decl.substr(i, end - i));
}

// An encoding name as XML writes it: [A-Za-z] ([A-Za-z0-9._] | '-')*. Any other is left to the
// parser, which refuses the declaration.
bool IsEncodingName(std::string_view name) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.empty() || !letter(name[0]))
    return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

bool IsUtf8Name(std::string_view name) {
  return EqualsNoCase(name, "UTF-8") || EqualsNoCase(name, "UTF8");
}

// A declaration that names a 16 or 32 bit encoding in text whose bytes are ASCII-compatible
// is mistaken: the bytes are read as UTF-8, as libxml2 itself does.
bool IsWideName(std::string_view name) {
  const std::string n = AsciiUpper(name);
  return Starts(n, "UTF-16") || Starts(n, "UTF-32") || Starts(n, "UCS-2") || Starts(n, "UCS-4") ||
         Starts(n, "UCS2") || Starts(n, "UCS4") || Starts(n, "ISO-10646-UCS");
}

Encoding DetectEncoding(std::string_view s) {
  // Byte order marks, then the first character "<" in a 32 or 16 bit encoding.
  if (Starts(s, "\xEF\xBB\xBF"))
    return {std::string(), 3};
  if (Starts(s, std::string_view("\x00\x00\xFE\xFF", 4)))
    return {"UTF-32BE", 4};
  if (Starts(s, std::string_view("\xFF\xFE\x00\x00", 4)))
    return {"UTF-32LE", 4};
  if (Starts(s, "\xFE\xFF"))
    return {"UTF-16BE", 2};
  if (Starts(s, "\xFF\xFE"))
    return {"UTF-16LE", 2};
  if (Starts(s, std::string_view("\x00\x00\x00<", 4)))
    return {"UTF-32BE", 0};
  if (Starts(s, std::string_view("<\x00\x00\x00", 4)))
    return {"UTF-32LE", 0};
  if (Starts(s, std::string_view("\x00<", 2)))
    return {"UTF-16BE", 0};
  if (Starts(s, std::string_view("<\x00", 2)))
    return {"UTF-16LE", 0};
  const std::string declared = DeclaredEncoding(s);
  if (!IsEncodingName(declared) || IsUtf8Name(declared) || IsWideName(declared))
    return {};
  return {declared, 0};
}

// The encoding name in the XML declaration of UTF-8 text replaced by "UTF-8".
void DeclareUtf8(std::string& text) {
  if (!Starts(text, "<?xml"))
    return;
  const std::string declared = DeclaredEncoding(text);
  if (declared.empty())
    return;
  const std::size_t end = text.find("?>");
  const std::size_t at = text.find("encoding");
  const std::size_t value = text.find(declared, at);
  if (value != std::string::npos && value < end)
    text.replace(value, declared.size(), "UTF-8");
}

std::string Transcode(std::string_view bytes, const Encoding& encoding) {
  InitLibxml();
  QuietXmlErrors quiet;
  const EncodingHandler handler(xmlFindCharEncodingHandler(encoding.Name.c_str()));
  if (!handler)
    throw Error(fmt::format("Die XML-Datei ist in einer unbekannten Zeichenkodierung gespeichert: "
                            "\"{}\". Lesbar sind unter anderem UTF-8, UTF-16, UTF-32, ISO-8859-15 "
                            "und windows-1252.",
                            encoding.Name));
  const Buffer in(xmlBufferCreate()), out(xmlBufferCreate());
  if (!in || !out)
    throw std::bad_alloc();
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  // In pieces, so that libxml2's buffers stay small; a character cut at the end of a piece
  // stays in the input buffer until the next one arrives.
  constexpr std::size_t kPiece = 64 * 1024;
  std::size_t pos = encoding.Bom;
  // The position of the first byte not decoded yet, counted in the text decoded so far.
  auto where = [&] { return XmlPosition(text, text.size()); };
  while (pos < bytes.size() || in->use > 0) {
    const std::size_t take = std::min(kPiece, bytes.size() - pos);
    if (take > 0 && xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data() + pos),
                                 static_cast<int>(take)) != 0)
      throw std::bad_alloc();
    pos += take;
    // Room for the whole piece at once: no encoding needs more than four bytes of UTF-8 for
    // one byte of input.
    if (xmlBufferGrow(out.get(), in->use * 4 + 16) < 0)
      throw std::bad_alloc();
    const unsigned before = in->use;
    const int result = xmlCharEncInFunc(handler.get(), out.get(), in.get());
    text.append(reinterpret_cast<const char*>(out->content), out->use);
    xmlBufferEmpty(out.get());
    if (result == -2) {
      const std::size_t at = pos - std::min<std::size_t>(pos, in->use);
      if (at < bytes.size())
        throw Error(fmt::format("{}das Byte 0x{:02X} ist in der Zeichenkodierung {} nicht "
                                "zulässig ({}).",
                                kNotXml, static_cast<unsigned char>(bytes[at]), encoding.Name,
                                where()));
      throw Error(fmt::format("{}eine Bytefolge ist in der Zeichenkodierung {} nicht zulässig "
                              "({}).",
                              kNotXml, encoding.Name, where()));
    }
    if (result < 0)
      throw Error(fmt::format("{}die Zeichenkodierung {} kann nicht gelesen werden.", kNotXml,
                              encoding.Name));
    if (in->use > 0 && in->use == before && pos >= bytes.size())
      throw Error(fmt::format("{}unvollständiges Zeichen am Dateiende in der Zeichenkodierung {} "
                              "({}).",
                              kNotXml, encoding.Name, where()));
  }
  DeclareUtf8(text);
  return text;
}

// ---- Well-formedness ------------------------------------------------------------------------

// What the check found: the first error (level error or fatal) the parser reported.
struct ParseState {
  xmlParserCtxtPtr Ctxt = nullptr;
  std::string_view Text;
  int Depth = 0;
  bool Failed = false;
  bool OwnMessage = false; // Message is complete; else it comes from the parser's error
  std::string Message;
  int Code = 0;
  int Line = 0;
  int Column = 0;
  std::size_t Offset = 0;
  int Int1 = 0;
  std::string Str1, Str2, ParserText;
};

std::size_t ParserOffset(xmlParserCtxtPtr ctxt) {
  const xmlParserInputPtr in = ctxt->input;
  if (!in || !in->cur || !in->base)
    return 0;
  return static_cast<std::size_t>(in->consumed) + static_cast<std::size_t>(in->cur - in->base);
}

// Stops the parse with a message of our own at the parser's present position.
void StopWith(ParseState& state, std::string message) {
  if (!state.Failed) {
    state.Failed = true;
    state.OwnMessage = true;
    state.Message = std::move(message);
  }
  xmlStopParser(state.Ctxt);
}

void OnError(void* user, xmlErrorPtr error) {
  auto& state = *static_cast<ParseState*>(user);
  if (state.Failed || !error || error->level < XML_ERR_ERROR)
    return; // warnings (a relative namespace URI, say) do not make a document unusable
  state.Failed = true;
  state.Code = error->code;
  state.Line = error->line;
  state.Column = error->int2;
  state.Offset = ParserOffset(state.Ctxt);
  state.Int1 = error->int1;
  state.Str1 = error->str1 ? error->str1 : "";
  state.Str2 = error->str2 ? error->str2 : "";
  state.ParserText = error->message ? error->message : "";
}

std::string PositionText(int line, int column) {
  return fmt::format("Zeile {}, Spalte {}", line, std::max(column, 1));
}

void OnStartElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**) {
  auto& state = *static_cast<ParseState*>(user);
  if (++state.Depth > kMaxXmlDepth)
    StopWith(state, fmt::format("Die XML-Datei ist zu tief verschachtelt: mehr als {} Ebenen von "
                                "Elementen ({}).",
                                kMaxXmlDepth,
                                PositionText(state.Ctxt->input->line, state.Ctxt->input->col)));
}

void OnEndElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  --static_cast<ParseState*>(user)->Depth;
}

// A document type declaration is refused before its internal subset is read: no entity of it
// is ever declared, expanded or loaded, and a receiver's parser never meets one either.
void OnDoctype(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto& state = *static_cast<ParseState*>(user);
  const std::size_t at = state.Text.rfind("<!DOCTYPE", ParserOffset(state.Ctxt));
  StopWith(state, fmt::format("{}DOCTYPE-Deklarationen werden nicht unterstützt ({}).", kNotXml,
                              XmlPosition(state.Text, at == std::string_view::npos ? 0 : at)));
}

// The character or entity reference that ends just before offset, e.g. "&#0;".
std::string ReferenceBefore(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::size_t from = offset > 64 ? offset - 64 : 0;
  const std::size_t amp = text.substr(from, offset - from).rfind('&');
  if (amp == std::string_view::npos)
    return std::string();
  return std::string(text.substr(from + amp, offset - from - amp));
}

// The German cause of a parser error; the parser's error number where no text is known.
std::string Cause(const ParseState& s) {
  const bool charRef = s.ParserText.rfind("xmlParseCharRef", 0) == 0;
  switch (s.Code) {
  case XML_ERR_DOCUMENT_EMPTY:
    return "Text außerhalb des Wurzelelements";
  case XML_ERR_DOCUMENT_START:
    return "fehlerhafter Dokumentanfang";
  case XML_ERR_DOCUMENT_END:
  case XML_ERR_EXTRA_CONTENT:
    return "Inhalt nach dem Wurzelelement";
  case XML_ERR_INVALID_HEX_CHARREF:
  case XML_ERR_INVALID_DEC_CHARREF:
  case XML_ERR_INVALID_CHARREF:
    return fmt::format("unzulässige Zeichenreferenz {}", ReferenceBefore(s.Text, s.Offset));
  case XML_ERR_INVALID_CHAR:
    if (charRef)
      return fmt::format("unzulässige Zeichenreferenz {}", ReferenceBefore(s.Text, s.Offset));
    if (s.Int1 > 0 && s.Int1 < 0x20)
      return fmt::format("unzulässiges Steuerzeichen U+{:04X}", s.Int1);
    if (s.Int1 > 0)
      return fmt::format("unzulässiges Zeichen U+{:04X}", s.Int1);
    return "unzulässiges Zeichen";
  case XML_ERR_CHARREF_AT_EOF:
  case XML_ERR_ENTITYREF_AT_EOF:
    return "unvollständiger Verweis am Dateiende";
  case XML_ERR_CHARREF_IN_PROLOG:
  case XML_ERR_ENTITYREF_IN_PROLOG:
    return "Verweis vor dem Wurzelelement";
  case XML_ERR_CHARREF_IN_EPILOG:
  case XML_ERR_ENTITYREF_IN_EPILOG:
    return "Verweis nach dem Wurzelelement";
  case XML_ERR_ENTITYREF_NO_NAME:
  case XML_ERR_ENTITYREF_SEMICOL_MISSING:
    return "nicht maskiertes &-Zeichen oder Verweis ohne abschließendes \";\"";
  case XML_ERR_NAME_REQUIRED:
    if (s.ParserText.find("EntityRef") != std::string::npos)
      return "nicht maskiertes &-Zeichen";
    return "Name erwartet";
  case XML_ERR_UNDECLARED_ENTITY:
  case XML_WAR_UNDECLARED_ENTITY:
    return fmt::format("unbekannter Entitätsverweis &{};", s.Str1);
  case XML_ERR_PEREF_AT_EOF:
  case XML_ERR_PEREF_IN_PROLOG:
  case XML_ERR_PEREF_IN_EPILOG:
  case XML_ERR_PEREF_IN_INT_SUBSET:
  case XML_ERR_PEREF_NO_NAME:
  case XML_ERR_PEREF_SEMICOL_MISSING:
    return "unzulässiger Parameter-Entitätsverweis";
  case XML_ERR_UNKNOWN_ENCODING:
  case XML_ERR_UNSUPPORTED_ENCODING:
    return "Zeichenkodierung wird nicht unterstützt";
  case XML_ERR_INVALID_ENCODING:
    return "ungültige Bytefolge für die Zeichenkodierung";
  case XML_ERR_ENCODING_NAME:
    return "ungültiger Name der Zeichenkodierung in der XML-Deklaration";
  case XML_ERR_STRING_NOT_STARTED:
    return "Anführungszeichen erwartet";
  case XML_ERR_STRING_NOT_CLOSED:
    return "Zeichenkette ohne schließendes Anführungszeichen";
  case XML_ERR_LT_IN_ATTRIBUTE:
    return "Zeichen \"<\" in einem Attributwert";
  case XML_ERR_ATTRIBUTE_NOT_STARTED:
    return "Attributwert in Anführungszeichen erwartet";
  case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    return "Attributwert ohne schließendes Anführungszeichen";
  case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
    return "Attribut ohne Wert";
  case XML_ERR_ATTRIBUTE_REDEFINED:
    return fmt::format("Attribut \"{}\" mehrfach angegeben", s.Str1);
  case XML_NS_ERR_ATTRIBUTE_REDEFINED:
    return fmt::format("Attribut \"{}\" im Namensraum \"{}\" mehrfach angegeben", s.Str1, s.Str2);
  case XML_ERR_LITERAL_NOT_STARTED:
  case XML_ERR_LITERAL_NOT_FINISHED:
    return "fehlerhaftes Literal";
  case XML_ERR_COMMENT_NOT_FINISHED:
    return "Kommentar nicht abgeschlossen";
  case XML_ERR_HYPHEN_IN_COMMENT:
    return "Zeichenfolge \"--\" in einem Kommentar";
  case XML_ERR_PI_NOT_STARTED:
  case XML_ERR_PI_NOT_FINISHED:
    return "fehlerhafte Verarbeitungsanweisung";
  case XML_ERR_RESERVED_XML_NAME:
    return "XML-Deklaration nicht am Anfang der Datei";
  case XML_ERR_XMLDECL_NOT_STARTED:
  case XML_ERR_XMLDECL_NOT_FINISHED:
    return "fehlerhafte XML-Deklaration";
  case XML_ERR_VERSION_MISSING:
    return "XML-Deklaration ohne Versionsangabe";
  case XML_ERR_UNKNOWN_VERSION:
  case XML_ERR_VERSION_MISMATCH:
    return "nicht unterstützte XML-Version";
  case XML_ERR_STANDALONE_VALUE:
    return "ungültiger Wert für standalone in der XML-Deklaration";
  case XML_ERR_DOCTYPE_NOT_FINISHED:
  case XML_ERR_EXT_SUBSET_NOT_FINISHED:
    return "fehlerhafte Dokumenttyp-Deklaration";
  case XML_ERR_MISPLACED_CDATA_END:
    return "Zeichenfolge \"]]>\" im Text";
  case XML_ERR_CDATA_NOT_FINISHED:
    return "CDATA-Abschnitt nicht abgeschlossen oder zu groß";
  case XML_ERR_SPACE_REQUIRED:
    return "Leerraum erwartet";
  case XML_ERR_LT_REQUIRED:
    return "\"<\" erwartet";
  case XML_ERR_GT_REQUIRED:
    return "\">\" erwartet";
  case XML_ERR_LTSLASH_REQUIRED:
    return "\"</\" erwartet";
  case XML_ERR_EQUAL_REQUIRED:
    return "\"=\" erwartet";
  case XML_ERR_VALUE_REQUIRED:
    return "Wert erwartet";
  case XML_ERR_URI_REQUIRED:
  case XML_ERR_PUBID_REQUIRED:
    return "Bezeichner erwartet";
  case XML_ERR_TAG_NAME_MISMATCH:
  case XML_ERR_TAG_NOT_FINISHED:
  case XML_ERR_NOT_WELL_BALANCED:
    return "End-Tag passt nicht zum Start-Tag oder Element nicht geschlossen";
  case XML_ERR_NAME_TOO_LONG:
    return "Name zu lang";
  case XML_NS_ERR_XML_NAMESPACE:
    return "unzulässige Namensraum-Deklaration";
  case XML_NS_ERR_UNDEFINED_NAMESPACE:
    return fmt::format("Namensraum-Präfix \"{}\" ist nicht deklariert", s.Str1);
  case XML_NS_ERR_QNAME:
    return "ungültiger qualifizierter Name";
  case XML_NS_ERR_EMPTY:
    return "leerer Namensraum";
  case XML_NS_ERR_COLON:
    return "Doppelpunkt in einem Namen, der keinen erlaubt";
  case XML_ERR_INTERNAL_ERROR:
    if (s.ParserText.find("Huge input lookup") != std::string::npos)
      return "Datei überschreitet die Größengrenzen des XML-Parsers";
    return "Verarbeitungsfehler des XML-Parsers";
  default:
    return fmt::format("Fehler Nr. {} des XML-Parsers", s.Code);
  }
}

struct ContextFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ContextFree>;

// NUL characters (which end text for libxml2) and invalid UTF-8 get messages that name them.
void CheckCharacters(std::string_view text) {
  const std::size_t nul = text.find('\0');
  const std::size_t bad = FindInvalidUtf8(text);
  if (nul == std::string_view::npos && bad == std::string_view::npos)
    return;
  if (bad < nul)
    FailAt("ungültige UTF-8-Zeichenfolge", XmlPosition(text, bad));
  FailAt("unzulässiges Nullzeichen", XmlPosition(text, nul));
}

} // namespace

void PrepareXmlParser() noexcept {
  try {
    InitLibxml();
  } catch (...) {
    return;
  }
  xmlGetLastError(); // allocates the calling thread's state
}

std::string XmlPosition(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      col = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++col;
    }
  }
  return fmt::format("Zeile {}, Spalte {}", line, col);
}

std::optional<std::string> TranscodeXmlToUtf8(std::string_view bytes) {
  const Encoding encoding = DetectEncoding(bytes);
  if (encoding.Name.empty())
    return std::nullopt;
  return Transcode(bytes, encoding);
}

void CheckWellFormedXml(std::string_view text) {
  if (text.empty())
    throw Error("Die XML-Datei ist leer.");
  CheckCharacters(text);
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw Error(fmt::format("{}die Datei ist zu groß.", kNotXml));
  InitLibxml();

  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.internalSubset = OnDoctype;
  sax.serror = OnError;

  const ParserContext ctxt(xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
  if (!ctxt)
    throw std::bad_alloc();
  ParseState state;
  state.Ctxt = ctxt.get();
  state.Text = text;
  // No network, no external DTD, entities not substituted; the text is UTF-8 whatever its
  // declaration says (TranscodeXmlToUtf8 has seen to that). libxml2's default limits apply.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
  xmlSAXHandlerPtr own = ctxt->sax;
  ctxt->sax = &sax;
  ctxt->userData = &state;
  xmlParseDocument(ctxt.get());
  ctxt->sax = own; // freed with the context
  ctxt->userData = ctxt.get();

  if (!state.Failed && (!ctxt->wellFormed || !ctxt->nsWellFormed)) {
    // An error that reached no handler: named by the context's last error.
    state.Failed = true;
    state.Code = ctxt->errNo;
    state.Line = ctxt->lastError.line;
    state.Column = ctxt->lastError.int2;
  }
  if (!state.Failed)
    return;
  if (state.OwnMessage)
    throw Error(state.Message);
  if (state.Code == XML_ERR_NO_MEMORY)
    throw std::bad_alloc();
  if (state.Code == XML_ERR_DOCUMENT_EMPTY &&
      text.find_first_not_of(" \t\r\n", state.Offset) == std::string_view::npos)
    throw Error("Die XML-Datei ist leer.");
  if (state.Code == XML_ERR_INTERNAL_ERROR &&
      state.ParserText.find("Excessive depth") != std::string::npos)
    throw Error(fmt::format("Die XML-Datei ist zu tief verschachtelt: mehr als {} Ebenen von "
                            "Elementen ({}).",
                            kMaxXmlDepth, PositionText(state.Line, state.Column)));
  FailAt(Cause(state), PositionText(state.Line, state.Column));
}

QuietXmlErrors::QuietXmlErrors()
    : FHandler(reinterpret_cast<void*>(xmlStructuredError)), FContext(xmlStructuredErrorContext) {
  xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
}

QuietXmlErrors::~QuietXmlErrors() {
  xmlSetStructuredErrorFunc(FContext, reinterpret_cast<xmlStructuredErrorFunc>(FHandler));
}

} // namespace fakturon
