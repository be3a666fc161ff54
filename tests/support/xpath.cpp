/*
 * Lets tests query XML with XPath through libxml2: an XPathDoc parses text or a file, and Attach
 * builds an XPath context over the parsed tree with fixed prefixes for CII, UBL and PDF/A
 * metadata. Each query method makes a Result, which evaluates the expression on that context and
 * frees the result object at the end of the query. A document that failed to parse has no context,
 * so its queries see no nodes and String gives "(none)".
 */
#include "support/xpath.h"

#include <utility>

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace fakturon::test {
namespace {

// NONET keeps the parser off the network, HUGE lifts its size limits, and NOERROR with NOWARNING
// keeps parse messages off stderr.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Expressions must use these prefixes; nodes are matched by namespace URI, whatever prefix a
// document binds to it.
const std::pair<const char*, const char*> kNamespaces[] = {
    {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
    {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
    {"qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
    {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
    {"ubl", "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"},
    {"cn", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"},
    {"cac", "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"},
    {"cbc", "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"},
    {"x", "adobe:ns:meta/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"pdf", "http://ns.adobe.com/pdf/1.3/"},
    {"xmp", "http://ns.adobe.com/xap/1.0/"},
    {"fx", "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"},
    {"pdfaExtension", "http://www.aiim.org/pdfa/ns/extension/"},
    {"pdfaSchema", "http://www.aiim.org/pdfa/ns/schema#"},
};

const xmlChar* X(const char* s) {
  return reinterpret_cast<const xmlChar*>(s);
}

std::string Str(const xmlChar* s) {
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Owns the result of one evaluation.
class Result {
public:
  // Both a null context and an expression libxml2 cannot evaluate leave FObj null.
  Result(void* ctx, const std::string& xpath)
      : FObj(ctx ? xmlXPathEvalExpression(X(xpath.c_str()), static_cast<xmlXPathContextPtr>(ctx))
                 : nullptr) {}
  ~Result() { xmlXPathFreeObject(FObj); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  xmlXPathObjectPtr get() const { return FObj; }
  // Only a node-set result yields nodes; a number such as count(//x) yields none, so Count of it
  // is 0.
  std::vector<xmlNodePtr> Nodes() const {
    std::vector<xmlNodePtr> nodes;
    if (FObj && FObj->type == XPATH_NODESET && FObj->nodesetval)
      nodes.assign(FObj->nodesetval->nodeTab, FObj->nodesetval->nodeTab + FObj->nodesetval->nodeNr);
    return nodes;
  }

private:
  xmlXPathObjectPtr FObj;
};

bool HasChildElement(xmlNodePtr node) {
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE)
      return true;
  return false;
}

} // namespace

XPathDoc::XPathDoc(std::string_view xml) {
  Attach(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "document.xml", nullptr,
                       kParseOptions));
}

XPathDoc XPathDoc::FromFile(const std::string& path) {
  XPathDoc d;
  d.Attach(xmlReadFile(path.c_str(), nullptr, kParseOptions));
  return d;
}

void XPathDoc::Attach(void* doc) {
  FDoc = doc;
  if (!FDoc)
    return;
  // On a failed parse no context is made, so every later query evaluates against a null context.
  xmlXPathContextPtr ctx = xmlXPathNewContext(static_cast<xmlDocPtr>(FDoc));
  for (const auto& [prefix, uri] : kNamespaces)
    xmlXPathRegisterNs(ctx, X(prefix), X(uri));
  FCtx = ctx;
}

XPathDoc::~XPathDoc() {
  // The context is freed before the document it refers to.
  if (FCtx)
    xmlXPathFreeContext(static_cast<xmlXPathContextPtr>(FCtx));
  if (FDoc)
    xmlFreeDoc(static_cast<xmlDocPtr>(FDoc));
}

XPathDoc::XPathDoc(XPathDoc&& other) noexcept
    : FDoc(std::exchange(other.FDoc, nullptr)), FCtx(std::exchange(other.FCtx, nullptr)) {}

std::vector<std::string> XPathDoc::Texts(const std::string& xpath) const {
  std::vector<std::string> texts;
  for (xmlNodePtr node : Result(FCtx, xpath).Nodes()) {
    // An element with child elements gives "" instead of its descendants' text glued together: in
    // <a><b>1</b><c>2</c></a>, a gives "" rather than "12".
    if (node->type == XML_ELEMENT_NODE && HasChildElement(node)) {
      texts.emplace_back();
      continue;
    }
    // xmlNodeGetContent allocates the copy, which is freed once it has been copied into the
    // string.
    xmlChar* content = xmlNodeGetContent(node);
    texts.push_back(Str(content));
    xmlFree(content);
  }
  return texts;
}

std::string XPathDoc::Text(const std::string& xpath) const {
  const std::vector<std::string> texts = Texts(xpath);
  // The first match in document order; no match and an empty match both give "".
  return texts.empty() ? std::string() : texts.front();
}

std::size_t XPathDoc::Count(const std::string& xpath) const {
  return Result(FCtx, xpath).Nodes().size();
}

std::vector<std::string> XPathDoc::Names(const std::string& xpath) const {
  std::vector<std::string> names;
  for (xmlNodePtr node : Result(FCtx, xpath).Nodes()) {
    const std::string local = Str(node->name);
    // The prefix is the document's own, not one from kNamespaces; an element in a default
    // namespace gives its bare local name.
    names.push_back(node->ns && node->ns->prefix ? Str(node->ns->prefix) + ":" + local : local);
  }
  return names;
}

std::string XPathDoc::String(const std::string& xpath) const {
  // Wrapping the expression in string() yields the first node's text or a number's value, and ""
  // for an empty node-set; "(none)" comes only when evaluation produced nothing.
  const Result r(FCtx, "string(" + xpath + ")");
  return r.get() && r.get()->stringval ? Str(r.get()->stringval) : "(none)";
}

} // namespace fakturon::test
